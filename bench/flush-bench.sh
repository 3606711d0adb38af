#!/usr/bin/env bash
# What flushing the outputs costs: wall and system time of whole runs of two builds of
# pixelquarry-cli (BEFORE, AFTER), each as it is and under eatmydata (every flush made a no-op),
# on two corpora: the 10,000 small photographs of bench/make-flush-corpus.sh (a quiet --tree
# run over its 100 folders) and the 20 photographs of bench/make-gallery-corpus.sh (one folder).
# The runs rewrite the galleries an earlier run left (a warm-up run of each build first). The
# rounds interleave the eight combinations, in an order that rotates from round to round, so that
# a busy moment of the shared machine hits all of them alike. One line per run:
#   round build flush corpus wall_s system_s user_s
# Then, once per build and corpus, the flush calls a run makes (strace -c -f) go to
# OUT.strace-BUILD-CORPUS. Summarise with bench/flush-summary.py.
# Usage: [CORPORA="tree10k photos20"] flush-bench.sh BEFORE AFTER TREE10K PHOTOS20 ROUNDS OUT
set -euo pipefail
corpora=${CORPORA:-tree10k photos20}
before=$1 after=$2 tree=$3 photos=$4 rounds=$5 out=$6
: > "$out"
declare -A binary=([before]=$before [after]=$after)
declare -A run=([tree10k]="--quiet --tree $tree" [photos20]="--quiet $photos")
combos=()
for b in before after; do for f in flush eatmydata; do for c in $corpora; do
  combos+=("$b $f $c")
done; done; done
for b in before after; do for c in $corpora; do "${binary[$b]}" ${run[$c]}; done; done
for round in $(seq 1 "$rounds"); do
  n=${#combos[@]}
  for i in $(seq 0 $((n - 1))); do
    read -r b f c <<<"${combos[$(((i + round) % n))]}"
    prefix=()
    [ "$f" = eatmydata ] && prefix=(eatmydata)
    /usr/bin/time -f '%e %S %U' -o "$out.time" "${prefix[@]}" "${binary[$b]}" ${run[$c]}
    echo "$round $b $f $c $(cat "$out.time")" >> "$out"
  done
done
rm -f "$out.time"
for b in before after; do for c in $corpora; do
  strace -c -f -e trace=fsync,fdatasync,syncfs,renameat,rename -o "$out.strace-$b-$c" \
    "${binary[$b]}" ${run[$c]}
done; done
