#!/usr/bin/env bash
# Site check benchmark: the cost of the check (site_codes.csv and
# site_report.html with thumbnails) against the same run without it
# (plotwell-run --no-check), measured in the same run, runs alternating.
#   - the 20-photo bench set: phone-size photos (4032x3024), one per desk;
#   - a 2000-photo site: 1000 desks with 2 photos each, 1600x1200 photos
#     (smaller photos keep the benchmark short; the thumbnails cost less per
#     photo than at phone size, the report is the same size either way);
# both sites also have printer and phone folders, without photos (a photo in
# an equipment folder costs the check one more barcode read, as a desk photo
# costs phase 2; EQUIPMENT_PHOTOS=1 puts a copy of a desk photo in half of them).
# Prints wall time (best of REPEATS), peak memory (of the best run's kind,
# maximum over runs) and the report's size.
# Usage: bench/check/run_bench.sh [BUILD_DIR]   (default: build)
# Environment: PHOTOS (default 20), SITE_PHOTOS (default 2000), REPEATS (default 3).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
photos=${PHOTOS:-20}
site_photos=${SITE_PHOTOS:-2000}
EQUIPMENT_PHOTOS=${EQUIPMENT_PHOTOS:-0}
repeats=${REPEATS:-3}
work=/tmp/plotwell-bench-check
bin=$build/bin

cmake --build "$build" -j2 --target plotwell-run bench_script_make_photos >/dev/null

now() { date +%s.%N; }
calc() { awk "BEGIN { print ($1) }"; }
verdict() { if (($(calc "$1 $2"))); then echo ok; else echo MISSED; fi; }

# make_site NAME COUNT [WIDTH HEIGHT]: a site of COUNT photos, two desks per
# pod, one photo per desk up to 20 photos, two per desk beyond; 4 printers and
# 2 phones per 20 photos.
make_site() {
  local name=$1 count=$2 size=("${@:3}")
  local dir=$work/$name/ABC photos=$work/$name-photos
  mkdir -p "$photos" "$dir/Open Office"
  "$bin/bench_script_make_photos" "$photos" "$count" "${size[@]}"
  local per_desk=1; ((count > 20)) && per_desk=2
  local desks=$(((count + per_desk - 1) / per_desk))
  local pods=$(((desks + 1) / 2))
  local printers=$(((count + 19) / 20 * 4)) phones=$(((count + 19) / 20 * 2))
  cat >"$dir/config.json" <<JSON
{"open_office": {"room_available": true, "desks_start_locator": "ABC.01.E.1001",
 "desks_end_locator": "ABC.01.E.$((1000 + pods))", "max_pod_desk_size": 2,
 "folder_name": "Open Office", "number_of_paper_printers": $printers,
 "number_of_phones": $phones}}
JSON
  local i=0 jpeg desk
  for jpeg in "$photos"/*.jpg; do
    local d=$((i / per_desk))
    desk="ABC.01.E.$((1001 + d / 2))$([[ $((d % 2)) == 0 ]] && echo A || echo B)"
    mkdir -p "$dir/Open Office/$desk"
    mv "$jpeg" "$dir/Open Office/$desk/"
    i=$((i + 1))
  done
  # Equipment photos, when asked for: copies of desk photos (code and photo findings).
  mapfile -t some < <(find "$dir/Open Office" -name '*.jpg' | sort | head -n $((printers + phones)))
  local k=0
  for ((p = 1; p <= printers; p++)); do
    mkdir -p "$dir/Open Office/Open Office Printer $p"
    ((EQUIPMENT_PHOTOS && p % 2 == 0)) && cp "${some[k]}" "$dir/Open Office/Open Office Printer $p/label.jpg"
    k=$((k + 1))
  done
  for ((p = 1; p <= phones; p++)); do
    mkdir -p "$dir/Open Office/Open Office Phone $p"
    ((EQUIPMENT_PHOTOS)) && cp "${some[k]}" "$dir/Open Office/Open Office Phone $p/label.jpg"
    k=$((k + 1))
  done
  rm -rf "$photos"
}

# run_once NAME ARGS...: a fresh copy of the site, one timed run; prints
# "seconds peak_kb".
run_once() {
  local name=$1; shift
  rm -rf "$work/run" && cp -a "$work/$name" "$work/run"
  sync
  local t0 t1
  t0=$(now)
  /usr/bin/time -f %M -o "$work/peak.txt" "$bin/plotwell-run" "$@" "$work/run/ABC" >/dev/null 2>&1
  t1=$(now)
  echo "$(calc "$t1 - $t0") $(tail -1 "$work/peak.txt")"
}

# measure NAME: alternating runs without and with the check.
measure() {
  local name=$1 best_off="" best_on="" peak_off=0 peak_on=0 t kb
  for ((r = 0; r < repeats; r++)); do
    read -r t kb < <(run_once "$name" --no-check)
    if [[ -z $best_off ]] || (($(calc "$t < $best_off"))); then best_off=$t; fi
    ((kb > peak_off)) && peak_off=$kb
    read -r t kb < <(run_once "$name")
    if [[ -z $best_on ]] || (($(calc "$t < $best_on"))); then best_on=$t; fi
    ((kb > peak_on)) && peak_on=$kb
  done
  local report_kb=$(($(stat -c %s "$work/run/ABC/site_report.html") / 1024))
  local ratio delta_mb
  ratio=$(awk "BEGIN { printf \"%.3f\", $best_on / $best_off }")
  delta_mb=$(awk "BEGIN { printf \"%.1f\", ($peak_on - $peak_off) / 1024 }")
  printf '%-22s %9.3fs %9.3fs %7s %-6s %8.1fMB %8.1fMB %7sMB %-6s %8.1fMB %s(<40MB)\n' "$name" \
    "$best_off" "$best_on" "$ratio" "$(verdict "$ratio" "<= 1.10")" \
    "$(calc "$peak_off / 1024")" "$(calc "$peak_on / 1024")" "$delta_mb" \
    "$(verdict "$delta_mb" "<= 30")" "$(calc "$report_kb / 1024")" \
    "$(verdict "$report_kb" "< 40 * 1024")"
}

rm -rf "$work"
mkdir -p "$work"
echo "Making the sites in $work ..."
make_site "bench-set" "$photos"
make_site "site-$site_photos" "$site_photos" 1600 1200

echo "Timing (best of $repeats, runs alternating) ..."
printf '%-22s %10s %10s %7s %-6s %10s %10s %9s %-6s %10s\n' "site" "no check" "check" \
  "ratio" "<=1.10" "peak off" "peak on" "delta" "<=30MB" "report"
measure "bench-set"
measure "site-$site_photos"
grep -c . "$work/run/ABC/site_codes.csv" | awk '{ print "rows in site_codes.csv of the last site (with header):", $1 }'
rm -rf "$work"
