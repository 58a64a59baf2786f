#include "APFineTunePointViewController.h"

#include <algorithm>
#include <cmath>

namespace APFineTunePoints {

namespace {

double side(tagPOINT a, tagPOINT b) {
    const double dx = static_cast<double>(a.x - b.x), dy = static_cast<double>(a.y - b.y);
    return std::sqrt(dx * dx + dy * dy);
}

std::array<double, 3> sides(const Triangle& p) {
    return {side(p[0], p[1]), side(p[1], p[2]), side(p[0], p[2])};
}

// A point of the unit square of a photo, in whole pixels.
tagPOINT at(QSizeF size, double fx, double fy) {
    return {whole(size.width() * fx), whole(size.height() * fy)};
}

}  // namespace

bool isCoLine(const Triangle& p) {
    const std::array<double, 3> d = sides(p);
    const double longest = std::max({d[0], d[1], d[2]});
    return std::fabs(d[0] + d[1] + d[2] - 2.0 * longest) <= 1.0;
}

bool isPositionOffsetTooFar(const Triangle& p, const Triangle& q) {
    const std::array<double, 3> a = sides(p), b = sides(q);
    for (int k = 0; k < 3; ++k) {
        const int64_t ia = static_cast<int64_t>(a[k]), ib = static_cast<int64_t>(b[k]);
        if (std::llabs(ia - ib) > 200) return true;
    }
    return false;
}

tagPOINT flipY(tagPOINT p, int64_t height) {
    return {p.x, height - p.y};
}

tagPOINT clampInto(tagPOINT p, int64_t width, int64_t height, int64_t lo) {
    p.x = std::max(std::min(p.x, width - 1 - lo), lo);
    p.y = std::max(std::min(p.y, height - 1 - lo), lo);
    return p;
}

int64_t whole(double v) {
    return std::isfinite(v) ? static_cast<int64_t>(v) : 0;
}

PanePoints panePoints(const std::array<tagPOINT, 6>& engine, bool horizontal) {
    PanePoints out;
    for (int k = 0; k < 3; ++k) {
        const tagPOINT element = engine[2 * k], neighbour = engine[2 * k + 1];
        out.pane1[k] = horizontal ? element : neighbour;
        out.pane2[k] = horizontal ? neighbour : element;
    }
    return out;
}

std::array<tagPOINT, 6> seedPoints(bool horizontal, QSizeF first, QSizeF second) {
    // Side by side pane 1's right edge meets pane 2's left edge; above each other pane 1's
    // bottom edge meets pane 2's top edge. The triangle lies a fifth of the photo in from the
    // shared edge and is the same in both photos, so the checks pass as it stands.
    Triangle p, q;
    const double along[3] = {0.25, 0.5, 0.75}, across[3] = {0.20, 0.12, 0.20};
    for (int k = 0; k < 3; ++k) {
        if (horizontal) {
            p[k] = at(first, 1.0 - across[k], along[k]);
            q[k] = at(second, 0.32 - across[k], along[k]);
        } else {
            p[k] = at(first, along[k], 1.0 - across[k]);
            q[k] = at(second, along[k], 0.32 - across[k]);
        }
    }
    std::array<tagPOINT, 6> engine{};
    for (int k = 0; k < 3; ++k) {
        const tagPOINT a = flipY(p[k], whole(first.height()));
        const tagPOINT b = flipY(q[k], whole(second.height()));
        engine[2 * k] = horizontal ? a : b;
        engine[2 * k + 1] = horizontal ? b : a;
    }
    return engine;
}

std::array<int64_t, 12> restitchValues(const Triangle& p, const Triangle& q, QSizeF first,
                                       QSizeF second, bool horizontal) {
    const int64_t wl = whole(first.width()), hl = whole(first.height());
    const int64_t wr = whole(second.width()), hr = whole(second.height());
    std::array<int64_t, 12> values{};
    for (int k = 0; k < 3; ++k) {
        // A marker may sit on the photo's far edge; the engine takes pixels inside it.
        const tagPOINT a = clampInto(flipY(p[k], hl), wl, hl);
        const tagPOINT b = clampInto(flipY(q[k], hr), wr, hr);
        const tagPOINT element = horizontal ? a : b, neighbour = horizontal ? b : a;
        values[4 * k] = element.x;
        values[4 * k + 1] = element.y;
        values[4 * k + 2] = neighbour.x;
        values[4 * k + 3] = neighbour.y;
    }
    return values;
}

AutoMatchQuery autoMatchQuery(tagPOINT sourceImage, QSizeF sourceSize, tagPOINT destinationImage,
                              QSizeF destinationSize) {
    const int64_t ws = whole(sourceSize.width()), hs = whole(sourceSize.height());
    const int64_t wd = whole(destinationSize.width()), hd = whole(destinationSize.height());
    AutoMatchQuery query;
    query.source = flipY(sourceImage, hs);
    // The engine's search window around the source needs a few pixels of photo.
    query.sentSource = clampInto(query.source, ws, hs, 4);
    query.destination = clampInto(flipY(destinationImage, hd), wd, hd);
    return query;
}

std::optional<tagPOINT> autoMatchAnswer(const AutoMatchQuery& query, bool ok, tagPOINT refined,
                                        QSizeF destinationSize) {
    if (refined.x == query.destination.x && refined.y == query.destination.y) return {};
    // The engine matched the clamped source: move the answer back by as much.
    tagPOINT d{refined.x + query.source.x - query.sentSource.x,
               refined.y + query.source.y - query.sentSource.y};
    const int64_t wd = whole(destinationSize.width()), hd = whole(destinationSize.height());
    if (!ok || d.x < 0 || d.x >= wd || d.y < 0 || d.y >= hd) return {};
    return flipY(d, hd);
}

}  // namespace APFineTunePoints
