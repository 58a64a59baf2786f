/*
 * Computes row, buffer and offset sizes in checked 64-bit arithmetic, packs pixels into upload
 * words, and manages one block of pixel memory. The size functions return nothing rather than a
 * wrapped number, so a caller must test the result before it allocates or indexes. The buffer
 * keeps its pointer and its ownership flag in step, which leaves one object to free an owned
 * block.
 */
#include "PPPixelBuffer.h"

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <utility>

PP_UploadPixel PP_DecodeUploadWord(uint32_t word) {
    return {static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 8),
            static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 24)};
}

namespace {
constexpr int64_t kLargestBuffer = std::numeric_limits<std::ptrdiff_t>::max();
}

std::optional<int64_t> PP_RowBytes(int64_t width, int64_t bytesPerPixel, int64_t alignment) {
    if (width < 0 || bytesPerPixel < 0 || alignment <= 0 || (alignment & (alignment - 1)) != 0)
        return std::nullopt;
    int64_t bytes = 0;
    // Adding alignment - 1 and clearing the low bits rounds up: 5 pixels of 3 bytes at alignment 4
    // give 15, then 18, then 16. Both steps can overflow, so both are checked.
    if (__builtin_mul_overflow(width, bytesPerPixel, &bytes) ||
        __builtin_add_overflow(bytes, alignment - 1, &bytes))
        return std::nullopt;
    bytes &= ~(alignment - 1);
    if (bytes > kLargestBuffer) return std::nullopt;
    return bytes;
}

std::optional<int64_t> PP_BufferBytes(int64_t bytesPerRow, int64_t height) {
    int64_t bytes = 0;
    if (bytesPerRow < 0 || height < 0 || __builtin_mul_overflow(bytesPerRow, height, &bytes) ||
        bytes > kLargestBuffer)
        return std::nullopt;
    return bytes;
}

std::optional<int64_t> PP_PixelOffset(int64_t x, int64_t y, int64_t bytesPerPixel,
                                      int64_t bytesPerRow) {
    int64_t rows = 0;
    int64_t columns = 0;
    int64_t offset = 0;
    if (x < 0 || y < 0 || bytesPerPixel < 0 || bytesPerRow < 0 ||
        __builtin_mul_overflow(y, bytesPerRow, &rows) ||
        __builtin_mul_overflow(x, bytesPerPixel, &columns) ||
        __builtin_add_overflow(rows, columns, &offset) || offset > kLargestBuffer)
        return std::nullopt;
    return offset;
}

bool PP_FitsGLInt(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
}

void PP_ConvertRGB24ToUpload(const uint8_t* src, int64_t srcBytesPerRow, uint8_t* dst,
                             int64_t dstBytesPerRow, int32_t width, int32_t height) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = src + y * srcBytesPerRow;
        auto* out = reinterpret_cast<uint32_t*>(dst + y * dstBytesPerRow);
        // Bytes 0x10, 0x20, 0x30 become the word 0xFF102030.
        for (int32_t x = 0; x < width; ++x, in += 3)
            out[x] = 0xFF000000u | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
    }
}

PPPixelBuffer::~PPPixelBuffer() {
    reset();
}

PPPixelBuffer::PPPixelBuffer(PPPixelBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_owned(std::exchange(other.m_owned, false)) {}

PPPixelBuffer& PPPixelBuffer::operator=(PPPixelBuffer&& other) noexcept {
    // On a self-move, reset() would free the block that is being kept.
    if (this != &other) {
        reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_owned = std::exchange(other.m_owned, false);
    }
    return *this;
}

void PPPixelBuffer::set(uint8_t* data, bool owned) {
    // Ownership can be gained here but not lost.
    if (data == m_data) {
        // Freeing it here would leave the caller's pixels dangling the moment they are read.
        m_owned = m_owned || owned;
        return;
    }
    reset();
    m_data = data;
    m_owned = data && owned;
}

bool PPPixelBuffer::allocateZeroed(int64_t bytes) {
    if (bytes < 0 || bytes > kLargestBuffer) return false;
    // A request for 0 bytes takes 1, because calloc may return null for size 0 and that would read
    // as failure. The old buffer is released only in set(), after the new one exists.
    auto* data = static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(bytes ? bytes : 1), 1));
    if (!data) return false;
    set(data, true);
    return true;
}

void PPPixelBuffer::reset() {
    if (m_owned) std::free(m_data);
    m_data = nullptr;
    m_owned = false;
}
