#!/usr/bin/env bash
# Fails when a C++ file of the repository does not match .clang-format.
#   scripts/check_format.sh            every tracked .h and .cpp file
#   scripts/check_format.sh FILE...    only these
set -euo pipefail
cd "$(dirname "$0")/.."
if (($#)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.h' '*.cpp')
fi
((${#files[@]})) || exit 0
if clang-format --dry-run --Werror "${files[@]}"; then
  echo "format check: ${#files[@]} files match .clang-format"
else
  echo "format check failed: run clang-format -i on the files above" >&2
  exit 1
fi
