// PNG through libpng. As with libjpeg, errors leave libpng by a long jump, so its calls run
// inside small functions that set the jump target and own no C++ objects.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "ImageWriter.h"
#include "Internal.h"

namespace imageio {
namespace {

using detail::FromFloat;
using detail::OverBackground;

constexpr double kMetresPerInch = 0.0254;
// Room enough for any colour profile or EXIF block a camera writes.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{16} << 20;
constexpr png_uint_32 kMaxAncillaryChunks = 1000;
// Deflate never inflates data more than 1032 times; a little room for the stream's framing.
constexpr uint64_t kMaxInflation = 1032;
constexpr uint64_t kInflationSlack = 1024;

struct PngMessages {
    char message[256] = "";
};

// The text is copied before the jump because libpng may have built it in a stack buffer that the
// jump discards; longer texts are cut to 255 characters. The jump lands in the latest setjmp, so
// every method that can raise a libpng error sets its own target: the frame of an earlier method
// is gone.
[[noreturn]] void OnError(png_structp png, png_const_charp text) {
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    std::snprintf(messages->message, sizeof messages->message, "%s", text);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}  // ancillary trouble only; the pixels stand

struct MemoryReader {
    std::span<const uint8_t> bytes;
    size_t position = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when all count bytes are there.
    // Comparing with what is left, instead of adding count to position, cannot overflow.
    if (count > reader->bytes.size() - reader->position) png_error(png, "file is truncated");
    std::memcpy(out, reader->bytes.data() + reader->position, count);
    reader->position += count;
}

// Call order: Created, ReadInfo, SetUpTransforms, ReadRows. libpng keeps the addresses of
// m_messages and m_reader, which is why the object must not be copied or moved. After a step
// answers false, Message() holds the reason and the decoder is only good for destruction.
class PngDecoder {
  public:
    explicit PngDecoder(std::span<const uint8_t> bytes) : m_reader{bytes} {
        m_png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &m_messages, OnError, OnWarning);
        if (m_png) m_info = png_create_info_struct(m_png);
    }
    ~PngDecoder() { png_destroy_read_struct(&m_png, &m_info, nullptr); }
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    bool Created() const { return m_png && m_info; }
    const char* Message() const { return m_messages.message; }
    png_structp Png() const { return m_png; }
    png_infop Info() const { return m_info; }

    bool ReadInfo() {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_set_read_fn(m_png, &m_reader, ReadFromMemory);
        // Sides up to 16,777,216 pixels pass, above libpng's default of one million. A longer side
        // makes png_read_info fail, and so ReadInfo answer false.
        png_set_user_limits(m_png, 1u << 24, 1u << 24);
        // Without limits libpng allocates whatever a text or profile chunk claims to inflate to.
        png_set_chunk_malloc_max(m_png, kMaxChunkBytes);
        png_set_chunk_cache_max(m_png, kMaxAncillaryChunks);
        png_read_info(m_png, m_info);
        return true;
    }

    // Asks for 8-bit RGB or RGBA rows; answers the row size.
    bool SetUpTransforms(size_t* rowBytes, int* channels) {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_set_expand(m_png);  // palette and low bit depths to 8 bits, tRNS to alpha
        png_set_scale_16(m_png);
        png_set_gray_to_rgb(m_png);
        // Makes png_read_image merge the passes of an interlaced file into whole rows. Like the
        // other transforms it must be requested before png_read_update_info, which fixes the row
        // layout that the two queries below report. A 4-bit palette row of 10 pixels, 5 bytes in
        // the file, is then reported as 30 bytes and 3 channels, or 40 and 4 with tRNS.
        png_set_interlace_handling(m_png);
        png_read_update_info(m_png, m_info);
        *rowBytes = png_get_rowbytes(m_png, m_info);
        *channels = png_get_channels(m_png, m_info);
        return true;
    }

    bool ReadRows(png_bytepp rows) {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_read_image(m_png, rows);
        // Reads on to the end marker, so a file that breaks off after its last row still fails
        // here. The null info means that chunks behind the pixels are not kept.
        png_read_end(m_png, nullptr);
        return true;
    }

  private:
    MemoryReader m_reader;
    PngMessages m_messages;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

ColorModel ModelOf(int colorType) {
    switch (colorType) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return ColorModel::kGray;
        case PNG_COLOR_TYPE_PALETTE:
            return ColorModel::kIndexed;
        default:
            return ColorModel::kRgb;
    }
}

// Stored pixels-per-metre lose the exact value: 72 dpi is kept as 2835 per metre.
double DpiFromPerMetre(png_uint_32 perMetre) {
    const double dpi = perMetre * kMetresPerInch;
    const double whole = std::nearbyint(dpi);
    // 2835 per metre gives 72.009, which is within 0.05 of 72 and becomes 72. 2850 gives 72.39 and
    // stays as it is.
    return std::fabs(dpi - whole) < 0.05 ? whole : dpi;
}

ImageError Damaged(const char* what) {
    return detail::FormatError(ImageErrorCode::kDamaged, "PNG", what);
}

uint32_t BigEndian32(const uint8_t* p) {
    // The casts come before the shifts because a byte promotes to int, and one of 128 or more
    // shifted by 24 would not fit in a signed int.
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// libpng allocates a chunk's claimed length before reading it: every chunk up to the end
// marker must lie inside the file. A file cut short after a whole chunk is left to libpng.
bool ChunksFit(std::span<const uint8_t> bytes) {
    constexpr size_t kSignature = 8, kFraming = 12;  // length, type, CRC
    size_t at = kSignature;
    while (bytes.size() - at >= kFraming) {
        const uint64_t length = BigEndian32(bytes.data() + at);
        // In a file of 100 bytes with a chunk at 33, 100 - 33 - 12 leaves 55 bytes for data: a
        // length of 55 passes and 56 is refused. Subtracting avoids a sum that a huge claimed
        // length could wrap.
        if (length > bytes.size() - at - kFraming) return false;
        if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
        at += kFraming + static_cast<size_t>(length);
    }
    return true;
}

}  // namespace

namespace detail {

// Checks go from cheap to costly: chunk lengths, header, pixel count, file size, and only then are
// the pixel buffers allocated. properties is filled along the way and may be set even when an
// error is returned, while *image is assigned only after every row has been decoded. Running out
// of memory leaves as std::bad_alloc, not as an ImageError.
ImageError ReadPng(std::span<const uint8_t> bytes, const ReadOptions& options,
                   ImageProperties& properties, RgbImage* image) {
    if (!ChunksFit(bytes)) return Damaged("a chunk runs past the end of the file");
    PngDecoder decoder(bytes);
    if (!decoder.Created()) throw std::bad_alloc();
    if (!decoder.ReadInfo()) return Damaged(decoder.Message());
    png_structp png = decoder.Png();
    png_infop info = decoder.Info();
    const int colorType = png_get_color_type(png, info);
    properties.format = ImageFormat::kPng;
    properties.pixelWidth = png_get_image_width(png, info);
    properties.pixelHeight = png_get_image_height(png, info);
    properties.bitsPerComponent = png_get_bit_depth(png, info);
    properties.colorModel = ModelOf(colorType);
    // A tRNS chunk counts as alpha because png_set_expand turns it into a fourth channel, even for
    // palette and plain RGB files.
    properties.hasAlpha =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // With any other unit pHYs gives only the shape of a pixel, not its size, so no resolution is
    // reported.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX > 0 &&
        resY > 0) {
        properties.hasResolution = true;
        properties.dpiX = DpiFromPerMetre(resX);
        properties.dpiY = DpiFromPerMetre(resY);
    }
    if (ImageError e =
            CheckPixelCount(properties.pixelWidth, properties.pixelHeight, options.maxPixels)) {
        return e;
    }
    // Without an image to fill the caller wants the properties only, and no row is decoded.
    if (!image) return {};
    // The compressed rows, each with its filter byte, must fit in the file.
    const uint64_t storedRowBytes = png_get_rowbytes(png, info);
    // Must use the row size from before SetUpTransforms, which is the one the file stores. For
    // 10000 x 10000 in 8-bit RGB, rawBytes is 30001 * 10000 = 300,010,000; divided by 1032 that is
    // 290,707, so a file under 289,683 bytes is refused. ReadInfo's side limits keep the product
    // far inside 64 bits.
    const uint64_t rawBytes = (storedRowBytes + 1) * static_cast<uint64_t>(properties.pixelHeight);
    if (storedRowBytes == 0 || rawBytes / kMaxInflation > bytes.size() + kInflationSlack) {
        return Damaged("the file is too short for the declared pixels");
    }

    size_t rowBytes = 0;
    int channels = 0;
    if (!decoder.SetUpTransforms(&rowBytes, &channels)) return Damaged(decoder.Message());
    const int64_t width = properties.pixelWidth;
    const int64_t height = properties.pixelHeight;
    // The row pointers and the blending loop below assume tightly packed rows of 3 or 4 bytes a
    // pixel. Any other layout would make libpng write outside the buffers.
    if ((channels != 3 && channels != 4) || rowBytes != static_cast<size_t>(width * channels)) {
        return Damaged("unexpected row layout");
    }
    RgbImage out = MakeRgbImage(width, height);
    std::vector<uint8_t> rgba;
    uint8_t* target = out.pixels.data();
    // RGB rows are decoded straight into the result. RGBA rows need a buffer of their own, since
    // the result has room for only three bytes a pixel.
    if (channels == 4) {
        rgba.resize(rowBytes * static_cast<size_t>(height));
        target = rgba.data();
    }
    // The pointer table lives here and not in ReadRows, because a long jump out of libpng would
    // skip the vector's destructor.
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int64_t y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = target + y * rowBytes;
    if (!decoder.ReadRows(rows.data())) return Damaged(decoder.Message());
    if (channels == 4) {
        const uint8_t* in = rgba.data();
        uint8_t* o = out.pixels.data();
        // One flat loop covers the whole picture, which works only because neither buffer has
        // padding between rows.
        for (int64_t i = 0; i < width * height; ++i, in += 4, o += 3) {
            for (int c = 0; c < 3; ++c) {
                o[c] = OverBackground(in[c], in[3], options.background[c], false);
            }
        }
    }
    *image = std::move(out);
    return {};
}

}  // namespace detail

namespace {

// No exception may pass through libpng: a failed allocation becomes a libpng error.
void WriteToMemory(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        out->insert(out->end(), data, data + count);
    } catch (...) {
        stored = false;
    }
    // Raised after the catch block has ended: a long jump out of the handler would leave the
    // caught exception unfinished.
    if (!stored) png_error(png, "out of memory");
}

// Given a null flush function, libpng would use its own, which takes the io pointer for a FILE.
void FlushNothing(png_structp) {}

// Writes one picture per object, either at once with Encode or row by row with Begin, Row and End.
// Both ways share WriteHeader, so they carry the same resolution and profile. After a failure the
// output may hold part of a file, which the caller must discard.
class PngEncoder {
  public:
    PngEncoder() {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &m_messages, OnError, OnWarning);
        if (m_png) m_info = png_create_info_struct(m_png);
    }
    ~PngEncoder() { png_destroy_write_struct(&m_png, &m_info); }
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    bool Created() const { return m_png && m_info; }
    const char* Message() const { return m_messages.message; }

    bool Encode(const RgbImage& image, png_bytepp rows, std::vector<uint8_t>* out) {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_set_write_fn(m_png, out, WriteToMemory, FlushNothing);
        WriteHeader(image.width, image.height, PNG_COLOR_TYPE_RGB);
        png_write_image(m_png, rows);
        png_write_end(m_png, nullptr);
        return true;
    }

    // Row by row into a sink: Begin, a Row for each row, End.
    bool Begin(int64_t width, int64_t height, bool alpha, int level, detail::ByteSink* sink);
    bool Row(const uint8_t* row) {
        if (setjmp(png_jmpbuf(m_png))) return false;
        // libpng does not write through the row pointer.
        png_write_row(m_png, const_cast<uint8_t*>(row));
        return true;
    }
    bool End() {
        if (setjmp(png_jmpbuf(m_png))) return false;
        png_write_end(m_png, nullptr);
        return true;
    }

  private:
    // Called inside a method that has set the jump target.
    void WriteHeader(int64_t width, int64_t height, int colorType) {
        png_set_IHDR(m_png, m_info, static_cast<png_uint_32>(width),
                     static_cast<png_uint_32>(height), 8, colorType, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // 72 / 0.0254 is 2834.65, rounded to 2835; DpiFromPerMetre turns that back into exactly
        // 72.
        const auto perMetre = static_cast<png_uint_32>(std::lrint(72.0 / kMetresPerInch));
        png_set_pHYs(m_png, m_info, perMetre, perMetre, PNG_RESOLUTION_METER);
        const std::vector<uint8_t>& profile = detail::SrgbProfile();
        if (!profile.empty()) {
            png_set_iCCP(m_png, m_info, "sRGB", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                         static_cast<png_uint_32>(profile.size()));
        }
        // Writes the chunks that precede the pixels, so the size, resolution and profile must all
        // be in m_info by now.
        png_write_info(m_png, m_info);
    }

    PngMessages m_messages;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

}  // namespace

EncodeResult EncodePng(const RgbImage& image) {
    EncodeResult result;
    if (!detail::WellFormed(image)) {
        result.error = MakeError(ImageErrorCode::kInvalidArgument, "PNG: no picture");
        return result;
    }
    // Tested before WriteHeader narrows the sides to 32 bits, where a larger value would silently
    // wrap.
    if (image.width > PNG_UINT_31_MAX || image.height > PNG_UINT_31_MAX) {
        result.error = MakeError(ImageErrorCode::kTooLarge, "PNG: sides too long");
        return result;
    }
    try {
        PngEncoder encoder;
        if (!encoder.Created()) throw std::bad_alloc();
        // Owned by this frame, not by Encode, so that it is still freed when libpng jumps.
        std::vector<png_bytep> rows(static_cast<size_t>(image.height));
        for (int64_t y = 0; y < image.height; ++y) {
            // libpng does not write through the row pointers.
            rows[static_cast<size_t>(y)] = const_cast<uint8_t*>(image.Row(y));
        }
        if (!encoder.Encode(image, rows.data(), &result.bytes)) {
            result.bytes.clear();
            result.error = detail::FormatError(ImageErrorCode::kInternal, "PNG", encoder.Message());
        }
    } catch (const std::bad_alloc&) {
        result.bytes.clear();
        result.error = MakeError(ImageErrorCode::kNoMemory, "PNG: out of memory");
    }
    return result;
}

}  // namespace imageio

namespace imageio {
namespace {

// Turns a refused write into a libpng error, so the Begin, Row or End that was running answers
// false.
void WriteToSink(png_structp png, png_bytep data, size_t count) {
    auto* sink = static_cast<detail::ByteSink*>(png_get_io_ptr(png));
    if (!sink->Write(data, count)) png_error(png, "the file could not be written");
}

}  // namespace

bool PngEncoder::Begin(int64_t width, int64_t height, bool alpha, int level,
                       detail::ByteSink* sink) {
    if (setjmp(png_jmpbuf(m_png))) return false;
    png_set_write_fn(m_png, sink, WriteToSink, FlushNothing);
    // A level below 0 becomes 0, which stores without compression; -1 therefore does not select
    // zlib's default.
    png_set_compression_level(m_png, std::clamp(level, 0, 9));
    // Has to come before the filler is set, because png_set_filler looks at the colour type that
    // writing the header records in m_png.
    WriteHeader(width, height, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    // On writing, the filler is the fourth byte that an RGB file leaves out.
    if (!alpha) png_set_filler(m_png, 0, PNG_FILLER_AFTER);
    return true;
}

namespace {

// Rows are pulled one at a time and have four bytes a pixel whether or not alpha is kept. The
// source may fill scratch or answer an address of its own; a null row ends the encoding with an
// error.
ImageError EncodeRows(const RgbaRowSource& rows, int level, detail::ByteSink& sink,
                      const detail::Progress& proceed) {
    PngEncoder encoder;
    if (!encoder.Created()) throw std::bad_alloc();
    auto failed = [&encoder] {
        return detail::FormatError(ImageErrorCode::kInternal, "PNG", encoder.Message());
    };
    if (!encoder.Begin(rows.width, rows.height, rows.alpha, level, &sink)) return failed();
    std::vector<uint8_t> scratch(static_cast<size_t>(rows.width * 4));
    for (int64_t y = 0; y < rows.height; ++y) {
        const uint8_t* row = rows.row(y, scratch.data());
        if (!row || !encoder.Row(row)) return failed();
        // Asks after every 64th row: a picture of 100 rows reports once, at y = 63, with 0.64. A
        // false answer stops at once, without writing the end marker.
        if ((y & 63) == 63 && !proceed(static_cast<double>(y + 1) / rows.height)) {
            return MakeError(ImageErrorCode::kCancelled, "PNG: cancelled");
        }
    }
    if (!encoder.End()) return failed();
    return {};
}

}  // namespace

ImageError WritePngRgba(const std::string& path, const RgbaRowSource& rows,
                        const WriteControl& control, int level) {
    if (rows.width <= 0 || rows.height <= 0 || !rows.row) {
        return MakeError(ImageErrorCode::kInvalidArgument, "PNG: no picture");
    }
    // The width is held to a quarter of the limit, 536,870,911, so that a row of four bytes a
    // pixel also stays within 31 bits.
    if (rows.width > PNG_UINT_31_MAX / 4 || rows.height > PNG_UINT_31_MAX) {
        return MakeError(ImageErrorCode::kTooLarge, "PNG: sides too long");
    }
    return detail::EncodeToFile(path, control, "PNG",
                                [&](detail::ByteSink& sink, const detail::Progress& proceed) {
                                    return EncodeRows(rows, level, sink, proceed);
                                });
}

ImageError WritePngRgba(const std::string& path, const RgbaImage& image,
                        const WriteControl& control, int level) {
    // Dividing avoids the overflow that stride * height could have. With a stride of 40 and 3
    // rows, 120 bytes pass, while 119 / 40 gives 2 and is refused, so the last row needs its full
    // stride too.
    if (image.Empty() || image.stride < image.width * 4 ||
        static_cast<int64_t>(image.pixels.size()) / image.stride < image.height) {
        return MakeError(ImageErrorCode::kInvalidArgument, "PNG: no picture");
    }
    // Rows are handed out in place and the scratch argument is ignored, so image must stay
    // unchanged until the call returns.
    RgbaRowSource rows{image.width, image.height, true,
                       [&image](int64_t y, uint8_t*) { return image.At(0, y); }};
    return WritePngRgba(path, rows, control, level);
}

}  // namespace imageio
