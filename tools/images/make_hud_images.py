#!/usr/bin/env python3
"""Draws the full-screen viewer's button glyphs into resources/tarvisso/images/.

White glyphs on transparency, 24 x 24 points (and a 48 x 48 twin for double-density
screens), drawn from a few shapes on a 24-unit grid and smoothed by sampling each pixel
on a fine grid: zoom in and out (a magnifier with plus or minus), 360 degrees (an arrow
turning round), play, pause, back to the flat view (a landscape in a wide frame) and close.
Run it from the repository root:  python3 tools/images/make_hud_images.py
"""
import math
import os

from make_scroller_images import write_png

OUT = os.path.join("resources", "tarvisso", "images")
UNITS = 24.0
SAMPLES = 6  # per pixel and axis


def segment(ax, ay, bx, by, width):
    """A stroke with round ends from (ax, ay) to (bx, by)."""
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2.0) ** 2
    return inside


def ring(cx, cy, r, width, start=None, end=None):
    """A circle's outline; with start and end (degrees, y down) only that arc."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2.0:
            return False
        if start is None:
            return True
        a = math.degrees(math.atan2(y - cy, x - cx)) % 360.0
        return (a - start) % 360.0 <= (end - start) % 360.0
    return inside


def polygon(points):
    """A filled polygon (even-odd rule)."""
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return hit
    return inside


def rounded_rect(x0, y0, x1, y1, radius, width=None):
    """A filled rounded rectangle, or its outline of the given width."""
    def distance(x, y):
        qx = max(x0 + radius - x, 0.0, x - (x1 - radius))
        qy = max(y0 + radius - y, 0.0, y - (y1 - radius))
        outside = math.hypot(qx, qy) - radius
        if qx == 0.0 and qy == 0.0:
            outside = -min(x - x0, x1 - x, y - y0, y1 - y)
        return outside

    def inside(x, y):
        d = distance(x, y)
        return d <= 0.0 if width is None else abs(d) <= width / 2.0
    return inside


def magnifier(plus):
    shapes = [ring(10.0, 10.0, 6.5, 2.0), segment(14.9, 14.9, 20.0, 20.0, 2.8),
              segment(7.0, 10.0, 13.0, 10.0, 1.8)]
    if plus:
        shapes.append(segment(10.0, 7.0, 10.0, 13.0, 1.8))
    return shapes


def turning():
    # Most of a circle, with an arrow head at one end pointing on round it.
    cx, cy, r, end = 12.0, 12.0, 7.5, math.radians(320.0)
    px, py = cx + r * math.cos(end), cy + r * math.sin(end)
    dx, dy = math.sin(end), -math.cos(end)  # onward, counter-clockwise on the screen
    nx, ny = -dy, dx
    head = polygon([(px + 4.2 * dx, py + 4.2 * dy), (px + 3.6 * nx - dx, py + 3.6 * ny - dy),
                    (px - 3.6 * nx - dx, py - 3.6 * ny - dy)])
    return [ring(cx, cy, r, 2.2, 320.0, 250.0), head]


GLYPHS = {
    "ico_zoomin": magnifier(True),
    "ico_zoomout": magnifier(False),
    "ico_360": turning(),
    "ico_play": [polygon([(8.0, 5.0), (19.5, 12.0), (8.0, 19.0)])],
    "ico_pause": [rounded_rect(6.5, 5.0, 10.5, 19.0, 1.2), rounded_rect(13.5, 5.0, 17.5, 19.0, 1.2)],
    "ico_flat": [rounded_rect(2.0, 6.0, 22.0, 18.0, 2.0, 1.8),
                 polygon([(4.0, 16.2), (9.0, 10.5), (12.5, 14.0), (15.5, 11.5), (20.0, 16.2)]),
                 ring(17.0, 9.2, 1.0, 2.0)],
    "ico_close": [segment(6.0, 6.0, 18.0, 18.0, 2.2), segment(18.0, 6.0, 6.0, 18.0, 2.2)],
}


def render(shapes, size):
    scale = UNITS / size
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) * scale
                    y = (py + (sy + 0.5) / SAMPLES) * scale
                    if any(shape(x, y) for shape in shapes):
                        hits += 1
            alpha = round(255 * hits / (SAMPLES * SAMPLES))
            row += [255, 255, 255, alpha]
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, shapes in GLYPHS.items():
        for size, suffix in ((24, ""), (48, "@2x")):
            write_png(os.path.join(OUT, name + suffix + ".png"), size, size, render(shapes, size))


if __name__ == "__main__":
    main()
