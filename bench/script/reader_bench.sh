#!/usr/bin/env bash
# Reader processes against reading in the run's own process: plotwell-run
# over a site of phone-size photos (4032x3024 JPEG, one barcode each), every
# photo read (no cache), once with photos read in reader processes (the
# program's way) and once in its own process (PLOTWELL_BENCH_READ_IN_PROCESS=1,
# a switch for this comparison only). Runs alternate; best of REPEATS each.
# Target: reader processes at most 5% slower.
# Usage: bench/script/reader_bench.sh [BUILD_DIR]   (default: build)
# Environment: PHOTOS (default 24), REPEATS (default 3), THREADS (default 2).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
photos=${PHOTOS:-24}
repeats=${REPEATS:-3}
threads=${THREADS:-2}
work=/tmp/plotwell-bench-reader
bin=$build/bin

cmake --build "$build" -j2 --target plotwell-run bench_script_make_photos >/dev/null

now() { date +%s.%N; }
calc() { awk "BEGIN { print ($1) }"; }

rm -rf "$work"
mkdir -p "$work/photos"
echo "Making $photos photos of 4032x3024 in $work/photos ..."
"$bin/bench_script_make_photos" "$work/photos" "$photos"

template=$work/template/ABC
pods=$(((photos + 1) / 2))
mkdir -p "$template/Open Office"
cat >"$template/config.json" <<JSON
{"open_office": {"room_available": true, "desks_start_locator": "ABC.01.E.41",
 "desks_end_locator": "ABC.01.E.$((40 + pods))", "max_pod_desk_size": 2,
 "folder_name": "Open Office"}}
JSON
i=0
for jpeg in "$work"/photos/*.jpg; do
  desk="ABC.01.E.$((41 + i / 2))$([[ $((i % 2)) == 0 ]] && echo A || echo B)"
  mkdir -p "$template/Open Office/$desk"
  cp "$jpeg" "$template/Open Office/$desk/"
  i=$((i + 1))
done

# run IN_PROCESS: one whole run on a fresh copy of the site; prints its time.
run() {
  rm -rf "$work/site" && cp -a "$work/template" "$work/site"
  local t0 t1
  t0=$(now)
  PLOTWELL_THREADS=$threads PLOTWELL_BENCH_READ_IN_PROCESS=$1 \
    "$bin/plotwell-run" --no-cache "$work/site/ABC" >"$work/out.$1" 2>/dev/null || true
  t1=$(now)
  calc "$t1 - $t0"
}

best_readers="" best_inside=""
for ((r = 0; r < repeats; r++)); do
  t=$(run 0)
  if [[ -z $best_readers ]] || (($(calc "$t < $best_readers"))); then best_readers=$t; fi
  t=$(run 1)
  if [[ -z $best_inside ]] || (($(calc "$t < $best_inside"))); then best_inside=$t; fi
done
found_readers=$(grep -c '\[Barcode\] Found' "$work/out.0" || true)
found_inside=$(grep -c '\[Barcode\] Found' "$work/out.1" || true)
if ! diff <(grep '\[Barcode\]' "$work/out.0") <(grep '\[Barcode\]' "$work/out.1") >/dev/null; then
  echo "The two ways read different codes!" >&2
  exit 1
fi
ratio=$(awk "BEGIN { printf \"%.3f\", $best_readers / $best_inside }")
verdict=$(if (($(calc "$ratio <= 1.05"))); then echo ok; else echo MISSED; fi)
printf '%d photos, %d threads, best of %d (runs alternated; the machine is shared, figures vary)\n' \
  "$photos" "$threads" "$repeats"
printf 'reader processes %8.3fs  (%s codes)\n' "$best_readers" "$found_readers"
printf 'in the process   %8.3fs  (%s codes)\n' "$best_inside" "$found_inside"
printf 'ratio            %8s   target <= 1.05: %s\n' "$ratio" "$verdict"
rm -rf "$work"
