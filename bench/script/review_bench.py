#!/usr/bin/env python3
"""Review benchmark: how soon a code typed in the review view is in the report.

The view's own path (its worker runs the check in-process and keeps the
report's thumbnails from its first check) is timed by bench_script_review_check
at the end, against the same run making every thumbnail again.

Builds a site of DESKS desks with one photo each (made by
bench_script_make_photos) in /tmp, runs it once so that the photo cache is
warm, then REPEATS times does what the review view does after each change:
writes site_review.json with one more typed code and runs the check-only run
(plotwell-run --check-only), and measures the time from the file written to
the code found in site_report.html. It prints those times against the target
(under 1 s) and, as the baseline measured in the same run, a warm rerun of
the whole script on the unchanged site.

Usage: bench/script/review_bench.py [BUILD_DIR]   (default: build)
Environment: DESKS (default 1000), SIZE (default 1280x960), REPEATS (default 5).
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "build"))
desks = int(os.environ.get("DESKS", "1000"))
width, height = os.environ.get("SIZE", "1280x960").split("x")
repeats = int(os.environ.get("REPEATS", "5"))
work = "/tmp/plotwell-bench-review"
bin_dir = os.path.join(build, "bin")

subprocess.run(["cmake", "--build", build, "-j2", "--target", "plotwell-run",
                "bench_script_make_photos", "bench_script_review_check"], check=True,
               stdout=subprocess.DEVNULL)

made = os.path.join(work, "photos", f"made-{desks}-{width}x{height}")
if not os.path.exists(made):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "photos"))
    print(f"Making {desks} photos of {width}x{height} in {work}/photos ...", flush=True)
    subprocess.run([os.path.join(bin_dir, "bench_script_make_photos"),
                    os.path.join(work, "photos"), str(desks), width, height], check=True)
    open(made, "w").close()
jpegs = sorted(n for n in os.listdir(os.path.join(work, "photos")) if n.endswith(".jpg"))[:desks]

site = os.path.join(work, "ABC")
shutil.rmtree(site, ignore_errors=True)
shutil.rmtree(os.path.join(work, "cache"), ignore_errors=True)
os.makedirs(os.path.join(site, "Open Office"))
os.makedirs(os.path.join(work, "cache"))
pods = (desks + 1) // 2
with open(os.path.join(site, "config.json"), "w") as f:
    json.dump({"open_office": {"room_available": True, "desks_start_locator": "ABC.01.E.41",
                               "desks_end_locator": f"ABC.01.E.{40 + pods}",
                               "max_pod_desk_size": 2, "folder_name": "Open Office"}}, f)


def desk(i):
    return f"ABC.01.E.{41 + i // 2}{'AB'[i % 2]}"


for i, name in enumerate(jpegs):
    folder = os.path.join(site, "Open Office", desk(i))
    os.makedirs(folder, exist_ok=True)
    shutil.copy2(os.path.join(work, "photos", name), folder)
env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache"))


def run(*args):
    t0 = time.monotonic()
    p = subprocess.run([os.path.join(bin_dir, "plotwell-run"), "--json", *args, site], env=env,
                       capture_output=True, text=True)
    wall = time.monotonic() - t0
    if p.returncode not in (0, 3):
        sys.exit(f"plotwell-run failed ({p.returncode}): {p.stderr[-2000:]}")
    return wall, json.loads(p.stdout.splitlines()[0])


time.sleep(2.5)  # the cache trusts no entry changed within 2 s of being recorded
print(f"First run on {desks} desks ...", flush=True)
cold, _ = run()
time.sleep(2.5)
warm = []
for _ in range(2):
    wall, summary = run()
    warm.append(wall)
print(f"first run {cold:.2f} s; warm reruns {', '.join(f'{w:.2f}' for w in warm)} s "
      f"(photos from cache {summary['photos_from_cache']}, read {summary['photos_read']})")

report = os.path.join(site, "site_report.html")
typed = {}
times = []
for r in range(repeats):
    folder = f"Open Office/{desk(r * 7 % desks)}"
    code = f"SN-TYPED-{r:04d}"
    typed.setdefault(folder, []).append(code)
    t0 = time.monotonic()
    with open(os.path.join(site, "site_review.json.tmp"), "w") as f:
        json.dump({"version": 1, "folders": {k: {"typed": v} for k, v in typed.items()}}, f)
    os.replace(os.path.join(site, "site_review.json.tmp"), os.path.join(site, "site_review.json"))
    wall, summary = run("--check-only")
    with open(report, encoding="utf-8") as f:
        found = code in f.read()
    elapsed = time.monotonic() - t0
    if not found:
        sys.exit(f"{code} is not in the report after the check-only run")
    times.append(elapsed)
    print(f"round {r + 1}: typed code in the report after {elapsed:.3f} s "
          f"(check-only run {wall:.3f} s, photos read {summary['photos_read']})", flush=True)

best_warm = min(warm)
median = statistics.median(times)
print(f"\nSite of {desks} desks, warm cache, {repeats} changes:")
print(f"typed code in site_report.html: median {median:.3f} s, worst {max(times):.3f} s "
      f"(target < 1 s)  {'ok' if max(times) < 1.0 else 'MISSED'}")
print(f"baseline, warm rerun of the whole script: {best_warm:.3f} s; "
      f"change to report = {median / best_warm:.2f} of it")

print("\nThe review view's path, in one process (bench_script_review_check):", flush=True)
subprocess.run([os.path.join(bin_dir, "bench_script_review_check"), site, str(repeats)], env=env,
               check=True)
