#!/usr/bin/env python3
"""Draws Peltrane's mask shapes: white on transparent PNGs, antialiased, 256 x 256.

Only the alpha of a shape is used by the mosaic; the colour is for the thumbnails.
Usage: draw_mosaic_shapes.py [OUTPUT_DIR]  (default: resources/peltrane/shapes)
"""
import math
import os
import struct
import sys
import zlib

SIZE = 256
SAMPLES = 4  # per axis, for the antialiasing


def circle(x, y):
    return x * x + y * y <= 0.92 ** 2


def oval(x, y):
    return (x / 0.95) ** 2 + (y / 0.68) ** 2 <= 1


def diamond(x, y):
    return abs(x) / 0.8 + abs(y) / 0.95 <= 1


def heart(x, y):
    # The classic implicit heart, scaled to the square, point down (y grows downwards).
    u, v = x * 1.25, -y * 1.25 + 0.15
    return (u * u + v * v - 1) ** 3 - u * u * v ** 3 <= 0


def polygon(points):
    def inside(x, y):
        hit = False
        for (x1, y1), (x2, y2) in zip(points, points[1:] + points[:1]):
            if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
                hit = not hit
        return hit

    return inside


def star_points(arms=5, outer=0.95, inner=0.40):
    pts = []
    for i in range(arms * 2):
        r = outer if i % 2 == 0 else inner
        a = -math.pi / 2 + i * math.pi / arms
        pts.append((r * math.cos(a), r * math.sin(a) + 0.06))
    return pts


def hexagon_points():
    return [(0.92 * math.cos(math.pi / 3 * i), 0.92 * math.sin(math.pi / 3 * i)) for i in range(6)]


def rounded_square(x, y, half=0.88, radius=0.3):
    dx, dy = max(abs(x) - (half - radius), 0), max(abs(y) - (half - radius), 0)
    return dx * dx + dy * dy <= radius * radius


SHAPES = {
    "circle": circle,
    "diamond": diamond,
    "heart": heart,
    "hexagon": polygon(hexagon_points()),
    "oval": oval,
    "rounded-square": rounded_square,
    "star": polygon(star_points()),
}


def render(inside):
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # filter: none
        for px in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = ((px + (sx + 0.5) / SAMPLES) / SIZE) * 2 - 1
                    y = ((py + (sy + 0.5) / SAMPLES) / SIZE) * 2 - 1
                    hits += inside(x, y)
            alpha = round(255 * hits / (SAMPLES * SAMPLES))
            row += bytes((255, 255, 255, alpha))
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join("resources", "peltrane", "shapes")
    os.makedirs(out, exist_ok=True)
    for name, inside in SHAPES.items():
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(png(render(inside)))


if __name__ == "__main__":
    main()
