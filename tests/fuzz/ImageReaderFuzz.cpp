// One image reader of the platform layer; FUZZ_FORMAT picks which (the others' files are
// skipped, so each fuzzer spends its time on its own decoder), FUZZ_JPEG2000 and FUZZ_RAW the
// newer ones. FUZZ_PROPERTIES fuzzes the properties-only read of every format instead.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ImageReader.h"
#include "Internal.h"

#ifndef FUZZ_PROPERTIES
namespace {

bool Accepts(std::span<const uint8_t> bytes) {
#if defined(FUZZ_RAW)
    // Raws in TIFF containers are detected as TIFF; the reader tells them apart.
    return imageio::detail::IsCameraRaw(bytes);
#elif defined(FUZZ_JPEG2000)
    return imageio::DetectFormat(bytes) == imageio::ImageFormat::kJpeg2000;
#else
    return imageio::DetectFormat(bytes) == imageio::ImageFormat::FUZZ_FORMAT;
#endif
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
#ifdef FUZZ_PROPERTIES
    imageio::ReadImagePropertiesFromMemory(bytes);
#else
    if (!Accepts(bytes)) return -1;
    imageio::ReadOptions options;
    // What a caller of this library allows; the fuzzer's own memory limit is above it.
    options.maxPixels = int64_t{1} << 22;
    // The last byte picks the options too: scaled JPEG decoding, pictures left as stored.
    const uint8_t pick = size > 0 ? data[size - 1] : 0;
    options.minLargestSide = pick & 1 ? 1 + pick : 0;
    options.applyOrientation = (pick & 2) == 0;
    const imageio::ReadResult result = imageio::ReadImageFromMemory(bytes, options);
    if (result.Ok()) {
        volatile uint8_t last = result.image.pixels.back();
        (void)last;
    }
#endif
    return 0;
}
