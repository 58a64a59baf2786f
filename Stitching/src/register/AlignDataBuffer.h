// Edge strength and colour high-pass values of one photo level: what the block correlation
// of the coarse alignment compares.
#pragma once

#include <cstdint>
#include <memory>

namespace stitch {

class CImage;

class CAlignDataBuffer {
  public:
    // Reads a 24-bit image (locked here for the time of reading).
    explicit CAlignDataBuffer(CImage* image);
    // Reads 24-bit rows in stored order: row y starts at bits + y * stride.
    CAlignDataBuffer(const uint8_t* bits, int64_t stride, int32_t width, int32_t height);
    ~CAlignDataBuffer() = default;
    CAlignDataBuffer(const CAlignDataBuffer&) = delete;
    CAlignDataBuffer& operator=(const CAlignDataBuffer&) = delete;

    // False when the image could not be read or the arrays not allocated.
    bool IsValid() const { return m_pEdge != nullptr && m_pHighPass != nullptr; }

    uint8_t Edge(int32_t x, int32_t y) const { return m_pEdge[Index(x, y)]; }
    // Blue, green and red high-pass values of pixel (x, y).
    const int16_t* HighPass(int32_t x, int32_t y) const { return &m_pHighPass[Index(x, y) * 3]; }

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nEdgeThreshold = 26;
    std::unique_ptr<uint8_t[]> m_pEdge;      // m_nWidth x m_nHeight, 0..254
    std::unique_ptr<int16_t[]> m_pHighPass;  // three per pixel: blue, green, red

  private:
    int64_t Index(int32_t x, int32_t y) const { return int64_t{y} * m_nWidth + x; }
    void Read(const uint8_t* bits, int64_t stride, int32_t width, int32_t height);
    void ComputeEdgeMap(const uint8_t* bits, int64_t stride);
    void ComputeColorHighPass(const uint8_t* bits, int64_t stride);
};

}  // namespace stitch
