#!/usr/bin/env bash
# The first run against ZBar's floor: zbarimg and plotwell's reading side by
# side over the same photos, in the same run, runs alternated, best of
# REPEATS.
#   - phone set: PHOTOS phone-size photos of 12 MP (bench_barcode_make_photos,
#     LABELS linear labels, two photos per desk folder). zbarimg reads them
#     all in one process (one core, as a person runs it); plotwell's barcode
#     phase (bench_barcode_scan full: reader processes, THREADS threads).
#     Printed: wall seconds and true codes of each, the wall-time ratio and
#     the ratio of time per true code.
#   - small set: photos of about 240 pixels: the cause set's label photos
#     (CAUSES, bench_barcode_make_cause_photos), their middle half scaled to
#     320x240, and the hard set's tightly cropped matrix symbols (HARD, when
#     it exists). Printed: CPU seconds (user + system, reader processes
#     included) of each and their ratio.
# Usage: bench/barcode/run_floor_bench.sh [BUILD_DIR]   (default: build)
# Environment: PHOTOS (24), LABELS (32), THREADS (2), REPEATS (3), CAUSES
# (/tmp/wt31b-causes), HARD (/tmp/wt33-hard), SMALL_PER_CAUSE (8), KEEP=1
# keeps the made photos in /tmp/plotwell-floor-bench.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
photos=${PHOTOS:-24}
labels=${LABELS:-32}
threads=${THREADS:-2}
repeats=${REPEATS:-3}
causes=${CAUSES:-/tmp/wt31b-causes}
hard=${HARD:-/tmp/wt33-hard}
per_cause=${SMALL_PER_CAUSE:-8}
work=/tmp/plotwell-floor-bench
bin=$build/bin

cmake --build "$build" -j2 --target bench_barcode_make_photos bench_barcode_scan >/dev/null

rm -rf "$work"
mkdir -p "$work/phone" "$work/small"
echo "Making $photos phone photos with $labels labels ..."
"$bin/bench_barcode_make_photos" "$work/phone" "$labels" "$photos" >/dev/null
mapfile -t jpegs < <(ls "$work"/phone/*.jpg)
for i in "${!jpegs[@]}"; do
  desk=$work/phone-desks/$(printf 'D%02d' $((i / 2 + 1)))
  mkdir -p "$desk"
  ln "${jpegs[$i]}" "$desk/"
done

# Small photos: truth lines in bench_barcode_make_photos' form (file, symbology,
# text); the cropped ones keep their labels when they fit the middle half.
: >"$work/small/truth.txt"
for cause in blur contrast cutoff cylinder glare perspective small; do
  [[ -d $causes/$cause ]] || continue
  mapfile -t names < <(ls "$causes/$cause"/*.jpg | head -n "$per_cause")
  for f in "${names[@]}"; do
    out=$work/small/$cause-$(basename "$f")
    convert "$f" -gravity center -crop 50%x50%+0+0 +repage -resize 320x240 "$out"
    awk -F'\t' -v img="$(basename "$f" .jpg)" -v out="$(basename "$out")" \
      '$1 == img && $2 != "-" { print out "\t" $2 "\t" $3 }' "$causes/$cause/expected.txt" \
      >>"$work/small/truth.txt"
  done
done
if [[ -d $hard/matrix_tight ]]; then
  for f in "$hard"/matrix_tight/*.jpg; do
    out=$work/small/tight-$(basename "$f")
    cp "$f" "$out"
    awk -F'\t' -v img="$(basename "$f" .jpg)" -v out="$(basename "$out")" \
      '$1 == img && $2 != "-" { print out "\t" $2 "\t" $3 }' "$hard/matrix_tight/expected.txt" \
      >>"$work/small/truth.txt"
  done
fi
mapfile -t small < <(ls "$work"/small/*.jpg)
for i in "${!small[@]}"; do
  desk=$work/small-desks/$(printf 'S%03d' $((i / 4 + 1)))
  mkdir -p "$desk"
  ln "${small[$i]}" "$desk/"
done
cat "$work"/*/*.jpg >/dev/null # page cache warm

# zbar_true SET: the true codes in zbarimg's XML output ($work/SET-zbar.xml).
zbar_true() {
  python3 - "$work/$1" "$work/$1-zbar.xml" <<'EOF'
import re, sys, os
folder, xml = sys.argv[1], sys.argv[2]
truth = set()
for line in open(os.path.join(folder, "truth.txt")):
    f = line.rstrip("\n").split("\t")
    if len(f) >= 3:
        truth.add((f[0], f[2]))
got = set()
source = None
for line in open(xml, errors="replace"):
    m = re.search(r"<source href='([^']*)'", line)
    if m:
        source = os.path.basename(m.group(1))
    for d in re.findall(r"<data><!\[CDATA\[(.*?)\]\]></data>", line, re.S):
        got.add((source, d))
# ZBar writes UPC-A as EAN-13: the truth's 13-digit form is what it prints.
print(len(got & truth))
EOF
}

# timed OUT CMD...: wall, user and system seconds of CMD (children included)
# appended to OUT.
timed() {
  local out=$1
  shift
  /usr/bin/time -f '%e %U %S' -o "$out.time" "$@"
  cat "$out.time" >>"$out"
}

declare -A best_wall best_cpu
keep_best() { # KEY WALL CPU
  if [[ -z ${best_wall[$1]:-} ]] || (($(awk "BEGIN { print ($2 < ${best_wall[$1]}) }"))); then
    best_wall[$1]=$2
  fi
  if [[ -z ${best_cpu[$1]:-} ]] || (($(awk "BEGIN { print ($3 < ${best_cpu[$1]}) }"))); then
    best_cpu[$1]=$3
  fi
}

for ((r = 0; r < repeats; r++)); do
  echo "Round $((r + 1)) of $repeats ..."
  for set in phone small; do
    mapfile -t files < <(ls "$work/$set"/*.jpg)
    # Alternated: zbarimg first in even rounds, plotwell first in odd ones.
    order=(zbar plotwell)
    ((r % 2 == 1)) && order=(plotwell zbar)
    for who in "${order[@]}"; do
      rm -f "$work/$set-$who.out"
      if [[ $who == zbar ]]; then
        timed "$work/$set-$who.out" zbarimg -q --xml "${files[@]}" >"$work/$set-zbar.xml" \
          2>/dev/null || true
      else
        timed "$work/$set-$who.out" "$bin/bench_barcode_scan" full "$work/$set/truth.txt" \
          "$work/$set"-desks/* --threads "$threads" >"$work/$set-plotwell.txt" 2>/dev/null
      fi
      # The last line: the first says so when zbarimg found nothing in a photo.
      read -r wall user sys < <(tail -n 1 "$work/$set-$who.out.time")
      keep_best "$set-$who" "$wall" "$(awk "BEGIN { print $user + $sys }")"
    done
  done
done

zbar_phone=$(zbar_true phone)
zbar_small=$(zbar_true small)
read -r _ plot_phone phone_labels phone_false _ <"$work/phone-plotwell.txt"
read -r _ plot_small small_labels small_false _ <"$work/small-plotwell.txt"
ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
verdict() { if (($(awk "BEGIN { print ($1) }"))); then echo met; else echo "not met"; fi; }

echo
printf 'phone set: %d photos of 12 MP, %d labels; threads %d; best of %d, alternated\n' \
  "$(ls "$work"/phone/*.jpg | wc -l)" "$phone_labels" "$threads" "$repeats"
printf '  zbarimg:  %6.2f s wall, %d true codes\n' "${best_wall[phone-zbar]}" "$zbar_phone"
printf '  plotwell: %6.2f s wall, %d true codes, %d false\n' "${best_wall[phone-plotwell]}" \
  "$plot_phone" "$phone_false"
wall_ratio=$(ratio "${best_wall[phone-plotwell]}" "${best_wall[phone-zbar]}")
per_code=$(awk "BEGIN { printf \"%.2f\", (${best_wall[phone-plotwell]} / $plot_phone) / \
  (${best_wall[phone-zbar]} / ($zbar_phone > 0 ? $zbar_phone : 1)) }")
printf '  wall time, plotwell / zbarimg: %s (target <= 0.55: %s)\n' "$wall_ratio" \
  "$(verdict "$wall_ratio <= 0.55")"
printf '  time per true code, plotwell / zbarimg: %s (target <= 0.40: %s)\n' "$per_code" \
  "$(verdict "$per_code <= 0.40")"
printf 'small set: %d photos (median side %s px), %d labels\n' "${#small[@]}" \
  "$(for f in "${small[@]}"; do identify -format '%w\n' "$f"; done | sort -n |
    awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')" "$small_labels"
printf '  zbarimg:  %6.2f s CPU, %d true codes\n' "${best_cpu[small-zbar]}" "$zbar_small"
printf '  plotwell: %6.2f s CPU, %d true codes, %d false\n' "${best_cpu[small-plotwell]}" \
  "$plot_small" "$small_false"
cpu_ratio=$(ratio "${best_cpu[small-plotwell]}" "${best_cpu[small-zbar]}")
printf '  CPU, plotwell / zbarimg: %s (target <= 3: %s)\n' "$cpu_ratio" \
  "$(verdict "$cpu_ratio <= 3")"
[[ ${KEEP:-0} == 1 ]] || rm -rf "$work"
