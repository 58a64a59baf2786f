// Area averaging between any two sizes: every source pixel weighs by the part of it that an
// output pixel covers (when enlarging, an output pixel lies within one or two source pixels).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mosaic::detail {

// The source pixels under each output pixel of a window onto a side scaled from src to dst.
struct BoxTaps {
    std::vector<int64_t> first;  // per output pixel; -1 where the window lies off the side
    std::vector<int64_t> count;
    std::vector<int64_t> start;  // into weights
    std::vector<double> weights;
};

inline BoxTaps MakeBoxTaps(int64_t src, int64_t dst, int64_t offset, int64_t length) {
    BoxTaps taps;
    taps.first.assign(static_cast<size_t>(length), -1);
    taps.count.assign(static_cast<size_t>(length), 0);
    taps.start.assign(static_cast<size_t>(length), 0);
    const double step = static_cast<double>(src) / static_cast<double>(dst);
    for (int64_t k = 0; k < length; ++k) {
        const int64_t s = k + offset;
        if (s < 0 || s >= dst || src <= 0) continue;
        const double from = static_cast<double>(s) * step;
        const double to = std::min(static_cast<double>(src), static_cast<double>(s + 1) * step);
        const auto i0 = static_cast<int64_t>(std::floor(from));
        const int64_t i1 = std::max(i0 + 1, static_cast<int64_t>(std::ceil(to)));
        taps.first[static_cast<size_t>(k)] = i0;
        taps.start[static_cast<size_t>(k)] = static_cast<int64_t>(taps.weights.size());
        for (int64_t i = i0; i < i1 && i < src; ++i) {
            const double w =
                std::min(to, static_cast<double>(i + 1)) - std::max(from, static_cast<double>(i));
            taps.weights.push_back(w > 0.0 ? w : 0.0);
            ++taps.count[static_cast<size_t>(k)];
        }
    }
    return taps;
}

// Writes a length-x-height window of the source (srcW x srcH) scaled to dstW x dstH, the
// window's pixel (0, 0) being the scaled pixel (offsetX, offsetY). fetch(x, y, c) reads a
// source channel; store(x, y, values) gets the C rounded channels, or is not called where the
// window lies off the scaled picture.
template <int C, typename Fetch, typename Store>
void BoxResample(int64_t srcW, int64_t srcH, int64_t dstW, int64_t dstH, int64_t offsetX,
                 int64_t offsetY, int64_t windowW, int64_t windowH, Fetch&& fetch, Store&& store) {
    const BoxTaps tx = MakeBoxTaps(srcW, dstW, offsetX, windowW);
    const BoxTaps ty = MakeBoxTaps(srcH, dstH, offsetY, windowH);
    std::vector<double> rowSums(static_cast<size_t>(windowW * C));
    std::vector<double> columnWeight(static_cast<size_t>(windowW));
    for (int64_t x = 0; x < windowW; ++x) {
        double w = 0.0;
        for (int64_t t = 0; t < tx.count[static_cast<size_t>(x)]; ++t) {
            w += tx.weights[static_cast<size_t>(tx.start[static_cast<size_t>(x)] + t)];
        }
        columnWeight[static_cast<size_t>(x)] = w;
    }
    for (int64_t y = 0; y < windowH; ++y) {
        if (ty.first[static_cast<size_t>(y)] < 0) continue;
        std::fill(rowSums.begin(), rowSums.end(), 0.0);
        double rowWeight = 0.0;
        for (int64_t t = 0; t < ty.count[static_cast<size_t>(y)]; ++t) {
            const double wy = ty.weights[static_cast<size_t>(ty.start[static_cast<size_t>(y)] + t)];
            const int64_t sy = ty.first[static_cast<size_t>(y)] + t;
            rowWeight += wy;
            for (int64_t x = 0; x < windowW; ++x) {
                const int64_t fx = tx.first[static_cast<size_t>(x)];
                if (fx < 0) continue;
                double* sums = &rowSums[static_cast<size_t>(x * C)];
                const int64_t base = tx.start[static_cast<size_t>(x)];
                for (int64_t u = 0; u < tx.count[static_cast<size_t>(x)]; ++u) {
                    const double w = wy * tx.weights[static_cast<size_t>(base + u)];
                    for (int c = 0; c < C; ++c) sums[c] += w * fetch(fx + u, sy, c);
                }
            }
        }
        for (int64_t x = 0; x < windowW; ++x) {
            if (tx.first[static_cast<size_t>(x)] < 0) continue;
            const double total = rowWeight * columnWeight[static_cast<size_t>(x)];
            uint8_t values[C];
            for (int c = 0; c < C; ++c) {
                const double v =
                    total > 0.0 ? rowSums[static_cast<size_t>(x * C + c)] / total + 0.5 : 0.0;
                values[c] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
            }
            store(x, y, values);
        }
    }
}

}  // namespace mosaic::detail
