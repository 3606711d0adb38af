#!/usr/bin/env python3
"""Makes the hostile photo corpus: files that people may find in a folder they did not make.

    make.py              writes the small files next to this script (they are committed)
    make.py --big DEST   writes the big and sparse ones into DEST (made at test time)

Everything is derived from pictures drawn here, coded with libjpeg-turbo's cjpeg and jpegtran
and ImageMagick's convert (CMYK only), then cut or patched byte by byte, so the same tools give
the same files. The expected outcome of each file is in tests/support/HostileCorpus.cpp.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


# Pictures -------------------------------------------------------------------------------------

def photo_pixels(width, height, channels, seed):
    """A photo-like picture: smooth shading, a hard diagonal edge and a little noise."""
    state = seed
    out = bytearray()
    for y in range(height):
        for x in range(width):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            noise = (state >> 16) % 17 - 8
            edge = 60 if x * height > y * width else 0
            values = (
                (x * 255) // max(1, width - 1),
                (y * 255) // max(1, height - 1),
                ((x + y) * 127) // max(1, width + height - 2) + edge,
            )
            for c in range(channels):
                out.append(max(0, min(255, values[c] + noise)))
    return bytes(out)


def write_pnm(path, width, height, channels, seed):
    magic = b"P6" if channels == 3 else b"P5"
    with open(path, "wb") as f:
        f.write(b"%s\n%d %d\n255\n" % (magic, width, height))
        f.write(photo_pixels(width, height, channels, seed))


def run(*command, stdout=None):
    subprocess.run(command, check=True, stdout=stdout)


def cjpeg(source, *options):
    return subprocess.run(("cjpeg",) + options + (source,), check=True,
                          stdout=subprocess.PIPE).stdout


def djpeg(data):
    return subprocess.run(("djpeg", "-strict"), input=data, check=True,
                          stdout=subprocess.PIPE).stdout


def jpegtran(data, *options):
    return subprocess.run(("jpegtran",) + options, input=data, check=True,
                          stdout=subprocess.PIPE).stdout


# JPEG surgery ---------------------------------------------------------------------------------

def segments(data):
    """(offset, marker) of each marker segment up to and including the first SOS."""
    assert data[:2] == b"\xff\xd8"
    at, found = 2, []
    while at < len(data):
        assert data[at] == 0xFF, "marker expected at %d" % at
        marker = data[at + 1]
        found.append((at, marker))
        if marker == 0xDA:
            break
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
    return found


def first(data, markers):
    return next(at for at, marker in segments(data) if marker in markers)


def with_size(data, width, height):
    """The same datastream with other dimensions in its frame header."""
    at = first(data, (0xC0, 0xC1, 0xC2, 0xC9, 0xCA))
    return data[:at + 5] + struct.pack(">HH", height, width) + data[at + 9:]


def scan_script(path, scans):
    with open(path, "w") as f:
        for components, ss, se, ah, al in scans:
            f.write("%s: %d %d %d %d;\n" % (",".join(map(str, components)), ss, se, ah, al))


def many_scans(count):
    """A valid progression of exactly `count` scans for a three-component picture.

    DC in an interleaved first scan and up to ten refinements; then, per component, AC
    coefficients one at a time, each in a first scan and up to ten refinements, and one last
    scan for the coefficients that remain. libjpeg allows successive approximation to bit 10,
    so this reaches up to 2060 scans."""
    dc_scans = 11 if count > 200 else 1
    scans = [((0, 1, 2), 0, 0, 0, dc_scans - 1)]
    scans += [((0, 1, 2), 0, 0, al + 1, al) for al in reversed(range(dc_scans - 1))]
    left = count - len(scans)
    for c in range(3):
        todo = left // 3 + (1 if c < left % 3 else 0)
        k = 1
        while todo > 1 and k < 63:
            steps = min(todo - 1, 11)
            scans.append(((c,), k, k, 0, steps - 1))
            scans += [((c,), k, k, al + 1, al) for al in reversed(range(steps - 1))]
            todo -= steps
            k += 1
        assert todo == 1, "too many scans asked for"
        scans.append(((c,), k, 63, 0, 0))
    assert len(scans) == count, (len(scans), count)
    return scans


def scan_units(data):
    """Splits a progressive JPEG into what comes before its first scan and, for each scan,
    the unit of the Huffman tables written for it, its header and its coded data."""
    at, head_end, units, unit_start = 2, None, [], None
    while True:
        assert data[at] == 0xFF
        marker = data[at + 1]
        if marker == 0xD9:
            return data[:head_end], units
        if marker in (0xC4, 0xDA):
            head_end = at if head_end is None else head_end
            unit_start = at if unit_start is None else unit_start
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
        if marker == 0xDA:
            while not (data[at] == 0xFF and data[at + 1] != 0 and not 0xD0 <= data[at + 1] <= 0xD7):
                at += 1
            units.append(data[unit_start:at])
            unit_start = None


def progressive_with_scans(baseline, count, work):
    """The baseline photo recoded losslessly as a progressive JPEG of exactly `count` scans.

    jpegtran takes scan scripts of at most 100 scans, each a complete progression. A scan's
    coding depends only on its own coefficient band and that band's earlier scans, so the
    progression is cut into pieces of whole bands, each piece is coded by jpegtran inside a
    complete script (the rest of the coefficients in a few filler scans), and the scans of the
    pieces are put together behind one frame header."""
    scans = many_scans(count)
    groups = []  # a band's first scan and its refinements
    for scan in scans:
        if groups and scan[:3] == groups[-1][0][:3] and scan[3] != 0:
            groups[-1].append(scan)
        else:
            groups.append([scan])
    pieces, piece = [], []
    for group in groups:
        if piece and sum(map(len, piece)) + len(group) > 60:
            pieces.append(piece)
            piece = []
        piece.append(group)
    pieces.append(piece)

    head, kept = None, []
    for number, piece in enumerate(pieces):
        piece_scans = [scan for group in piece for scan in group]
        script = [] if piece_scans[0][1] == 0 else [((0, 1, 2), 0, 0, 0, 0)]
        keep_from = len(script)
        script += piece_scans
        for c in range(3):
            sent = sorted(k for scan in piece_scans if scan[0] == (c,)
                          for k in range(scan[1], scan[2] + 1))
            missing = [k for k in range(1, 64) if k not in sent]
            while missing:
                run_end = 0
                while run_end + 1 < len(missing) and missing[run_end + 1] == missing[run_end] + 1:
                    run_end += 1
                script.append(((c,), missing[0], missing[run_end], 0, 0))
                missing = missing[run_end + 1:]
        path = os.path.join(work, "piece-%d.txt" % number)
        scan_script(path, script)
        piece_head, units = scan_units(jpegtran(baseline, "-scans", path))
        assert len(units) == len(script)
        head = head or piece_head
        kept += units[keep_from:keep_from + len(piece_scans)]
    data = head + b"".join(kept) + b"\xff\xd9"
    assert len(scan_units(data)[1]) == count
    return data


def damage_restarts(data):
    """Every third restart marker of the scan gets a wrong number, and one is cut away."""
    out = bytearray(data)
    sos = first(data, (0xDA,))
    at, seen, cut = sos, 0, None
    while at + 1 < len(out):
        if out[at] == 0xFF and 0xD0 <= out[at + 1] <= 0xD7:
            seen += 1
            if seen % 3 == 0:
                out[at + 1] = 0xD0 + (out[at + 1] - 0xD0 + 4) % 8
            elif seen == 7:
                cut = at
        at += 1
    assert seen > 10, "no restart markers"
    del out[cut:cut + 2]
    return bytes(out)


def png(width, height):
    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + photo_pixels(width, 1, 3, y) for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def twelve_bit(width, height):
    """A flat grey 12-bit extended sequential JPEG (SOF1), coded here: each block is DC
    difference 0 and end of block, with the standard luminance tables."""
    dc_bits = bytes([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0])
    dc_values = bytes(range(12))
    ac_bits = bytes([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D])
    ac_values = bytes.fromhex(
        "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a"
        "25262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778797a"
        "838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7c8c9ca"
        "d2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa")

    def segment(marker, body):
        return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body

    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    bits = "001010" * blocks  # DC category 0 is "00", EOB is "1010"
    bits += "1" * (-len(bits) % 8)
    scan = bytearray()
    for i in range(0, len(bits), 8):
        byte = int(bits[i:i + 8], 2)
        scan.append(byte)
        if byte == 0xFF:
            scan.append(0)
    return (b"\xff\xd8"
            + segment(0xDB, b"\x10" + struct.pack(">64H", *([16] * 64)))
            + segment(0xC1, struct.pack(">BHHB", 12, height, width, 1) + b"\x01\x11\x00")
            + segment(0xC4, b"\x00" + dc_bits + dc_values)
            + segment(0xC4, b"\x10" + ac_bits + ac_values)
            + segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
            + bytes(scan) + b"\xff\xd9")


# The corpus ----------------------------------------------------------------------------------

def small_files(work):
    photo, grey, tall, tiny = (os.path.join(work, n) for n in
                               ("photo.ppm", "grey.pgm", "tall.ppm", "tiny.ppm"))
    write_pnm(photo, 160, 120, 3, 1)
    write_pnm(grey, 120, 80, 1, 2)
    write_pnm(tall, 72, 400, 3, 3)
    write_pnm(tiny, 16, 16, 3, 4)

    baseline = cjpeg(photo, "-quality", "85")
    tiny_baseline = cjpeg(tiny, "-quality", "25")
    tiny_progressive = cjpeg(tiny, "-quality", "25", "-progressive")

    def scans(count):
        data = progressive_with_scans(baseline, count, work)
        # Same coefficients, so the same pixels as the baseline photo: the progression is valid.
        assert djpeg(data) == djpeg(baseline)
        return data

    ycck = os.path.join(work, "ycck.jpg")
    run("convert", photo, "-colorspace", "CMYK", "-quality", "85", ycck)
    with open(ycck, "rb") as f:
        ycck_data = f.read()
    # Adobe's APP14 segment says how four components are stored: transform 2 is YCCK (what
    # libjpeg makes of CMYK by default), 0 is plain CMYK. The same samples read as CMYK are
    # just another valid picture.
    adobe = first(ycck_data, (0xEE,))
    assert ycck_data[adobe + 4:adobe + 9] == b"Adobe" and ycck_data[adobe + 15] == 2
    cmyk_data = ycck_data[:adobe + 15] + b"\x00" + ycck_data[adobe + 16:]

    first_scan = first(baseline, (0xDA,))
    frame = first(baseline, (0xC0,))
    # The same photo claiming the lossless process (SOF3), which the decoder does not code.
    lossless = baseline[:frame + 1] + b"\xc3" + baseline[frame + 2:]
    # The same photo without its quantisation tables: the frame refers to tables never defined.
    no_tables = baseline[:2]
    for at, marker in segments(baseline):
        if marker != 0xDB:
            end = at + 2 + struct.unpack(">H", baseline[at + 2:at + 4])[0]
            no_tables += baseline[at:end] if marker != 0xDA else baseline[at:]
    return {
        "empty.jpg": b"",
        "png-named.jpg": png(32, 24),
        "html-named.jpg": b"<!DOCTYPE html>\n<html><body><p>Not a photo</p></body></html>\n",
        "cut-before-scan.jpg": baseline[:frame + 40],
        "cut-in-scan.jpg": baseline[:first_scan + (len(baseline) - first_scan) // 2],
        "height-0.jpg": with_size(baseline, 160, 0),
        "65535x65535.jpg": with_size(baseline, 65535, 65535),
        "65500x65500-baseline.jpg": with_size(tiny_baseline, 65500, 65500),
        "65500x65500-progressive.jpg": with_size(tiny_progressive, 65500, 65500),
        "20000x20000-progressive.jpg": with_size(tiny_progressive, 20000, 20000),
        "12-bit.jpg": twelve_bit(64, 48),
        "lossless.jpg": lossless,
        "no-quantisation-table.jpg": no_tables,
        "arithmetic.jpg": cjpeg(photo, "-quality", "85", "-arithmetic"),
        "cmyk.jpg": cmyk_data,
        "ycck.jpg": ycck_data,
        "restarts-damaged.jpg": damage_restarts(cjpeg(photo, "-quality", "85", "-restart", "4B")),
        "scans-100.jpg": scans(100),
        "scans-101.jpg": scans(101),
        "scans-2050.jpg": scans(2050),
        # Listed in this order: a greyscale photo, then a taller colour one.
        "uaf-1-grey.jpg": cjpeg(grey, "-quality", "85", "-grayscale"),
        "uaf-2-taller-colour.jpg": cjpeg(tall, "-quality", "85"),
        "progressive.jpg": cjpeg(photo, "-quality", "85", "-progressive"),
        "baseline.jpg": baseline,
    }


def big_files(work):
    """Made at test time: too big to keep in the repository, or sparse."""
    photo = os.path.join(work, "photo.ppm")
    write_pnm(photo, 160, 120, 3, 1)
    baseline = cjpeg(photo, "-quality", "85")
    empty_app = b"\xff\xe1\x00\x02" * 80000
    return {
        "app-segments-80000.jpg": baseline[:2] + empty_app + baseline[2:],
        # A valid photo followed by 6 GiB of holes: costs no disk, but its size is real.
        "huge-sparse.jpg": (baseline, 6 << 30),
    }


def write(folder, files):
    for name, content in files.items():
        path = os.path.join(folder, name)
        if isinstance(content, tuple):
            content, size = content
            with open(path, "wb") as f:
                f.write(content)
            subprocess.run(("truncate", "-s", str(size), path), check=True)
        else:
            with open(path, "wb") as f:
                f.write(content)


def main(arguments):
    with tempfile.TemporaryDirectory() as work:
        if arguments[:1] == ["--big"] and len(arguments) == 2:
            write(arguments[1], big_files(work))
        elif not arguments:
            write(HERE, small_files(work))
        else:
            sys.exit("usage: make.py [--big DEST]")


if __name__ == "__main__":
    main(sys.argv[1:])
