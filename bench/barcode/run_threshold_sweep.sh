#!/usr/bin/env bash
# The sizes below which cut-outs (kSmallSide) and whole photos
# (kSmallPhotoSide) are read again up-scaled, stretched, sharpened and
# turned, swept on the cause set: recall of the causes where small images
# matter and CPU time (user + system) per photo, for each value with the
# other at the program's. Run bench/barcode/run_cause_bench.sh first (it
# makes the set). Writes the table to RESULTS too.
# Usage: bench/barcode/run_threshold_sweep.sh [BUILD_DIR]   (default: build)
# Environment: SET (/tmp/plotwell-bench-causes), THREADS (2), CAUSES
# ("small blur contrast phone12"), SIDES ("320 480 640 800"), PHOTO_SIDES
# ("960 1280 1600"), RESULTS (bench/barcode/threshold_sweep.txt).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
set_dir=${SET:-/tmp/plotwell-bench-causes}
threads=${THREADS:-2}
causes=${CAUSES:-small blur contrast phone12}
results=${RESULTS:-$repo/bench/barcode/threshold_sweep.txt}
cmake --build "$build" -j2 --target bench_barcode_cause_scan >/dev/null

only=()
for c in $causes; do only+=(--only "$c"); done

run() { # LABEL ARGS...
  local label=$1
  shift
  "$build/bin/bench_barcode_cause_scan" new "$set_dir" --threads "$threads" "${only[@]}" "$@" \
    2>/dev/null | awk -v label="$label" '
      $1 == "cause" { photos += $3; cpu += $4; per[$2] = $4 / $3 }
      $1 == "recall" { read[$2] += $4; all[$2] += $5; r += $4; a += $5 }
      $1 == "total" { wrong = $4 }
      END {
        line = sprintf("%-22s read %3d/%3d, false %d, cpu/photo %.3f s;", label, r, a, wrong, cpu / photos)
        for (c in read) line = line sprintf(" %s %d/%d %.3fs", c, read[c], all[c], per[c])
        print line
      }'
}

{
  echo "Threshold sweep on $set_dir ($causes), threads $threads"
  for side in ${SIDES:-320 480 640 800}; do run "small side $side" --small-side "$side"; done
  for side in ${PHOTO_SIDES:-960 1280 1600}; do
    run "small photo side $side" --small-photo-side "$side"
  done
} | tee "$results"
