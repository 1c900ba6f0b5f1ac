#!/usr/bin/env python3
"""Inbox benchmark: a 48-desk site sorted from one Inbox of about 150 photos.

Makes a site ABC with 48 pod desks (ABC.01.E.41A ... ABC.01.E.52D), writes its
location labels with `plotwell-run --labels`, and draws each label photo
from the QR code of that very page (its SVG path, 8 pixels a module, on a
1280x960 canvas). Each desk gets its label photo, then two asset photos
(Code 128 made by zint); three photos come before the first label and a label
of a folder the plan does not have is followed by two more. The photos' file
times give the order they were shot. Then, with a fresh photo cache:
  sorted   one run over the site with every photo in the Inbox
  placed   one run over the same photos put into their folders by hand
           (the baseline: the same reading and naming, no sorting)
and prints both times, their ratio, the Inbox's count line, and whether the
manifest holds each desk's two serials and nothing else.

Usage: bench/script/inbox_bench.py [BUILD_DIR]   (default: build)
"""
import csv
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

repo = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(repo, "build"))
run_bin = os.path.join(build, "bin", "plotwell-run")
work = "/tmp/plotwell-bench-inbox"
WIDTH, HEIGHT, SCALE = 1280, 960, 8

shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
site = os.path.join(work, "ABC")
os.makedirs(site)
with open(os.path.join(site, "config.json"), "w") as f:
    json.dump({"open_office": {"room_available": True, "desks_start_locator": "ABC.01.E.41",
                               "desks_end_locator": "ABC.01.E.52", "max_pod_desk_size": 4,
                               "folder_name": "Open Office"}}, f)
env = dict(os.environ, XDG_CACHE_HOME=tempfile.mkdtemp(prefix="inbox-bench-cache-"))
subprocess.run([run_bin, "--labels", site], check=True, env=env, stdout=subprocess.DEVNULL)
page = open(os.path.join(site, "location_labels.html"), encoding="utf-8").read()
titles = re.findall(r'<div class="name">([^<]*)</div>', page)
svgs = re.findall(r'viewBox="0 0 (\d+) \1".*?<path fill="#000" d="([^"]*)"/></svg>', page)
assert len(titles) == len(svgs) == 48, (len(titles), len(svgs))


def pgm_of_svg(side, path, out):
    """The QR code drawn as a grey image in the middle of a photo-size canvas."""
    pixels = bytearray([235]) * (WIDTH * HEIGHT)
    left = (WIDTH - side * SCALE) // 2
    top = (HEIGHT - side * SCALE) // 2
    for y in range(side * SCALE):
        row = (top + y) * WIDTH + left
        pixels[row:row + side * SCALE] = b"\xff" * (side * SCALE)
    for x, y, w in re.findall(r"M(\d+),(\d+)h(\d+)v1h-\3z", path):
        x, y, w = int(x), int(y), int(w)
        for dy in range(SCALE):
            row = (top + y * SCALE + dy) * WIDTH + left + x * SCALE
            pixels[row:row + w * SCALE] = b"\x00" * (w * SCALE)
    with open(out, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (WIDTH, HEIGHT))
        f.write(pixels)


def label_jpeg(side, path, out):
    pgm = out + ".pgm"
    pgm_of_svg(side, path, pgm)
    subprocess.run(["cjpeg", "-quality", "85", "-outfile", out, pgm], check=True)
    os.remove(pgm)


def asset_jpeg(serial, out):
    png = out + ".png"
    subprocess.run(["zint", "-b", "20", "--scale=3", "-d", serial, "-o", png], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["convert", png, "-background", "white", "-gravity", "center", "-extent",
                    f"{WIDTH}x{HEIGHT}", "-quality", "85", out], check=True)
    os.remove(png)


photos_dir = os.path.join(work, "photos")
os.makedirs(photos_dir)
shots = []  # (name, folder or None)
n = 0


def shot(make, folder):
    global n
    n += 1
    name = f"IMG_{n:04d}.jpg"
    make(os.path.join(photos_dir, name))
    shots.append((name, folder))


print("Making the photos ...", flush=True)
for i in range(3):
    shot(lambda out, i=i: asset_jpeg(f"STRAY-{i}", out), None)
serials = {}
for d, (title, (side, path)) in enumerate(zip(titles, svgs)):
    folder = "Open Office/" + title
    shot(lambda out: label_jpeg(int(side), path, out), folder)
    serials[title] = [f"SN-{d:02d}-1", f"SN-{d:02d}-2"]
    for serial in serials[title]:
        shot(lambda out, s=serial: asset_jpeg(s, out), folder)
# A label of a folder the plan does not have, and two photos after it.
subprocess.run(["zint", "-b", "58", "--scale=8", "-d", "plotwell:loc/Open Office/ABC.01.E.99Z",
                "-o", os.path.join(work, "unknown.png")], check=True, stdout=subprocess.DEVNULL)
shot(lambda out: subprocess.run(["convert", os.path.join(work, "unknown.png"), "-background",
                                 "white", "-gravity", "center", "-extent", f"{WIDTH}x{HEIGHT}",
                                 out], check=True), None)
for i in range(2):
    shot(lambda out, i=i: asset_jpeg(f"AFTER-{i}", out), None)
start = time.time() - 3600
for k, (name, _) in enumerate(shots):
    os.utime(os.path.join(photos_dir, name), (start + 20 * k, start + 20 * k))
print(f"{len(shots)} photos, {len(titles)} labels", flush=True)


def fresh_site(where, into_inbox):
    target = os.path.join(work, where, "ABC")
    shutil.rmtree(os.path.join(work, where), ignore_errors=True)
    os.makedirs(target)
    shutil.copy(os.path.join(site, "config.json"), target)
    for name, folder in shots:
        dest = os.path.join(target, "Inbox" if into_inbox or folder is None else folder)
        os.makedirs(dest, exist_ok=True)
        shutil.copy2(os.path.join(photos_dir, name), dest)
    return target


def timed_run(target):
    cache = tempfile.mkdtemp(prefix="inbox-bench-cache-")
    began = time.monotonic()
    done = subprocess.run([run_bin, "--json", target], env=dict(os.environ, XDG_CACHE_HOME=cache),
                          capture_output=True, text=True)
    took = time.monotonic() - began
    shutil.rmtree(cache, ignore_errors=True)
    return took, done


sorted_site = fresh_site("sorted", True)
placed_site = fresh_site("placed", False)
sorted_time, sorted_run = timed_run(sorted_site)
placed_time, placed_run = timed_run(placed_site)
count_line = [l for l in sorted_run.stderr.splitlines() if l.startswith("[Inbox] ")]
summary = json.loads(sorted_run.stdout.splitlines()[0])

rows = list(csv.reader(open(os.path.join(sorted_site, "room_manifest.csv"), encoding="utf-8")))[3:]
right = sum(1 for r in rows if [c for c in r[3:] if c] == serials.get(r[1]))
left = sorted(os.listdir(os.path.join(sorted_site, "Inbox")))
print(f"sorted run: {sorted_time:.2f} s, exit status {sorted_run.returncode}")
print(f"placed run (baseline): {placed_time:.2f} s, exit status {placed_run.returncode}")
print(f"ratio sorted/placed: {sorted_time / placed_time:.2f}")
print("console:", count_line[-1] if count_line else "(no Inbox line)")
print(f"desks with exactly their two serials: {right} of {len(rows)}")
print(f"left in the Inbox: {len(left)}; findings: {len(summary.get('findings', []))}, "
      f"photos read: {summary['photos_read']}")
for f in summary.get("findings", []):
    print("  " + f["text"])
