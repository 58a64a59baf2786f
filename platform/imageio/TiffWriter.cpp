// TIFF writing through libtiff, strip by strip from the caller's rows into the output file:
// besides the picture itself only one strip is held (and libtiff's compressed copy of it).
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ImageWriter.h"
#include "Internal.h"

namespace imageio {
namespace {

// Strips of about this many bytes keep the buffers small and the strip tables short.
constexpr int64_t kStripBytes = int64_t{256} << 10;
// Classic TIFF offsets are 32 bits; beyond this the file is written as BigTIFF.
constexpr uint64_t kClassicLimit = uint64_t{3} << 30;

// Serves libtiff both as the file handle and as the user pointer of the message handlers. The sink
// is borrowed, and an empty message means that no error was reported.
struct WriterState {
    detail::ByteSink* sink;
    char message[400];
};

WriterState* StateOf(thandle_t handle) {
    return static_cast<WriterState*>(handle);
}

// Keeps the first message only, since later ones tend to follow from it. The result 1 marks the
// message as dealt with, so libtiff's global handler stays out of it.
int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    auto* state = static_cast<WriterState*>(user);
    if (state->message[0] != '\0') return 1;
    char text[300];
    std::vsnprintf(text, sizeof text, format, args);
    std::snprintf(state->message, sizeof state->message, "%s: %s", module ? module : "", text);
    return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

tmsize_t ReadProc(thandle_t handle, void* out, tmsize_t count) {
    // A negative count must not reach the cast, where -1 would become a huge length.
    if (count <= 0) return 0;
    return static_cast<tmsize_t>(StateOf(handle)->sink->Read(out, static_cast<size_t>(count)));
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t count) {
    if (count < 0) return -1;
    // The sink answers only yes or no, so a write counts either in full or as failed.
    return StateOf(handle)->sink->Write(data, static_cast<size_t>(count)) ? count : -1;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    detail::ByteSink* sink = StateOf(handle)->sink;
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = sink->Position();
    if (whence == SEEK_END) base = sink->Size();
    // The sum is checked for wrapping before the sink is asked to move.
    if (offset > UINT64_MAX - base || !sink->Seek(base + offset)) return static_cast<toff_t>(-1);
    return sink->Position();
}

// The sink belongs to the caller of Encode, so closing the TIFF does not touch it.
int CloseProc(thandle_t) {
    return 0;
}
toff_t SizeProc(thandle_t handle) {
    return StateOf(handle)->sink->Size();
}
int MapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapProc(thandle_t, void*, toff_t) {}

uint16_t CompressionTag(TiffCompression compression) {
    switch (compression) {
        case TiffCompression::kLzw:
            return COMPRESSION_LZW;
        case TiffCompression::kPackBits:
            return COMPRESSION_PACKBITS;
        case TiffCompression::kNone:
            // Leaves the switch so that a value outside the enumeration also ends up uncompressed.
            break;
    }
    return COMPRESSION_NONE;
}

ImageError Failure(ImageErrorCode code, const std::string& what) {
    return MakeError(code, "TIFF: " + what);
}

// Writes the rows into the sink; proceed is asked before each strip.
ImageError Encode(const RowSource& rows, TiffCompression compression, detail::ByteSink& sink,
                  const detail::Progress& proceed) {
    // Must come first: the size check below divides by the height.
    if (rows.width <= 0 || rows.height <= 0 || !rows.row) {
        return Failure(ImageErrorCode::kInvalidArgument, "no picture");
    }
    // The TIFF tags for the sides hold 32 bits. The division makes sure that width * 3 * height
    // fits in an int64_t, so the products below cannot overflow.
    if (rows.width > UINT32_MAX || rows.height > UINT32_MAX ||
        rows.width > INT64_MAX / 3 / rows.height) {
        return Failure(ImageErrorCode::kTooLarge, "sides too long");
    }
    const int64_t rowBytes = rows.width * 3;
    // Decided on the raw size, because the compressed size is not known yet. 30000 x 30000 is 2.7
    // billion bytes and stays classic; 40000 x 30000 is 3.6 billion and becomes BigTIFF.
    const bool big = static_cast<uint64_t>(rowBytes * rows.height) > kClassicLimit;
    // Has to outlive the TIFF, as closing it may still write through the sink and report errors.
    WriterState state{&sink, ""};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &state);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &state);
    TIFF* tiff = TIFFClientOpenExt("output", big ? "w8" : "w", &state, ReadProc, WriteProc,
                                   SeekProc, CloseProc, SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!tiff) return Failure(ImageErrorCode::kCannotWrite, state.message);

    // A width of 1000 gives 262144 / 3000 = 87 rows. A width of 100000 gives 0, which is raised to
    // 1, so a very long row becomes a strip of its own.
    const auto rowsPerStrip =
        static_cast<uint32_t>(std::clamp<int64_t>(kStripBytes / rowBytes, 1, rows.height));
    const uint16_t method = CompressionTag(compression);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rows.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    // Must be set before the predictor, a tag that libtiff knows only once the LZW codec is in
    // place.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, method);
    // Differences between neighbours compress photographs far better under LZW.
    if (method == COMPRESSION_LZW) TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 72.0f);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 72.0f);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    const std::vector<uint8_t>& profile = detail::SrgbProfile();
    if (!profile.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()),
                     profile.data());
    }

    bool ok = true;
    try {
        // The strip is ours to change: libtiff's predictor works in place.
        std::vector<uint8_t> strip(static_cast<size_t>(rowBytes) * rowsPerStrip);
        // Offered to the row callback as working space. What counts is the pointer it returns,
        // which may lead elsewhere, as it does in RowsOf.
        std::vector<uint8_t> scratch(static_cast<size_t>(rowBytes));
        for (int64_t top = 0; ok && top < rows.height; top += rowsPerStrip) {
            // The fraction is the part already written: it starts at 0 and stays below 1. A
            // refusal ends in the same kCannotWrite error as a failed strip.
            if (proceed && !proceed(static_cast<double>(top) / static_cast<double>(rows.height))) {
                ok = false;
                break;
            }
            // The last strip takes what is left: 100 rows in strips of 87 end with one of 13.
            const int64_t count = std::min<int64_t>(rowsPerStrip, rows.height - top);
            for (int64_t r = 0; r < count; ++r) {
                const uint8_t* row = rows.row(top + r, scratch.data());
                if (!row) {
                    std::snprintf(state.message, sizeof state.message, "row %lld is missing",
                                  static_cast<long long>(top + r));
                    ok = false;
                    break;
                }
                std::memcpy(strip.data() + r * rowBytes, row, static_cast<size_t>(rowBytes));
            }
            const auto size = static_cast<tmsize_t>(count * rowBytes);
            // A missing row has cleared ok, so its half-filled strip is not written. The division
            // is exact because top moves in whole strips.
            ok = ok && TIFFWriteEncodedStrip(tiff, static_cast<uint32_t>(top / rowsPerStrip),
                                             strip.data(), size) == size;
        }
    } catch (...) {
        // The row and progress callbacks may throw, and the TIFF must be closed while state still
        // exists.
        TIFFClose(tiff);
        throw;
    }
    // Written explicitly because TIFFClose returns nothing, so a failure there would go unnoticed.
    ok = ok && TIFFWriteDirectory(tiff);
    TIFFClose(tiff);
    if (!ok) {
        return Failure(ImageErrorCode::kCannotWrite,
                       state.message[0] ? state.message : "cannot write the strips");
    }
    return {};
}

// Copies no pixels: the callback refers to the image, which must outlive the returned source.
RowSource RowsOf(const RgbImage& image) {
    RowSource rows;
    rows.width = image.width;
    rows.height = image.height;
    rows.row = [&image](int64_t y, uint8_t*) { return image.Row(y); };
    return rows;
}

}  // namespace

ImageError WriteTiff(const std::string& path, const RowSource& rows, TiffCompression compression,
                     const WriteControl& control) {
    // The callback holds the arguments by reference, so it may run only during this call.
    return detail::EncodeToFile(path, control, "TIFF",
                                [&](detail::ByteSink& sink, const detail::Progress& proceed) {
                                    return Encode(rows, compression, sink, proceed);
                                });
}

ImageError WriteTiff(const std::string& path, const RgbImage& image, TiffCompression compression,
                     const WriteControl& control) {
    // Tested before RowsOf, whose rows point straight into the image's pixels.
    if (!detail::WellFormed(image)) {
        return MakeError(ImageErrorCode::kInvalidArgument, "TIFF: no picture");
    }
    return WriteTiff(path, RowsOf(image), compression, control);
}

}  // namespace imageio
