#!/usr/bin/env bash
# Barcode reading benchmark. Makes a set of phone-size photos of labels in
# /tmp (4032x3024 JPEG, quality 88; Code 128, QR, EAN-13 and Code 39 from 8%
# to 35% of the frame wide, tilted 0 to 40 degrees either way, blurred and
# noisy, on a textured desk; two photos per desk folder), then runs the
# barcode phase over it twice per round, on the same threads:
#   - single: every photo read once by ZBar at full size (the phase as first
#     written, the baseline);
#   - full:   the phase as the program runs it, with the extra passes;
# and prints true codes read, false codes read, time and peak memory of both.
# Usage: bench/barcode/run_bench.sh [BUILD_DIR]   (default: build)
# Environment: LABELS (32), PHOTOS (20), NOISE (6: top of the sensor noise
# range in grey levels; 14 for a dim room), THREADS (2), REPEATS (2; best time
# counts), KEEP=1 keeps the photos.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
labels=${LABELS:-32}
photos=${PHOTOS:-20}
noise=${NOISE:-6}
threads=${THREADS:-2}
repeats=${REPEATS:-2}
work=/tmp/plotwell-bench-barcode
bin=$build/bin

cmake --build "$build" -j2 --target bench_barcode_make_photos bench_barcode_scan >/dev/null

rm -rf "$work"
mkdir -p "$work/photos"
echo "Making $photos photos with $labels labels in $work/photos ..."
"$bin/bench_barcode_make_photos" "$work/photos" "$labels" "$photos" "$noise"
mapfile -t jpegs < <(ls "$work"/photos/*.jpg)
desks=()
for i in "${!jpegs[@]}"; do
  desk=$work/desks/$(printf 'D%02d' $((i / 2 + 1)))
  mkdir -p "$desk"
  ln "${jpegs[$i]}" "$desk/"
  [[ $((i % 2)) == 0 ]] && desks+=("$desk")
done
cat "${jpegs[@]}" >/dev/null # page cache warm for both

calc() { awk "BEGIN { print ($1) }"; }
verdict() { if (($(calc "$1"))); then echo ok; else echo MISSED; fi; }

# Each run prints: mode true labels false seconds peak_MB
best_single="" best_full=""
for ((r = 0; r < repeats; r++)); do
  echo "Round $((r + 1)) of $repeats ..."
  read -r _ s_true s_labels s_false s_time s_peak < <("$bin/bench_barcode_scan" single \
    "$work/photos/truth.txt" "${desks[@]}" --threads "$threads" 2>/dev/null | head -1)
  "$bin/bench_barcode_scan" full "$work/photos/truth.txt" "${desks[@]}" --threads "$threads" \
    --list >"$work/full.txt" 2>/dev/null
  read -r _ f_true f_labels f_false f_time f_peak <"$work/full.txt"
  if [[ -z $best_single ]] || (($(calc "$s_time < $best_single"))); then best_single=$s_time; fi
  if [[ -z $best_full ]] || (($(calc "$f_time < $best_full"))); then best_full=$f_time; fi
done

ratio=$(awk "BEGIN { printf \"%.2f\", $best_full / $best_single }")
share() { awk "BEGIN { printf \"%d/%d (%.0f%%)\", $1, $2, 100 * $1 / $2 }"; }
printf '\n%d photos, %d labels, noise up to %s, %d threads (best of %d rounds)\n' "${#jpegs[@]}" \
  "$s_labels" "$noise" "$threads" "$repeats"
printf '%-22s %14s %14s %8s %s\n' "measure" "single pass" "full scan" "target" ""
printf '%-22s %14s %14s %8s %s\n' "true codes read" "$(share "$s_true" "$s_labels")" \
  "$(share "$f_true" "$f_labels")" ">=90%" "$(verdict "$f_true >= 0.9 * $f_labels")"
printf '%-22s %14s %14s %8s %s\n' "false codes read" "$s_false" "$f_false" "<=single" \
  "$(verdict "$f_false <= $s_false")"
printf '%-22s %13.2fs %13.2fs %8s %s\n' "time of the phase" "$best_single" "$best_full" "" ""
printf '%-22s %14s %14s %8s %s\n' "time ratio" "1.00" "$ratio" "<=1.8" "$(verdict "$ratio <= 1.8")"
printf '%-22s %12sMB %12sMB %8s %s\n' "peak memory" "$s_peak" "$f_peak" "<=250" "$(verdict "$f_peak <= 250")"

echo
echo "Full scan, labels missed and false codes:"
tail -n +2 "$work/full.txt"
[[ ${KEEP:-0} == 1 ]] || rm -rf "$work"
