#!/usr/bin/env python3
"""Rerun benchmark: what the photo cache saves on a site of many photos.

Builds a site of PHOTOS phone-like photos (one label each, made by
bench_script_make_photos) in /tmp, then, with a fresh cache in a temporary
XDG_CACHE_HOME and a fresh copy of the site each round:
  cold     first run, empty cache
  warm     rerun, nothing changed
  plus20   rerun after adding 20 new photos
  touched  rerun after touching every photo (mtime changed, content not)
and prints wall times, peak memory, the photos read and taken from the cache,
and the ratios against the targets:
  warm <= 3% of cold; plus20 <= 3% of cold + the time of 20 photos of the
  cold run; touched reads no photo; no peak memory above the cold run's.
Rounds alternate, the best of REPEATS counts.

Usage: bench/script/rerun_bench.py [BUILD_DIR]   (default: build)
Environment: PHOTOS (default 1000), SIZE (default 1280x960), REPEATS (default 3).
"""
import json
import os
import shutil
import subprocess
import sys
import time

repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "build"))
photos = int(os.environ.get("PHOTOS", "1000"))
width, height = os.environ.get("SIZE", "1280x960").split("x")
repeats = int(os.environ.get("REPEATS", "3"))
added = 20
work = "/tmp/plotwell-bench-rerun"
bin_dir = os.path.join(build, "bin")

subprocess.run(["cmake", "--build", build, "-j2", "--target", "plotwell-run",
                "bench_script_make_photos"], check=True, stdout=subprocess.DEVNULL)

# Photos of an earlier run of the same size and number are used again.
made = os.path.join(work, "photos", f"made-{photos + added}-{width}x{height}")
if not os.path.exists(made):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "photos"))
    print(f"Making {photos + added} photos of {width}x{height} in {work}/photos ...", flush=True)
    subprocess.run([os.path.join(bin_dir, "bench_script_make_photos"), os.path.join(work, "photos"),
                    str(photos + added), width, height], check=True)
    open(made, "w").close()
shutil.rmtree(os.path.join(work, "template"), ignore_errors=True)
jpegs = sorted(n for n in os.listdir(os.path.join(work, "photos")) if n.endswith(".jpg"))
site_photos, new_photos = jpegs[:photos], jpegs[photos:]

# Desk folders ABC.01.E.41A, 41B, 42A, ... with one photo each.
template = os.path.join(work, "template", "ABC")
pods = (photos + 1) // 2
os.makedirs(os.path.join(template, "Open Office"))
with open(os.path.join(template, "config.json"), "w") as f:
    json.dump({"open_office": {"room_available": True, "desks_start_locator": "ABC.01.E.41",
                               "desks_end_locator": f"ABC.01.E.{40 + pods}",
                               "max_pod_desk_size": 2, "folder_name": "Open Office"}}, f)


def desk(i):
    return f"ABC.01.E.{41 + i // 2}{'AB'[i % 2]}"


for i, name in enumerate(site_photos):
    folder = os.path.join(template, "Open Office", desk(i))
    os.makedirs(folder, exist_ok=True)
    shutil.copy2(os.path.join(work, "photos", name), folder)


def run(site, env):
    """Wall time, peak RSS in MB and the JSON summary of one plotwell-run."""
    t0 = time.monotonic()
    p = subprocess.run(["/usr/bin/time", "-f", "%M", os.path.join(bin_dir, "plotwell-run"),
                        "--json", site], env=env, capture_output=True, text=True)
    wall = time.monotonic() - t0
    if p.returncode != 0:
        sys.exit(f"plotwell-run failed ({p.returncode}): {p.stderr[-2000:]}")
    summary = json.loads(p.stdout.splitlines()[0])
    peak_kb = int(p.stderr.strip().splitlines()[-1])
    return {"wall": wall, "peak_mb": peak_kb / 1024, "read": summary["photos_read"],
            "from_cache": summary["photos_from_cache"]}


best = {}
for r in range(repeats):
    round_dir = os.path.join(work, "round")
    shutil.rmtree(round_dir, ignore_errors=True)
    os.makedirs(os.path.join(round_dir, "cache"))
    site = os.path.join(round_dir, "ABC")
    subprocess.run(["cp", "-a", template, site], check=True)
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(round_dir, "cache"))
    # The photos were on the site before the technician runs the script (the
    # stat index trusts no entry changed within 2 s of being recorded).
    time.sleep(2.5)
    results = {"cold": run(site, env)}
    time.sleep(2.5)  # the technician looks at the report before the rerun
    results["warm"] = run(site, env)
    for i, name in enumerate(new_photos):
        shutil.copy2(os.path.join(work, "photos", name),
                     os.path.join(site, "Open Office", desk(2 * i), "new_" + name))
    time.sleep(2.5)
    results["plus20"] = run(site, env)
    now = time.time()
    for root, _, files in os.walk(os.path.join(site, "Open Office")):
        for name in files:
            os.utime(os.path.join(root, name), (now, now))
    results["touched"] = run(site, env)
    for step, res in results.items():
        print(f"round {r + 1} {step:8s} {res['wall']:8.2f} s  peak {res['peak_mb']:6.1f} MB  "
              f"read {res['read']:5d}  from cache {res['from_cache']:5d}", flush=True)
        if step not in best or res["wall"] < best[step]["wall"]:
            best[step] = res


def verdict(ok):
    return "ok" if ok else "MISSED"


cold, warm, plus20, touched = (best[s] for s in ("cold", "warm", "plus20", "touched"))
per_photo = cold["wall"] / photos
print(f"\nSite of {photos} photos of {width}x{height}, best of {repeats}:")
print(f"cold run            {cold['wall']:8.2f} s ({per_photo * 1000:.1f} ms per photo)")
print(f"warm rerun          {warm['wall']:8.2f} s  = {warm['wall'] / cold['wall']:.3f} of cold"
      f"  (target <= 0.030)  {verdict(warm['wall'] <= 0.03 * cold['wall'])}")
budget = 0.03 * cold["wall"] + added * per_photo
print(f"rerun +{added} photos    {plus20['wall']:8.2f} s  budget {budget:.2f} s"
      f" = 3% of cold + {added} photos  {verdict(plus20['wall'] <= budget)}")
print(f"rerun, all touched  {touched['wall']:8.2f} s  = {touched['wall'] / cold['wall']:.3f} of cold,"
      f" photos read {touched['read']}  (target 0)  {verdict(touched['read'] == 0)}")
peak = max(warm["peak_mb"], plus20["peak_mb"], touched["peak_mb"])
print(f"peak memory         cold {cold['peak_mb']:.1f} MB, reruns at most {peak:.1f} MB"
      f"  {verdict(peak <= cold['peak_mb'] * 1.02)}")
