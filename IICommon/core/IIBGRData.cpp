/*
 * Allocates, copies and frees packed 24-bit pictures. A buffer comes from the factory or from a
 * clone, and the destructor releases its pixels. Since the fields are public, whoever changes them
 * must keep the line size and height in step with the allocation, because cloning trusts them for
 * its byte count.
 */
#include "IIBGRData.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ByteCount.h"

IIBGRData::~IIBGRData() {
    // Pixels are released with free, so any pointer stored in the field must come from malloc.
    std::free(imageData);
    imageData = nullptr;
}

std::int64_t IIBGRData::byteCount() const {
    // Widened before multiplying: 60000 bytes by 40000 rows is 2.4 billion, too much for 32 bits.
    return static_cast<std::int64_t>(imageLineBytes) * imageHeight;
}

std::unique_ptr<IIBGRData> IIBGRData::bgrData(std::int32_t width, std::int32_t height) {
    const std::int64_t lineBytes = lomo::PackedRowBytes(width);
    const std::int64_t bytes = lomo::CheckedProduct(lineBytes, height);
    if (lineBytes < 0 || bytes < 0) return nullptr;
    std::unique_ptr<IIBGRData> data(new (std::nothrow) IIBGRData());
    if (!data) return nullptr;
    data->imageWidth = width;
    data->imageHeight = height;
    data->imageLineBytes = static_cast<std::int32_t>(lineBytes);
    // malloc may return null for zero bytes, which would look like a failure, so an empty picture
    // skips it.
    if (bytes > 0) {
        data->imageData = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
        if (!data->imageData) return nullptr;
    }
    return data;
}

std::unique_ptr<IIBGRData> IIBGRData::clone() const {
    const std::int64_t bytes = byteCount();
    if (bytes < 0) return nullptr;
    std::unique_ptr<IIBGRData> copy(new (std::nothrow) IIBGRData());
    if (!copy) return nullptr;
    copy->imageWidth = imageWidth;
    copy->imageHeight = imageHeight;
    copy->imageLineBytes = imageLineBytes;
    if (bytes > 0 && imageData) {
        copy->imageData = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(bytes)));
        if (!copy->imageData) return nullptr;
        std::memcpy(copy->imageData, imageData, static_cast<std::size_t>(bytes));
    }
    return copy;
}
