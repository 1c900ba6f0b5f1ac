#!/usr/bin/env bash
# Installs what is missing, builds Plotwell and runs every test.
#   scripts/test.sh              the normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

if [[ ${1:-} == --sanitize ]]; then
  BUILD_DIR=build-asan
  bash scripts/build.sh "$BUILD_DIR" -DPLOTWELL_SANITIZE=ON -DPLOTWELL_BUILD_BENCH=OFF -DPLOTWELL_TEST_SHARDS=4
  export ASAN_OPTIONS=halt_on_error=1:detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
else
  BUILD_DIR=build
  bash scripts/build.sh "$BUILD_DIR"
fi

export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j2 --timeout 600
