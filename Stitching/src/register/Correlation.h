// Agreement of two signed high-pass values, 256 x 2ab / (a^2 + b^2), as a lookup table.
#pragma once

#include <cstdint>
#include <memory>

namespace stitch {

class CCorrelation {
  public:
    // High-pass values lie in -226 .. 227 (a lone 255 among zeros gives 227).
    static constexpr int32_t kMin = -226;
    static constexpr int32_t kMax = 227;
    static constexpr int32_t kSize = kMax - kMin + 1;

    CCorrelation();
    ~CCorrelation() = default;
    CCorrelation(const CCorrelation&) = delete;
    CCorrelation& operator=(const CCorrelation&) = delete;

    bool IsValid() const { return m_ppTable != nullptr; }
    // a indexes the row, b the column; both in kMin .. kMax.
    int32_t At(int32_t a, int32_t b) const {
        return m_ppTable[static_cast<int64_t>(a - kMin) * kSize + (b - kMin)];
    }
    // The table's rule, for any pair of values.
    static int32_t Compute(int32_t a, int32_t b);

    std::unique_ptr<int16_t[]> m_ppTable;  // kSize rows of kSize values
};

}  // namespace stitch
