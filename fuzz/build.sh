#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz (or
# $PLOTWELL_FUZZ_BUILD) and writes the photo seed corpus: small valid images
# of every supported format, HEIC included when heif-enc is installed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PLOTWELL_FUZZ_BUILD:-$root/build-fuzz}
jobs=${PLOTWELL_FUZZ_BUILD_JOBS:-2}

cmake -S "$root/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$jobs"

seeds=$build/seeds/photo_decoder
rm -rf "$seeds" "$build/seeds/barcode_passes"
"$build/bin/seed_images" "$seeds"
if command -v heif-enc >/dev/null 2>&1; then
    heif-enc -q 90 -o "$seeds/barcode.heic" "$build/seeds/heic_source.png" >/dev/null
    heif-enc -L -o "$seeds/lossless.heic" "$build/seeds/heic_source.png" >/dev/null
    echo "fuzz build: HEIC seeds written with heif-enc"
else
    echo "fuzz build: heif-enc not found, no HEIC seeds (Debian package libheif-examples)"
fi
