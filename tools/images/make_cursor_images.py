#!/usr/bin/env python3
"""Draws the correction tools' cursors into resources/tarvisso/cursors/.

Each cursor is black with a white rim so that it shows on light and dark pictures, drawn once
at 1x and once at 2x (the @2x file) from the same shapes in logical pixels. The cross and the
overlap picker have their hot spot in the centre; the four arrows point at their top-left
pixel, which is their hot spot. Their badges: a green plus (a point may be added), a red
no-entry sign (it may not), a control point in green (over a point, or dragging it to a valid
place) or in red (dragging it to an invalid one). Run it from the repository root:
python3 tools/images/make_cursor_images.py
"""
import math
import os

from make_scroller_images import write_png

OUT = os.path.join("resources", "tarvisso", "cursors")
SAMPLES = 6  # per pixel and axis, for smooth edges
SIZE = 25  # logical pixels; odd, so the centre falls in the middle of a pixel
C = SIZE / 2.0

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GREEN = (40, 170, 60)
RED = (215, 40, 40)


def seg_dist(x, y, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - x0 - t * dx, y - y0 - t * dy)


def line(x0, y0, x1, y1, width):
    return lambda x, y: seg_dist(x, y, x0, y0, x1, y1) <= width / 2.0


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2.0


def polygon(points):
    def inside(x, y):
        hit = False
        for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
            if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
                hit = not hit
        return hit
    return inside


def grown(shape, by):
    """The shape widened by `by` logical pixels, for the white rim."""
    offsets = [(by * math.cos(a), by * math.sin(a)) for a in
               [i * math.pi / 4 for i in range(8)]] + [(0, 0)]
    return lambda x, y: any(shape(x + dx, y + dy) for dx, dy in offsets)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# The arrow of the seam tool's cursors, its tip on the top-left corner.
ARROW = polygon([(0.0, 0.0), (0.0, 16.0), (4.0, 12.5), (6.8, 18.5), (9.2, 17.4), (6.6, 11.6),
                 (11.5, 11.6)])


def plus_badge(colour):
    return [(grown(disc(18.5, 18.5, 5.0), 1.0), WHITE), (disc(18.5, 18.5, 5.0), colour),
            (union(line(15.5, 18.5, 21.5, 18.5, 1.8), line(18.5, 15.5, 18.5, 21.5, 1.8)),
             WHITE)]


def forbidden_badge():
    return [(grown(disc(18.5, 18.5, 5.0), 1.0), WHITE), (ring(18.5, 18.5, 4.0, 1.8), RED),
            (line(15.7, 21.3, 21.3, 15.7, 1.8), RED)]


def point_badge(colour):
    """A control point: a small ring with a dot, as the point tool draws them."""
    return [(grown(disc(18.5, 18.5, 5.0), 1.0), WHITE), (ring(18.5, 18.5, 4.0, 1.6), colour),
            (disc(18.5, 18.5, 1.4), colour)]


def arrow_layers(badge):
    return [(grown(ARROW, 1.2), WHITE), (ARROW, BLACK)] + badge


def cross_layers():
    gap = 2.5
    arms = union(line(C, 1.5, C, C - gap, 1.0), line(C, C + gap, C, SIZE - 1.5, 1.0),
                 line(1.5, C, C - gap, C, 1.0), line(C + gap, C, SIZE - 1.5, C, 1.0),
                 disc(C, C, 0.7))
    return [(grown(arms, 1.0), WHITE), (arms, BLACK)]


def picker_layers():
    """A selection frame with a small cross at its centre."""
    lo, hi = 2.5, SIZE - 2.5
    frame = union(line(lo, lo, hi, lo, 1.0), line(hi, lo, hi, hi, 1.0),
                  line(hi, hi, lo, hi, 1.0), line(lo, hi, lo, lo, 1.0))
    cross = union(line(C, C - 3.5, C, C + 3.5, 1.0), line(C - 3.5, C, C + 3.5, C, 1.0))
    return [(grown(frame, 1.0), WHITE), (grown(cross, 1.0), WHITE), (frame, BLACK),
            (cross, BLACK)]


CURSORS = {
    "cur_Move": cross_layers(),
    "cur_Arrow": picker_layers(),
    "cur_Blend_valid": arrow_layers(plus_badge(GREEN)),
    "cur_Blend_invalid": arrow_layers(forbidden_badge()),
    "cur_Blend_curror": arrow_layers(point_badge(GREEN)),
    "cur_Blend_curror_invalid": arrow_layers(point_badge(RED)),
}


def render(layers, scale, width=SIZE, height=SIZE):
    """RGBA rows of the layers painted in order, width by height logical pixels at scale."""
    rows = []
    for py in range(height * scale):
        row = []
        for px in range(width * scale):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / scale
                    y = (py + (sy + 0.5) / SAMPLES) / scale
                    colour = None
                    for shape, rgb in layers:
                        if shape(x, y):
                            colour = rgb
                    if colour:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            if a == 0:
                row += [0, 0, 0, 0]
            else:
                row += [round(r / a), round(g / a), round(b / a),
                        round(255 * a / (SAMPLES * SAMPLES))]
        rows.append(row)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, layers in CURSORS.items():
        for scale, suffix in ((1, ""), (2, "@2x")):
            n = SIZE * scale
            write_png(os.path.join(OUT, name + suffix + ".png"), n, n, render(layers, scale))


if __name__ == "__main__":
    main()
