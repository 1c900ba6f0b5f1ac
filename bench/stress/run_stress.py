#!/usr/bin/env python3
"""Stress test of the site script: runs at the same time and runs killed at
random moments must lose no photo and must converge.

Builds a site of about 1,300 small photos (PNG files made here, each with its
own pixels, some under .jpg names, some duplicated in two desks, a folder of
more than ten photos, names already normalised with a gap), then:
  1. an uninterrupted run and a second run (the reference tree; the second
     run must rename and copy nothing);
  2. CONCURRENT trials: three plotwell-run started at once on a fresh copy;
  3. KILL trials: one plotwell-run killed with SIGKILL at a random moment of
     each phase in turn (the phase it was in is counted), the last "phase"
     being the site check's writes: the run is killed as soon as a temporary
     file of site_codes.csv or site_report.html appears in the site folder.
After each trial: no photo content lost (the MD5 multiset of the section
folders plus "All Photos" holds every photo), no content twice in
"All Photos"; then one more run, after which no temporary file is left (no
hidden entry at all: every temporary name starts with a dot) and the tree
(names and contents, manifest, site_codes.csv and report aside from their
time stamp included) equals the reference tree.

Usage: bench/stress/run_stress.py [--build BUILD_DIR] [--photos 1300]
       [--concurrent 20] [--kills 50] [--seed 1] [--binary PLOTWELL_RUN]
Exit status 0 when every check held.
"""

import argparse
import collections
import hashlib
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SECTION_FOLDERS = ["Open Office", "Meeting Room"]
PHASE_NAMES = ["folders", "barcodes", "naming", "consolidation", "check writes"]
# The site check's outputs, whose temporary files mark the check's writes.
CHECK_OUTPUTS = ("site_codes.csv", "site_report.html")
# Files whose bytes hold the time of the run.
TIMED_FILES = ("site_report.html",)
PHASE_MARKS = [
    ("[Barcode] Scanning desk folders", "barcodes"),
    ("Scanning for image files under", "naming"),
    ("Scanning 'All Photos' for existing content", "consolidation"),
]


def png_bytes(seed, width=48, height=32):
    rng = random.Random(seed)
    rows = b"".join(b"\x00" + bytes(rng.randrange(256) for _ in range(width * 3))
                    for _ in range(height))
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def make_template(root, photo_count):
    site = os.path.join(root, "ABC")
    pods = 20  # ABC.01.E.41 .. ABC.01.E.60, 8 desks each
    os.makedirs(site)
    with open(os.path.join(site, "config.json"), "w") as f:
        f.write('{"open_office": {"room_available": true, '
                '"desks_start_locator": "ABC.01.E.41", '
                '"desks_end_locator": "ABC.01.E.%d", "max_pod_desk_size": 8, '
                '"folder_name": "Open Office"},\n'
                ' "meeting": {"room_available": true, "desk_count": 6, '
                '"folder_name": "Meeting Room"}}\n' % (40 + pods))
    desks = [os.path.join("Open Office", "ABC.01.E.%d%s" % (41 + p, "ABCDEFGH"[d]))
             for p in range(pods) for d in range(8)]
    desks += [os.path.join("Meeting Room", "Desk %d" % (i + 1)) for i in range(6)]
    folders = desks + [os.path.join(desks[0], "close-ups"), "Open Office"]
    for folder in folders:
        os.makedirs(os.path.join(site, folder), exist_ok=True)
    rng = random.Random(7)
    written = 0
    # A folder of 25 photos, names already normalised with gaps.
    big = os.path.join(site, desks[1])
    for n in list(range(1, 13)) + list(range(14, 27)):
        name = "ABC - Open Office - ABC.01.E.41B - %d.png" % n
        with open(os.path.join(big, name), "wb") as f:
            f.write(png_bytes(100000 + n))
        written += 1
    while written < photo_count:
        folder = rng.choice(folders)
        extension = rng.choice([".png", ".png", ".jpg", ".PNG"])
        name = "IMG_%05d%s" % (written, extension)
        if written % 97 == 5:   # the same content as an earlier photo
            data = png_bytes(rng.randrange(written))
        else:
            data = png_bytes(written)
        with open(os.path.join(site, folder, name), "wb") as f:
            f.write(data)
        written += 1
    return site


def md5(path):
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def photo_digests(site):
    """MD5 multiset of the files under the section folders and "All Photos"."""
    sections, all_photos = collections.Counter(), collections.Counter()
    for top in SECTION_FOLDERS + ["All Photos"]:
        for folder, _, files in os.walk(os.path.join(site, top)):
            for name in files:
                if name.startswith("."):
                    continue  # a temporary file
                digest = md5(os.path.join(folder, name))
                (all_photos if top == "All Photos" else sections)[digest] += 1
    return sections, all_photos


def is_temporary(name):
    """Every scheme of temporary name a writer of the site has used: hidden
    names (".NAME.plotwell-tmp-PID-N", ".plotwell-copy-...", ".NAME.tmp-...")
    and anything ending in .tmp."""
    return name.startswith(".") or name.endswith(".tmp")


def temporaries(site):
    found = []
    for folder, dirs, files in os.walk(site):
        found += [os.path.join(folder, n) for n in files + dirs if is_temporary(n)]
    return found


def check_temporary_seen(site):
    """True when a temporary file of the site check's outputs is in the site folder."""
    try:
        names = os.listdir(site)
    except OSError:
        return False
    return any(n.startswith(tuple("." + o for o in CHECK_OUTPUTS)) for n in names)


def tree(site):
    entries = {}
    for folder, dirs, files in os.walk(site):
        for name in dirs:
            entries[os.path.relpath(os.path.join(folder, name), site) + "/"] = ""
        for name in files:
            path = os.path.join(folder, name)
            entries[os.path.relpath(path, site)] = "" if name in TIMED_FILES else md5(path)
    return entries


def tree_difference(a, b, limit=5):
    keys = sorted(set(a) | set(b))
    diff = [k for k in keys if a.get(k) != b.get(k)]
    return "%d entries differ, e.g. %s" % (len(diff), diff[:limit])


class TimedRun:
    """plotwell-run with its output read as it comes: the moment each phase
    began, seconds after the start (phase 0, the folders, at 0)."""

    def __init__(self, binary, site):
        self.start = time.monotonic()
        self.process = subprocess.Popen([binary, site], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True,
                                        errors="replace")
        self.site = site
        self.phase_times = [0.0]
        self.seen = threading.Condition()
        self.reader = threading.Thread(target=self._read)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            for mark, _ in PHASE_MARKS[len(self.phase_times) - 1:len(self.phase_times)]:
                if mark in line:
                    with self.seen:
                        self.phase_times.append(time.monotonic() - self.start)
                        self.seen.notify_all()
        with self.seen:
            self.seen.notify_all()

    def wait_for_phase(self, phase):
        """True once the phase has begun; False when the run ended first."""
        with self.seen:
            while len(self.phase_times) <= phase and self.process.poll() is None:
                self.seen.wait(0.01)
            return len(self.phase_times) > phase

    def kill_at_check_write(self):
        """Kills the run as soon as the site check's temporary file shows
        (polled); True when it did show before the run ended."""
        while self.process.poll() is None:
            if check_temporary_seen(self.site):
                self.process.kill()
                with self.seen:
                    self.phase_times += [0.0] * (len(PHASE_NAMES) - len(self.phase_times))
                return True
            time.sleep(0.0005)
        return False

    def finish(self, kill=False):
        if kill:
            self.process.kill()
        self.process.wait()
        self.reader.join()
        self.process.stdout.close()
        return self.process.returncode


class Stress:
    def __init__(self, binary, template, work):
        self.binary, self.template, self.work = binary, template, work
        self.failures = []
        self.original, _ = photo_digests(template)

    def fresh_site(self, name):
        target = os.path.join(self.work, name, "ABC")
        shutil.rmtree(os.path.dirname(target), ignore_errors=True)
        shutil.copytree(self.template, target, symlinks=True)
        return target

    def run(self, site):
        return subprocess.run([self.binary, site], capture_output=True, text=True)

    def fail(self, trial, text):
        self.failures.append("%s: %s" % (trial, text))
        print("  FAIL %s: %s" % (trial, text), flush=True)

    def check_content(self, trial, site):
        """No photo lost, no content twice in "All Photos"."""
        sections, all_photos = photo_digests(site)
        if sections != self.original:
            lost = self.original - sections
            self.fail(trial, "section photos changed: %d lost, %d extra" %
                      (sum(lost.values()), sum((sections - self.original).values())))
        twice = [d for d, n in all_photos.items() if n > 1]
        if twice:
            self.fail(trial, "%d contents twice in All Photos" % len(twice))
        extra = set(all_photos) - set(self.original)
        if extra:
            self.fail(trial, "%d contents in All Photos that are no photo" % len(extra))
        return len(twice)

    def converge(self, trial, site, reference):
        result = self.run(site)
        if result.returncode != 0:
            self.fail(trial, "rerun exit %d: %s" % (result.returncode, result.stderr.strip()))
        left = temporaries(site)
        if left:
            self.fail(trial, "temporary files left after the rerun: %s" % left[:3])
        self.check_content(trial, site)
        if set(photo_digests(site)[1]) != set(self.original):
            self.fail(trial, "All Photos does not hold every distinct photo")
        now = tree(site)
        if now != reference:
            self.fail(trial, "tree differs from the uninterrupted run: " +
                      tree_difference(now, reference))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--binary", help="plotwell-run to test (default: BUILD/bin/plotwell-run)")
    parser.add_argument("--photos", type=int, default=1300)
    parser.add_argument("--concurrent", type=int, default=20)
    parser.add_argument("--kills", type=int, default=50)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    binary = args.binary or os.path.join(args.build, "bin", "plotwell-run")
    rng = random.Random(args.seed)

    work = tempfile.mkdtemp(prefix="plotwell-stress-")
    # The runs share one photo cache, as a user's runs do, but not the user's own.
    os.environ["XDG_CACHE_HOME"] = os.path.join(work, "cache")
    try:
        template = make_template(os.path.join(work, "template"), args.photos)
        stress = Stress(binary, template, work)
        print("Site: %d photos, %d distinct contents; binary %s" %
              (sum(stress.original.values()), len(stress.original), binary), flush=True)

        site = stress.fresh_site("reference")
        timed = TimedRun(binary, site)
        if timed.finish() != 0:
            print("the uninterrupted run failed")
            return 1
        duration = time.monotonic() - timed.start
        starts = timed.phase_times
        phase_lengths = [b - a for a, b in zip(starts, starts[1:] + [duration])]
        phase_lengths.append(0.0)  # the check's writes: found by polling, not timed
        reference = tree(site)
        second = stress.run(site)
        churn = sum(line.startswith(("Renamed: ", "Copied to All Photos: "))
                    for line in second.stdout.splitlines())
        if churn:
            stress.fail("second run", "%d renames or copies on an unchanged site" % churn)
        if tree(site) != reference:
            stress.fail("second run", "tree changed")
        stress.check_content("reference", site)
        print("Uninterrupted run: %.2f s (phases %s s); second run: %d renames or copies" %
              (duration, ", ".join("%.2f" % t for t in phase_lengths), churn), flush=True)

        refused = worked = 0
        for trial in range(args.concurrent):
            name = "concurrent %d" % (trial + 1)
            site = stress.fresh_site("concurrent")
            outs = [tempfile.TemporaryFile("w+") for _ in range(6)]
            runs = [subprocess.Popen([binary, site], stdout=outs[2 * i], stderr=outs[2 * i + 1],
                                     text=True) for i in range(3)]
            outcomes = []
            for i, p in enumerate(runs):
                status = p.wait()
                texts = []
                for f in outs[2 * i:2 * i + 2]:
                    f.seek(0)
                    texts.append(f.read())
                    f.close()
                outcomes.append((status, texts[0], texts[1]))
            for status, out, err in outcomes:
                if status == 0:
                    worked += 1
                elif out == "Another run is in progress on this site folder.\n":
                    refused += 1
                else:
                    stress.fail(name, "exit %d: %s" % (status, err.strip()))
            stress.check_content(name, site)
            stress.converge(name, site, reference)
        print("Concurrent: %d trials of 3 runs: %d runs worked, %d refused at once" %
              (args.concurrent, worked, refused), flush=True)

        phases = collections.Counter()
        temporaries_left = trials_leaving = 0
        for trial in range(args.kills):
            name = "kill %d" % (trial + 1)
            site = stress.fresh_site("kill")
            # Each phase in turn, at a random moment within its length.
            target = trial % len(phase_lengths)
            timed = TimedRun(binary, site)
            if target == len(PHASE_NAMES) - 1:
                timed.kill_at_check_write()
            elif timed.wait_for_phase(target):
                time.sleep(rng.uniform(0, phase_lengths[target]))
            status = timed.finish(kill=True)
            left_by_kill = len(temporaries(site))
            temporaries_left += left_by_kill
            trials_leaving += left_by_kill > 0
            phase = PHASE_NAMES[len(timed.phase_times) - 1]
            if status != -9:
                phase = "after the end"
            phases[phase] += 1
            stress.check_content(name, site)
            stress.converge(name, site, reference)
        print("Kills: %d, phase at the kill: %s; %d kills left %d temporary files, "
              "all removed by the next run unless failures say otherwise" %
              (args.kills, dict(phases), trials_leaving, temporaries_left), flush=True)

        print("%d checks failed" % len(stress.failures))
        for failure in stress.failures[:20]:
            print("  " + failure)
        return 1 if stress.failures else 0
    finally:
        if args.keep:
            print("work folder kept: " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
