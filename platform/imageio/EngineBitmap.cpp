#include "EngineBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "ImageReader.h"
#include "Internal.h"
#include "Orientation.h"
#include "StitchEngine.h"

namespace imageio {

namespace {

// Runs band(from, to) over [0, rows) on up to eight threads when `large`, else on this one;
// rows whose thread cannot be started run here.
template <typename Band>
void RunInBands(int64_t rows, bool large, const Band& band) {
    const int64_t cores = std::max<int64_t>(std::thread::hardware_concurrency(), 1);
    const int64_t n = large ? std::min<int64_t>({cores, 8, rows}) : 1;
    std::vector<std::thread> threads;
    int64_t started = 1;
    for (; started < n; ++started) {
        try {
            threads.emplace_back(band, rows * started / n, rows * (started + 1) / n);
        } catch (const std::system_error&) {
            break;
        }
    }
    band(0, rows / n);
    // Bands no thread took.
    if (started < n) band(rows * started / n, rows);
    for (std::thread& t : threads) t.join();
}

}  // namespace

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
    uint8_t* lastRow = bits + (height - 1) * stride;
    if (walk.stepX == 3) {
        // Upright rows are stored rows (read forwards): bands of rows on a few threads, which
        // also share the page faults of the fresh block.
        const auto band = [&](int64_t from, int64_t to) {
            const uint8_t* base = stored.pixels.data();
            for (int64_t y = from; y < to; ++y) {
                const uint8_t* in = base + walk.origin + y * walk.stepY;
                uint8_t* out = lastRow - y * stride;
                for (int64_t x = 0; x < width; ++x) {
                    out[3 * x] = in[3 * x + 2];
                    out[3 * x + 1] = in[3 * x + 1];
                    out[3 * x + 2] = in[3 * x];
                }
                std::memset(out + 3 * width, 0, static_cast<size_t>(stride - 3 * width));
            }
        };
        RunInBands(height, width * height >= (int64_t{1} << 21), band);
        return reinterpret_cast<DIB*>(block);
    }
    for (int64_t y = 0; y < height; ++y) {
        std::memset(bits + y * stride + 3 * width, 0, static_cast<size_t>(stride - 3 * width));
    }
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
    std::vector<uint8_t> bytes;
    try {
        if (ImageError e = detail::ReadFileBytes(path, bytes)) {
            if (error) *error = std::move(e);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        if (error) *error = MakeError(ImageErrorCode::kNoMemory, "out of memory");
        return nullptr;
    }
    // An upright JPEG whose colours stay as they are is decoded straight into the block.
    if (DetectFormat(bytes) == ImageFormat::kJpeg) {
        const PropertiesResult props = ReadImagePropertiesFromMemory(bytes);
        if (props.Ok() && props.properties.orientation == 1 &&
            !detail::ConvertsToSrgb(props.properties.iccProfile)) {
            if (uint8_t* block = detail::ReadJpegBlock(bytes, kMaxPixels)) {
                return reinterpret_cast<DIB*>(block);
            }
        }
    }
    ReadOptions options;
    options.applyOrientation = false;  // turned while copying into the block
    ReadResult read = ReadImageFromMemory(bytes, options);
    if (read.error) {
        read.error.message = path + ": " + read.error.message;
        if (error) *error = std::move(read.error);
        return nullptr;
    }
    bytes = {};
    DIB* block = MakeEngineBitmap(read.image, read.properties.orientation);
    if (!block && error) *error = MakeError(ImageErrorCode::kNoMemory, path + ": out of memory");
    return block;
}

}  // namespace imageio
