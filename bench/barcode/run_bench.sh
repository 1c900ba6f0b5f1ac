#!/usr/bin/env bash
# Barcode reading benchmark. Makes two sets of phone-size photos of labels in
# /tmp (4032x3024 JPEG, quality 88, on a textured desk; blurred and noisy;
# two photos per desk folder):
#   - linear: Code 128, QR, EAN-13 and Code 39 from 8% to 35% of the frame
#     wide, tilted 0 to 40 degrees either way (LABELS in PHOTOS);
#   - matrix: DataMatrix, PDF417, Aztec, Micro QR and MaxiCode from 10% to
#     35% of the frame wide, tilted 0 to 35 degrees (MATRIX_LABELS in
#     MATRIX_PHOTOS);
# then runs the barcode phase over them, on the same threads, in three modes:
#   - single: every photo read once by ZBar at full size (the phase as first
#     written);
#   - zbar:   the phase with ZBar's extra passes, without the matrix reader;
#   - full:   the phase as the program runs it, matrix reader included;
# and prints per symbology the true codes read, false codes read, the time
# of the phase (best of REPEATS rounds, modes alternating) and peak memory.
# Usage: bench/barcode/run_bench.sh [BUILD_DIR]   (default: build)
# Environment: LABELS (32), PHOTOS (20), MATRIX_LABELS (40), MATRIX_PHOTOS
# (25), NOISE (6: top of the sensor noise range in grey levels; 14 for a dim
# room), THREADS (2), REPEATS (3), KEEP=1 keeps the photos, REUSE=1 reads
# the photos kept by an earlier run instead of making them again.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
labels=${LABELS:-32}
photos=${PHOTOS:-20}
matrix_labels=${MATRIX_LABELS:-40}
matrix_photos=${MATRIX_PHOTOS:-25}
noise=${NOISE:-6}
threads=${THREADS:-2}
repeats=${REPEATS:-3}
work=/tmp/plotwell-bench-barcode
bin=$build/bin

cmake --build "$build" -j2 --target bench_barcode_make_photos bench_barcode_scan >/dev/null

# make_set NAME LABELS PHOTOS KIND: photos in $work/NAME, desks in $work/NAME-desks
make_set() {
  local name=$1 dir=$work/$1
  mkdir -p "$dir"
  echo "Making $3 $4 photos with $2 labels in $dir ..."
  "$bin/bench_barcode_make_photos" "$dir" "$2" "$3" "$noise" "$4"
  mapfile -t jpegs < <(ls "$dir"/*.jpg)
  for i in "${!jpegs[@]}"; do
    local desk=$work/$name-desks/$(printf 'D%02d' $((i / 2 + 1)))
    mkdir -p "$desk"
    ln "${jpegs[$i]}" "$desk/"
  done
  cat "${jpegs[@]}" >/dev/null # page cache warm
}

if [[ ${REUSE:-0} == 1 && -s $work/linear/truth.txt && -s $work/matrix/truth.txt ]]; then
  echo "Reusing the photos in $work"
  cat "$work"/*/*.jpg >/dev/null
else
  rm -rf "$work"
  make_set linear "$labels" "$photos" linear
  make_set matrix "$matrix_labels" "$matrix_photos" matrix
fi

calc() { awk "BEGIN { print ($1) }"; }
verdict() { if (($(calc "$1"))); then echo ok; else echo MISSED; fi; }
share() { awk "BEGIN { printf \"%d/%d (%.0f%%)\", $1, $2, ($2 > 0 ? 100 * $1 / $2 : 0) }"; }

# run SET MODE: writes $work/SET-MODE.txt; keeps the best time in best[SET-MODE]
# and the best CPU time in best_cpu[SET-MODE]
declare -A best best_cpu
run() {
  local out=$work/$1-$2.txt
  "$bin/bench_barcode_scan" "$2" "$work/$1/truth.txt" "$work/$1"-desks/* --threads "$threads" \
    --list >"$out" 2>/dev/null
  local t c
  t=$(awk 'NR == 1 { print $5 }' "$out")
  c=$(awk 'NR == 1 { print $7 }' "$out")
  if [[ -z ${best[$1-$2]:-} ]] || (($(calc "$t < ${best[$1-$2]}"))); then best[$1-$2]=$t; fi
  if [[ -z ${best_cpu[$1-$2]:-} ]] || (($(calc "$c < ${best_cpu[$1-$2]}"))); then
    best_cpu[$1-$2]=$c
  fi
}
for ((r = 0; r < repeats; r++)); do
  echo "Round $((r + 1)) of $repeats ..."
  for mode in single zbar full; do run linear $mode; done
  for mode in zbar full; do run matrix $mode; done
done

field() { awk -v f="$3" 'NR == 1 { print $f }' "$work/$1-$2.txt"; }
format_line() { awk -v k="$3" '$1 == "format" && $2 == k { print $3, $4 }' "$work/$1-$2.txt"; }

printf '\nThreads %d, noise up to %s, best of %d rounds\n' "$threads" "$noise" "$repeats"
for set in linear matrix; do
  modes=(zbar full)
  [[ $set == linear ]] && modes=(single zbar full)
  printf '\n%s set: %d photos\n' "$set" "$(ls "$work/$set"/*.jpg | wc -l)"
  printf '%-14s' "symbology"
  for m in "${modes[@]}"; do printf '%18s' "$m"; done
  echo
  mapfile -t kinds < <(awk '$1 == "format" { print $2 }' "$work/$set-full.txt")
  for kind in "${kinds[@]}"; do
    printf '%-14s' "$kind"
    for m in "${modes[@]}"; do
      read -r got all < <(format_line "$set" "$m" "$kind")
      printf '%18s' "$(share "$got" "$all")"
    done
    echo
  done
  printf '%-14s' "false reads"
  for m in "${modes[@]}"; do printf '%18s' "$(field "$set" "$m" 4)"; done
  echo
  printf '%-14s' "seconds"
  for m in "${modes[@]}"; do printf '%18s' "${best[$set-$m]}"; done
  echo
  printf '%-14s' "CPU seconds"
  for m in "${modes[@]}"; do printf '%18s' "${best_cpu[$set-$m]}"; done
  echo
  printf '%-14s' "peak MB"
  for m in "${modes[@]}"; do printf '%18s' "$(field "$set" "$m" 6)"; done
  echo
done

ratio=$(awk "BEGIN { printf \"%.2f\", ${best[linear-full]} / ${best[linear-zbar]} }")
extra_mb=$(($(field linear full 6) - $(field linear zbar 6)))
echo
cpu_ratio=$(awk "BEGIN { printf \"%.2f\", ${best_cpu[linear-full]} / ${best_cpu[linear-zbar]} }")
printf 'linear set, full / zbar time: %s (target <= 1.3: %s)\n' "$ratio" "$(verdict "$ratio <= 1.3")"
printf 'linear set, full / zbar CPU time: %s (the same, less what other work on the machine took)\n' \
  "$cpu_ratio"
printf 'linear set, peak memory full - zbar: %d MB (target <= 50: %s)\n' "$extra_mb" \
  "$(verdict "$extra_mb <= 50")"
for kind in DataMatrix PDF417 MicroQRCode Aztec; do
  read -r got all < <(format_line matrix full "$kind")
  target=0.9
  [[ $kind == Aztec ]] && target=0.7
  printf 'matrix set, %-12s %s (target >= %s: %s)\n' "$kind" "$(share "$got" "$all")" \
    "$(calc "100 * $target")%" "$(verdict "$got >= $target * $all")"
done
printf 'false reads, full mode: linear %s, matrix %s (target: no more than zbar mode: %s, %s)\n' \
  "$(field linear full 4)" "$(field matrix full 4)" "$(field linear zbar 4)" "$(field matrix zbar 4)"

echo
echo "Full mode, labels missed and false codes:"
for set in linear matrix; do
  echo "$set:"
  grep -E '^  (missed|false)' "$work/$set-full.txt" || true
done
[[ ${KEEP:-0} == 1 ]] || rm -rf "$work"
