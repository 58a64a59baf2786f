/*
 * Works out the row size and allocates the pixels; a refused size or failed allocation leaves the
 * buffer null, which isValid() reports.
 */
#include "TessaraImage.h"

#include <limits>
#include <new>

namespace mosaic {

// Larger buffers than this are never asked of the allocator.
constexpr int64_t kMaxImageBytes = int64_t{1} << 40;

TessaraImage::TessaraImage(int64_t width, int64_t height, int64_t bitCount)
    : m_width(width), m_height(height), m_bitCount(bitCount) {
    if (width < 1 || height < 1 || bitCount < 1 || bitCount > 64 ||
        width > (std::numeric_limits<int64_t>::max() - 31) / bitCount) {
        return;
    }
    // Rounds up to whole 32-bit words: 21 pixels of 24 bits take 504 bits, so 16 words or 64
    // bytes.
    m_rowBytes = ((bitCount * width + 31) / 32) * 4;
    if (height > kMaxImageBytes / m_rowBytes) return;
    m_rawData.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_rowBytes * height)]);
}

}  // namespace mosaic
