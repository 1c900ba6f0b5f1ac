#!/usr/bin/env bash
# Configures and builds Plotwell into build/ (or the folder given as $1).
#   scripts/build.sh [DIR] [CMAKE_OPTION...] [-- BUILD_ARGUMENT...]
# CMake options (-D...) go to the configure step; what follows -- goes to
# `cmake --build` (for example `-- --target plotwell`). A new build folder uses
# Ninja when it is installed; ccache is used when installed (CMake finds it).
# $PLOTWELL_CMAKE_OPTIONS, when set, adds configure options to every build
# (CI: -DPLOTWELL_LINE_TABLES=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
shift || true
read -r -a configure <<<"${PLOTWELL_CMAKE_OPTIONS:-}"
build=()
while (($#)); do
  if [[ $1 == -- ]]; then
    shift
    build=("$@")
    break
  fi
  configure+=("$1")
  shift
done

generator=()
if [[ ! -f $BUILD_DIR/CMakeCache.txt ]] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
echo "Configuring $BUILD_DIR/ (RelWithDebInfo${configure[*]:+ ${configure[*]}})"
cmake -S . -B "$BUILD_DIR" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
echo "Building in $BUILD_DIR/ on ${PLOTWELL_JOBS:-$(nproc)} cores${build[*]:+ (${build[*]})}"
cmake --build "$BUILD_DIR" -j"${PLOTWELL_JOBS:-$(nproc)}" "${build[@]}"
