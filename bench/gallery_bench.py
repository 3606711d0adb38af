#!/usr/bin/env python3
"""Whole-gallery benchmark: pixelquarry-cli against an ImageMagick loop doing exactly our work
and against the gallery makers that Debian and npm carry, each run with its defaults.

Usage: gallery_bench.py [--corpus build/gallery-corpus] [--cli build/cli/pixelquarry-cli]
                        [--work build/gallery-work] [--rounds 3] [--sets photos20,tree200]
                        [--tools ours-1,ours,...] [--thumbsup PATH] [--cli-before PATH]

The corpus comes from make-gallery-corpus.sh. Every tool gets a copy of each set of its own,
made once. Before each timed run everything the tool made in its previous run is removed
(untimed), so that every run does the whole work; only --update finds the gallery of the
previous run. Every round runs every tool once per set, in an order that rotates from round to
round, so that a busy moment of the machine hits them alike. Wall time is taken around the
command; CPU time is user + system of the command and everything it started; peak memory is
/usr/bin/time's %M: the largest resident size of any one process of
the command (for a loop of processes, the largest of them, not their sum).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

CONVERT = "/usr/bin/convert"  # Debian's ImageMagick; another "convert" on PATH may differ


def cores():
    return len(os.sched_getaffinity(0))


def corpus_files(folder):
    return {p.relative_to(folder) for p in Path(folder).rglob("*")}


def clean(source, original, output):
    """Removes whatever is in `source` beyond the corpus files, and the output folder."""
    for root, dirs, files in os.walk(source, topdown=True):
        for name in list(dirs):
            path = Path(root) / name
            if path.relative_to(source) not in original:
                shutil.rmtree(path)
                dirs.remove(name)
        for name in files:
            path = Path(root) / name
            if path.relative_to(source) not in original:
                path.unlink()
    if output.exists():
        shutil.rmtree(output)


def produced(source, original, output):
    """Number and size of the files a run made, in the source folder and the output folder."""
    count = size = 0
    for base in (source, output):
        if not base.exists():
            continue
        for path in base.rglob("*"):
            if path.is_file() and (base == output or path.relative_to(source) not in original):
                count += 1
                size += path.stat().st_size
    return count, size


def tool_table(args):
    """name -> (what it makes, command builder taking source, output, tree)."""
    n = cores()
    cli = args.cli

    def ours(*extra, binary=cli):
        return lambda s, o, tree: [binary, "--quiet", *extra] + (["--tree"] if tree else []) + [s]

    def convert_loop(parallel):
        script = ("find \"$1\" -iname '*.jpg' ! -iname 'thumb_*' -print0 | "
                  f"xargs -0 -n 1 -P {parallel} sh -c "
                  f"'exec {CONVERT} \"$1\" -sample 90x90! -quality 90 "
                  "\"${1%/*}/thumb_${1##*/}\"' _")
        return lambda s, o, tree: ["sh", "-c", script, "_", s]

    def vips_loop(parallel):
        # libvips shrinks on load and averages: the smoothing thumbnailer a user would pick.
        many = f"-n 4 -P {parallel}" if parallel > 1 else ""
        script = ("find \"$1\" -iname '*.jpg' ! -iname 'thumb_*' -print0 | "
                  f"xargs -0 {many} vipsthumbnail --size '90x90!' -o 'thumb_%s.jpg[Q=90]'")
        return lambda s, o, tree: ["sh", "-c", script, "_", s]

    def per_folder(template, recursive=None):
        """A tool that takes one folder; a tree is walked by a shell loop unless the tool
        walks trees itself (`recursive`)."""
        def build(s, o, tree):
            if not tree:
                return [part.format(src=s, out=o) for part in template]
            if recursive:
                return [part.format(src=s, out=o) for part in recursive]
            line = " ".join(template).format(src='"$d"', out='"$2/${d##*/}"')
            script = (f'mkdir -p "$2" && for d in "$1"/*/; do d=${{d%/}}; {line} || exit 1; '
                      'done')
            return ["sh", "-c", script, "_", s, o]
        return build

    table = {
        "ours-1": ("pixelquarry-cli --jobs 1: 90x90 thumbnails, 3 pages, banner", ours("--jobs", "1")),
        "ours": (f"pixelquarry-cli, default --jobs ({n})", ours()),
        "ours-update": ("pixelquarry-cli --update on the unchanged gallery", ours("--update")),
        "ours-smooth": (f"pixelquarry-cli --smooth, default --jobs ({n})", ours("--smooth")),
        "vipsthumbnail": ("vipsthumbnail --size 90x90! Q=90 of every photo, one process "
                          "(libvips threads)", vips_loop(1)),
        "vipsthumbnail-par": (f"the same, {n} processes of 4 photos at once (xargs -P {n})",
                              vips_loop(n)),
        "convert-seq": ("convert -sample 90x90! -quality 90 per photo, one at a time",
                        convert_loop(1)),
        "convert-par": (f"the same with xargs -P {n}", convert_loop(n)),
        "igal2": ("igal2 defaults: thumbnails, a slide page per photo, index",
                  per_folder(["igal2", "-d", "{src}"])),
        "llgal": ("llgal defaults: thumbnails, a slide page per photo, index",
                  per_folder(["llgal", "-d", "{src}"], ["llgal", "-R", "-d", "{src}"])),
        "lazygal": ("lazygal defaults: thumbnails, small and medium images, pages",
                    per_folder(["lazygal", "--quiet", "-o", "{out}", "{src}"],
                               ["lazygal", "--quiet", "-o", "{out}", "{src}"])),
        "fgallery": ("fgallery defaults: thumbnails, blurs, previews, originals, zip",
                     per_folder(["fgallery", "{src}", "{out}"])),
    }
    if args.cli_before:
        # Another build of ours (an older commit, say), run in the same interleaved rounds.
        before = str(Path(args.cli_before).resolve())
        table["before-1"] = ("the --cli-before binary, --jobs 1", ours("--jobs", "1", binary=before))
        table["before"] = (f"the --cli-before binary, default --jobs ({n})", ours(binary=before))
    if args.thumbsup:
        table["thumbsup"] = ("thumbsup defaults: thumbnails, large previews, pages, database",
                             per_folder([args.thumbsup, "--input", "{src}", "--output", "{out}"],
                                        [args.thumbsup, "--input", "{src}", "--output",
                                         "{out}"]))
    return table


def run_timed(command, scratch, log):
    peak_file = scratch / "peak"
    start = time.perf_counter()
    result = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", str(peak_file)] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if result.returncode != 0:
        log.write(f"failed ({result.returncode}): {' '.join(command)}\n"
                  f"{result.stderr.decode(errors='replace')[-3000:]}\n")
        log.flush()
        return None
    peak, user, system = peak_file.read_text().split()[-3:]
    return wall, int(peak) / 1024, float(user) + float(system)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--corpus", default="build/gallery-corpus")
    parser.add_argument("--cli", default="build/cli/pixelquarry-cli")
    parser.add_argument("--work", default="build/gallery-work")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--sets", default="photos20,tree200")
    parser.add_argument("--tools", default="")
    parser.add_argument("--thumbsup", default="")
    parser.add_argument("--cli-before", default="")
    args = parser.parse_args()
    args.cli = str(Path(args.cli).resolve())
    table = tool_table(args)
    names = args.tools.split(",") if args.tools else list(table)
    work = Path(args.work).resolve()
    scratch = work / "scratch"
    scratch.mkdir(parents=True, exist_ok=True)
    log = open(work / "failures.log", "a")
    sets = args.sets.split(",")

    originals = {}
    for set_name in sets:
        originals[set_name] = corpus_files(Path(args.corpus) / set_name)
        for name in names:
            copy = work / name / set_name / "in"
            if not copy.exists():
                copy.parent.mkdir(parents=True, exist_ok=True)
                shutil.copytree(Path(args.corpus) / set_name, copy)

    results = {}
    made = {}
    for round_index in range(args.rounds):
        shift = round_index % len(names)
        order = names[shift:] + names[:shift]
        for set_name in sets:
            tree = set_name.startswith("tree")
            for name in order:
                source = work / name / set_name / "in"
                output = work / name / set_name / "out"
                describe, build = table[name]
                if name == "ours-update":
                    # The unchanged gallery of a full run must be there; make it once.
                    if not (source / ("day001" if tree else ".") / "thumbs.html").exists():
                        clean(source, originals[set_name], output)
                        subprocess.run(table["ours"][1](str(source), str(output), tree),
                                       check=True)
                else:
                    clean(source, originals[set_name], output)
                subprocess.run(["sync"])
                measured = run_timed(build(str(source), str(output), tree), scratch, log)
                results.setdefault((set_name, name), []).append(measured)
                made[(set_name, name)] = produced(source, originals[set_name], output)
                print(f"round {round_index + 1} {set_name} {name}: {measured}",
                      file=sys.stderr, flush=True)

    load = os.getloadavg()
    print(f"{args.rounds} rounds, {cores()} CPUs, load average at the end "
          f"{load[0]:.1f} / {load[1]:.1f} / {load[2]:.1f}\n")
    for set_name in sets:
        print(f"#### {set_name}\n")
        print("| tool | wall s, median | each round | CPU s, median | peak MiB, largest "
              "| files made | MB made | what it makes |")
        print("|---|---:|---|---:|---:|---:|---:|---|")
        for name in names:
            describe = table[name][0]
            ok = [r for r in results[(set_name, name)] if r]
            count, size = made[(set_name, name)]
            if not ok:
                print(f"| {name} | failed | | | | | | {describe} |")
                continue
            rounds = ", ".join(f"{r[0]:.2f}" for r in results[(set_name, name)] if r)
            median = statistics.median(r[0] for r in ok)
            cpu = statistics.median(r[2] for r in ok)
            peak = max(r[1] for r in ok)
            print(f"| {name} | {median:.2f} | {rounds} | {cpu:.2f} | {peak:.0f} | {count} "
                  f"| {size / 1e6:.1f} | {describe} |")
        print()


if __name__ == "__main__":
    main()
