#!/usr/bin/env bash
# Site script benchmark: builds a site of phone-size photos (4032x3024 JPEG,
# quality 90, one barcode each) in /tmp and compares, in the same run,
#   - plotwell-run (whole run) against zbarimg over the same photos,
#   - plotwell-run against a bare two-thread libjpeg-turbo + ZBar loop,
#   - the script's MD5 throughput against md5sum,
#   - phase 1 with 1000 pods x 8 desks against a bare create_directories loop,
#   - plotwell-run's peak memory.
# Usage: bench/script/run_bench.sh [BUILD_DIR]   (default: build)
# Environment: PHOTOS (default 20), REPEATS (default 3; best time counts).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
photos=${PHOTOS:-20}
repeats=${REPEATS:-3}
work=/tmp/plotwell-bench-script
bin=$build/bin

cmake --build "$build" -j2 --target plotwell-run bench_script_make_photos \
  bench_script_bare_loop bench_script_hash bench_script_folders >/dev/null

now() { date +%s.%N; }
calc() { awk "BEGIN { print ($1) }"; }
# best_of CMD...: runs CMD $repeats times, prints the best wall time; the
# standard output of the last run is left in $work/last.out.
best_of() {
  local best="" t0 t1 t
  for ((r = 0; r < repeats; r++)); do
    t0=$(now); "$@" >"$work/last.out" 2>/dev/null; t1=$(now)
    t=$(calc "$t1 - $t0")
    if [[ -z $best ]] || (($(calc "$t < $best"))); then best=$t; fi
  done
  echo "$best"
}
ratio() { awk "BEGIN { printf \"%.3f\", $1 / $2 }"; }
verdict() { if (($(calc "$1 $2"))); then echo ok; else echo MISSED; fi; }

rm -rf "$work"
mkdir -p "$work/photos"
echo "Making $photos photos of 4032x3024 in $work/photos ..."
"$bin/bench_script_make_photos" "$work/photos" "$photos"
mapfile -t jpegs < <(ls "$work"/photos/*.jpg)

# A site whose desk folders ABC.01.E.41A, 41B, 42A, ... hold one photo each.
template=$work/template/ABC
pods=$(((photos + 1) / 2))
mkdir -p "$template/Open Office"
cat >"$template/config.json" <<JSON
{"open_office": {"room_available": true, "desks_start_locator": "ABC.01.E.41",
 "desks_end_locator": "ABC.01.E.$((40 + pods))", "max_pod_desk_size": 2,
 "folder_name": "Open Office"}}
JSON
i=0
for jpeg in "${jpegs[@]}"; do
  desk="ABC.01.E.$((41 + i / 2))$([[ $((i % 2)) == 0 ]] && echo A || echo B)"
  mkdir -p "$template/Open Office/$desk"
  cp "$jpeg" "$template/Open Office/$desk/"
  i=$((i + 1))
done

fresh_site_run() {
  rm -rf "$work/site" && cp -a "$work/template" "$work/site"
  "$@" "$work/site/ABC"
}
# Copying the template is part of each timed plotwell-run; measure it alone.
copy_only() { rm -rf "$work/site" && cp -a "$work/template" "$work/site"; }

echo "Timing (best of $repeats) ..."
t_zbarimg=$(best_of zbarimg -q "${jpegs[@]}")
found_zbarimg=$(grep -c '^' "$work/last.out" || true)
t_bare=$(best_of "$bin/bench_script_bare_loop" -t2 "${jpegs[@]}")
t_copy=$(best_of copy_only)
# peak_rss CMD...: runs CMD and writes its peak resident size in KiB to $work/peak.txt.
if [[ -x /usr/bin/time ]]; then
  peak_rss() { /usr/bin/time -f %M -o "$work/peak.txt" "$@"; }
else
  peak_rss() {
    python3 -c 'import resource, subprocess, sys
r = subprocess.run(sys.argv[2:])
open(sys.argv[1], "w").write("%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(r.returncode)' "$work/peak.txt" "$@"
  }
fi
t_run_total=$(best_of fresh_site_run peak_rss "$bin/plotwell-run")
found_run=$(grep -c '\[Barcode\] Found' "$work/last.out" || true)
t_run=$(calc "$t_run_total - $t_copy")

peak_kb=$(tail -1 "$work/peak.txt")

# MD5: the photos and one 256 MiB file, page cache warm for both tools.
head -c $((256 << 20)) /dev/urandom >"$work/big.bin"
cat "$work/big.bin" "${jpegs[@]}" >/dev/null
t_md5sum=$(best_of md5sum "$work/big.bin" "${jpegs[@]}")
t_hash=$(best_of "$bin/bench_script_hash" "$work/big.bin" "${jpegs[@]}")
if ! diff <(md5sum "$work/big.bin" "${jpegs[@]}") <("$bin/bench_script_hash" "$work/big.bin" "${jpegs[@]}") >/dev/null; then
  echo "MD5 digests differ from md5sum!" >&2
  exit 1
fi

read -r t_mkdir t_phase1 < <("$bin/bench_script_folders" "$work/folders" "$repeats")

r_zbarimg=$(ratio "$t_run" "$t_zbarimg")
r_bare=$(ratio "$t_run" "$t_bare")
r_md5=$(ratio "$t_md5sum" "$t_hash")
r_phase1=$(ratio "$t_phase1" "$t_mkdir")
peak_mb=$((peak_kb / 1024))

printf '\nPhotos: %d (barcodes found: plotwell-run %s, zbarimg %s)\n' "$photos" "$found_run" "$found_zbarimg"
printf '%-44s %9s %9s %8s %8s  %s\n' "measure" "plotwell" "baseline" "ratio" "target" ""
printf '%-44s %8.3fs %8.3fs %8s %8s  %s\n' "whole run vs zbarimg" "$t_run" "$t_zbarimg" "$r_zbarimg" "<=0.5" "$(verdict "$r_zbarimg" "<= 0.5")"
printf '%-44s %8.3fs %8.3fs %8s %8s  %s\n' "whole run vs bare 2-thread turbojpeg+ZBar" "$t_run" "$t_bare" "$r_bare" "<=1.25" "$(verdict "$r_bare" "<= 1.25")"
printf '%-44s %8.3fs %8.3fs %8s %8s  %s\n' "MD5 throughput vs md5sum (time ratio inv.)" "$t_hash" "$t_md5sum" "$r_md5" ">=0.9" "$(verdict "$r_md5" ">= 0.9")"
printf '%-44s %8.3fs %8.3fs %8s %8s  %s\n' "phase 1, 8000 desk folders vs bare loop" "$t_phase1" "$t_mkdir" "$r_phase1" "<=1.5" "$(verdict "$r_phase1" "<= 1.5")"
printf '%-44s %8sMB %9s %8s %8s  %s\n' "peak memory of plotwell-run" "$peak_mb" "" "" "<=250" "$(verdict "$peak_mb" "<= 250")"

rm -rf "$work"
