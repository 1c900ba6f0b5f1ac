#!/usr/bin/env python3
"""Sums up bench_barcode_pass_survey output: what each candidate pass reads
on its own, and the best sets of extra passes after the full-size pass.

Usage: pass_choice.py TRUTH.txt SURVEY.tsv [MAX_EXTRA_PASSES] [TIME_BUDGET]

TIME_BUDGET is the time the extra passes may add, as a share of the full-size
pass's own time (default 0.8: the whole scan at most 1.8 times the single
pass). As in the scan, an extra pass's interleaved 2 of 5 read of fewer than
10 digits is not taken.
"""
import itertools
import sys
from collections import defaultdict


def main():
    truth_path, survey_path = sys.argv[1], sys.argv[2]
    max_extra = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    budget = float(sys.argv[4]) if len(sys.argv) > 4 else 0.8

    truth = set()
    for line in open(truth_path):
        f = line.rstrip("\n").split("\t")
        truth.add((f[0], f[2]))

    time = defaultdict(float)
    reads = defaultdict(set)  # pass -> {(file, text)} true reads
    false = defaultdict(set)  # pass -> {(file, type, text)} false reads
    for line in open(survey_path):
        f = line.rstrip("\n").split("\t")
        p = f[1]
        time[p] += float(f[2])
        for sym in filter(None, f[3].split("|")):
            kind, text = sym.split(":", 1)
            if (f[0], text) in truth:
                reads[p].add((f[0], text))
            else:
                false[p].add((f[0], kind, text))

    full = "1:0"
    base_time = time[full]
    print(f"labels {len(truth)}; full-size pass reads {len(reads[full])}, "
          f"false {len(false[full])}, {base_time / 1000:.1f} s")
    print(f"\n{'pass':>8} {'reads':>6} {'new':>4} {'false':>6} {'time':>7}")
    for p in sorted(time):
        new = len(reads[p] - reads[full])
        fl = ",".join(f"{k}:{t}" for _, k, t in sorted(false[p]))
        print(f"{p:>8} {len(reads[p]):>6} {new:>4} {len(false[p]):>6} "
              f"{time[p] / base_time:>6.2f}x  {fl}")

    extras = [p for p in time if p != full]

    def evaluate(combo):
        got = set(reads[full])
        bad = set((f, t) for f, _, t in false[full])
        for p in combo:
            got |= reads[p]
            for f, k, t in false[p]:
                if k != "I2/5" or len(t) >= 10:
                    bad.add((f, t))
        return len(got), len(bad), sum(time[p] for p in combo) / base_time

    best = []
    for n in range(1, max_extra + 1):
        for combo in itertools.combinations(extras, n):
            got, bad, cost = evaluate(combo)
            if cost <= budget and bad <= len(false[full]):
                best.append((-got, cost, bad, combo))
    best.sort()
    print(f"\nBest sets within +{budget:g}x of the full-size pass, false <= single pass:")
    shown = defaultdict(int)
    for neg, cost, bad, combo in best:
        shown[len(combo)] += 1
        if shown[len(combo)] > 4:
            continue
        names = " ".join(combo)
        print(f"  reads {-neg:>2}/{len(truth)}  false {bad}  +{cost:.2f}x  {names}")


if __name__ == "__main__":
    main()
