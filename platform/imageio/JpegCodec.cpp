// JPEG through libjpeg-turbo. libjpeg reports errors by calling a function that must not
// return, so its calls run inside small functions that set a jump target and own no C++
// objects; everything with a destructor lives in the callers.
// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ImageWriter.h"
#include "Internal.h"
#include "StitchEngine.h"

namespace imageio {
namespace {

// A progressive file can hold any number of scans; real ones have a dozen.
constexpr int kMaxScans = 500;

struct JpegErrorManager {
    jpeg_error_mgr pub;  // first, so that libjpeg's pointer is ours
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

JpegErrorManager* Errors(j_common_ptr cinfo) {
    return reinterpret_cast<JpegErrorManager*>(cinfo->err);
}

[[noreturn]] void OnError(j_common_ptr cinfo) {
    (*cinfo->err->format_message)(cinfo, Errors(cinfo)->message);
    std::longjmp(Errors(cinfo)->jump, 1);
}

// Warnings that change no pixel; every other warning means lost or corrupt data.
bool Harmless(const jpeg_error_mgr& err) {
    switch (err.msg_code) {
        case JWRN_JFIF_MAJOR:
        case JWRN_ADOBE_XFORM:
        case JWRN_BOGUS_ICC:
            return true;
        // Padding between the last scan and the end marker.
        case JWRN_EXTRANEOUS_DATA:
            return err.msg_parm.i[1] == JPEG_EOI;
        default:
            return false;
    }
}

void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0 || Harmless(*cinfo->err)) return;  // traces and harmless warnings
    OnError(cinfo);
}

void OnProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        std::snprintf(Errors(cinfo)->message, JMSG_LENGTH_MAX, "more than %d scans", kMaxScans);
        std::longjmp(Errors(cinfo)->jump, 1);
    }
}

void InstallErrors(JpegErrorManager& err) {
    jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
    err.message[0] = '\0';
    err.progress = {};
    err.progress.progress_monitor = OnProgress;
}

class Decompressor {
  public:
    Decompressor() {
        InstallErrors(m_err);
        m_cinfo.err = &m_err.pub;
    }
    ~Decompressor() {
        if (m_created) jpeg_destroy_decompress(&m_cinfo);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct* Info() { return &m_cinfo; }
    const char* Message() const { return m_err.message; }

    // Each step answers false after libjpeg reported an error.
    bool Open(std::span<const uint8_t> bytes) {
        if (setjmp(m_err.jump)) return false;
        m_created = true;  // destroying a half-made one is safe: it was zeroed
        jpeg_create_decompress(&m_cinfo);
        m_cinfo.progress = &m_err.progress;
        jpeg_mem_src(&m_cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&m_cinfo, TRUE);
        return true;
    }

    // Picks the smallest DCT scaling n/8 whose largest side still reaches minLargestSide.
    bool ChooseScale(int64_t minLargestSide) {
        if (setjmp(m_err.jump)) return false;
        m_cinfo.scale_denom = 8;
        m_cinfo.scale_num = 8;
        if (minLargestSide > 0) {
            for (unsigned n = 1; n < 8; ++n) {
                m_cinfo.scale_num = n;
                jpeg_calc_output_dimensions(&m_cinfo);
                if (std::max(m_cinfo.output_width, m_cinfo.output_height) >= minLargestSide) break;
                m_cinfo.scale_num = 8;
            }
        }
        const bool cmyk =
            m_cinfo.jpeg_color_space == JCS_CMYK || m_cinfo.jpeg_color_space == JCS_YCCK;
        m_cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
        jpeg_calc_output_dimensions(&m_cinfo);
        return true;
    }

    // Full size in blue-green-red: the order of the engine's blocks.
    bool ChooseBgr() {
        if (setjmp(m_err.jump)) return false;
        m_cinfo.scale_denom = 8;
        m_cinfo.scale_num = 8;
        m_cinfo.out_color_space = JCS_EXT_BGR;
        jpeg_calc_output_dimensions(&m_cinfo);
        return true;
    }

    bool Start() {
        if (setjmp(m_err.jump)) return false;
        jpeg_start_decompress(&m_cinfo);
        return true;
    }

    // Reads every row, each into the room grow(y) makes for it, and the end of the file.
    // grow runs inside the jump target: it must own nothing with a destructor.
    template <typename Grow>
    bool ReadRows(Grow& grow) {
        if (setjmp(m_err.jump)) return false;
        while (m_cinfo.output_scanline < m_cinfo.output_height) {
            JSAMPROW row = grow(m_cinfo.output_scanline);
            if (jpeg_read_scanlines(&m_cinfo, &row, 1) != 1) {
                std::snprintf(m_err.message, JMSG_LENGTH_MAX, "no more rows");
                return false;
            }
        }
        jpeg_finish_decompress(&m_cinfo);
        return true;
    }

  private:
    jpeg_decompress_struct m_cinfo{};
    JpegErrorManager m_err;
    bool m_created = false;
};

ColorModel ModelOf(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_GRAYSCALE:
            return ColorModel::kGray;
        case JCS_CMYK:
        case JCS_YCCK:
            return ColorModel::kCmyk;
        default:
            return ColorModel::kRgb;
    }
}

// Adobe's writers store CMYK inverted (0 is full ink); others store it plainly.
void CmykToRgb(const uint8_t* cmyk, int64_t count, bool inverted, uint8_t* rgb) {
    for (int64_t i = 0; i < count; ++i, cmyk += 4, rgb += 3) {
        const uint32_t k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const uint32_t v = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<uint8_t>((v * k + 127u) / 255u);
        }
    }
}

ImageError Damaged(const char* what) {
    return detail::FormatError(ImageErrorCode::kDamaged, "JPEG", what);
}

// Huffman coding spends at least one bit on each block of a component in its first scan, and
// no component has fewer blocks than a sixteenth of the picture's, so a complete file holds
// at least a bit for every 16 x 64 pixels. Arithmetic coding has no such floor.
constexpr uint64_t kMostPixelsPerByte = 8 * 16 * 64;

// Reads all rows into a buffer that grows with the rows really decoded, so a header that
// claims far more than the file holds costs only the rows the file has.
class GrowingRows {
  public:
    GrowingRows(std::vector<uint8_t>& rows, size_t rowBytes, size_t height)
        : m_rows(rows), m_rowBytes(rowBytes) {
        m_rows.clear();
        m_rows.reserve(rowBytes * height);  // address space only: no page is touched yet
    }
    JSAMPROW operator()(size_t y) {
        m_rows.resize((y + 1) * m_rowBytes);  // within the reserved room: never throws
        return m_rows.data() + y * m_rowBytes;
    }

  private:
    std::vector<uint8_t>& m_rows;
    size_t m_rowBytes;
};

// Rows of an engine block: the first decoded row is the last stored one.
class BlockRows {
  public:
    BlockRows(uint8_t* lastRow, int64_t stride, size_t padding)
        : m_lastRow(lastRow), m_stride(stride), m_padding(padding) {}
    JSAMPROW operator()(size_t y) {
        uint8_t* row = m_lastRow - static_cast<int64_t>(y) * m_stride;
        std::memset(row + m_stride - static_cast<int64_t>(m_padding), 0, m_padding);
        return row;
    }

  private:
    uint8_t* m_lastRow;
    int64_t m_stride;
    size_t m_padding;
};

}  // namespace

namespace detail {

uint8_t* ReadJpegBlock(std::span<const uint8_t> bytes, int64_t maxPixels) {
    if (bytes.size() > ULONG_MAX) return nullptr;
    Decompressor decoder;
    if (!decoder.Open(bytes)) return nullptr;
    jpeg_decompress_struct& info = *decoder.Info();
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) return nullptr;
    const int64_t storedWidth = info.image_width, storedHeight = info.image_height;
    if (CheckPixelCount(storedWidth, storedHeight, maxPixels)) return nullptr;
    if (!info.arith_code && static_cast<uint64_t>(storedWidth) *
                                    static_cast<uint64_t>(storedHeight) / kMostPixelsPerByte >
                                bytes.size()) {
        return nullptr;
    }
    if (!decoder.ChooseBgr() || !decoder.Start()) return nullptr;
    const int64_t width = info.output_width;
    const int64_t height = info.output_height;
    if (info.output_components != 3 || width != storedWidth || height != storedHeight) {
        return nullptr;
    }
    const uint64_t blockBytes = DibBlockSize(width, height, 24);
    if (blockBytes == 0) return nullptr;
    auto* block = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(blockBytes)));
    if (!block) return nullptr;
    const DibInfoHeader header = DibHeader(width, height, 24, 72);
    std::memcpy(block, &header, sizeof header);
    const int64_t stride = DibStride(width, 24);
    BlockRows rows(block + DibBitsOffset(24) + (height - 1) * stride, stride,
                   static_cast<size_t>(stride - 3 * width));
    if (!decoder.ReadRows(rows)) {
        std::free(block);
        return nullptr;
    }
    return block;
}

ImageError ReadJpeg(std::span<const uint8_t> bytes, const ReadOptions& options,
                    ImageProperties& properties, RgbImage* image) {
    if (bytes.size() > ULONG_MAX) return MakeError(ImageErrorCode::kTooLarge, "JPEG: file");
    Decompressor decoder;
    if (!decoder.Open(bytes)) return Damaged(decoder.Message());
    jpeg_decompress_struct& info = *decoder.Info();
    properties.format = ImageFormat::kJpeg;
    properties.pixelWidth = info.image_width;
    properties.pixelHeight = info.image_height;
    properties.bitsPerComponent = info.data_precision;
    properties.colorModel = ModelOf(info.jpeg_color_space);
    if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2) &&
        info.X_density > 0 && info.Y_density > 0) {
        properties.hasResolution = true;
        properties.dpiX = DotsPerInch(info.X_density, info.density_unit + 1);
        properties.dpiY = DotsPerInch(info.Y_density, info.density_unit + 1);
    }
    if (ImageError e =
            CheckPixelCount(properties.pixelWidth, properties.pixelHeight, options.maxPixels)) {
        return e;
    }
    if (!image) return {};
    if (!info.arith_code && static_cast<uint64_t>(properties.pixelWidth) *
                                    static_cast<uint64_t>(properties.pixelHeight) /
                                    kMostPixelsPerByte >
                                bytes.size()) {
        return Damaged("the file is too short for the declared pixels");
    }

    if (!decoder.ChooseScale(options.minLargestSide) || !decoder.Start()) {
        return Damaged(decoder.Message());
    }
    const int64_t width = info.output_width;
    const int64_t height = info.output_height;
    const int components = info.output_components;
    if (components != 3 && components != 4) return Damaged("unexpected component count");
    if (ImageError e = CheckPixelCount(width, height, options.maxPixels)) return e;
    const size_t rowBytes = static_cast<size_t>(width * components);
    std::vector<uint8_t> rows;
    GrowingRows grow(rows, rowBytes, static_cast<size_t>(height));
    if (!decoder.ReadRows(grow)) return Damaged(decoder.Message());
    RgbImage out;
    if (components == 3) {
        out.width = width;
        out.height = height;
        out.stride = width * 3;
        out.pixels = std::move(rows);
    } else {
        out = MakeRgbImage(width, height);
        CmykToRgb(rows.data(), width * height, info.saw_Adobe_marker, out.pixels.data());
    }
    *image = std::move(out);
    return {};
}

}  // namespace detail

namespace {

class Compressor {
  public:
    Compressor() {
        InstallErrors(m_err);
        m_cinfo.err = &m_err.pub;
    }
    ~Compressor() {
        if (m_created) jpeg_destroy_compress(&m_cinfo);
        std::free(m_buffer);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    const char* Message() const { return m_err.message; }
    std::span<const uint8_t> Output() const { return {m_buffer, static_cast<size_t>(m_size)}; }

    // rows(y) answers the address of row y (libjpeg does not write through it); it runs
    // inside the jump target and must own nothing with a destructor.
    template <typename Rows>
    bool Encode(int64_t width, int64_t height, const Rows& rows, int quality) {
        if (setjmp(m_err.jump)) return false;
        m_created = true;  // destroying a half-made one is safe: it was zeroed
        jpeg_create_compress(&m_cinfo);
        jpeg_mem_dest(&m_cinfo, &m_buffer, &m_size);
        m_cinfo.image_width = static_cast<JDIMENSION>(width);
        m_cinfo.image_height = static_cast<JDIMENSION>(height);
        m_cinfo.input_components = 3;
        m_cinfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&m_cinfo);
        jpeg_set_quality(&m_cinfo, quality, TRUE);
        m_cinfo.write_JFIF_header = TRUE;
        m_cinfo.density_unit = 1;  // dots per inch
        m_cinfo.X_density = 72;
        m_cinfo.Y_density = 72;
        jpeg_start_compress(&m_cinfo, TRUE);
        const std::vector<uint8_t>& profile = detail::SrgbProfile();
        if (!profile.empty()) {
            jpeg_write_icc_profile(&m_cinfo, profile.data(), static_cast<unsigned>(profile.size()));
        }
        while (m_cinfo.next_scanline < m_cinfo.image_height) {
            JSAMPROW row = const_cast<uint8_t*>(rows(static_cast<int64_t>(m_cinfo.next_scanline)));
            jpeg_write_scanlines(&m_cinfo, &row, 1);
        }
        jpeg_finish_compress(&m_cinfo);
        return true;
    }

  private:
    jpeg_compress_struct m_cinfo{};
    JpegErrorManager m_err;
    bool m_created = false;
    unsigned char* m_buffer = nullptr;
    unsigned long m_size = 0;
};

}  // namespace

namespace {

// Encodes width x height rows from rows(y) (RGB, top first).
template <typename Rows>
EncodeResult EncodeJpegRows(int64_t width, int64_t height, const Rows& rows, double quality) {
    EncodeResult result;
    if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION) {
        result.error = MakeError(
            ImageErrorCode::kTooLarge,
            "JPEG: sides are limited to " + std::to_string(JPEG_MAX_DIMENSION) + " pixels");
        return result;
    }
    if (std::isnan(quality)) {
        result.error = MakeError(ImageErrorCode::kInvalidArgument, "JPEG: quality");
        return result;
    }
    try {
        Compressor encoder;
        const int q = static_cast<int>(std::lrint(std::clamp(quality, 0.0, 1.0) * 100.0));
        if (!encoder.Encode(width, height, rows, std::max(q, 1))) {
            result.error =
                detail::FormatError(ImageErrorCode::kInternal, "JPEG", encoder.Message());
            return result;
        }
        const auto out = encoder.Output();
        result.bytes.assign(out.begin(), out.end());
    } catch (const std::bad_alloc&) {
        result.bytes.clear();
        result.error = MakeError(ImageErrorCode::kNoMemory, "JPEG: out of memory");
    }
    return result;
}

}  // namespace

EncodeResult EncodeJpeg(const RgbImage& image, double quality) {
    if (!detail::WellFormed(image)) {
        EncodeResult result;
        result.error = MakeError(ImageErrorCode::kInvalidArgument, "JPEG: no picture");
        return result;
    }
    return EncodeJpegRows(
        image.width, image.height, [&image](int64_t y) { return image.Row(y); }, quality);
}

EncodeResult EncodeJpeg(const RowSource& source, double quality) {
    if (source.width <= 0 || source.height <= 0 || !source.row) {
        EncodeResult result;
        result.error = MakeError(ImageErrorCode::kInvalidArgument, "JPEG: no picture");
        return result;
    }
    std::vector<uint8_t> scratch;
    try {
        scratch.resize(static_cast<size_t>(source.width) * 3);
    } catch (const std::bad_alloc&) {
        EncodeResult result;
        result.error = MakeError(ImageErrorCode::kNoMemory, "JPEG: out of memory");
        return result;
    }
    uint8_t* room = scratch.data();
    const auto* row = &source.row;
    return EncodeJpegRows(
        source.width, source.height, [row, room](int64_t y) { return (*row)(y, room); }, quality);
}

}  // namespace imageio
