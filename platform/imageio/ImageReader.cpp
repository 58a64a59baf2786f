#include "ImageReader.h"

#include <cstring>
#include <new>

#include "Internal.h"
#include "Orientation.h"

namespace imageio {
namespace {

using Reader = ImageError (*)(std::span<const uint8_t>, const ReadOptions&, ImageProperties&,
                              RgbImage*);

Reader ReaderFor(ImageFormat format) {
    switch (format) {
        case ImageFormat::kJpeg:
            return detail::ReadJpeg;
        case ImageFormat::kPng:
            return detail::ReadPng;
        case ImageFormat::kTiff:
            return detail::ReadTiff;
        default:
            if (format == ImageFormat::kJpeg2000) return detail::ReadJpeg2000;
            if (format == ImageFormat::kRaw) return detail::ReadRaw;
            return nullptr;
    }
}

// The EXIF block gives the orientation of JPEG and PNG files (a TIFF's own tag has it, and
// LibRaw's of a raw), the capture date, the colour profile and the resolution where the
// format's own header gives none.
void AddExifFacts(std::span<const uint8_t> bytes, ImageProperties& properties) {
    detail::ExifFacts facts = detail::ReadExifFacts(bytes);
    const bool ownOrientation =
        properties.format == ImageFormat::kTiff || properties.format == ImageFormat::kRaw;
    if (!ownOrientation && facts.orientation != 0) properties.orientation = facts.orientation;
    if (!facts.captureDate.empty()) properties.captureDate = facts.captureDate;
    if (properties.iccProfile.empty() && properties.format != ImageFormat::kRaw) {
        properties.iccProfile = std::move(facts.iccProfile);
    }
    if (!properties.hasResolution && facts.dpiX > 0.0 && facts.dpiY > 0.0) {
        properties.hasResolution = true;
        properties.dpiX = facts.dpiX;
        properties.dpiY = facts.dpiY;
    }
    if (properties.orientation < 1 || properties.orientation > 8) properties.orientation = 1;
}

}  // namespace

namespace detail {

ImageError ReadStoredImage(std::span<const uint8_t> bytes, const ReadOptions& options,
                           ImageProperties& properties, RgbImage* image) {
    const ImageFormat container = DetectFormat(bytes);
    // Most raws are TIFF containers; DetectFormat names the container.
    const bool rawInTiff = container == ImageFormat::kTiff && IsCameraRaw(bytes);
    const Reader reader = ReaderFor(rawInTiff ? ImageFormat::kRaw : container);
    if (!reader) {
        return MakeError(ImageErrorCode::kUnknownFormat,
                         "not a JPEG, PNG, TIFF, JPEG 2000 or camera raw file");
    }
    ImageError e = reader(bytes, options, properties, image);
    // A TIFF that only looked like a camera's container is read as the TIFF it is.
    if (e.code == ImageErrorCode::kUnsupported && rawInTiff) {
        properties = ImageProperties{};
        e = ReadTiff(bytes, options, properties, image);
    }
    if (e) return e;
    AddExifFacts(bytes, properties);
    return {};
}

ImageError FinishImage(const ImageProperties& properties, const ReadOptions& options,
                       RgbImage& image) {
    if (options.convertToSrgb) {
        if (ImageError c = ConvertToSrgb(properties.iccProfile, image)) return c;
    }
    if (options.applyOrientation && properties.orientation != 1) {
        image = ApplyOrientation(image, properties.orientation);
    }
    return {};
}

}  // namespace detail

namespace {

// Reads the headers and, when image is given, the pixels; never throws.
ImageError Read(std::span<const uint8_t> bytes, const ReadOptions& options,
                ImageProperties& properties, RgbImage* image) {
    return detail::NoThrow([&]() -> ImageError {
        if (ImageError e = detail::ReadStoredImage(bytes, options, properties, image)) return e;
        return image ? detail::FinishImage(properties, options, *image) : ImageError{};
    });
}

}  // namespace

ImageFormat DetectFormat(std::span<const uint8_t> bytes) {
    auto starts = [bytes](std::initializer_list<uint8_t> magic) {
        return bytes.size() >= magic.size() &&
               std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    if (starts({0xFF, 0xD8, 0xFF})) return ImageFormat::kJpeg;
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return ImageFormat::kPng;
    // Classic and big TIFF, in either byte order.
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42}) || starts({'I', 'I', 43, 0}) ||
        starts({'M', 'M', 0, 43})) {
        return ImageFormat::kTiff;
    }
    if (detail::IsJpeg2000(bytes)) return ImageFormat::kJpeg2000;
    if (detail::IsCameraRaw(bytes)) return ImageFormat::kRaw;
    return ImageFormat::kUnknown;
}

ReadResult ReadImageFromMemory(std::span<const uint8_t> bytes, const ReadOptions& options) {
    ReadResult result;
    result.error = Read(bytes, options, result.properties, &result.image);
    if (result.error) result.image = RgbImage{};
    return result;
}

ReadResult ReadImage(const std::string& path, const ReadOptions& options) {
    return detail::ReadFromFile<ReadResult>(path, [&options](std::span<const uint8_t> bytes) {
        return ReadImageFromMemory(bytes, options);
    });
}

PropertiesResult ReadImagePropertiesFromMemory(std::span<const uint8_t> bytes) {
    PropertiesResult result;
    result.error = Read(bytes, ReadOptions{}, result.properties, nullptr);
    return result;
}

PropertiesResult ReadImageProperties(const std::string& path) {
    // The headers and the EXIF block sit at the start of a JPEG or PNG, but a TIFF's may be
    // anywhere, so the whole file is read.
    return detail::ReadFromFile<PropertiesResult>(path, ReadImagePropertiesFromMemory);
}

}  // namespace imageio
