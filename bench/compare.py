#!/usr/bin/env python3
"""Compares making a thumbnail with other ways of decoding the same photographs.

Usage: compare.py [--corpus build/bench-corpus] [--tool build/bench/thumbnail_once]
                  [--rounds 7] [--size 90]

Every round runs every command on every photograph, in an order that rotates from round to
round (interleaved, so that a busy moment of the machine hits all commands alike). Each
command is a process of its own, timed from start to exit; its CPU time (user + system) and
peak resident memory come from wait4. The report gives medians, their ratios, and a check
that our pixel choice is ImageMagick's -sample choice.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

CONVERT = "/usr/bin/convert"  # Debian's ImageMagick; another "convert" on PATH may differ
MIB = 1024 * 1024


def run(command, scratch):
    """Runs a command; returns wall seconds, CPU seconds and peak resident bytes.

    The peak comes from /usr/bin/time: a child forked straight from this Python process would
    report Python's own resident size as its floor, since Linux keeps the high-water mark
    across exec."""
    # djpeg ends with status 2 after warnings, such as the made-up data of claims-30000.jpg.
    accepted = (0, 2) if command[0] == "djpeg" else (0,)
    peak_file = scratch / "peak"
    start = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", str(peak_file)] + command,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)  # includes the command, reaped by time
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    error = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if process.returncode not in accepted:
        sys.exit(f"failed ({process.returncode}): {' '.join(command)}\n{error}")
    peak_kib = int(peak_file.read_text().split()[-1])
    return wall, usage.ru_utime + usage.ru_stime, peak_kib * 1024


def coefficient_buffer_bytes(photo):
    """What libjpeg holds for a multi-scan photograph: every DCT block of every component."""
    data = photo.read_bytes()
    pos = 2
    while pos + 4 <= len(data):
        marker, length = data[pos + 1], int.from_bytes(data[pos + 2:pos + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            height = int.from_bytes(data[pos + 5:pos + 7], "big")
            width = int.from_bytes(data[pos + 7:pos + 9], "big")
            count = data[pos + 9]
            factors = [(data[pos + 11 + 3 * i] >> 4, data[pos + 11 + 3 * i] & 15)
                       for i in range(count)]
            hmax, vmax = max(h for h, _ in factors), max(v for _, v in factors)
            blocks = 0
            for h, v in factors:
                across = -(-(-(-width * h // hmax)) // 8)
                down = -(-(-(-height * v // vmax)) // 8)
                blocks += (-(-across // h) * h) * (-(-down // v) * v)
            return blocks * 64 * 2
        pos += 2 + length
    return 0


def commands(tool, photo, size, scratch):
    folder, name = str(photo.parent), photo.name
    return {
        "ours": [tool, folder, name, str(size), str(size)],
        "djpeg full": ["djpeg", "-dct", "int", "-outfile", "/dev/null", str(photo)],
        "djpeg 1/8": ["djpeg", "-scale", "1/8", "-outfile", "/dev/null", str(photo)],
        "convert": [CONVERT, str(photo), "-sample", f"{size}x{size}!", "-quality", "90",
                    str(scratch / "convert-out.jpg")],
    }


def read_ppm(path):
    data = Path(path).read_bytes()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maxval
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def convert_sample_indices(count, source_count, scratch):
    """The source columns that convert -sample takes, read off a coordinate-coded strip."""
    strip = bytearray(b"P6\n%d 1\n255\n" % source_count)
    for x in range(source_count):
        strip += bytes([x & 255, x >> 8, 0])
    (scratch / "strip.ppm").write_bytes(strip)
    subprocess.run([CONVERT, str(scratch / "strip.ppm"), "-sample", f"{count}x1!", "-depth", "8",
                    str(scratch / "strip-out.ppm")], check=True)
    _, _, pixels = read_ppm(scratch / "strip-out.ppm")
    return [pixels[3 * i] | pixels[3 * i + 1] << 8 for i in range(count)]


def our_indices(count, source_count):
    return [(2 * i + 1) * source_count // (2 * count) for i in range(count)]


def pixel_check(tool, photo, size, scratch):
    """Our sampled pixels against convert -sample's, before either encodes them."""
    subprocess.run([tool, "--ppm", str(photo), str(size), str(size), str(scratch / "ours.ppm")],
                   check=True)
    subprocess.run([CONVERT, str(photo), "-sample", f"{size}x{size}!", "-depth", "8",
                    str(scratch / "im.ppm")], check=True)
    _, _, ours = read_ppm(scratch / "ours.ppm")
    _, _, theirs = read_ppm(scratch / "im.ppm")
    width, height = [int(v) for v in subprocess.run(
        ["identify", "-format", "%w %h", str(photo)], capture_output=True, text=True,
        check=True).stdout.split()]
    cols_same = [a == b for a, b in zip(our_indices(size, width),
                                        convert_sample_indices(size, width, scratch))]
    rows_same = [a == b for a, b in zip(our_indices(size, height),
                                        convert_sample_indices(size, height, scratch))]
    same_choice = equal_there = all_equal = 0
    for y in range(size):
        for x in range(size):
            i = 3 * (y * size + x)
            equal = ours[i:i + 3] == theirs[i:i + 3]
            all_equal += equal
            if rows_same[y] and cols_same[x]:
                same_choice += 1
                equal_there += equal
    return {"pixels": size * size, "equal": all_equal, "same choice": same_choice,
            "equal where same choice": equal_there,
            "tie columns": cols_same.count(False), "tie rows": rows_same.count(False)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", default="build/bench-corpus")
    parser.add_argument("--tool", default="build/bench/thumbnail_once")
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--size", type=int, default=90)
    args = parser.parse_args()
    tool = str(Path(args.tool).resolve())
    photos = sorted(p for p in Path(args.corpus).resolve().glob("*.jpg")
                    if not p.name.startswith("thumb_"))
    if not photos:
        sys.exit(f"no photographs in {args.corpus}: run bench/make-corpus.sh first")

    scratch = Path(tempfile.mkdtemp(prefix="pq-bench-"))
    results = {}  # (photo, command) -> list of (wall, cpu, rss)
    for round_number in range(args.rounds):
        for photo in photos:
            jobs = list(commands(tool, photo, args.size, scratch).items())
            if photo.name.startswith("claims-"):
                # ImageMagick would need gigabytes for the claimed picture: memory only.
                jobs = [job for job in jobs if job[0] != "convert"]
            shift = round_number % len(jobs)
            for label, command in jobs[shift:] + jobs[:shift]:
                results.setdefault((photo.name, label), []).append(run(command, scratch))
        print(f"round {round_number + 1}/{args.rounds} done", file=sys.stderr)

    def median(photo, label, field):
        values = results.get((photo, label))
        return statistics.median(v[field] for v in values) if values else None

    def ms(value):
        return "-" if value is None else f"{value * 1000:.0f}"

    def ratio(a, b):
        return "-" if a is None or b is None else f"{a / b:.2f}"

    load = os.getloadavg()
    print(f"{args.rounds} rounds, thumbnails {args.size}x{args.size}, load average at the end "
          f"{load[0]:.1f} / {load[1]:.1f} / {load[2]:.1f}, {os.cpu_count()} CPUs\n")
    for field, title in ((0, "Wall time"), (1, "CPU time (user + system)")):
        print(f"#### {title}, medians in ms\n")
        print("| photo | MB | ours | djpeg full | djpeg 1/8 | convert -sample | ours / full "
              "| ours / (1/8) | convert / ours |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for photo in photos:
            n = photo.name
            ours, full, eighth, im = (median(n, label, field) for label in
                                      ("ours", "djpeg full", "djpeg 1/8", "convert"))
            print(f"| {n} | {photo.stat().st_size / 1e6:.1f} | {ms(ours)} | {ms(full)} "
                  f"| {ms(eighth)} | {ms(im)} | {ratio(ours, full)} | {ratio(ours, eighth)} "
                  f"| {ratio(im, ours)} |")
        print()

    print("#### Peak resident memory, MiB (largest of the rounds)\n")
    print("Limit: the file plus 16 MiB, and for a multi-scan (progressive) photograph also "
          "libjpeg's coefficient buffer.\n")
    print("| photo | file | coefficient buffer | ours | limit | within | djpeg full "
          "| convert -sample |")
    print("|---|---:|---:|---:|---:|---|---:|---:|")
    for photo in photos:
        n = photo.name
        peak = {label: max(v[2] for v in results[(n, label)]) if (n, label) in results else None
                for label in ("ours", "djpeg full", "convert")}
        file_size = photo.stat().st_size
        progressive = b"\xff\xc2" in photo.read_bytes()[:65536]
        coefficients = coefficient_buffer_bytes(photo) if progressive else 0
        limit = file_size + coefficients + 16 * MIB
        mib = lambda v: "-" if v is None else f"{v / MIB:.1f}"
        print(f"| {n} | {mib(file_size)} | {mib(coefficients) if coefficients else '-'} "
              f"| {mib(peak['ours'])} | {mib(limit)} | {'yes' if peak['ours'] <= limit else 'no'} "
              f"| {mib(peak['djpeg full'])} | {mib(peak['convert'])} |")
    print()

    print("#### Pixel choice against convert -sample (sampled pixels before encoding)\n")
    print("| photo | pixels | equal | same source pixel chosen | equal where same | "
          "tie columns | tie rows |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for photo in photos:
        if photo.name.startswith(("claims-", "g")):
            continue  # greyscale: we dither to 236 levels, ImageMagick does not
        c = pixel_check(tool, photo, args.size, scratch)
        print(f"| {photo.name} | {c['pixels']} | {c['equal']} | {c['same choice']} "
              f"| {c['equal where same choice']} | {c['tie columns']} | {c['tie rows']} |")


if __name__ == "__main__":
    main()
