// Camera raw files through LibRaw, developed at full size with the camera's white balance into
// 8-bit sRGB. The size is LibRaw's, never that of a TIFF container's first (preview) directory.
#include <libraw/libraw.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>

#include "Internal.h"

namespace imageio {
namespace {

// A raw holds at least a bit or so for each sensor pixel even when compressed losslessly;
// one byte for 64 of them is far below any real file and still stops a header that claims
// gigapixels from a few hundred bytes before LibRaw sizes its buffers.
constexpr uint64_t kMostRawPixelsPerByte = 64;

bool StartsAt(std::span<const uint8_t> bytes, size_t at, const char* magic, size_t length) {
    return bytes.size() >= at + length && std::memcmp(bytes.data() + at, magic, length) == 0;
}

uint32_t Get(std::span<const uint8_t> bytes, size_t at, int size, bool little) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) {
        const uint32_t b = bytes[at + static_cast<size_t>(i)];
        v |= little ? b << (8 * i) : b << (8 * (size - 1 - i));
    }
    return v;
}

// A classic TIFF whose first directory says DNG, or names a camera and holds further
// directories (the raw beside the preview: NEF, ARW, PEF and their like).
bool IsRawTiff(std::span<const uint8_t> bytes) {
    if (bytes.size() < 8) return false;
    const bool little = bytes[0] == 'I';
    if (Get(bytes, 2, 2, little) != 42) return false;
    if (StartsAt(bytes, 8, "CR\x02", 3)) return true;  // Canon CR2
    const uint32_t ifd = Get(bytes, 4, 4, little);
    if (ifd < 8 || ifd > bytes.size() - 2) return false;
    const uint32_t count = Get(bytes, ifd, 2, little);
    bool make = false, subIfds = false;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + size_t{12} * i;
        if (entry + 12 > bytes.size()) break;
        const uint32_t tag = Get(bytes, entry, 2, little);
        if (tag == 50706) return true;  // DNGVersion
        make = make || tag == 271;
        subIfds = subIfds || tag == 330;
    }
    return make && subIfds;
}

ImageError RawError(int code) {
    const ImageErrorCode kind = code == LIBRAW_UNSUFFICIENT_MEMORY ? ImageErrorCode::kNoMemory
                                : code == LIBRAW_FILE_UNSUPPORTED  ? ImageErrorCode::kUnsupported
                                                                   : ImageErrorCode::kDamaged;
    return detail::FormatError(kind, "camera raw", libraw_strerror(code));
}

ImageError Damaged(const char* what) {
    return detail::FormatError(ImageErrorCode::kDamaged, "camera raw", what);
}

// LibRaw's flip (transpose 4, rows 2, columns 1) as an EXIF orientation.
int OrientationOf(int flip) {
    static const int kExif[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kExif[flip] : 1;
}

std::string DateOf(time_t timestamp) {
    if (timestamp <= 0) return {};
    std::tm local{};
    if (!localtime_r(&timestamp, &local)) return {};
    char text[32];
    if (std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local) == 0) return {};
    return text;
}

int BitsOf(unsigned maximum) {
    int bits = 1;
    while (bits < 16 && (1u << bits) <= maximum) ++bits;
    return bits;
}

// The developed size before any turn, with the pixel aspect's stretch.
void StoredSize(const libraw_data_t& data, int64_t& width, int64_t& height) {
    width = data.sizes.width;
    height = data.sizes.height;
    const double aspect = data.sizes.pixel_aspect;
    if (aspect > 0.0 && aspect < 1.0) height = std::llround(height / aspect);
    if (aspect > 1.0) width = std::llround(width * aspect);
}

// A LibRaw (or a class of ours over it) that has read the headers of the buffer, which it only
// reads; a LibRaw code.
template <typename Raw>
int OpenRaw(std::span<const uint8_t> bytes, std::unique_ptr<Raw>& raw) {
    // Failures come back as codes: LibRaw's own messages to stderr are switched off.
    raw =
        std::make_unique<Raw>(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    return raw->open_buffer(const_cast<uint8_t*>(bytes.data()), bytes.size());
}

// LibRaw with a look at how it means to unpack the preview, which it keeps to itself.
class PreviewRaw final : public LibRaw {
  public:
    using LibRaw::LibRaw;

    // Only the two plain ways: a JPEG read whole, or 8-bit samples of one or three components
    // read whole. LibRaw 0.20 writes past its buffers for some damaged previews of the other
    // kinds (planes, 16 bits, Kodak's), and in the JPEG way for one shorter than its marker.
    bool Plain() const {
        if (thumb_load_raw) return false;
        const libraw_thumbnail_t& thumb = imgdata.thumbnail;
        if (write_thumb == &PreviewRaw::jpeg_thumb) return thumb.tlength >= kSmallestJpeg;
        if (write_thumb != &PreviewRaw::ppm_thumb) return false;
        const unsigned misc = libraw_internal_data.unpacker_data.thumb_misc;
        const unsigned bits = misc & 31, colors = misc >> 5 & 7;
        return bits == 8 && (colors == 1 || colors == 3) &&
               uint64_t{thumb.tlength} == uint64_t{thumb.twidth} * thumb.theight * colors;
    }

  private:
    // Markers and tables alone take more.
    static constexpr unsigned kSmallestJpeg = 128;
};

// The bitmap preview LibRaw unpacked, 8 bits of one or three components a pixel; empty when
// its buffer does not hold the pixels it claims.
RgbImage BitmapPreview(const libraw_thumbnail_t& thumb, const ReadOptions& options) {
    const int64_t width = thumb.twidth, height = thumb.theight;
    if (detail::CheckPixelCount(width, height, options.maxPixels)) return {};
    const int64_t pixels = width * height;
    const int colors = thumb.tcolors == 1 || thumb.tcolors == 3 ? thumb.tcolors
                       : thumb.tlength == pixels * 3            ? 3
                                                                : 0;
    if (colors == 0 || thumb.tlength < pixels * colors) return {};
    RgbImage out = MakeRgbImage(width, height);
    const auto* in = reinterpret_cast<const uint8_t*>(thumb.thumb);
    if (colors == 3) {
        std::memcpy(out.pixels.data(), in, static_cast<size_t>(pixels * 3));
    } else {
        for (int64_t i = 0; i < pixels; ++i) std::memset(out.pixels.data() + 3 * i, in[i], 3);
    }
    return out;
}

}  // namespace

namespace detail {

bool IsCameraRaw(std::span<const uint8_t> bytes) {
    return StartsAt(bytes, 0, "FUJIFILM", 8) || StartsAt(bytes, 0, "IIRO", 4) ||
           StartsAt(bytes, 0, "IIRS", 4) || StartsAt(bytes, 0, "MMOR", 4) ||
           StartsAt(bytes, 0, "IIU\0", 4) || StartsAt(bytes, 4, "ftypcrx ", 8) ||
           StartsAt(bytes, 0, "FOVb", 4) || StartsAt(bytes, 0, "\0MRM", 4) ||
           StartsAt(bytes, 6, "HEAPCCDR", 8) || IsRawTiff(bytes);
}

ImageError ReadRaw(std::span<const uint8_t> bytes, const ReadOptions& options,
                   ImageProperties& properties, RgbImage* image) {
    std::unique_ptr<LibRaw> raw;
    int code = OpenRaw(bytes, raw);
    if (code != LIBRAW_SUCCESS) return RawError(code);
    libraw_data_t& data = raw->imgdata;
    const libraw_image_sizes_t& sizes = data.sizes;
    if (sizes.raw_width == 0 || sizes.raw_height == 0 || sizes.width == 0 || sizes.height == 0) {
        return Damaged("no pixels");
    }
    properties.format = ImageFormat::kRaw;
    StoredSize(data, properties.pixelWidth, properties.pixelHeight);
    properties.orientation = OrientationOf(sizes.flip);
    properties.colorModel = data.idata.colors == 1 ? ColorModel::kGray : ColorModel::kRgb;
    properties.bitsPerComponent = BitsOf(data.color.maximum);
    properties.captureDate = DateOf(data.other.timestamp);
    // Every buffer LibRaw makes is sized from the sensor's pixels or the developed ones.
    if (ImageError e = CheckPixelCount(sizes.raw_width, sizes.raw_height, options.maxPixels)) {
        return e;
    }
    if (ImageError e =
            CheckPixelCount(properties.pixelWidth, properties.pixelHeight, options.maxPixels)) {
        return e;
    }
    if (!image) return {};
    const uint64_t sensorPixels = uint64_t{sizes.raw_width} * sizes.raw_height;
    if (sensorPixels / kMostRawPixelsPerByte > bytes.size()) {
        return Damaged("the file is too short for the declared pixels");
    }

    libraw_output_params_t& params = data.params;
    params.output_bps = 8;
    params.output_color = 1;     // sRGB primaries
    params.gamm[0] = 1.0 / 2.4;  // and sRGB's tone curve
    params.gamm[1] = 12.92;
    params.use_camera_wb = 1;
    // Photos of one panorama keep their relative exposure: no brightening by histogram.
    params.no_auto_bright = 1;
    params.half_size = 0;
    params.user_flip = 0;  // turned upright later, like every other format
    if ((code = raw->unpack()) != LIBRAW_SUCCESS) return RawError(code);
    if ((code = raw->dcraw_process()) != LIBRAW_SUCCESS) return RawError(code);
    int width = 0, height = 0, colors = 0, bits = 0;
    raw->get_mem_image_format(&width, &height, &colors, &bits);
    if (bits != 8 || (colors != 1 && colors != 3)) return Damaged("unexpected developed layout");
    if (ImageError e = CheckPixelCount(width, height, options.maxPixels)) return e;
    properties.pixelWidth = width;
    properties.pixelHeight = height;
    RgbImage out = MakeRgbImage(width, height);
    if (colors == 3) {
        code = raw->copy_mem_image(out.pixels.data(), static_cast<int>(out.stride), 0);
    } else {
        std::vector<uint8_t> gray(static_cast<size_t>(width) * static_cast<size_t>(height));
        code = raw->copy_mem_image(gray.data(), width, 0);
        for (size_t i = 0; i < gray.size(); ++i) {
            std::memset(out.pixels.data() + 3 * i, gray[i], 3);
        }
    }
    if (code != LIBRAW_SUCCESS) return RawError(code);
    *image = std::move(out);
    return {};
}

ImageError ReadRawPreview(std::span<const uint8_t> bytes, const ReadOptions& options,
                          RgbImage& preview) {
    preview = RgbImage{};
    std::unique_ptr<PreviewRaw> raw;
    if (OpenRaw(bytes, raw) != LIBRAW_SUCCESS) return {};
    const libraw_thumbnail_t& thumb = raw->imgdata.thumbnail;
    // LibRaw checks that the preview it found lies inside the file; its kind and the size it
    // claims are checked here before LibRaw allocates for it.
    if (!raw->thumbOK(static_cast<INT64>(bytes.size())) || !raw->Plain()) return {};
    if (thumb.twidth != 0 && thumb.theight != 0 &&
        CheckPixelCount(thumb.twidth, thumb.theight, options.maxPixels)) {
        return {};
    }
    const int code = raw->unpack_thumb();
    if (code == LIBRAW_UNSUFFICIENT_MEMORY) return RawError(code);
    if (code != LIBRAW_SUCCESS || !thumb.thumb || thumb.tlength == 0) return {};
    if (thumb.tformat == LIBRAW_THUMBNAIL_BITMAP) {
        preview = BitmapPreview(thumb, options);
    } else if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
        // A damaged preview is no preview: the raw itself may still be good.
        const std::span<const uint8_t> jpeg(reinterpret_cast<const uint8_t*>(thumb.thumb),
                                            thumb.tlength);
        ImageProperties properties;
        ImageError e = DetectFormat(jpeg) == ImageFormat::kJpeg
                           ? ReadJpeg(jpeg, options, properties, &preview)
                           : MakeError(ImageErrorCode::kUnsupported, "");
        if (e.code == ImageErrorCode::kNoMemory) return e;
        if (e) preview = RgbImage{};
    }
    return {};
}

}  // namespace detail
}  // namespace imageio
