// A packed 24-bit picture (red, green, blue; rows from the top, each padded to 4 bytes) and a
// tile block: one tile photo at the cell size with its mean colour.
#pragma once

#include <cstdint>
#include <memory>

namespace mosaic {

class TessaraImage {
  public:
    // The buffer is not cleared. When it cannot be had the record is not valid.
    TessaraImage(int64_t width, int64_t height, int64_t bitCount = 24);
    virtual ~TessaraImage() = default;
    TessaraImage(const TessaraImage&) = delete;
    TessaraImage& operator=(const TessaraImage&) = delete;

    int64_t width() const { return m_width; }
    int64_t height() const { return m_height; }
    int64_t bitCount() const { return m_bitCount; }
    int64_t rowBytes() const { return m_rowBytes; }
    uint8_t* rawData() { return m_rawData.get(); }
    const uint8_t* rawData() const { return m_rawData.get(); }
    uint8_t* row(int64_t y) { return m_rawData.get() + y * m_rowBytes; }
    const uint8_t* row(int64_t y) const { return m_rawData.get() + y * m_rowBytes; }

    bool isValid() const { return m_width >= 1 && m_height >= 1 && m_rawData != nullptr; }

  private:
    int64_t m_width;
    int64_t m_height;
    int64_t m_bitCount;
    int64_t m_rowBytes = 0;
    std::unique_ptr<uint8_t[]> m_rawData;
};

class TessaraBlock : public TessaraImage {
  public:
    using TessaraImage::TessaraImage;

    uint8_t averR = 0;
    uint8_t averG = 0;
    uint8_t averB = 0;
};

}  // namespace mosaic
