// A handle over photo records owned by the test, without photos behind them, for stages
// that only read and write the records.
#pragma once

#include <cstdint>
#include <vector>

#include "StitchOptions.h"

using namespace stitch;

namespace testhost {

struct RecordGrid {
    RecordGrid(int32_t style, int64_t cols, int64_t rows, int64_t width = 400, int64_t height = 300)
        : cells(static_cast<size_t>(cols * rows)) {
        opts.grid.elements = cells.data();
        opts.grid.style = style;
        opts.grid.cols = cols;
        opts.grid.rows = rows;
        opts.grid.count = cols * rows;
        for (CStitchElement& e : cells) {
            e.pyramid.width = width;
            e.pyramid.height = height;
        }
    }
    ~RecordGrid() { opts.grid.elements = nullptr; }
    RecordGrid(const RecordGrid&) = delete;
    RecordGrid& operator=(const RecordGrid&) = delete;

    CStitchElement& At(int64_t col, int64_t row) { return cells[row * opts.grid.cols + col]; }

    std::vector<CStitchElement> cells;
    CStitchOptions opts;
};

}  // namespace testhost
