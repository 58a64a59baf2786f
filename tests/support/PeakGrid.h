// Score grids for the coarse alignment's peak pick: cell (i, j) at j * ndx + i.
#pragma once

#include <cstdint>
#include <vector>

#include "CoarseAlign.h"

namespace testhost {

// Holds a hand-made score grid and runs the engine's own peak pick on it. The constructor gives
// all cells one score, Set plants single cells, and Run hands the three parallel arrays to
// PickPeak.
struct PeakGrid {
    int64_t ndx, ndy;
    std::vector<double> scores, angles;
    std::vector<int32_t> strongs;
    PeakGrid(int64_t x, int64_t y, double fill)
        : ndx(x),
          ndy(y),
          scores(static_cast<size_t>(x * y), fill),
          angles(static_cast<size_t>(x * y), 0.0),
          strongs(static_cast<size_t>(x * y), 0) {}
    void Set(int64_t i, int64_t j, double score, int32_t strong, double angle = 0.0) {
        // Indices are not range-checked. With ndx = 5, cell (2, 1) is index 7.
        const size_t c = static_cast<size_t>(j * ndx + i);
        scores[c] = score;
        strongs[c] = strong;
        angles[c] = angle;
    }
    struct Pick {
        int64_t i = -1, j = -1;
        double angle = 0.0, score = 0.0;
    };
    Pick Run(double best, bool planar) const {
        // The -1 indices survive if PickPeak writes none, which tells that case from cell (0, 0).
        Pick p;
        p.score = stitch::CCoarseAlign::PickPeak(scores.data(), angles.data(), strongs.data(), ndx,
                                                 ndy, best, planar, &p.i, &p.j, &p.angle);
        return p;
    }
};

}  // namespace testhost
