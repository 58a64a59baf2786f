// TIFF through libtiff, read from memory. Integer samples of every kind go through libtiff's
// RGBA conversion; floating-point samples, which it does not take, are converted here.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Internal.h"

namespace imageio {
namespace {

using detail::FromFloat;
using detail::OverBackground;

// The messages libtiff gives for one file, kept with the file instead of going to stderr.
struct TiffMessages {
    // Stays set once any message is recorded. Both pixel decoders read it after libtiff has
    // reported success, because corrupt JPEG data may show up here and nowhere else.
    bool failed = false;
    // An empty first character means that no message has come yet; Record and Damaged both test
    // for exactly that.
    char message[512] = "";
};

// Formats in two steps because the arguments belong to libtiff's format and the module prefix does
// not. Both calls cut off text that is too long and still end it with a zero.
void Record(TiffMessages* messages, const char* module, const char* format, va_list args) {
    messages->failed = true;
    if (messages->message[0] != '\0') return;  // the first one tells the cause
    char text[400];
    std::vsnprintf(text, sizeof text, format, args);
    std::snprintf(messages->message, sizeof messages->message, "%s: %s", module ? module : "",
                  text);
}

// The nonzero result tells libtiff that the message is dealt with, so its global handler is not
// called as well.
int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    Record(static_cast<TiffMessages*>(user), module, format, args);
    return 1;
}

// Warnings about tags leave the pixels alone, but the JPEG decoder inside libtiff reports
// corrupt data only as a warning.
int OnWarning(TIFF*, void* user, const char* module, const char* format, va_list args) {
    // The module can be null, so it is tested before the comparison. Warnings from other modules
    // are dropped and leave the failed flag alone.
    if (module && std::strcmp(module, "JPEGLib") == 0) {
        Record(static_cast<TiffMessages*>(user), module, format, args);
    }
    return 1;
}

// Only a view of the caller's bytes, which must outlive the open TIFF. The position may lie past
// the end; reads from there return 0.
struct MemoryFile {
    std::span<const uint8_t> bytes;
    uint64_t position = 0;
};

MemoryFile* FileOf(thandle_t handle) {
    return static_cast<MemoryFile*>(handle);
}

// Returns what is left when less remains than was asked for: with 100 bytes and position 90, a
// request for 20 copies 10 and returns 10. Testing the position first keeps the subtraction below
// from wrapping.
tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t count) {
    MemoryFile* file = FileOf(handle);
    if (count <= 0 || file->position >= file->bytes.size()) return 0;
    const uint64_t left = file->bytes.size() - file->position;
    const uint64_t n = std::min<uint64_t>(left, static_cast<uint64_t>(count));
    std::memcpy(out, file->bytes.data() + file->position, static_cast<size_t>(n));
    file->position += n;
    return static_cast<tmsize_t>(n);
}

// The file is only read, so any attempt to write is answered as an error.
tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return -1;
}

// Offsets are unsigned, and SEEK_SET leaves the base at 0. A sum that would wrap is refused before
// the position changes: with base 10, an offset of 2^64 - 1 gives -1 and not position 9.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    MemoryFile* file = FileOf(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = file->position;
    if (whence == SEEK_END) base = file->bytes.size();
    if (offset > UINT64_MAX - base) return static_cast<toff_t>(-1);
    file->position = base + offset;
    return file->position;
}

// There is nothing to release, as the bytes belong to the caller.
int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t handle) {
    return FileOf(handle)->bytes.size();
}
// Zero means that no mapping is on offer, so libtiff fetches everything through ReadProc.
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

// Owns the libtiff handle for one decode. The handle keeps the addresses of m_file and m_messages,
// so the object must stay where it was built, which is why copying is ruled out.
class TiffFile {
  public:
    explicit TiffFile(std::span<const uint8_t> bytes) : m_file{bytes} {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        // m_tiff stays null here just as it does after a failed open, so callers have a single
        // test to make: Get() against null.
        if (!options) return;
        // The handlers are in place before the open, so messages about a bad header are caught
        // too.
        TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &m_messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &m_messages);
        // "m": the bytes are never mapped, so libtiff cannot write into them.
        m_tiff = TIFFClientOpenExt("memory", "rm", &m_file, ReadProc, WriteProc, SeekProc,
                                   CloseProc, SizeProc, MapProc, UnmapProc, options);
        TIFFOpenOptionsFree(options);
    }
    ~TiffFile() {
        // Runs before the members are destroyed, so callbacks made while closing still find the
        // file and the messages.
        if (m_tiff) TIFFClose(m_tiff);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* Get() const { return m_tiff; }
    const TiffMessages& Messages() const { return m_messages; }

  private:
    MemoryFile m_file;
    TiffMessages m_messages;
    TIFF* m_tiff = nullptr;
};

ImageError Failure(ImageErrorCode code, const char* what) {
    return detail::FormatError(code, "TIFF", what);
}

// Prefers the first message libtiff gave, as it is closer to the cause; the caller's text is used
// only when there is none.
ImageError Damaged(const TiffFile& file, const char* otherwise) {
    const char* text = file.Messages().message[0] ? file.Messages().message : otherwise;
    return Failure(ImageErrorCode::kDamaged, text);
}

ColorModel ModelOf(uint16_t photometric, bool known) {
    // Without this test a file lacking the tag would be reported as grey, since Layout starts out
    // with PHOTOMETRIC_MINISBLACK.
    if (!known) return ColorModel::kUnknown;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            return ColorModel::kGray;
        case PHOTOMETRIC_RGB:
        case PHOTOMETRIC_YCBCR:
            return ColorModel::kRgb;
        case PHOTOMETRIC_PALETTE:
            return ColorModel::kIndexed;
        case PHOTOMETRIC_SEPARATED:
            return ColorModel::kCmyk;
        case PHOTOMETRIC_CIELAB:
        case PHOTOMETRIC_ICCLAB:
        case PHOTOMETRIC_ITULAB:
            return ColorModel::kLab;
        default:
            return ColorModel::kUnknown;
    }
}

// The header values both decoders work from. The initial values stand when a tag is missing, so
// width and height are 0 for a file that does not declare them.
struct Layout {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t format = SAMPLEFORMAT_UINT;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    // Tells a file that declares MINISBLACK from one that declares nothing, as both leave the same
    // value in photometric.
    bool photometricKnown = false;
    uint16_t extraCount = 0;
    uint16_t firstExtra = EXTRASAMPLE_UNSPECIFIED;

    // A declared RGB has three channels and any other declared photometric counts as one. With no
    // declaration the samples decide: 4 samples with 1 extra leave 3, so RGB; 2 with 1 extra leave
    // 1, so grey.
    int ColourChannels() const {
        return photometricKnown && photometric == PHOTOMETRIC_RGB ? 3
               : photometricKnown                                 ? 1
               : samples - extraCount >= 3                        ? 3
                                                                  : 1;
    }
    // As libtiff's own conversion decides: an unspecified extra sample beyond RGB is alpha.
    bool HasAlpha() const {
        // Only the type of the first extra sample counts. An unspecified extra is alpha in a file
        // of 4 samples, but not in a grey file of 2.
        return extraCount > 0 && (firstExtra == EXTRASAMPLE_ASSOCALPHA ||
                                  firstExtra == EXTRASAMPLE_UNASSALPHA || samples > 3);
    }
};

Layout ReadLayout(TIFF* tiff) {
    Layout l;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
    // Read without libtiff's defaults, because the result has to show whether the tag is really
    // there.
    l.photometricKnown = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric) == 1;
    // Will point into memory that libtiff owns, so it is not freed here; only the first entry is
    // copied out.
    uint16_t* types = nullptr;
    // The count is kept only together with a list, so reading types[0] below cannot go through a
    // null pointer.
    if (TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &l.extraCount, &types) != 1 || !types) {
        l.extraCount = 0;
    }
    if (l.extraCount > 0) l.firstExtra = types[0];
    return l;
}

// How many times its stored size a strip of this compression can grow at most when decoded;
// 0 where the method gives no useful bound.
uint64_t MaxExpansion(uint16_t compression) {
    // The bounds are on the generous side so that a sound file is not refused: two PackBits bytes
    // yield at most 128, a ratio of 64, and the bound is 128.
    switch (compression) {
        case COMPRESSION_NONE:
            return 1;
        case COMPRESSION_PACKBITS:
            return 128;  // two bytes code a run of 128
        case COMPRESSION_DEFLATE:
        case COMPRESSION_ADOBE_DEFLATE:
            return 1100;  // deflate's limit is 1032
        case COMPRESSION_LZW:
            return 4096;  // a code never stands for more than the table's 4096 entries
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG:
            // A bit at least for every 16 x 64 pixels, each of up to four 16-bit samples.
            return 8 * 16 * 64 * 8;
        // CheckStoredData then leaves out its size comparison, though the strips must still lie
        // inside the file.
        default:
            return 0;
    }
}

// Every strip or tile must lie inside the file, and together they must be able to hold the
// samples the header declares, before any buffer is sized from the declared pixels.
ImageError CheckStoredData(TiffFile& file, const Layout& layout, uint64_t fileSize) {
    TIFF* tiff = file.Get();
    const bool tiled = TIFFIsTiled(tiff) != 0;
    const uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    if (count == 0) return Damaged(file, "no strips");
    uint64_t stored = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int error = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &error);
        // The byte count is asked for only when the offset came through, so the second call cannot
        // overwrite the first one's error.
        const uint64_t bytes = error ? 0 : TIFFGetStrileByteCountWithErr(tiff, i, &error);
        // The offset is compared first so that fileSize - offset cannot wrap. In a file of 1000
        // bytes, a strip of 200 at offset 900 is refused because only 100 remain.
        if (error || offset > fileSize || bytes > fileSize - offset) {
            return Damaged(file, "a strip lies beyond the end of the file");
        }
        // Saturates, because a wrapped sum would look small and make the strips seem too short.
        stored = bytes > UINT64_MAX - stored ? UINT64_MAX : stored + bytes;
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const uint64_t expansion = MaxExpansion(compression);
    if (expansion == 0) return {};
    // With separate planes a scanline covers one sample only, so the strip size is multiplied by
    // the samples. The tile count already includes the tiles of every plane.
    const uint64_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
    const uint64_t needed = tiled ? TIFFTileSize64(tiff) * static_cast<uint64_t>(count)
                                  : TIFFScanlineSize64(tiff) * layout.height * planes;
    // Dividing the need avoids an overflow that multiplying the stored size could cause. For 1000
    // x 1000 pixels of 3 bytes under deflate, 3000000 / 1100 = 2727, so fewer than 2727 stored
    // bytes are refused. A need of 0 means libtiff could not work out the size.
    if (needed == 0 || needed / expansion > stored) {
        return Damaged(file, "the strips are too short for the declared pixels");
    }
    return {};
}

// Integer samples of every photometric libtiff knows, as premultiplied RGBA.
ImageError DecodeThroughRgba(TiffFile& file, const Layout& layout, const ReadOptions& options,
                             RgbImage& out) {
    TIFF* tiff = file.Get();
    char message[1024] = "";
    // Separates the two kinds of failure: a layout the conversion does not take is unsupported,
    // while one that fails to start below is damaged.
    if (!TIFFRGBAImageOK(tiff, message)) return Failure(ImageErrorCode::kUnsupported, message);
    TIFFRGBAImage rgba{};
    // The 1 makes the conversion stop at the first read error instead of carrying on with pixels
    // missing.
    if (!TIFFRGBAImageBegin(&rgba, tiff, 1, message)) return Damaged(file, message);
    // The stored order: the orientation is applied later, for all formats alike.
    rgba.orientation = ORIENTATION_TOPLEFT;
    // With both orientations equal nothing is flipped, so raster index i is also the pixel index
    // in the output.
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    // Widened before multiplying, since a 32-bit product of 65536 x 65536 would come out as 0.
    const size_t count = static_cast<size_t>(layout.width) * layout.height;
    // Not cleared first: the conversion writes every pixel or fails.
    std::unique_ptr<uint32_t[]> raster;
    int done = 0;
    // rgba has no destructor to free what libtiff attached to it, so a failed allocation must pass
    // through TIFFRGBAImageEnd too.
    try {
        raster.reset(new uint32_t[count]);
        done = TIFFRGBAImageGet(&rgba, raster.get(), layout.width, layout.height);
    } catch (...) {
        TIFFRGBAImageEnd(&rgba);
        throw;
    }
    TIFFRGBAImageEnd(&rgba);
    // The flag counts even when the conversion claims success, because the JPEG decoder reports
    // corrupt data only as a warning.
    if (!done || file.Messages().failed) return Damaged(file, "cannot decode the pixels");
    // Filled locally and moved out at the end, so a failed decode leaves the caller's image
    // untouched.
    RgbImage image = MakeRgbImage(layout.width, layout.height);
    uint8_t* o = image.pixels.data();
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = raster[i];
        const uint32_t alpha = TIFFGetA(p);
        const uint32_t colour[3] = {TIFFGetR(p), TIFFGetG(p), TIFFGetB(p)};
        // The pointer runs on through all pixels, three bytes each, with no gap between rows. The
        // final argument says that the colours are already multiplied by alpha; libtiff does this
        // for unassociated alpha as well.
        for (int c = 0; c < 3; ++c, ++o) {
            *o = OverBackground(colour[c], alpha, options.background[c], true);
        }
    }
    out = std::move(image);
    return {};
}

// Every sample of the picture, plane after plane, rows packed, in the machine's byte order.
ImageError ReadAllSamples(TiffFile& file, const Layout& layout, std::unique_ptr<uint8_t[]>& data) {
    TIFF* tiff = file.Get();
    // With a single sample both arrangements are the same bytes, so that case is read as one
    // contiguous plane.
    const bool separate = layout.planar == PLANARCONFIG_SEPARATE && layout.samples > 1;
    const int planes = separate ? layout.samples : 1;
    const size_t sampleBytes = layout.bits / 8u;
    // The step from one pixel to the next within a plane: for three 32-bit samples it is 12 bytes
    // when contiguous and 4 when separate.
    const size_t pixelBytes = sampleBytes * (separate ? 1u : layout.samples);
    const size_t rowBytes = pixelBytes * layout.width;
    const size_t planeBytes = rowBytes * layout.height;
    // Not cleared first: the strips or tiles below write every byte or the read fails.
    data.reset(new uint8_t[planeBytes * static_cast<size_t>(planes)]);

    if (TIFFIsTiled(tiff)) {
        uint32_t tileWidth = 0, tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        const tmsize_t tileBytes = TIFFTileSize(tiff);
        const size_t tileRow = pixelBytes * tileWidth;
        // The copies below read tileHeight rows of tileRow bytes at most, so a tile that libtiff
        // sizes smaller than that must be refused.
        if (tileWidth == 0 || tileHeight == 0 || tileBytes <= 0 ||
            static_cast<uint64_t>(tileBytes) < static_cast<uint64_t>(tileRow) * tileHeight) {
            return Damaged(file, "bad tile layout");
        }
        std::vector<uint8_t> tile(static_cast<size_t>(tileBytes));
        for (int plane = 0; plane < planes; ++plane) {
            for (uint32_t ty = 0; ty < layout.height; ty += tileHeight) {
                for (uint32_t tx = 0; tx < layout.width; tx += tileWidth) {
                    const uint32_t index =
                        TIFFComputeTile(tiff, tx, ty, 0, static_cast<uint16_t>(plane));
                    // Anything short of a full tile is a failure, as the buffer is reused and
                    // would still hold bytes of the tile before.
                    if (TIFFReadEncodedTile(tiff, index, tile.data(), tileBytes) != tileBytes) {
                        return Damaged(file, "cannot read a tile");
                    }
                    // Tiles at the right and bottom edges are stored full size, and only the part
                    // inside the picture is copied. With width 100 and tiles of 64, the second
                    // tile gives 36 pixels per row.
                    const uint32_t rows = std::min(tileHeight, layout.height - ty);
                    const size_t used = pixelBytes * std::min(tileWidth, layout.width - tx);
                    for (uint32_t r = 0; r < rows; ++r) {
                        std::memcpy(
                            data.get() + plane * planeBytes + (ty + r) * rowBytes + tx * pixelBytes,
                            tile.data() + r * tileRow, used);
                    }
                }
            }
        }
        return {};
    }
    uint32_t rowsPerStrip = layout.height;
    // The default is 2^32 - 1, meaning one strip for the whole picture, so the value is cut down
    // to the height.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (rowsPerStrip == 0 || rowsPerStrip > layout.height) rowsPerStrip = layout.height;
    for (int plane = 0; plane < planes; ++plane) {
        for (uint32_t row = 0; row < layout.height; row += rowsPerStrip) {
            const uint32_t rows = std::min(rowsPerStrip, layout.height - row);
            // The last strip may be shorter: a height of 100 in strips of 16 rows ends with one of
            // 4.
            const auto want = static_cast<tmsize_t>(rows * rowBytes);
            const uint32_t strip = TIFFComputeStrip(tiff, row, static_cast<uint16_t>(plane));
            // Strips are as wide as the picture, so they decode straight into place. A short read
            // must fail, because the buffer was not cleared and would show leftover memory.
            if (TIFFReadEncodedStrip(tiff, strip, data.get() + plane * planeBytes + row * rowBytes,
                                     want) != want) {
                return Damaged(file, "cannot read a strip");
            }
        }
    }
    return {};
}

// Also limits the buffer in ReadAllSamples to 64 bytes a pixel: 8 samples of 8 bytes.
constexpr uint16_t kMaxFloatSamples = 8;

// Grey or RGB of 32 or 64 bits, with alpha and a few extra samples, which are skipped.
bool FloatKindSupported(const Layout& layout) {
    const bool photometricOk =
        !layout.photometricKnown || layout.photometric == PHOTOMETRIC_MINISBLACK ||
        layout.photometric == PHOTOMETRIC_MINISWHITE || layout.photometric == PHOTOMETRIC_RGB;
    // The lower limit on samples keeps channel numbers inside the pixel: a file declared RGB with
    // only 2 samples would otherwise be read beyond its data. The bit test also makes sure that
    // samples are whole bytes.
    return (layout.bits == 32 || layout.bits == 64) && photometricOk &&
           layout.samples >= layout.ColourChannels() && layout.samples <= kMaxFloatSamples;
}

// Copies the bytes out because the address need not be aligned for the type. Any depth other than
// 64 is read as 32, so FloatKindSupported must have passed first.
double FloatSample(const uint8_t* at, int bits) {
    if (bits == 64) {
        double d;
        std::memcpy(&d, at, sizeof d);
        return d;
    }
    float f;
    std::memcpy(&f, at, sizeof f);
    return f;
}

// Floating-point grey or RGB, 0..1 per component, optionally with alpha.
ImageError DecodeFloat(TiffFile& file, const Layout& layout, const ReadOptions& options,
                       RgbImage& out) {
    const int colours = layout.ColourChannels();
    std::unique_ptr<uint8_t[]> data;
    if (ImageError e = ReadAllSamples(file, layout, data)) return e;
    // The reads can return their full length although a JPEG warning was recorded.
    if (file.Messages().failed) return Damaged(file, "cannot decode the pixels");

    const bool separate = layout.planar == PLANARCONFIG_SEPARATE;
    const size_t sampleBytes = layout.bits / 8u;
    const size_t count = static_cast<size_t>(layout.width) * layout.height;
    auto sample = [&](size_t pixel, int channel) {
        // Counts samples, not bytes. For pixel 5, channel 2 of a 100-pixel picture, separate
        // planes give 2 * 100 + 5 = 205, and 4 contiguous samples give 5 * 4 + 2 = 22.
        const size_t index = separate ? channel * count + pixel : pixel * layout.samples + channel;
        return FloatSample(data.get() + index * sampleBytes, layout.bits);
    };
    const bool inverted = layout.photometricKnown && layout.photometric == PHOTOMETRIC_MINISWHITE;
    // Alpha is the sample right after the colours, so there must be more samples than colours for
    // that index to exist.
    const bool alpha = layout.HasAlpha() && layout.samples > colours;
    const bool premultiplied = layout.firstExtra == EXTRASAMPLE_ASSOCALPHA;
    RgbImage image = MakeRgbImage(layout.width, layout.height);
    uint8_t* o = image.pixels.data();
    for (size_t p = 0; p < count; ++p, o += 3) {
        const uint32_t a = alpha ? FromFloat(sample(p, colours)) : 255u;
        for (int c = 0; c < 3; ++c) {
            // Grey uses channel 0 for all three output components.
            double v = sample(p, colours == 3 ? c : 0);
            // In MINISWHITE 0 is white, so a stored 0.25 becomes 0.75. Alpha is not inverted.
            if (inverted) v = 1.0 - v;
            o[c] = OverBackground(FromFloat(v), a, options.background[c], premultiplied);
        }
    }
    out = std::move(image);
    return {};
}

}  // namespace

namespace detail {

// Works from cheap to costly: header, pixel count, position and size of the stored data, then
// pixels. The properties are filled in before the later checks, so they are set even when the
// pixels are refused. A null image asks for the properties alone.
ImageError ReadTiff(std::span<const uint8_t> bytes, const ReadOptions& options,
                    ImageProperties& properties, RgbImage* image) {
    TiffFile file(bytes);
    if (!file.Get()) return Damaged(file, "cannot open");
    TIFF* tiff = file.Get();
    const Layout layout = ReadLayout(tiff);
    properties.format = ImageFormat::kTiff;
    properties.pixelWidth = layout.width;
    properties.pixelHeight = layout.height;
    properties.bitsPerComponent = layout.bits;
    properties.floatComponents = layout.format == SAMPLEFORMAT_IEEEFP;
    properties.colorModel = ModelOf(layout.photometric, layout.photometricKnown);
    properties.hasAlpha = layout.HasAlpha();
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    // Passed on as the tag gives it; the pixels keep their stored order.
    properties.orientation = orientation;
    float resX = 0.0f, resY = 0.0f;
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Without an absolute unit the two numbers give only a ratio, so no resolution is reported.
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resX) && resX > 0.0f &&
        (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
        // Written as a negated comparison so that NaN is caught along with zero and negative
        // values; the horizontal value then serves for both.
        if (!TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resY) || !(resY > 0.0f)) resY = resX;
        properties.hasResolution = true;
        properties.dpiX = DotsPerInch(resX, unit);
        properties.dpiY = DotsPerInch(resY, unit);
    }
    // Comes before the return for a null image, so asking only for properties also fails on a
    // picture over the limit.
    if (ImageError e = CheckPixelCount(layout.width, layout.height, options.maxPixels)) return e;
    if (!image) return {};
    const bool floating = layout.format == SAMPLEFORMAT_IEEEFP;
    if (floating && !FloatKindSupported(layout)) {
        return Failure(ImageErrorCode::kUnsupported, "floating-point samples of this kind");
    }
    // Must stay ahead of both decoders, which size their buffers from the declared width and
    // height.
    if (ImageError e = CheckStoredData(file, layout, bytes.size())) return e;
    if (floating) return DecodeFloat(file, layout, options, *image);
    return DecodeThroughRgba(file, layout, options, *image);
}

}  // namespace detail
}  // namespace imageio
