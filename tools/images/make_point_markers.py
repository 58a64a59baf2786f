#!/usr/bin/env python3
"""Draws the numbered control-point markers into resources/tarvisso/markers/.

A marker is 23 x 22 logical pixels and is placed with its top-left corner on its point, so it
is a pin whose tip is that corner: an amber badge with a dark rim and a dark number 1 to 3,
readable on light and dark photos alike. Drawn at 1x and at 2x (the @2x file) from the same
shapes. Run it from the repository root: python3 tools/images/make_point_markers.py
"""
import os

from make_cursor_images import disc, grown, line, polygon, render, union
from make_scroller_images import write_png

OUT = os.path.join("resources", "tarvisso", "markers")
WIDTH, HEIGHT = 23, 22

RIM = (24, 24, 24)
FILL = (255, 184, 28)
DIGIT = (20, 20, 20)

CX, CY, R = 13.6, 12.4, 7.9
PIN = union(disc(CX, CY, R), polygon([(0.0, 0.0), (10.5, 4.2), (4.2, 10.5)]))


def strokes(points, width=1.9):
    return union(*[line(x0, y0, x1, y1, width) for (x0, y0), (x1, y1) in zip(points, points[1:])])


def digit(n):
    # Glyphs about 9 pixels high around the badge's centre.
    dx, dy = CX - 13.0, CY - 12.0
    shift = lambda pts: [(x + dx, y + dy) for x, y in pts]
    if n == 1:
        return union(strokes(shift([(13.2, 7.6), (13.2, 16.4)])),
                     strokes(shift([(13.2, 7.6), (10.9, 9.6)])),
                     strokes(shift([(10.8, 16.4), (15.6, 16.4)])))
    if n == 2:
        return strokes(shift([(10.3, 9.6), (11.0, 8.1), (12.5, 7.4), (14.1, 7.5), (15.3, 8.5),
                              (15.5, 10.1), (14.6, 11.6), (10.6, 16.4), (15.9, 16.4)]))
    return union(
        strokes(shift([(10.4, 8.4), (11.8, 7.5), (13.6, 7.4), (15.0, 8.2), (15.3, 9.8),
                       (14.3, 11.3), (12.2, 11.7)])),
        strokes(shift([(14.3, 11.3), (15.6, 12.6), (15.7, 14.7), (14.6, 16.1), (12.6, 16.6),
                       (10.3, 15.7)])))


def layers(n):
    return [(grown(PIN, 1.1), RIM), (PIN, FILL), (digit(n), DIGIT)]


def main():
    os.makedirs(OUT, exist_ok=True)
    for n in (1, 2, 3):
        for scale, suffix in ((1, ""), (2, "@2x")):
            write_png(os.path.join(OUT, "ico_Point%d%s.png" % (n, suffix)), WIDTH * scale,
                      HEIGHT * scale, render(layers(n), scale, WIDTH, HEIGHT))


if __name__ == "__main__":
    main()
