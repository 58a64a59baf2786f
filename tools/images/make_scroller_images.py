#!/usr/bin/env python3
"""Draws the scroller's knob and slot images into resources/tarvisso/images/.

The knob is a soft light-grey pill, 9 pixels across, cut into a top cap, a middle that is
stretched and a bottom cap (left, middle, right for the horizontal knob). The slot is a faint
dark groove, the same along its length, so it can be stretched. Run it from the repository
root:  python3 tools/images/make_scroller_images.py
"""
import os
import struct
import zlib

OUT = os.path.join("resources", "tarvisso", "images")
SAMPLES = 8  # per pixel and axis, for smooth edges

KNOB_WIDTH = 9
KNOB_CAP = 5
KNOB_MIDDLE = 4
KNOB_RGB = (208, 208, 208)
KNOB_ALPHA = 0.85
KNOB_EDGE_RGB = (255, 255, 255)

SLOT_WIDTH = 7
SLOT_LENGTH = 4
# Alpha of the groove across its width, darkest in the middle.
SLOT_PROFILE = [0.0, 0.18, 0.34, 0.40, 0.34, 0.18, 0.0]


def write_png(path, width, height, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    # 72 dpi, like the program's other images.
    dpi = struct.pack(">IIB", 2835, 2835, 1)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"pHYs", dpi))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def inside_pill(x, y, width, length):
    """Whether (x, y) lies in a vertical pill of the given width and length."""
    r = width / 2.0
    if y < r:
        return (x - r) ** 2 + (y - r) ** 2 <= r * r
    if y > length - r:
        return (x - r) ** 2 + (y - (length - r)) ** 2 <= r * r
    return 0.0 <= x <= width


def pill_pixel(px, py, width, length):
    """Coverage of the pill and of its bright inner rim at one pixel."""
    hits = 0
    rim = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) / SAMPLES
            y = py + (sy + 0.5) / SAMPLES
            if inside_pill(x, y, width, length):
                hits += 1
                if not inside_pill(x, y, width - 2, length - 2) or x < 1 or x > width - 1:
                    rim += 1
    n = SAMPLES * SAMPLES
    return hits / n, rim / n


def knob_rows(length):
    """The whole vertical knob, KNOB_WIDTH wide and `length` long, as RGBA rows."""
    rows = []
    for py in range(length):
        row = []
        for px in range(KNOB_WIDTH):
            cover, rim = pill_pixel(px, py, KNOB_WIDTH, length)
            if cover == 0:
                row += [0, 0, 0, 0]
                continue
            mix = min(1.0, rim / cover) * 0.35
            rgb = [round(c * (1 - mix) + e * mix) for c, e in zip(KNOB_RGB, KNOB_EDGE_RGB)]
            row += rgb + [round(255 * cover * KNOB_ALPHA)]
        rows.append(row)
    return rows


def transpose(rows, width):
    """Turns RGBA rows of a vertical image into the rows of the horizontal one."""
    height = len(rows)
    return [[rows[y][4 * x + c] for y in range(height) for c in range(4)] for x in range(width)]


def main():
    os.makedirs(OUT, exist_ok=True)
    length = 2 * KNOB_CAP + KNOB_MIDDLE
    knob = knob_rows(length)
    parts = {
        "T": knob[:KNOB_CAP],
        "M": knob[KNOB_CAP:KNOB_CAP + KNOB_MIDDLE],
        "B": knob[KNOB_CAP + KNOB_MIDDLE:],
    }
    for name, rows in parts.items():
        write_png(os.path.join(OUT, "thumb_album_%s.png" % name), KNOB_WIDTH, len(rows), rows)
        flat = transpose(rows, KNOB_WIDTH)
        write_png(os.path.join(OUT, "thumb_albumH_%s.png" % name), len(rows), KNOB_WIDTH, flat)

    groove = [[v for a in SLOT_PROFILE for v in (0, 0, 0, round(255 * a))]] * SLOT_LENGTH
    write_png(os.path.join(OUT, "scroll_tree_V.png"), SLOT_WIDTH, SLOT_LENGTH, groove)
    write_png(os.path.join(OUT, "scroll_tree_H.png"), SLOT_LENGTH, SLOT_WIDTH,
              transpose(groove, SLOT_WIDTH))


if __name__ == "__main__":
    main()
