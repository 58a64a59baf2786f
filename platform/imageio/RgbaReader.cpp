// The unblended read. Every reader blends alpha over a background; blended over black and
// over white, a straight pixel gives round(c * a / 255) and that plus 255 - a, and a
// premultiplied one c and c + 255 - a: the difference is the alpha exactly, whatever the
// format and its own decoder.
#include <algorithm>

#include "ImageReader.h"
#include "Internal.h"

namespace imageio {
namespace {

RgbaImage Interleave(const RgbImage& overBlack, const RgbImage* overWhite) {
    RgbaImage out;
    out.width = overBlack.width;
    out.height = overBlack.height;
    out.stride = out.width * 4;
    out.pixels.resize(static_cast<size_t>(out.stride * out.height));
    for (int64_t y = 0; y < out.height; ++y) {
        const uint8_t* b = overBlack.Row(y);
        const uint8_t* w = overWhite ? overWhite->Row(y) : nullptr;
        uint8_t* o = out.pixels.data() + y * out.stride;
        for (int64_t x = 0; x < out.width; ++x, b += 3, o += 4) {
            int alpha = 255;
            if (w) {
                // A channel clamped at white shows less of the difference: take the largest.
                int through = 0;
                for (int c = 0; c < 3; ++c) through = std::max(through, w[c] - b[c]);
                alpha = 255 - std::clamp(through, 0, 255);
                w += 3;
            }
            for (int c = 0; c < 3; ++c) {
                o[c] = alpha == 0
                           ? 0
                           : static_cast<uint8_t>(std::min(255, (b[c] * 255 + alpha / 2) / alpha));
            }
            o[3] = static_cast<uint8_t>(alpha);
        }
    }
    return out;
}

}  // namespace

RgbaReadResult ReadImageRgbaFromMemory(std::span<const uint8_t> bytes, const ReadOptions& options) {
    RgbaReadResult result;
    ReadOptions black = options;
    std::fill(std::begin(black.background), std::end(black.background), uint8_t{0});
    ReadResult first = ReadImageFromMemory(bytes, black);
    result.properties = first.properties;
    if (!first.Ok()) {
        result.error = std::move(first.error);
        return result;
    }
    result.error = detail::NoThrow([&]() -> ImageError {
        if (!first.properties.hasAlpha) {
            result.image = Interleave(first.image, nullptr);
            return {};
        }
        ReadOptions white = options;
        std::fill(std::begin(white.background), std::end(white.background), uint8_t{255});
        ReadResult second = ReadImageFromMemory(bytes, white);
        if (!second.Ok()) return second.error;
        if (second.image.width != first.image.width || second.image.height != first.image.height) {
            return MakeError(ImageErrorCode::kInternal, "the two reads disagree in size");
        }
        result.image = Interleave(first.image, &second.image);
        return {};
    });
    if (result.error) result.image = RgbaImage{};
    return result;
}

RgbaReadResult ReadImageRgba(const std::string& path, const ReadOptions& options) {
    return detail::ReadFromFile<RgbaReadResult>(path, [&options](std::span<const uint8_t> bytes) {
        return ReadImageRgbaFromMemory(bytes, options);
    });
}

}  // namespace imageio
