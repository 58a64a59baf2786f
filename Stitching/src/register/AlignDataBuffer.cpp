/*
 * Turns a 24-bit bitmap into two arrays of its size: one edge strength per pixel and three signed
 * high-pass values per pixel. Both constructors end in Read, which checks the size, allocates both
 * arrays and fills them in two independent passes. Failure is not reported directly, so IsValid
 * has to be asked before Edge or HighPass is used.
 */
#include "AlignDataBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "Image.h"

namespace stitch {

namespace {

// Compared with the halved Sobel strength. A vertical step of 14 grey levels gives 4 * 14 / 2 = 28
// and counts as an edge under a strict comparison, while a step of 13 gives 26 and does not.
constexpr int32_t kEdgeThreshold = 26;

// Largest level the buffer accepts; coarse levels are far below it.
constexpr int64_t kMaxPixels = int64_t{1} << 40;

}  // namespace

CAlignDataBuffer::CAlignDataBuffer(CImage* image) {
    if (!image || image->IsEmpty()) return;
    // The lock lasts until the constructor ends, so the bits stay available while Read runs.
    CImageLock lock(*image);
    if (!lock.Ok() || image->BitCount() != 24) return;
    const int64_t w = image->Width(), h = image->Height();
    if (w > std::numeric_limits<int32_t>::max() || h > std::numeric_limits<int32_t>::max()) return;
    Read(image->Bits(), image->Stride(), static_cast<int32_t>(w), static_cast<int32_t>(h));
}

CAlignDataBuffer::CAlignDataBuffer(const uint8_t* bits, int64_t stride, int32_t width,
                                   int32_t height) {
    Read(bits, stride, width, height);
}

void CAlignDataBuffer::Read(const uint8_t* bits, int64_t stride, int32_t width, int32_t height) {
    m_nEdgeThreshold = kEdgeThreshold;
    if (!bits || width <= 0 || height <= 0) return;
    // Widened first, because two 32-bit sides can overflow a 32-bit product.
    const int64_t pixels = int64_t{width} * height;
    if (pixels > kMaxPixels) return;
    m_nWidth = width;
    m_nHeight = height;
    m_pEdge.reset(new (std::nothrow) uint8_t[static_cast<size_t>(pixels)]);
    m_pHighPass.reset(new (std::nothrow) int16_t[static_cast<size_t>(pixels * 3)]);
    // Both arrays or neither. The size stays set after a failed allocation, so it does not show
    // whether the data exists.
    if (!IsValid()) {
        m_pEdge.reset();
        m_pHighPass.reset();
        return;
    }
    ComputeEdgeMap(bits, stride);
    ComputeColorHighPass(bits, stride);
}

// Sobel strength of the strongest channel, halved; 255 stays free to mark missing pixels.
void CAlignDataBuffer::ComputeEdgeMap(const uint8_t* bits, int64_t stride) {
    const int32_t w = m_nWidth, h = m_nHeight;
    for (int32_t y = 0; y < h; ++y) {
        // Rows and columns beyond the border repeat the border pixel, so a 1 x 1 bitmap gets
        // strength 0.
        const uint8_t* rows[3] = {bits + std::max(y - 1, 0) * stride, bits + y * stride,
                                  bits + std::min(y + 1, h - 1) * stride};
        for (int32_t x = 0; x < w; ++x) {
            const int32_t cols[3] = {std::max(x - 1, 0) * 3, x * 3, std::min(x + 1, w - 1) * 3};
            int32_t strongest = 0;
            for (int c = 0; c < 3; ++c) {
                int32_t n[3][3];
                for (int r = 0; r < 3; ++r) {
                    for (int k = 0; k < 3; ++k) n[r][k] = rows[r][cols[k] + c];
                }
                const int32_t gx =
                    (n[0][2] + 2 * n[1][2] + n[2][2]) - (n[0][0] + 2 * n[1][0] + n[2][0]);
                const int32_t gy =
                    (n[2][0] + 2 * n[2][1] + n[2][2]) - (n[0][0] + 2 * n[0][1] + n[0][2]);
                strongest = std::max(strongest, std::abs(gx) + std::abs(gy));
            }
            const int32_t e = strongest >> 1;
            m_pEdge[Index(x, y)] = static_cast<uint8_t>(e < 255 ? e : 254);
        }
    }
}

// Each channel minus the floor of its mean over the 3 x 3 neighbourhood clipped to the bitmap.
void CAlignDataBuffer::ComputeColorHighPass(const uint8_t* bits, int64_t stride) {
    const int32_t w = m_nWidth, h = m_nHeight;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t y0 = std::max(y - 1, 0), y1 = std::min(y + 1, h - 1);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t x0 = std::max(x - 1, 0), x1 = std::min(x + 1, w - 1);
            // 9 inside the bitmap, 6 along a side and 4 in a corner, when both sides have at least
            // two pixels.
            const int32_t count = (y1 - y0 + 1) * (x1 - x0 + 1);
            int16_t* out = &m_pHighPass[Index(x, y) * 3];
            for (int c = 0; c < 3; ++c) {
                int32_t sum = 0;
                for (int32_t yy = y0; yy <= y1; ++yy) {
                    const uint8_t* row = bits + yy * stride;
                    for (int32_t xx = x0; xx <= x1; ++xx) sum += row[xx * 3 + c];
                }
                // The pixel is part of its own mean: 100 among eight neighbours of 91 gives 828 /
                // 9 = 92 and a result of 8. Values stay within -255 to 255.
                out[c] = static_cast<int16_t>(bits[y * stride + x * 3 + c] - sum / count);
            }
        }
    }
}

}  // namespace stitch
