#!/usr/bin/env python3
"""Instructions a whole gallery costs: every tool of gallery_bench.py run once under valgrind's
cachegrind, with every process it starts counted (--trace-children). The count does not move
with the machine's other work, where wall times on a shared machine move by 30 %; it leaves
out the time spent waiting for the disk, and a tool's threads all count.

Usage: gallery_instructions.py [--corpus build/gallery-corpus] [--cli build/cli/pixelquarry-cli]
                               [--work build/gallery-instructions] [--set photos20]
                               [--tools ours-1,ours,convert-seq,igal2,llgal] [--cli-before PATH]

Prints a Markdown table: instructions in millions, and each as a multiple of ours --jobs 1.
Under cachegrind a tool runs 20 to 50 times slower: the default tools take about half an hour.
"""
import argparse
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import gallery_bench  # noqa: E402  (the tool table is shared with the timed benchmark)


def instructions(command, counts):
    """Runs the command under cachegrind; the instructions of all its processes, or None."""
    shutil.rmtree(counts, ignore_errors=True)
    counts.mkdir(parents=True)
    result = subprocess.run(
        ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--trace-children=yes",
         f"--cachegrind-out-file={counts}/cg.%p"] + command,
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode(errors="replace")[-3000:])
        return None
    total = 0
    for out in counts.glob("cg.*"):
        for line in out.read_text(errors="replace").splitlines():
            if line.startswith("summary:"):
                total += int(line.split()[1])
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", default="build/gallery-corpus")
    parser.add_argument("--cli", default="build/cli/pixelquarry-cli")
    parser.add_argument("--work", default="build/gallery-instructions")
    parser.add_argument("--set", default="photos20")
    parser.add_argument("--tools", default="ours-1,ours,convert-seq,igal2,llgal")
    parser.add_argument("--thumbsup", default="")
    parser.add_argument("--cli-before", default="",
                        help="another build of ours, counted as before-1 and before")
    args = parser.parse_args()
    args.cli = str(Path(args.cli).resolve())
    table = gallery_bench.tool_table(args)
    work = Path(args.work).resolve()
    tree = args.set.startswith("tree")

    counted = {}
    for name in args.tools.split(","):
        source = work / name / "in"
        output = work / name / "out"
        shutil.rmtree(work / name, ignore_errors=True)
        shutil.copytree(Path(args.corpus) / args.set, source)
        command = table[name][1](str(source), str(output), tree)
        counted[name] = instructions(command, work / name / "counts")
        print(f"{name}: {counted[name]}", file=sys.stderr, flush=True)
        shutil.rmtree(work / name)

    base = counted.get("ours-1")
    print(f"| {args.set}: tool | instructions, millions | x ours `--jobs 1` | what it makes |")
    print("|---|---:|---:|---|")
    for name, total in counted.items():
        if total is None:
            print(f"| {name} | failed | | {table[name][0]} |")
            continue
        ratio = f"{total / base:.2f}" if base else ""
        print(f"| {name} | {total / 1e6:,.0f} | {ratio} | {table[name][0]} |")


if __name__ == "__main__":
    main()
