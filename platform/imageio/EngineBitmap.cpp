#include "EngineBitmap.h"

#include <cstdlib>
#include <cstring>

#include "ImageReader.h"
#include "Internal.h"
#include "Orientation.h"
#include "StitchEngine.h"

namespace imageio {

DIB* MakeEngineBitmap(const RgbImage& stored, int orientation) {
    if (!detail::WellFormed(stored)) return nullptr;
    const UprightWalk walk = MakeUprightWalk(stored, orientation);
    const int64_t width = walk.width;
    const int64_t height = walk.height;
    const uint64_t blockBytes = DibBlockSize(width, height, 24);
    if (blockBytes == 0) return nullptr;
    const int64_t stride = DibStride(width, 24);
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(blockBytes)));
    if (!block) return nullptr;

    const DibInfoHeader header = DibHeader(width, height, 24, 72);
    std::memcpy(block, &header, sizeof header);

    // The bottom row comes first; the padding is cleared, so no byte of the block is unset.
    uint8_t* bits = block + DibBitsOffset(24);
    for (int64_t y = 0; y < height; ++y) {
        std::memset(bits + y * stride + 3 * width, 0, static_cast<size_t>(stride - 3 * width));
    }
    uint8_t* lastRow = bits + (height - 1) * stride;
    ForEachUprightPixel(stored, orientation,
                        [lastRow, stride](int64_t x, int64_t y, const uint8_t* rgb) {
                            uint8_t* out = lastRow - y * stride + x * 3;
                            out[0] = rgb[2];
                            out[1] = rgb[1];
                            out[2] = rgb[0];
                        });
    return reinterpret_cast<DIB*>(block);
}

DIB* ReadEngineBitmap(const std::string& path, ImageError* error) {
    ReadOptions options;
    options.applyOrientation = false;  // turned while copying into the block
    ReadResult read = ReadImage(path, options);
    if (read.error) {
        if (error) *error = std::move(read.error);
        return nullptr;
    }
    DIB* block = MakeEngineBitmap(read.image, read.properties.orientation);
    if (!block && error) *error = MakeError(ImageErrorCode::kNoMemory, path + ": out of memory");
    return block;
}

}  // namespace imageio
