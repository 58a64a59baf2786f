// Small upright pictures for a photo browser. Colour conversion and the turn upright run on the
// shrunk picture, where they cost little.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "ImageReader.h"
#include "Internal.h"

namespace imageio {
namespace {

// The size a side of `side` pixels takes when the longest side becomes maxSide: rounded to the
// nearest pixel, never below one.
int64_t ScaledSide(int64_t side, int64_t longest, int64_t maxSide) {
    if (side == longest) return maxSide;
    return std::max<int64_t>(1, (2 * side * maxSide + longest) / (2 * longest));
}

// The source pixels one output pixel covers along a side: out pixel o spans [o * in, (o + 1) *
// in) and source pixel i spans [i * out, (i + 1) * out), in units of 1/out of a source pixel;
// each weight is the overlap, so the weights of an output pixel add up to `in`.
struct Taps {
    std::vector<int64_t> first;    // per output pixel
    std::vector<int64_t> begin;    // per output pixel: where its weights start in weights
    std::vector<uint64_t> weight;  // one per covered source pixel
};

Taps MakeTaps(int64_t in, int64_t out) {
    Taps taps;
    taps.first.resize(static_cast<size_t>(out));
    taps.begin.resize(static_cast<size_t>(out) + 1);
    taps.weight.reserve(static_cast<size_t>(in + out));
    for (int64_t o = 0; o < out; ++o) {
        const int64_t from = o * in, to = (o + 1) * in;
        taps.first[static_cast<size_t>(o)] = from / out;
        taps.begin[static_cast<size_t>(o)] = static_cast<int64_t>(taps.weight.size());
        for (int64_t i = from / out; i * out < to; ++i) {
            const int64_t overlap = std::min(to, (i + 1) * out) - std::max(from, i * out);
            taps.weight.push_back(static_cast<uint64_t>(overlap));
        }
    }
    taps.begin[static_cast<size_t>(out)] = static_cast<int64_t>(taps.weight.size());
    return taps;
}

// One source row filtered along x: sums of weight * value, each of at most 255 * width.
void FilterRow(const uint8_t* row, const Taps& taps, uint64_t* sums) {
    const size_t outWidth = taps.first.size();
    for (size_t o = 0; o < outWidth; ++o) {
        const uint8_t* p = row + 3 * taps.first[o];
        const uint64_t* w = taps.weight.data() + taps.begin[o];
        const uint64_t* end = taps.weight.data() + taps.begin[o + 1];
        uint64_t r = 0, g = 0, b = 0;
        for (; w != end; ++w, p += 3) {
            r += *w * p[0];
            g += *w * p[1];
            b += *w * p[2];
        }
        sums[3 * o] = r;
        sums[3 * o + 1] = g;
        sums[3 * o + 2] = b;
    }
}

// Reads the picture the thumbnail is made from: stored, neither in sRGB nor upright yet.
ImageError ReadSmallStored(std::span<const uint8_t> bytes, const ReadOptions& stored,
                           int64_t maxSide, ImageProperties& properties, RgbImage& image) {
    const ImageFormat container = DetectFormat(bytes);
    const bool maybeRaw = container == ImageFormat::kRaw ||
                          (container == ImageFormat::kTiff && detail::IsCameraRaw(bytes));
    if (!maybeRaw) return detail::ReadStoredImage(bytes, stored, properties, &image);

    // The raw's own properties, as ReadImageProperties gives them, not the developed size.
    if (ImageError e = detail::ReadStoredImage(bytes, stored, properties, nullptr)) return e;
    if (properties.format != ImageFormat::kRaw) {
        return detail::ReadStoredImage(bytes, stored, properties, &image);  // a plain TIFF
    }
    if (ImageError e = detail::ReadRawPreview(bytes, stored, image)) return e;
    // A preview smaller than the thumbnail, or of another shape (letterboxed, already
    // turned), would give a poorer picture than developing the raw.
    const int64_t longest = std::max(properties.pixelWidth, properties.pixelHeight);
    const bool large = std::max(image.width, image.height) >= std::min(maxSide, longest);
    const double shape =
        static_cast<double>(image.width) * static_cast<double>(properties.pixelHeight);
    const double rawShape =
        static_cast<double>(image.height) * static_cast<double>(properties.pixelWidth);
    if (!image.Empty() && large && std::abs(shape - rawShape) <= 0.05 * rawShape) return {};
    ImageProperties developed;
    return detail::ReadStoredImage(bytes, stored, developed, &image);
}

}  // namespace

namespace detail {

RgbImage Shrink(const RgbImage& image, int64_t maxSide) {
    const int64_t width = image.width, height = image.height;
    if (!WellFormed(image) || maxSide <= 0) throw std::invalid_argument("no picture to shrink");
    // The positions stay below 2 * side * maxSide, and the sums below 255 * width * height,
    // which the picture's own size in memory bounds.
    if (width > INT64_MAX / 2 / maxSide || height > INT64_MAX / 2 / maxSide) {
        throw std::overflow_error("too large to shrink");
    }
    const int64_t longest = std::max(width, height);
    const int64_t outWidth = ScaledSide(width, longest, maxSide);
    const int64_t outHeight = ScaledSide(height, longest, maxSide);
    const Taps taps = MakeTaps(width, outWidth);
    RgbImage out = MakeRgbImage(outWidth, outHeight);
    const size_t rowSums = static_cast<size_t>(outWidth) * 3;
    std::vector<uint64_t> sums(rowSums), acc(rowSums, 0);
    // Along y each source row is filtered once and shared by the one or two output rows it
    // overlaps, with the same overlap weights as along x.
    const uint64_t total = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    int64_t o = 0;
    auto emit = [&](uint64_t carry) {
        uint8_t* row = out.Row(o++);
        for (size_t i = 0; i < rowSums; ++i) {
            row[i] = static_cast<uint8_t>((acc[i] + total / 2) / total);
            acc[i] = carry * sums[i];
        }
    };
    for (int64_t y = 0; y < height; ++y) {
        FilterRow(image.Row(y), taps, sums.data());
        const int64_t from = y * outHeight, to = from + outHeight, boundary = (o + 1) * height;
        const uint64_t inside = static_cast<uint64_t>(std::min(to, boundary) - from);
        for (size_t i = 0; i < rowSums; ++i) acc[i] += inside * sums[i];
        if (to >= boundary) emit(static_cast<uint64_t>(to - boundary));
    }
    return out;
}

}  // namespace detail

RgbImage ShrinkToFit(const RgbImage& image, int64_t maxSide) {
    try {
        if (maxSide <= 0 || (image.width <= maxSide && image.height <= maxSide)) return image;
        return detail::Shrink(image, maxSide);
    } catch (...) {
        return {};
    }
}

ReadResult ReadThumbnailFromMemory(std::span<const uint8_t> bytes, int64_t maxSide,
                                   const ReadOptions& options) {
    ReadResult result;
    if (maxSide <= 0) {
        result.error = MakeError(ImageErrorCode::kInvalidArgument,
                                 "a thumbnail's longest side must be positive");
        return result;
    }
    result.error = detail::NoThrow([&]() -> ImageError {
        ReadOptions stored = options;
        stored.minLargestSide = maxSide;
        stored.convertToSrgb = false;
        stored.applyOrientation = false;
        RgbImage picture;
        if (ImageError e = ReadSmallStored(bytes, stored, maxSide, result.properties, picture)) {
            return e;
        }
        if (picture.width > maxSide || picture.height > maxSide) {
            picture = detail::Shrink(picture, maxSide);
        }
        if (ImageError e = detail::FinishImage(result.properties, options, picture)) return e;
        result.image = std::move(picture);
        return {};
    });
    if (result.error) result.image = RgbImage{};
    return result;
}

ReadResult ReadThumbnail(const std::string& path, int64_t maxSide, const ReadOptions& options) {
    return detail::ReadFromFile<ReadResult>(
        path, [maxSide, &options](std::span<const uint8_t> bytes) {
            return ReadThumbnailFromMemory(bytes, maxSide, options);
        });
}

}  // namespace imageio
