#!/usr/bin/env bash
# Per-cause barcode benchmark: makes the phone-like cause set
# (bench_barcode_make_cause_photos: small, perspective, blur, cylinder,
# glare, contrast, cutoff, traps, phone12), then reads it with the first pass
# table and with the program's one, alternating, and prints recall per cause
# and format, false reads, seconds per photo (best of REPEATS) and peak
# memory of each.
# Usage: bench/barcode/run_cause_bench.sh [BUILD_DIR]   (default: build)
# Environment: PER_CELL (2 photos per cause and format), THREADS (2),
# REPEATS (3), SET (/tmp/plotwell-bench-causes; kept and reused when it
# exists: delete it to make it again).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
set_dir=${SET:-/tmp/plotwell-bench-causes}
threads=${THREADS:-2}
repeats=${REPEATS:-3}
bin=$build/bin
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cmake --build "$build" -j2 --target bench_barcode_make_cause_photos bench_barcode_cause_scan >/dev/null
if [[ ! -s $set_dir/phone12/expected.txt ]]; then
  echo "Making the cause set in $set_dir ..."
  mkdir -p "$set_dir"
  "$bin/bench_barcode_make_cause_photos" "$set_dir" "${PER_CELL:-2}"
fi

for ((r = 1; r <= repeats; r++)); do
  echo "Round $r of $repeats ..."
  for mode in first new; do
    "$bin/bench_barcode_cause_scan" "$mode" "$set_dir" --threads "$threads" >"$out/$mode-$r.txt" \
      2>/dev/null
  done
done

# best seconds per cause over the rounds
best() { awk -v c="$2" '$1 == "cause" && $2 == c { print $4 }' "$out/$1"-*.txt | sort -g | head -1; }
photos() { awk -v c="$1" '$1 == "cause" && $2 == c { print $3; exit }' "$out/first-1.txt"; }

printf '\nRecall per cause and format (first table -> new table), threads %d, best of %d\n' \
  "$threads" "$repeats"
awk '$1 == "recall" { print $2, $3 }' "$out/first-1.txt" | while read -r cause format; do
  f=$(awk -v c="$cause" -v k="$format" '$1 == "recall" && $2 == c && $3 == k { print $4 "/" $5 }' "$out/first-1.txt")
  n=$(awk -v c="$cause" -v k="$format" '$1 == "recall" && $2 == c && $3 == k { print $4 "/" $5 }' "$out/new-1.txt")
  printf '  %-12s %-11s %6s -> %6s\n' "$cause" "$format" "$f" "$n"
done
echo
printf '%-12s %8s %14s %14s %10s %10s\n' cause photos "first read" "new read" "first s/ph" "new s/ph"
for cause in $(awk '$1 == "cause" { print $2 }' "$out/first-1.txt"); do
  n=$(photos "$cause")
  sum() { awk -v c="$cause" '$1 == "recall" && $2 == c { r += $4; a += $5 } END { print r "/" a }' "$1"; }
  printf '%-12s %8s %14s %14s %10.3f %10.3f\n' "$cause" "$n" "$(sum "$out/first-1.txt")" \
    "$(sum "$out/new-1.txt")" "$(awk "BEGIN { print $(best first "$cause") * $threads / $n }")" \
    "$(awk "BEGIN { print $(best new "$cause") * $threads / $n }")"
done
echo
for mode in first new; do
  read -r _ got all wrong n mb < <(grep '^total' "$out/$mode-1.txt")
  printf '%-6s read %d/%d, false reads %d on %d photos (%.2f per 100), peak %d MB\n' "$mode" "$got" \
    "$all" "$wrong" "$n" "$(awk "BEGIN { print 100 * $wrong / $n }")" "$mb"
done
t_first=$(best first phone12)
t_new=$(best new phone12)
printf 'phone12 (12 MP): time new / first %.2f (target <= 1.3); peak new - first %d MB (target <= 50)\n' \
  "$(awk "BEGIN { print $t_new / $t_first }")" \
  "$(($(awk '$1 == "total" { print $6 }' "$out/new-1.txt") - $(awk '$1 == "total" { print $6 }' "$out/first-1.txt")))"
echo
echo "False reads:"
grep -h '^false' "$out"/first-1.txt | sed 's/^/  first /' || true
grep -h '^false' "$out"/new-1.txt | sed 's/^/  new   /' || true
