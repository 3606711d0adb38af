#!/usr/bin/env python3
"""Medians and spreads of flush-bench.sh's runs, and the flush calls of its strace files.

Usage: flush-summary.py OUT FOLDERS_TREE10K FOLDERS_PHOTOS20"""
import re
import statistics
import sys
from collections import defaultdict

out = sys.argv[1]
folders = {"tree10k": int(sys.argv[2]), "photos20": int(sys.argv[3])}
times = defaultdict(lambda: ([], []))
for line in open(out):
    _, build, flush, corpus, wall, system, _user = line.split()
    times[(corpus, build, flush)][0].append(float(wall))
    times[(corpus, build, flush)][1].append(float(system))

print("| corpus | build | flushes | wall s median (min to max) | system s median (min to max) | rounds |")
print("|---|---|---|---|---|---|")
for corpus in ("tree10k", "photos20"):
    for build in ("before", "after"):
        for flush in ("flush", "eatmydata"):
            wall, system = times[(corpus, build, flush)]
            if not wall:
                continue
            print(f"| {corpus} | {build} | {'as is' if flush == 'flush' else 'eatmydata'} | "
                  f"{statistics.median(wall):.2f} ({min(wall):.2f} to {max(wall):.2f}) | "
                  f"{statistics.median(system):.2f} ({min(system):.2f} to {max(system):.2f}) | {len(wall)} |")

print()
print("| corpus | build | fdatasync | fsync | syncfs | renameat | flush calls per folder |")
print("|---|---|---|---|---|---|---|")
for corpus in ("tree10k", "photos20"):
    for build in ("before", "after"):
        calls = defaultdict(int)
        try:
            text = open(f"{out}.strace-{build}-{corpus}").read()
        except OSError:
            continue
        for m in re.finditer(r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\w+)\s*$", text, re.M):
            calls[m.group(2)] = int(m.group(1))
        flushes = calls["fdatasync"] + calls["fsync"] + calls["syncfs"]
        print(f"| {corpus} | {build} | {calls['fdatasync']} | {calls['fsync']} | {calls['syncfs']} | "
              f"{calls['renameat']} | {flushes / folders[corpus]:.2f} |")

# Paired within each round (the four tree10k runs of a round ran back to back, so a busy
# moment of the machine weighs on all of them alike): what flushing costs each build, as the
# run as is less the run under eatmydata of the same round.
rounds = defaultdict(dict)
for line in open(out):
    rnd, build, flush, corpus, wall, system, _user = line.split()
    rounds[(rnd, corpus)][(build, flush)] = (float(wall), float(system))
print()
print("| corpus | build | flush cost, wall s: median (min to max) | flush cost, system s: median (min to max) | pairs |")
print("|---|---|---|---|---|")
for corpus in ("tree10k", "photos20"):
    for build in ("before", "after"):
        walls, systems = [], []
        for (rnd, c), runs in rounds.items():
            if c != corpus or (build, "flush") not in runs or (build, "eatmydata") not in runs:
                continue
            walls.append(runs[(build, "flush")][0] - runs[(build, "eatmydata")][0])
            systems.append(runs[(build, "flush")][1] - runs[(build, "eatmydata")][1])
        if walls:
            print(f"| {corpus} | {build} | {statistics.median(walls):+.2f} ({min(walls):+.2f} to {max(walls):+.2f}) | "
                  f"{statistics.median(systems):+.2f} ({min(systems):+.2f} to {max(systems):+.2f}) | {len(walls)} |")
