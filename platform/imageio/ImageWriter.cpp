/*
 * Writes JPEG and PNG files in two steps: the picture is encoded whole into memory, then the
 * finished bytes go to detail::WriteFileBytes.
 */
#include "ImageWriter.h"

#include "Internal.h"

namespace imageio {
namespace {

ImageError WriteEncoded(const std::string& path, const EncodeResult& encoded,
                        const WriteControl& control) {
    // A failed encode returns before the target's path is used. The control reaches the file step
    // alone, so a cancel takes effect there and not during encoding.
    if (encoded.error) return encoded.error;
    try {
        return detail::WriteFileBytes(path, encoded.bytes, control);
    } catch (...) {
        return MakeError(ImageErrorCode::kInternal, "unexpected failure");
    }
}

}  // namespace

ImageError WriteJpeg(const std::string& path, const RgbImage& image, double quality,
                     const WriteControl& control) {
    return WriteEncoded(path, EncodeJpeg(image, quality), control);
}

ImageError WriteJpeg(const std::string& path, const RowSource& rows, double quality,
                     const WriteControl& control) {
    return WriteEncoded(path, EncodeJpeg(rows, quality), control);
}

ImageError WritePng(const std::string& path, const RgbImage& image, const WriteControl& control) {
    return WriteEncoded(path, EncodePng(image), control);
}

}  // namespace imageio
