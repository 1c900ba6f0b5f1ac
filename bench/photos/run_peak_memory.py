#!/usr/bin/env python3
"""Peak memory of a whole run over eight 200-megapixel JPEGs.

Builds a site with one 16320 x 12240 JPEG (a smooth picture written as a PGM
and compressed with cjpeg) in each of eight desk folders, then runs
plotwell-run on a fresh copy of it with PLOTWELL_THREADS=2 and =16 and reads
the peak of the sum of the Pss of the run's processes (the run, its reader
launcher and its photo readers; sampled every 20 ms, so a peak shorter than
that may be missed), beside the run's own peak RSS (wait4). Each run has a fresh, empty
photo cache (XDG_CACHE_HOME), so every photo is read. Target: 700 MB or less at both
thread counts. With --baseline BINARY, the same run with another build of
plotwell-run (one without the memory budget) is measured alongside; it may not
read PLOTWELL_THREADS, in which case it uses one thread per core.

Usage: bench/photos/run_peak_memory.py [--build BUILD_DIR] [--baseline BINARY]
                                        [--repeats N] [--photos N] [--threads 2,16]
Peak memory does not depend on the other processes of the machine, so runs
for different thread counts may be started side by side to save time.

A baseline binary is built from another commit in a scratch worktree, e.g.
  git worktree add /tmp/plotwell-main main && (cd /tmp/plotwell-main &&
  bash scripts/build.sh build) ; then --baseline /tmp/plotwell-main/build/bin/plotwell-run

Where one photo's memory goes, pass by pass: bench_photos_memory passes FILE
(bench/photos/photo_memory.cpp). On a 16320 x 12240 photo it measured, in
bytes per pixel: the grey plane 1.0 (the process peaks at 1.10 after
decoding), shrunk and turned copies 0.83 in all, zxing-cpp on the whole photo
1.24 (its binarised copy, a byte per pixel, and its own buffers); the
shrunk and turned copies are now given up before that pass, so the process
peaks at 2.34 bytes per pixel (445 MiB) instead of 2.99 (569 MiB). The
budget counts 1 for the grey plane and 2 for reading, an upper bound of the
1.24 measured, plus the file.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 16320, 12240  # the largest phone cameras: 199.8 megapixels
TARGET_MB = 700


def make_jpeg(path, work):
    """A smooth grey picture as a PGM, compressed by cjpeg (about 6 MB)."""
    if shutil.which("cjpeg") is None:
        sys.exit("cjpeg is missing: apt-get install libjpeg-turbo-progs")
    pgm = os.path.join(work, "picture.pgm")
    with open(pgm, "wb") as out:
        out.write(b"P5\n%d %d\n255\n" % (WIDTH, HEIGHT))
        row = bytes((x * 255 // WIDTH) for x in range(WIDTH))
        for y in range(HEIGHT):
            shift = (y * 64 // HEIGHT)
            out.write(row[shift:] + row[:shift])
    with open(path, "wb") as out:
        subprocess.run(["cjpeg", "-quality", "85", pgm], stdout=out, check=True)
    os.remove(pgm)


def make_site(template, photo, photos):
    os.makedirs(template)
    config = {"office": {"room_available": True, "folder_name": "Open Office",
                         "desk_count": photos}}
    with open(os.path.join(template, "config.json"), "w") as out:
        json.dump(config, out)
    for d in range(1, photos + 1):
        desk = os.path.join(template, "Open Office", "Desk %d" % d)
        os.makedirs(desk)
        shutil.copyfile(photo, os.path.join(desk, "photo.jpg"))


def tree_pids(root):
    """The process and all its descendants (photo readers and their launcher)."""
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        try:
            for task in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                    todo += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return found


def pss_kb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def peak_mb(binary, template, work, threads):
    """Runs the binary on a fresh copy of the site; its peak RSS and the peak
    sum of the Pss of its process tree (sampled every 20 ms), in MB."""
    site = os.path.join(work, "site")
    shutil.rmtree(site, ignore_errors=True)
    shutil.copytree(template, site)
    # A fresh, empty photo cache: every photo is read, as on a first run.
    cache = os.path.join(work, "cache")
    shutil.rmtree(cache, ignore_errors=True)
    os.makedirs(cache)
    env = dict(os.environ, PLOTWELL_THREADS=str(threads), QT_QPA_PLATFORM="offscreen",
               XDG_CACHE_HOME=cache)
    child = subprocess.Popen([binary, "--quiet", site], env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peak_pss = 0
    while True:
        pid, status, usage = os.wait4(child.pid, os.WNOHANG)
        if pid == child.pid:
            break
        peak_pss = max(peak_pss, sum(pss_kb(p) for p in tree_pids(child.pid)))
        time.sleep(0.02)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode not in (0, 3):
        sys.exit("%s exited with %d" % (binary, child.returncode))
    return usage.ru_maxrss / 1024, peak_pss / 1024  # KiB to MiB


def main():
    repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(repo, "build"))
    parser.add_argument("--baseline")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--photos", type=int, default=8)
    parser.add_argument("--threads", default="2,16", help="thread counts, comma-separated")
    args = parser.parse_args()
    binary = os.path.join(os.path.abspath(args.build), "bin", "plotwell-run")

    work = tempfile.mkdtemp(prefix="plotwell-bench-memory-")
    try:
        photo = os.path.join(work, "photo.jpg")
        make_jpeg(photo, work)
        template = os.path.join(work, "template")
        make_site(template, photo, args.photos)
        print("%d photos of %dx%d (%.1f MB each as JPEG); best of %d, runs alternated"
              % (args.photos, WIDTH, HEIGHT, os.path.getsize(photo) / 1e6, args.repeats))
        counts = [int(t) for t in args.threads.split(",")]
        runs = [("this build", binary, t) for t in counts]
        if args.baseline:
            runs += [("baseline", args.baseline, t) for t in counts]
        best = {}
        best_rss = {}
        for _ in range(args.repeats):
            for name, path, threads in runs:
                rss, mb = peak_mb(path, template, work, threads)
                key = (name, threads)
                best[key] = min(best.get(key, mb), mb)
                best_rss[key] = min(best_rss.get(key, rss), rss)
        missed = False
        for name, _, threads in runs:
            mb = best[(name, threads)]
            line = "%-10s %2d threads: peak Pss of the process tree %6.0f MiB (main process" \
                   " peak RSS %6.0f MiB)" % (name, threads, mb, best_rss[(name, threads)])
            if name == "this build":
                ok = mb <= TARGET_MB
                missed |= not ok
                line += "  (target <= %d: %s)" % (TARGET_MB, "ok" if ok else "MISSED")
                if ("baseline", threads) in best:
                    line += "  ratio to baseline %.2f" % (mb / best[("baseline", threads)])
            print(line)
        return 1 if missed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
