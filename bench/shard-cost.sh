#!/usr/bin/env bash
# What one photograph costs the command line, per kind of 12-megapixel photograph, and what
# that makes of a 1,000,000-photo archive spread over machines (README, "More than one
# machine"). Each kind is a folder of 8 photographs of bench/make-corpus.sh (baseline:
# c12-1.jpg and c12-2.jpg, 4 of each; progressive: p12.jpg; greyscale: g12.jpg), made into a
# gallery by `pixelquarry-cli --quiet --jobs 1` pinned to one core (`taskset -c CPU`), every
# thumbnail made anew each time; the kinds take turns within each round, their order rotating
# from round to round, and the figure is the median over the rounds of the process's user +
# system CPU time, divided by 8 (the pages and the banner are included, shared by the 8).
# Usage: bench/shard-cost.sh [CORPUS] [ROUNDS] [CPU]   (defaults build/bench-corpus, 7, 1)
# PIXELQUARRY_CLI names the program (default build/cli/pixelquarry-cli).
set -euo pipefail
corpus=${1:-build/bench-corpus}
rounds=${2:-7}
cpu=${3:-1}
cli=${PIXELQUARRY_CLI:-build/cli/pixelquarry-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

kinds=(baseline progressive greyscale)
declare -A sources=([baseline]="c12-1.jpg c12-2.jpg" [progressive]="p12.jpg" [greyscale]="g12.jpg")
for kind in "${kinds[@]}"; do
  mkdir "$work/$kind"
  read -r -a files <<<"${sources[$kind]}"
  for k in 0 1 2 3 4 5 6 7; do
    cp "$corpus/${files[k % ${#files[@]}]}" "$work/$kind/photo$k.jpg"
  done
done

for ((round = 0; round < rounds; round++)); do
  for ((i = 0; i < ${#kinds[@]}; i++)); do
    kind=${kinds[(i + round) % ${#kinds[@]}]}
    /usr/bin/time -f "%U %S %e" -o "$work/time" taskset -c "$cpu" "$cli" --quiet --jobs 1 "$work/$kind"
    read -r user system wall <"$work/time"
    echo "$kind $user $system $wall" >>"$work/times"
  done
done

python3 - "$work" "${kinds[@]}" <<'PY'
import os, statistics, sys
work, kinds = sys.argv[1], sys.argv[2:]
rows = [line.split() for line in open(os.path.join(work, "times"))]
photos, archive, machines, cores = 8, 1_000_000, 50, 8
print(f"| 12 MP photo | file size, MB | CPU per photo, ms (median of {len(rows) // len(kinds)}) "
      f"| 1,000,000 photos, CPU-hours | over {machines} x {cores} cores, minutes "
      f"| reads of one core, MB/s | 1,000,000 photos, TB |")
print("|---|---:|---:|---:|---:|---:|---:|")
for kind in kinds:
    cpu = statistics.median(float(u) + float(s) for k, u, s, w in rows if k == kind) / photos
    folder = os.path.join(work, kind)
    sizes = [os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder)
             if f.startswith("photo")]
    size = sum(sizes) / len(sizes) / 1e6
    hours = cpu * archive / 3600
    print(f"| {kind} | {size:.1f} | {cpu * 1000:.0f} | {hours:.1f} "
          f"| {hours * 60 / (machines * cores):.1f} | {size / cpu:.0f} | {size * archive / 1e6:.1f} |")
PY
