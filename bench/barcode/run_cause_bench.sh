#!/usr/bin/env bash
# Per-cause barcode benchmark, main against this tree in the same run: makes
# the phone-like cause set (bench_barcode_make_cause_photos: small,
# perspective, blur, cylinder, glare, contrast, cutoff, each a sweep of three
# levels; traps; phone12), builds main's libraries from a git worktree with
# this tree's bench_barcode_cause_scan, then reads the set with both. Prints
# recall per cause and format and per cause and level, false reads, CPU time
# (user + system) per photo, the 12-megapixel time ratio (best of REPEATS,
# alternating main and new) and peak memory, and writes it all to RESULTS.
# Usage: bench/barcode/run_cause_bench.sh [BUILD_DIR]   (default: build)
# Environment: MAIN_REF (main; any commit from 738272d, the tree before the
# second reader for linear codes and QR, on), MAIN_SRC
# (/tmp/plotwell-bench-main: the worktree, kept), MAIN_BUILD
# (/tmp/plotwell-bench-main-build, kept), PER_CELL (2 photos per cause, level
# and format), THREADS (2), REPEATS (3), SET (/tmp/plotwell-bench-causes; kept
# and reused when it exists: delete it to make it again), RESULTS
# (bench/barcode/cause_results.txt).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
set_dir=${SET:-/tmp/plotwell-bench-causes}
threads=${THREADS:-2}
repeats=${REPEATS:-3}
main_ref=${MAIN_REF:-main}
main_src=${MAIN_SRC:-/tmp/plotwell-bench-main}
main_build=${MAIN_BUILD:-/tmp/plotwell-bench-main-build}
results=${RESULTS:-$repo/bench/barcode/cause_results.txt}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cmake --build "$build" -j2 --target bench_barcode_make_cause_photos bench_barcode_cause_scan >/dev/null

# main's libraries, read by this tree's bench program (the same counting and
# timing on both sides).
if [[ -d $main_src ]]; then
  git -C "$main_src" checkout -q -f --detach "$main_ref"
else
  git -C "$repo" worktree add -q --detach "$main_src" "$main_ref"
fi
cp "$repo/bench/barcode/cause_bench.cpp" "$main_src/bench/barcode/cause_bench.cpp"
# An older main (e.g. MAIN_REF=738272d, before zxing-cpp read linear codes)
# has no bench_barcode_cause_scan target and lacks what cause_bench.cpp uses
# of later trees: the target is added to its checked-out CMakeLists.txt (the
# next checkout -f puts the file back), with the definitions that say what
# its headers lack.
main_cmake=$main_src/bench/barcode/CMakeLists.txt
if ! grep -q 'add_executable(bench_barcode_cause_scan' "$main_cmake"; then
  printf '\nadd_executable(bench_barcode_cause_scan cause_bench.cpp)\n' >>"$main_cmake"
  printf 'target_link_libraries(bench_barcode_cause_scan PRIVATE plotwell_core)\n' >>"$main_cmake"
fi
# A main from before the split of src/photos into imaging and barcodes
# includes its headers from photos/.
if [[ -d $main_src/src/photos ]]; then
  sed -i 's#"imaging/#"photos/#; s#"barcodes/#"photos/#' "$main_src/bench/barcode/cause_bench.cpp"
fi
main_passes=$main_src/src/barcodes/barcode_passes.h
[[ -f $main_passes ]] || main_passes=$main_src/src/photos/barcode_passes.h
main_defs=()
grep -q 'struct ReaderOptions' "$main_passes" || main_defs+=(CAUSE_BENCH_NO_READER_OPTIONS)
if ((${#main_defs[@]})); then
  printf 'target_compile_definitions(bench_barcode_cause_scan PRIVATE %s)\n' "${main_defs[*]}" \
    >>"$main_cmake"
fi
cmake -S "$main_src" -B "$main_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOTWELL_BUILD_TESTS=OFF \
  >/dev/null
cmake --build "$main_build" -j2 --target bench_barcode_cause_scan >/dev/null
main_rev=$(git -C "$main_src" rev-parse --short HEAD)
new_rev=$(git -C "$repo" rev-parse --short HEAD)$(git -C "$repo" diff --quiet HEAD -- src || echo +)

if [[ ! -s $set_dir/phone12/expected.txt ]]; then
  echo "Making the cause set in $set_dir ..."
  mkdir -p "$set_dir"
  "$build/bin/bench_barcode_make_cause_photos" "$set_dir" "${PER_CELL:-2}"
fi

scan() { # MODE ROUND [ARGS...]
  local mode=$1 round=$2 bin=$build/bin/bench_barcode_cause_scan
  shift 2
  [[ $mode == main ]] && bin=$main_build/bin/bench_barcode_cause_scan
  "$bin" new "$set_dir" --threads "$threads" "$@" >"$out/$mode-$round.txt" 2>/dev/null
}
# Round 1 reads every cause; the others only the 12-megapixel photos, for
# their time. The order alternates.
for ((r = 1; r <= repeats; r++)); do
  echo "Round $r of $repeats ..." >&2
  order=(main new)
  ((r % 2 == 0)) && order=(new main)
  for mode in "${order[@]}"; do
    if ((r == 1)); then scan "$mode" "$r"; else scan "$mode" "$r" --only phone12; fi
  done
done

{
  printf 'Cause bench: main %s -> new %s; threads %d, CPU time best of %d\n' "$main_rev" \
    "$new_rev" "$threads" "$repeats"
  printf '\nRecall per cause and format (main -> new)\n'
  awk '$1 == "recall" { print $2, $3 }' "$out/main-1.txt" | while read -r cause format; do
    get() { awk -v c="$cause" -v k="$format" '$1 == "recall" && $2 == c && $3 == k { print $4 "/" $5 }' "$1"; }
    printf '  %-12s %-11s %6s -> %6s\n' "$cause" "$format" "$(get "$out/main-1.txt")" \
      "$(get "$out/new-1.txt")"
  done
  printf '\nRecall per cause and level, 1 mild to 3 hard (main -> new)\n'
  awk '$1 == "level" { print $2, $3 }' "$out/main-1.txt" | while read -r cause level; do
    get() { awk -v c="$cause" -v l="$level" '$1 == "level" && $2 == c && $3 == l { print $4 "/" $5 }' "$1"; }
    printf '  %-12s %d %6s -> %6s\n' "$cause" "$level" "$(get "$out/main-1.txt")" \
      "$(get "$out/new-1.txt")"
  done
  echo
  printf '%-12s %7s %10s %10s %11s %11s\n' cause photos "main read" "new read" "main cpu/ph" \
    "new cpu/ph"
  for cause in $(awk '$1 == "cause" { print $2 }' "$out/main-1.txt"); do
    n=$(awk -v c="$cause" '$1 == "cause" && $2 == c { print $3; exit }' "$out/main-1.txt")
    sum() { awk -v c="$cause" '$1 == "recall" && $2 == c { r += $4; a += $5 } END { print r "/" a }' "$1"; }
    sec() { awk -v c="$cause" '$1 == "cause" && $2 == c { print $4 }' "$out/$1"-*.txt | sort -g | head -1; }
    printf '%-12s %7s %10s %10s %11.3f %11.3f\n' "$cause" "$n" "$(sum "$out/main-1.txt")" \
      "$(sum "$out/new-1.txt")" "$(awk "BEGIN { print $(sec main) / $n }")" \
      "$(awk "BEGIN { print $(sec new) / $n }")"
  done
  echo
  for mode in main new; do
    read -r _ got all wrong n _ < <(grep '^total' "$out/$mode-1.txt")
    printf '%-5s read %d/%d, false reads %d on %d photos (%.2f per 100)\n' "$mode" "$got" "$all" \
      "$wrong" "$n" "$(awk "BEGIN { print 100 * $wrong / $n }")"
  done
  best() { awk '$1 == "cause" && $2 == "phone12" { print $4 }' "$out/$1"-*.txt | sort -g | head -1; }
  # Peak memory of a run that read the 12-megapixel photos only (round 2),
  # or of the whole first round when there is one round.
  peak_round=$((repeats > 1 ? 2 : 1))
  peak() { awk '$1 == "total" { print $6 }' "$out/$1-$peak_round.txt"; }
  printf 'phone12 (12 MP): CPU s per photo main %.3f, new %.3f, new / main %.2f (target <= 1.3)\n' \
    "$(awk "BEGIN { print $(best main) / 6 }")" "$(awk "BEGIN { print $(best new) / 6 }")" \
    "$(awk "BEGIN { print $(best new) / $(best main) }")"
  printf 'peak memory (reading the 12 MP photos): main %d MB, new %d MB, new - main %d MB (target <= 50)\n' \
    "$(peak main)" "$(peak new)" "$(($(peak new) - $(peak main)))"
  echo
  echo "False reads:"
  grep -h '^false' "$out"/main-1.txt | sed 's/^/  main /' || true
  grep -h '^false' "$out"/new-1.txt | sed 's/^/  new  /' || true
} | tee "$results"
