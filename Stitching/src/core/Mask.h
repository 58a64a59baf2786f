// CMask: a one-bit mask with rows padded to 32 bits and a cached bounding box.
#pragma once

#include <cstdint>
#include <cstdio>

#include "StitchEngine.h"

namespace stitch {

// Stores one bit per pixel in a byte buffer, with column 0 in the lowest bit of a row's first
// byte. The inline accessors index the buffer without a range check, so the bits must exist and
// row and column must lie inside the mask. SetBit changes only the buffer, so Bounds() can lag
// behind the bits until the rectangle is updated.
class CMask {
  public:
    CMask();
    CMask(int64_t width, int64_t height);
    CMask(const CMask& other);
    // A member-wise assignment would leave two masks holding the same raw m_pBits pointer.
    CMask& operator=(const CMask&) = delete;
    ~CMask();

    bool Create(int64_t width, int64_t height);
    const tagRECT& UpdateBounds();
    const tagRECT& Bounds() const { return m_rcBounds; }

    bool GetBit(int64_t row, int64_t column) const {
        return (m_pBits[row * m_lStride + (column >> 3)] >> (column & 7)) & 1;
    }
    // Non-zero when set: the byte masked with the bit.
    uint8_t TestBit(int64_t row, int64_t column) const {
        return m_pBits[row * m_lStride + (column >> 3)] & kBitMasks[column & 7];
    }
    // Rewrites a whole byte, so threads setting neighbouring columns of one row can lose each
    // other's bits.
    void SetBit(int64_t row, int64_t column, bool value) {
        uint8_t& b = m_pBits[row * m_lStride + (column >> 3)];
        b = value ? static_cast<uint8_t>(b | kBitMasks[column & 7])
                  : static_cast<uint8_t>(b & ~kBitMasks[column & 7]);
    }

    void Clear();
    void CopyTo(CMask* other) const;
    void MaskFill(const CMask* other);
    void MaskErase(const CMask* other);
    void DrawLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool value);

    bool LoadFile(const char* path);
    bool SaveFile(const char* path) const;
    bool Read(std::FILE* stream);
    bool Write(std::FILE* stream) const;

    int64_t Width() const { return m_lWidth; }
    int64_t Height() const { return m_lHeight; }
    int64_t Stride() const { return m_lStride; }
    int64_t Size() const { return m_lSize; }
    uint8_t* Bits() const { return m_pBits; }
    uint8_t* Row(int64_t y) const { return m_pBits + y * m_lStride; }

    // Rounds up to whole 32-bit words: width 32 gives 63 / 8 = 7, cut to 4 bytes; width 33 gives
    // 8.
    static int64_t StrideFor(int64_t width) { return ((width + 31) / 8) & ~int64_t{3}; }

    static constexpr uint8_t kBitMasks[8] = {1, 2, 4, 8, 16, 32, 64, 128};

  private:
    void Reset();
    // Reads a mask file of fileSize bytes from a reader; leaves the mask empty on failure.
    template <class ReadFn>
    bool ReadFrom(ReadFn&& read, int64_t fileSize);
    template <class WriteFn>
    bool WriteTo(WriteFn&& write) const;

    int64_t m_lWidth = 0;
    int64_t m_lHeight = 0;
    int64_t m_lStride = 0;
    int64_t m_lSize = 0;
    tagRECT m_rcBounds{0, 0, 0, 0};
    uint8_t* m_pBits = nullptr;
};

}  // namespace stitch
