/*
 * Precomputes the agreement of every value pair in range, so lookups need no division.
 */
#include "Correlation.h"

#include <new>

namespace stitch {

int32_t CCorrelation::Compute(int32_t a, int32_t b) {
    if (a == 0 || b == 0) return 0;
    if (a == b) return 256;
    if (a == -b) return -256;
    // Truncates toward zero: a = 100, b = 50 gives 2560000 / 12500 = 204.
    return (512 * a * b) / (a * a + b * b);
}

CCorrelation::CCorrelation() {
    m_ppTable.reset(new (std::nothrow) int16_t[static_cast<size_t>(kSize) * kSize]);
    if (!m_ppTable) return;
    int16_t* cell = m_ppTable.get();
    for (int32_t a = kMin; a <= kMax; ++a) {
        for (int32_t b = kMin; b <= kMax; ++b) *cell++ = static_cast<int16_t>(Compute(a, b));
    }
}

}  // namespace stitch
