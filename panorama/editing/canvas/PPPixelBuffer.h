// The pixel memory of a canvas image and the sizes computed from it. Large panoramas pass 2^31
// bytes easily, so every size is 64-bit and checked; GL only takes 32-bit counts, so those are
// checked again where they are handed over.
#pragma once

#include <cstdint>
#include <optional>

// The upload format of every RGB canvas buffer: a QImage Format_RGB32 (or
// Format_ARGB32_Premultiplied) buffer holds each pixel as one native 32-bit word 0xAARRGGBB,
// which is B, G, R, A in memory on little-endian machines. GL_BGRA with
// GL_UNSIGNED_INT_8_8_8_8_REV reads exactly that word; the non-_REV type would read A, R, G, B
// bytes and show red as blue.
inline constexpr uint32_t kPPUploadFormat = 0x80E1;  // GL_BGRA
inline constexpr uint32_t kPPUploadType = 0x8367;    // GL_UNSIGNED_INT_8_8_8_8_REV
inline constexpr int32_t kPPUploadBytesPerPixel = 4;

// Red, green, blue and alpha of one pixel word as GL reads it with kPPUploadFormat and
// kPPUploadType: the first component (blue) in the low byte.
struct PP_UploadPixel {
    uint8_t red, green, blue, alpha;
};
PP_UploadPixel PP_DecodeUploadWord(uint32_t word);

// Bytes of one row: width pixels of bytesPerPixel bytes, rounded up to a multiple of
// alignment (a power of two). Nothing for a negative size or one past the largest buffer.
std::optional<int64_t> PP_RowBytes(int64_t width, int64_t bytesPerPixel, int64_t alignment);

// Bytes of height rows of bytesPerRow: nothing for a negative size or one that no allocation
// can hold (more than PTRDIFF_MAX).
std::optional<int64_t> PP_BufferBytes(int64_t bytesPerRow, int64_t height);

// The byte offset of pixel (x, y), for the unpack offsets of a tile; nothing on overflow.
std::optional<int64_t> PP_PixelOffset(int64_t x, int64_t y, int64_t bytesPerPixel,
                                      int64_t bytesPerRow);

// True when value fits the signed 32-bit counts GL calls take (GLint, GLsizei).
bool PP_FitsGLInt(int64_t value);

// Copies 24-bit R, G, B rows into kPPUploadFormat words (alpha 255). Both buffers hold height
// rows; dst rows must have room for width words.
void PP_ConvertRGB24ToUpload(const uint8_t* src, int64_t srcBytesPerRow, uint8_t* dst,
                             int64_t dstBytesPerRow, int32_t width, int32_t height);

// A pixel buffer, owned (freed with std::free) or borrowed from its caller. Handing over the
// buffer it already holds keeps that buffer: nothing is freed, and it stays owned when it was.
class PPPixelBuffer {
  public:
    PPPixelBuffer() = default;
    ~PPPixelBuffer();
    PPPixelBuffer(const PPPixelBuffer&) = delete;
    PPPixelBuffer& operator=(const PPPixelBuffer&) = delete;
    PPPixelBuffer(PPPixelBuffer&& other) noexcept;
    PPPixelBuffer& operator=(PPPixelBuffer&& other) noexcept;

    // Holds data from now on; a different buffer held before is freed when it was owned.
    // owned: data came from std::malloc / std::calloc and this object frees it.
    void set(uint8_t* data, bool owned);
    // A zero-filled owned buffer of bytes bytes in place of the old one; false (and nothing
    // changed) when bytes is negative or the memory cannot be had.
    [[nodiscard]] bool allocateZeroed(int64_t bytes);
    // Frees an owned buffer and holds nothing.
    void reset();

    uint8_t* data() const { return m_data; }
    bool owned() const { return m_owned; }

  private:
    uint8_t* m_data = nullptr;
    bool m_owned = false;
};
