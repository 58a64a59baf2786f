#include "ImageWriter.h"

#include "Internal.h"

namespace imageio {
namespace {

ImageError WriteEncoded(const std::string& path, const EncodeResult& encoded) {
    if (encoded.error) return encoded.error;
    try {
        return detail::WriteFileBytes(path, encoded.bytes);
    } catch (...) {
        return MakeError(ImageErrorCode::kInternal, "unexpected failure");
    }
}

}  // namespace

ImageError WriteJpeg(const std::string& path, const RgbImage& image, double quality) {
    return WriteEncoded(path, EncodeJpeg(image, quality));
}

ImageError WritePng(const std::string& path, const RgbImage& image) {
    return WriteEncoded(path, EncodePng(image));
}

}  // namespace imageio
