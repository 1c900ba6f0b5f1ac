#!/usr/bin/env python3
"""Review benchmark: what site_review.json costs a check-only run as it grows.

Builds a site in /tmp with one room of DESKS desk folders (pod desks, folders
on disk, no photos), then times `plotwell-run --check-only` on it:
  baseline   no site_review.json
  N spread   N typed codes, spread evenly over the desks
  N one      N typed codes, all for the first desk
for N = 10,000 and 100,000 (CODES overrides: a comma-separated list). Runs
alternate, the best of REPEATS counts. Prints each time, the time the review
added over the baseline, and the growth of that added time from the smallest
N to the largest against the growth of N: about 1 when the review is applied
in time linear in its size, about N_large / N_small when in quadratic time.

Usage: bench/check/typed_codes_bench.py [BUILD_DIR]   (default: build)
Environment: DESKS (default 2000), CODES (default 10000,100000), REPEATS (default 3),
PLOTWELL_RUN (a plotwell-run to time instead of building BUILD_DIR's, e.g. an
older one kept for comparison).
"""
import json
import os
import shutil
import subprocess
import sys
import time

repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "build"))
desks = int(os.environ.get("DESKS", "2000"))
counts = [int(n) for n in os.environ.get("CODES", "10000,100000").split(",")]
repeats = int(os.environ.get("REPEATS", "3"))
work = "/tmp/plotwell-bench-review"
run = os.environ.get("PLOTWELL_RUN", "")
if not run:
    run = os.path.join(build, "bin", "plotwell-run")
    subprocess.run(["cmake", "--build", build, "-j2", "--target", "plotwell-run"], check=True,
                   stdout=subprocess.DEVNULL)

shutil.rmtree(work, ignore_errors=True)
site = os.path.join(work, "ABC")
pods = (desks + 1) // 2
os.makedirs(os.path.join(site, "Open Office"))
with open(os.path.join(site, "config.json"), "w") as f:
    json.dump({"open_office": {"room_available": True, "desks_start_locator": "ABC.01.E.1001",
                               "desks_end_locator": f"ABC.01.E.{1000 + pods}",
                               "max_pod_desk_size": 2, "folder_name": "Open Office"}}, f)
names = [f"ABC.01.E.{1001 + d // 2}{'AB'[d % 2]}" for d in range(desks)]
for name in names:
    os.makedirs(os.path.join(site, "Open Office", name))


def review(n, spread):
    folders = {}
    for i in range(n):
        desk = names[i % desks] if spread else names[0]
        folders.setdefault(f"Open Office/{desk}", {"typed": []})["typed"].append(f"SN-{i:07d}")
    return json.dumps({"version": 1, "folders": folders}, indent=4)


reviews = {"baseline": None}
for n in counts:
    reviews[f"{n} spread"] = review(n, True)
    reviews[f"{n} one"] = review(n, False)


def timed(text):
    path = os.path.join(site, "site_review.json")
    if text is None:
        if os.path.exists(path):
            os.remove(path)
    else:
        with open(path, "w") as f:
            f.write(text)
    start = time.perf_counter()
    done = subprocess.run([run, "--check-only", "--no-cache", "--quiet", site],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"plotwell-run --check-only ended with {done.returncode}")
    return seconds


best = {}
for _ in range(repeats):
    for name, text in reviews.items():
        t = timed(text)
        best[name] = min(best.get(name, t), t)

print(f"check-only run, {desks} desks, best of {repeats}:")
base = best["baseline"]
print(f"{'baseline':>16} {base:8.3f}s")
for name in reviews:
    if name != "baseline":
        print(f"{name:>16} {best[name]:8.3f}s  review adds {best[name] - base:8.3f}s"
              f"  ({best[name] / base:6.2f}x the baseline)")
small, large = min(counts), max(counts)
if small != large:
    for kind in ("spread", "one"):
        added_small = best[f"{small} {kind}"] - base
        added_large = best[f"{large} {kind}"] - base
        print(f"{kind:>6}: {large} codes take {best[f'{large} {kind}'] / best[f'{small} {kind}']:6.2f}x"
              f" the time of {small}", end="")
        if added_small > 0.05:
            growth = (added_large / added_small) / (large / small)
            print(f"; the review's own time grew {added_large / added_small:.1f}x for"
                  f" {large / small:.0f}x the codes: {growth:.2f} per code (1 = linear)")
        else:
            print(f"; {small} codes add too little over the baseline to compare growth")
shutil.rmtree(work, ignore_errors=True)
