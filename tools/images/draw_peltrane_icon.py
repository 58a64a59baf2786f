#!/usr/bin/env python3
"""Draws Peltrane's program icon: a small landscape laid in square tiles over a rounded dark
tile (the house look of Tarvisso's icon). Writes peltrane.svg and a 256 x 256 peltrane.png
with alpha from the same shapes.

Usage: draw_peltrane_icon.py [OUTPUT_DIR]  (default: resources/peltrane/icons)
"""
import os
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4  # per axis, for the antialiasing

# The dark tile, as Tarvisso's.
TILE = (15.36, 15.36, 225.28, 225.28, 46.08)
TILE_TOP, TILE_BOTTOM = (0x46, 0x4A, 0x52), (0x20, 0x22, 0x26)

# The mosaic: CELLS x CELLS rounded squares.
CELLS = 6
AREA = (38.0, 38.0, 180.0)  # left, top, side
GAP = 4.0
CELL_RADIUS = 4.0


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def hex_colour(rgb):
    return "#%02x%02x%02x" % rgb


def cell_colour(col, row):
    """A sky with a sun over hills, one colour a tile, each tile a little off its neighbour."""
    shade = ((col * 7 + row * 13) % 5 - 2) * 0.035
    if (col, row) == (4, 1):
        base = (0xFF, 0xD4, 0x6A)
    elif (col, row) in ((3, 1), (5, 1), (4, 0), (4, 2)):
        base = (0xF2, 0xC6, 0x8E)
    elif row <= 2 or (row == 3 and col >= 3):
        base = mix((0x3F, 0x7F, 0xCF), (0xB4, 0xD4, 0xF0), row / 3.0)
    elif row == 3:
        base = (0x6F, 0x93, 0x5A)
    elif row == 4:
        base = (0x4F, 0x7D, 0x46) if col < 4 else (0x5E, 0x8C, 0x50)
    else:
        base = (0x3A, 0x60, 0x36)
    return tuple(max(0, min(255, round(c * (1.0 + shade)))) for c in base)


def cells():
    left, top, side = AREA
    pitch = side / CELLS
    for row in range(CELLS):
        for col in range(CELLS):
            x = left + col * pitch + GAP / 2
            y = top + row * pitch + GAP / 2
            yield x, y, pitch - GAP, cell_colour(col, row)


def in_rounded(px, py, x, y, w, h, r):
    if px < x or py < y or px > x + w or py > y + h:
        return False
    cx = min(max(px, x + r), x + w - r)
    cy = min(max(py, y + r), y + h - r)
    return (px - cx) ** 2 + (py - cy) ** 2 <= r * r


def svg():
    x, y, w, h, r = TILE
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        "<!-- Peltrane: a landscape laid in square tiles over a rounded dark tile. -->",
        '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">',
        "  <defs>",
        '    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">',
        '      <stop offset="0" stop-color="%s"/>' % hex_colour(TILE_TOP),
        '      <stop offset="1" stop-color="%s"/>' % hex_colour(TILE_BOTTOM),
        "    </linearGradient>",
        "  </defs>",
        '  <rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" rx="%.2f" fill="url(#tile)"/>'
        % (x, y, w, h, r),
    ]
    for cx, cy, side, colour in cells():
        parts.append(
            '  <rect x="%.2f" y="%.2f" width="%.2f" height="%.2f" rx="%.2f" fill="%s"/>'
            % (cx, cy, side, side, CELL_RADIUS, hex_colour(colour))
        )
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def pixel(px, py):
    """The colour and coverage of one sample point."""
    x, y, w, h, r = TILE
    if not in_rounded(px, py, x, y, w, h, r):
        return None
    colour = mix(TILE_TOP, TILE_BOTTOM, (py - y) / h)
    for cx, cy, side, cell in cells():
        if in_rounded(px, py, cx, cy, side, side, CELL_RADIUS):
            return cell
    return colour


def png():
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            acc = [0, 0, 0]
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = pixel(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    if c is not None:
                        covered += 1
                        for i in range(3):
                            acc[i] += c[i]
            if covered:
                row += bytes(round(a / covered) for a in acc)
                row.append(round(255 * covered / (SAMPLES * SAMPLES)))
            else:
                row += b"\0\0\0\0"
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", header)
        + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
        + chunk(b"IEND", b"")
    )


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "..", "resources", "peltrane", "icons")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "peltrane.svg"), "w") as f:
        f.write(svg())
    with open(os.path.join(out, "peltrane.png"), "wb") as f:
        f.write(png())


if __name__ == "__main__":
    main()
