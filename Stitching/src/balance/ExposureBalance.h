// Exposure balance: one integer brightness offset per photo so that neighbours show the same
// mean grey level where they overlap.
#pragma once

#include <cstdint>

namespace stitch {

class CStitchOptions;
class CellList;

class CExposureBalance {
  public:
    explicit CExposureBalance(CStitchOptions* options) : m_pOptions(options) {}
    ~CExposureBalance() {}
    CExposureBalance(const CExposureBalance&) = delete;
    CExposureBalance& operator=(const CExposureBalance&) = delete;

    // 360-degree ring: row 0, the last photo's right neighbour being the first.
    void BalanceRing();
    // Row, column and tile grid.
    void BalanceGrid();
    // Stores the difference of (col1, row1) to (col2, row2) in the first element's right entry
    // when the rows agree, else in its lower entry. A missing photo or level stores 0 and
    // answers -3; else 0.
    int64_t MeasurePair(int64_t col1, int64_t row1, int64_t col2, int64_t row2);
    // 50 relaxation passes over the listed cells.
    void Relax(const CellList& cells);

  private:
    CStitchOptions* m_pOptions;
};

}  // namespace stitch
