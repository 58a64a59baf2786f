// JPEG 2000 through openjpeg: JP2 files and bare codestreams read from memory, JP2 files
// written tile by tile into a sink.
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "ImageWriter.h"
#include "Internal.h"

namespace imageio {
namespace {

constexpr uint8_t kJp2Signature[] = {0x00, 0x00, 0x00, 0x0C, 'j',  'P',
                                     0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kCodestreamSignature[] = {0xFF, 0x4F, 0xFF, 0x51};

// JPEG 2000 can code a flat area in next to nothing, so the format gives no floor on the
// bytes a picture needs; no photograph comes near one byte for 65536 pixels, and a file
// below it is refused before openjpeg sizes its buffers (4 bytes a sample) from the header.
constexpr uint64_t kMostPixelsPerByte = uint64_t{1} << 16;
// Tiles bound the encoder's pixel buffer: a full one takes 1024 * 1024 * 3 bytes, 3 MiB, however
// large the picture is.
constexpr uint32_t kTileSide = 1024;
constexpr int kMaxResolutions = 6;

bool StartsWith(std::span<const uint8_t> bytes, std::span<const uint8_t> magic) {
    // The size is compared first, so std::equal cannot run past the end of a short input.
    return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

// Where OnError leaves openjpeg's text; an empty string means that none came. It is handed to the
// codec by address, so it is declared before the codec and outlives it.
struct Messages {
    char message[300] = "";
};

void OnError(const char* text, void* user) {
    auto* messages = static_cast<Messages*>(user);
    // The first message is kept, so that errors following from it do not hide the cause.
    if (messages->message[0] != '\0') return;
    // A longer text is cut to 299 characters and still ends in a zero, which strlen below relies
    // on.
    std::snprintf(messages->message, sizeof messages->message, "%s", text);
    // openjpeg's messages end with a line break.
    const size_t n = std::strlen(messages->message);
    if (n > 0 && messages->message[n - 1] == '\n') messages->message[n - 1] = '\0';
}

void Ignore(const char*, void*) {}

// The input as openjpeg's stream callbacks see it: a view that owns nothing, and a position that
// all three callbacks keep within 0 to bytes.size().
struct MemorySource {
    std::span<const uint8_t> bytes;
    uint64_t position = 0;
};

OPJ_SIZE_T ReadSource(void* out, OPJ_SIZE_T count, void* user) {
    auto* source = static_cast<MemorySource*>(user);
    // openjpeg takes -1 as the end of the stream. With 10 bytes left, a request for 4096 answers
    // 10 and the next one lands here.
    if (source->position >= source->bytes.size()) return static_cast<OPJ_SIZE_T>(-1);
    const size_t n = std::min<uint64_t>(count, source->bytes.size() - source->position);
    std::memcpy(out, source->bytes.data() + source->position, n);
    source->position += n;
    return n;
}

OPJ_OFF_T SkipSource(OPJ_OFF_T count, void* user) {
    auto* source = static_cast<MemorySource*>(user);
    const int64_t size = static_cast<int64_t>(source->bytes.size());
    // The target is held inside the input and the distance really moved is answered: at 90 of 100
    // bytes, a skip of 20 stops at 100 and answers 10.
    const int64_t at = std::clamp<int64_t>(static_cast<int64_t>(source->position) + count, 0, size);
    const OPJ_OFF_T moved = at - static_cast<int64_t>(source->position);
    source->position = static_cast<uint64_t>(at);
    return moved;
}

OPJ_BOOL SeekSource(OPJ_OFF_T to, void* user) {
    auto* source = static_cast<MemorySource*>(user);
    // Seeking exactly to the end is allowed, and the next read then reports the end. A refused
    // seek leaves the position as it was.
    if (to < 0 || static_cast<uint64_t>(to) > source->bytes.size()) return OPJ_FALSE;
    source->position = static_cast<uint64_t>(to);
    return OPJ_TRUE;
}

// These deleters let unique_ptr free openjpeg's objects on every early return and when something
// throws.
struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using Codec = std::unique_ptr<opj_codec_t, CodecDeleter>;
using Stream = std::unique_ptr<opj_stream_t, StreamDeleter>;
using Image = std::unique_ptr<opj_image_t, ImageDeleter>;

// openjpeg wants the thread count after the decoder or encoder is set up and before the header is
// read or compression starts, so both callers place this call there.
void UseThreads(opj_codec_t* codec) {
    if (!opj_has_thread_support()) return;
    // hardware_concurrency may answer 0 when it does not know, which the clamp turns into one
    // thread.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    opj_codec_set_threads(codec, static_cast<int>(threads));
}

ImageError Damaged(const Messages& messages, const char* otherwise) {
    // What openjpeg reported is more precise than the caller's general text, which serves when no
    // message came.
    return detail::FormatError(ImageErrorCode::kDamaged, "JPEG 2000",
                               messages.message[0] ? messages.message : otherwise);
}

ImageError Unsupported(const char* what) {
    return detail::FormatError(ImageErrorCode::kUnsupported, "JPEG 2000", what);
}

// One sample as 8 bits, from any precision and signedness.
uint8_t To8Bits(int32_t value, const opj_image_comp_t& comp) {
    // 64 bits leave room for the offset and for the multiplication by 255 at up to 31 bits of
    // precision. ToRgb has refused precisions outside 1 to 31, so the shifts below are valid.
    int64_t v = value;
    // Signed samples are moved up by half their range: at 8 bits, -128..127 becomes 0..255.
    if (comp.sgnd) v += int64_t{1} << (comp.prec - 1);
    const int64_t top = (int64_t{1} << comp.prec) - 1;
    // Lossy decoding can overshoot the nominal range; without the clamp such a sample would wrap
    // round in the cast.
    v = std::clamp<int64_t>(v, 0, top);
    if (comp.prec == 8) return static_cast<uint8_t>(v);
    // Scales to 0..255 with rounding. At 12 bits top is 4095, so 2048 gives (522240 + 2047) / 4095
    // = 128; at 1 bit, 1 gives 255.
    return static_cast<uint8_t>((v * 255 + top / 2) / top);
}

uint8_t Clamp8(double v) {
    // The colour conversion can leave the byte range: luma 255 with cr 127 gives about 433 for
    // red, which becomes 255.
    return static_cast<uint8_t>(std::clamp(std::lrint(v), 0l, 255l));
}

// The decoded components as 8-bit RGB: grey or colour, alpha blended over the background,
// subsampled components spread over their pixels.
ImageError ToRgb(const opj_image_t& decoded, const ReadOptions& options, RgbImage& out) {
    const int64_t width = decoded.x1 - decoded.x0;
    const int64_t height = decoded.y1 - decoded.y0;
    const uint32_t count = decoded.numcomps;
    const bool colour = count >= 3;
    // With one or two components the first is grey; a second one can then be the alpha.
    const uint32_t colours = colour ? 3 : 1;
    int alphaIndex = -1;
    for (uint32_t c = 0; c < count; ++c) {
        const opj_image_comp_t& comp = decoded.comps[c];
        // dx and dy are divisors below and the precision sets the shifts in To8Bits, so bad values
        // are refused before any sample is read.
        if (!comp.data || comp.dx == 0 || comp.dy == 0 || comp.prec < 1 || comp.prec > 31) {
            return Unsupported("component layout");
        }
        // Each component must cover the picture at its sampling.
        const uint64_t needW = (static_cast<uint64_t>(width) + comp.dx - 1) / comp.dx;
        // Rounded up, because a partly covered sample is still needed: 5 pixels at dx 2 need 3
        // samples, as pixel 4 reads sample 4 / 2 = 2. This check keeps the lookups in sample
        // inside the component's data.
        const uint64_t needH = (static_cast<uint64_t>(height) + comp.dy - 1) / comp.dy;
        if (comp.w < needW || comp.h < needH) return Unsupported("component sizes");
        if (comp.alpha && alphaIndex < 0) alphaIndex = static_cast<int>(c);
    }
    // Where no component is flagged as alpha, a single one beyond the colours is taken for it: the
    // second of two or the fourth of four.
    if (alphaIndex < 0 && count == colours + 1) alphaIndex = static_cast<int>(colours);
    // An alpha among the first components would otherwise be read as grey, red, green or blue.
    if (alphaIndex >= 0 && static_cast<uint32_t>(alphaIndex) < colours) {
        return Unsupported("alpha in place of a colour");
    }
    const bool ycc = colour && decoded.color_space == OPJ_CLRSPC_SYCC;
    RgbImage image = MakeRgbImage(width, height);
    // Dividing the pixel's position by the sampling repeats a subsampled value over its pixels: at
    // dx 2, pixels 4 and 5 both read column 2. Each component has its own row length, comp.w.
    auto sample = [&](uint32_t c, int64_t x, int64_t y) {
        const opj_image_comp_t& comp = decoded.comps[c];
        return comp
            .data[static_cast<size_t>(y / comp.dy) * comp.w + static_cast<size_t>(x / comp.dx)];
    };
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* o = image.Row(y);
        for (int64_t x = 0; x < width; ++x, o += 3) {
            uint8_t rgb[3];
            if (ycc) {
                const double luma = To8Bits(sample(0, x, y), decoded.comps[0]);
                // To8Bits has brought signed and unsigned chroma alike to 0..255, so neutral lies
                // at 128 in both cases.
                const double cb = To8Bits(sample(1, x, y), decoded.comps[1]) - 128.0;
                const double cr = To8Bits(sample(2, x, y), decoded.comps[2]) - 128.0;
                rgb[0] = Clamp8(luma + 1.402 * cr);
                rgb[1] = Clamp8(luma - 0.344136 * cb - 0.714136 * cr);
                rgb[2] = Clamp8(luma + 1.772 * cb);
            } else {
                for (uint32_t c = 0; c < 3; ++c) {
                    // A grey picture gives the same first component to all three channels.
                    const uint32_t from = colour ? c : 0;
                    rgb[c] = To8Bits(sample(from, x, y), decoded.comps[from]);
                }
            }
            // Without an alpha component 255 is used, with which OverBackground answers the colour
            // unchanged.
            const uint32_t alpha = alphaIndex >= 0
                                       ? To8Bits(sample(static_cast<uint32_t>(alphaIndex), x, y),
                                                 decoded.comps[alphaIndex])
                                       : 255u;
            for (int c = 0; c < 3; ++c) {
                // The alpha is treated as straight, not premultiplied: colour 200 at alpha 128
                // over background 255 gives (25600 + 32385 + 127) / 255 = 227.
                o[c] = detail::OverBackground(rgb[c], alpha, options.background[c], false);
            }
        }
    }
    // The caller's picture is replaced only here, so a refusal above leaves it untouched.
    out = std::move(image);
    return {};
}

// Reads size bytes, most significant first; 00 00 01 02 gives 258. There is no bounds check here:
// callers make sure the bytes exist, and that size is at most 8.
uint64_t BigEndian(std::span<const uint8_t> bytes, size_t at, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = v << 8 | bytes[at + static_cast<size_t>(i)];
    return v;
}

// The content of the first box of the type among the boxes, or nothing.
std::span<const uint8_t> FindBox(std::span<const uint8_t> boxes, const char* type) {
    size_t at = 0;
    // at never passes the end, because each length is checked against what is left, so the
    // subtraction cannot wrap. Fewer than 8 bytes left cannot hold another box header.
    while (boxes.size() - at >= 8) {
        // A box starts with its length, header included, and its four-letter type. A length of 20
        // therefore means 12 bytes of content after the 8 of the header.
        uint64_t length = BigEndian(boxes, at, 4);
        size_t header = 8;
        // Length 1 announces a 64-bit length after the type, which makes the header 16 bytes long.
        if (length == 1) {
            if (boxes.size() - at < 16) return {};
            length = BigEndian(boxes, at + 8, 8);
            header = 16;
        } else if (length == 0) {
            length = boxes.size() - at;  // the last box runs to the end
        }
        // A length shorter than the header would make the content's size wrap and could keep the
        // loop from moving on; one past the end would read outside the input. Either ends the
        // search with nothing.
        if (length < header || length > boxes.size() - at) return {};
        if (std::memcmp(boxes.data() + at + 4, type, 4) == 0) {
            return boxes.subspan(at + header, static_cast<size_t>(length) - header);
        }
        at += static_cast<size_t>(length);
    }
    return {};
}

// The codestream: the whole input, or a JP2 file's contiguous codestream box.
std::span<const uint8_t> Codestream(std::span<const uint8_t> bytes) {
    if (StartsWith(bytes, kCodestreamSignature)) return bytes;
    // Without such a box the span is empty, which CheckSizeMarker reports as a missing codestream.
    return FindBox(bytes, "jp2c");
}

// The resolution box of the header, display resolution before capture resolution, in dots
// per inch; false where the file gives none.
bool Resolution(std::span<const uint8_t> bytes, double& dpiX, double& dpiY) {
    // A missing outer box needs no test of its own: searching an empty span yields an empty span,
    // and the size check below skips it.
    const std::span<const uint8_t> res = FindBox(FindBox(bytes, "jp2h"), "res ");
    for (const char* type : {"resd", "resc"}) {
        const std::span<const uint8_t> box = FindBox(res, type);
        // Ten bytes are read: a two-byte numerator and denominator for vertical, the same for
        // horizontal, then one exponent byte for each direction.
        if (box.size() < 10) continue;
        // The value is n / d * 10^e with a signed exponent. For example 2835 / 1 with exponent 0
        // is 2835 dots per metre, times 0.0254 about 72 dots per inch. A zero denominator gives 0,
        // which counts as no resolution.
        auto perMetre = [&](size_t at, size_t exponent) {
            const double n = static_cast<double>(BigEndian(box, at, 2));
            const double d = static_cast<double>(BigEndian(box, at + 2, 2));
            const auto e = static_cast<int8_t>(box[exponent]);
            return d > 0 ? n / d * std::pow(10.0, e) : 0.0;
        };
        constexpr double kMetresPerInch = 0.0254;
        const double vertical = perMetre(0, 8) * kMetresPerInch;
        const double horizontal = perMetre(4, 9) * kMetresPerInch;
        // Both directions must be usable; otherwise the capture box gets its turn, and the outputs
        // stay unset until a box qualifies.
        if (vertical > 0 && horizontal > 0) {
            dpiX = horizontal;
            dpiY = vertical;
            return true;
        }
    }
    return false;
}

// What the size marker right after the codestream's start declares, checked before openjpeg
// sizes anything from it: the pixels against the limit, and the tiles against the bytes, for
// every tile has at least one tile-part of a start-of-tile (12 bytes) and a start-of-data.
ImageError CheckSizeMarker(std::span<const uint8_t> bytes, int64_t maxPixels) {
    constexpr size_t kSizFields = 2 + 2 + 2 + 8 * 4 + 2;  // marker, length, Rsiz .. Csiz
    constexpr uint64_t kLeastTilePart = 14;
    const std::span<const uint8_t> stream = Codestream(bytes);
    // 42 bytes cover the start marker and the fields counted above, so the reads in field, which
    // end at byte 40, stay inside the stream.
    if (stream.size() < 2 + kSizFields || !StartsWith(stream, kCodestreamSignature)) {
        return detail::FormatError(ImageErrorCode::kDamaged, "JPEG 2000", "no codestream");
    }
    auto field = [&](int index) {
        // The eight sizes follow the start marker, the size marker, its length and Rsiz, 2 bytes
        // each, hence offset 8.
        return BigEndian(stream, 8 + 4 * static_cast<size_t>(index), 4);
    };
    const uint64_t xsiz = field(0), ysiz = field(1), x0 = field(2), y0 = field(3);
    const uint64_t tileW = field(4), tileH = field(5), tileX0 = field(6), tileY0 = field(7);
    // Besides an empty picture this refuses what the tile count below cannot take: a zero tile
    // side would divide by zero, and a tile origin beyond the picture's could make the subtraction
    // wrap.
    if (xsiz <= x0 || ysiz <= y0 || tileW == 0 || tileH == 0 || tileX0 > x0 || tileY0 > y0) {
        return detail::FormatError(ImageErrorCode::kDamaged, "JPEG 2000", "bad size marker");
    }
    if (ImageError e = detail::CheckPixelCount(static_cast<int64_t>(xsiz - x0),
                                               static_cast<int64_t>(ysiz - y0), maxPixels)) {
        return e;
    }
    // Tiles are counted from the tile origin and rounded up: 2500 x 1500 pixels in tiles of 1024
    // make 3 * 2 = 6, which need at least 84 bytes. Both factors fit in 32 bits, so the product
    // fits in 64.
    const uint64_t tiles =
        ((xsiz - tileX0 + tileW - 1) / tileW) * ((ysiz - tileY0 + tileH - 1) / tileH);
    if (tiles > stream.size() / kLeastTilePart) {
        return detail::FormatError(ImageErrorCode::kDamaged, "JPEG 2000",
                                   "the file is too short for the declared tiles");
    }
    return {};
}

ColorModel ModelOf(const opj_image_t& image) {
    if (image.color_space == OPJ_CLRSPC_CMYK) return ColorModel::kCmyk;
    // Fewer than three components count as grey whatever colour space is declared, in line with
    // ToRgb. What remains, sYCC included, is reported as RGB.
    if (image.color_space == OPJ_CLRSPC_GRAY || image.numcomps < 3) return ColorModel::kGray;
    return ColorModel::kRgb;
}

}  // namespace

namespace detail {

bool IsJpeg2000(std::span<const uint8_t> bytes) {
    return StartsWith(bytes, kJp2Signature) || StartsWith(bytes, kCodestreamSignature);
}

ImageError ReadJpeg2000(std::span<const uint8_t> bytes, const ReadOptions& options,
                        ImageProperties& properties, RgbImage* image) {
    if (ImageError e = CheckSizeMarker(bytes, options.maxPixels)) return e;
    Messages messages;
    const bool jp2 = StartsWith(bytes, kJp2Signature);
    Codec codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec) throw std::bad_alloc();
    opj_set_error_handler(codec.get(), OnError, &messages);
    opj_set_warning_handler(codec.get(), Ignore, nullptr);
    opj_set_info_handler(codec.get(), Ignore, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return Damaged(messages, "cannot decode");
    // A codestream cut short is damage, not a picture with its last part missing.
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
    UseThreads(codec.get());

    // The stream keeps a pointer to source, so source is declared first and is destroyed after it.
    MemorySource source{bytes};
    Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream) throw std::bad_alloc();
    // No free function is given, since source lives on this stack frame and is not openjpeg's to
    // release.
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    // The callbacks cannot tell openjpeg how long the input is, so the length is given separately.
    opj_stream_set_user_data_length(stream.get(), bytes.size());
    opj_stream_set_read_function(stream.get(), ReadSource);
    opj_stream_set_skip_function(stream.get(), SkipSource);
    opj_stream_set_seek_function(stream.get(), SeekSource);

    opj_image_t* header = nullptr;
    const bool read = opj_read_header(stream.get(), codec.get(), &header);
    // Ownership is taken before the result is looked at, so an image handed back by a failed call
    // is freed too.
    Image decoded(header);
    if (!read || !decoded) return Damaged(messages, "cannot read the header");
    properties.format = ImageFormat::kJpeg2000;
    // Widened before subtracting, so an end before the start turns negative and is refused by
    // CheckPixelCount instead of wrapping to a huge size.
    properties.pixelWidth = static_cast<int64_t>(decoded->x1) - decoded->x0;
    properties.pixelHeight = static_cast<int64_t>(decoded->y1) - decoded->y0;
    properties.colorModel = ModelOf(*decoded);
    properties.hasResolution = Resolution(bytes, properties.dpiX, properties.dpiY);
    // comps[0] is read next, which needs at least one component.
    if (decoded->numcomps == 0) return Damaged(messages, "no components");
    properties.bitsPerComponent = static_cast<int>(decoded->comps[0].prec);
    properties.hasAlpha = decoded->numcomps == 2 || decoded->numcomps == 4;
    for (uint32_t c = 0; c < decoded->numcomps; ++c) {
        // A component flagged as alpha counts whatever the number of components.
        if (decoded->comps[c].alpha) properties.hasAlpha = true;
    }
    // The size marker passed this limit already; here it is applied to the size openjpeg itself
    // took from the header.
    if (ImageError e =
            CheckPixelCount(properties.pixelWidth, properties.pixelHeight, options.maxPixels)) {
        return e;
    }
    // A caller that wants the properties alone stops here, so files whose pixels are refused below
    // can still be described. The colour profile is filled in only after decoding.
    if (!image) return {};
    if (decoded->numcomps > 4) return Unsupported("more than four components");
    if (decoded->color_space == OPJ_CLRSPC_CMYK || decoded->color_space == OPJ_CLRSPC_EYCC) {
        return Unsupported("this colour space");
    }
    const uint64_t pixels = static_cast<uint64_t>(properties.pixelWidth) *
                            static_cast<uint64_t>(properties.pixelHeight);
    // 100 million pixels need at least 100000000 / 65536 = 1525 bytes. The division rounds down,
    // so pictures under 65536 pixels pass.
    if (pixels / kMostPixelsPerByte > bytes.size()) {
        return detail::FormatError(ImageErrorCode::kDamaged, "JPEG 2000",
                                   "the file is too short for the declared pixels");
    }
    if (!opj_decode(codec.get(), stream.get(), decoded.get()) ||
        !opj_end_decompress(codec.get(), stream.get())) {
        return Damaged(messages, "cannot decode the pixels");
    }
    if (decoded->icc_profile_buf && decoded->icc_profile_len > 0) {
        // Copied, because the buffer belongs to decoded and goes with it. The pixels are not
        // converted with the profile here.
        properties.iccProfile.assign(decoded->icc_profile_buf,
                                     decoded->icc_profile_buf + decoded->icc_profile_len);
    }
    return ToRgb(*decoded, options, *image);
}

}  // namespace detail

namespace {

OPJ_SIZE_T WriteSink(void* data, OPJ_SIZE_T count, void* user) {
    // A sink's write counts as whole or failed; -1 is openjpeg's sign for failure. The sink itself
    // keeps the reason.
    return static_cast<detail::ByteSink*>(user)->Write(data, count) ? count
                                                                    : static_cast<OPJ_SIZE_T>(-1);
}

// openjpeg skips over room it fills in later, so the sink has to accept moves as well as writes. A
// negative target is refused before the cast to unsigned.
OPJ_OFF_T SkipSink(OPJ_OFF_T count, void* user) {
    auto* sink = static_cast<detail::ByteSink*>(user);
    const int64_t at = static_cast<int64_t>(sink->Position()) + count;
    if (at < 0 || !sink->Seek(static_cast<uint64_t>(at))) return -1;
    return count;
}

OPJ_BOOL SeekSink(OPJ_OFF_T to, void* user) {
    return to >= 0 && static_cast<detail::ByteSink*>(user)->Seek(static_cast<uint64_t>(to));
}

// Quality 1 is lossless (the reversible 5/3 wavelet); below it the irreversible 9/7 at a
// compression ratio from 2:1 just below the top to 100:1 at 0.
void SetQuality(opj_cparameters_t& parameters, double quality) {
    parameters.tcp_numlayers = 1;
    // Makes openjpeg spend its bits by the ratio in tcp_rates, of which one entry is used for the
    // single layer.
    parameters.cp_disto_alloc = 1;
    if (quality >= 1.0) {
        parameters.irreversible = 0;
        parameters.tcp_rates[0] = 0;  // every bit
        return;
    }
    parameters.irreversible = 1;
    // The ratio falls exponentially, so equal steps of quality change it by equal factors: 0.5
    // gives 2 * sqrt(50), about 14:1.
    parameters.tcp_rates[0] = static_cast<float>(2.0 * std::pow(50.0, 1.0 - quality));
}

// Counts the resolutions, each half the size of the one before, that a side can hold before it
// shrinks below one pixel: 1 gives 1, 5 gives 3, and 32 or more reaches the limit of 6.
int Resolutions(int64_t side) {
    int levels = 1;
    while (levels < kMaxResolutions && (int64_t{1} << levels) <= side) ++levels;
    return levels;
}

// Shared by the memory and the file route, which differ in sink and progress. It sets up the
// codec, then copies the picture tile by tile into planes for openjpeg. It may throw
// std::bad_alloc, which Guarded or EncodeToFile turns into an error.
ImageError Encode(const RgbImage& image, double quality, detail::ByteSink& sink,
                  const detail::Progress& proceed) {
    if (!detail::WellFormed(image)) {
        return MakeError(ImageErrorCode::kInvalidArgument, "JPEG 2000: no picture");
    }
    // Half the 32-bit range lets the sides fit a signed int and keeps the rounding up in across
    // and down from overflowing.
    if (image.width > UINT32_MAX / 2 || image.height > UINT32_MAX / 2) {
        return MakeError(ImageErrorCode::kTooLarge, "JPEG 2000: sides too long");
    }
    // Clamping does not remove a NaN, which would go on into the compression ratio.
    if (std::isnan(quality)) {
        return MakeError(ImageErrorCode::kInvalidArgument, "JPEG 2000: quality");
    }
    const auto width = static_cast<uint32_t>(image.width);
    const auto height = static_cast<uint32_t>(image.height);
    // A picture smaller than a full tile becomes a tile of its own size.
    const uint32_t tileWidth = std::min(width, kTileSide);
    const uint32_t tileHeight = std::min(height, kTileSide);

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    SetQuality(parameters, std::clamp(quality, 0.0, 1.0));
    parameters.tile_size_on = OPJ_TRUE;
    parameters.cp_tdx = static_cast<int>(tileWidth);
    parameters.cp_tdy = static_cast<int>(tileHeight);
    // The shorter side decides, since it runs out of pixels first.
    parameters.numresolution = Resolutions(std::min(tileWidth, tileHeight));
    parameters.tcp_mct = 1;  // the colour transform, which lossless keeps reversible

    opj_image_cmptparm_t components[3];
    std::memset(components, 0, sizeof components);
    for (opj_image_cmptparm_t& c : components) {
        c.dx = 1;
        c.dy = 1;
        c.w = width;
        c.h = height;
        c.prec = 8;
        c.sgnd = 0;
    }
    // This creates the description without sample buffers; the pixels arrive later through
    // opj_write_tile.
    Image header(opj_image_tile_create(3, components, OPJ_CLRSPC_SRGB));
    if (!header) throw std::bad_alloc();
    // The picture's extent has to be set by hand, as the component sizes alone do not give it.
    header->x1 = width;
    header->y1 = height;

    Messages messages;
    Codec codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec) throw std::bad_alloc();
    opj_set_error_handler(codec.get(), OnError, &messages);
    opj_set_warning_handler(codec.get(), Ignore, nullptr);
    opj_set_info_handler(codec.get(), Ignore, nullptr);
    // Names openjpeg's own message or else the step that failed. On a cancel or a disk error the
    // file's own error replaces this one in EncodeToFile.
    auto failed = [&](const char* what) {
        return detail::FormatError(ImageErrorCode::kCannotWrite, "JPEG 2000",
                                   messages.message[0] ? messages.message : what);
    };
    if (!opj_setup_encoder(codec.get(), &parameters, header.get())) return failed("set-up");
    UseThreads(codec.get());
    Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream) throw std::bad_alloc();
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), WriteSink);
    opj_stream_set_skip_function(stream.get(), SkipSink);
    opj_stream_set_seek_function(stream.get(), SeekSink);
    if (!opj_start_compress(codec.get(), header.get(), stream.get())) return failed("start");

    // One tile at a time, as planes of bytes.
    std::vector<uint8_t> tile(static_cast<size_t>(tileWidth) * tileHeight * 3);
    const uint32_t across = (width + tileWidth - 1) / tileWidth;
    const uint32_t down = (height + tileHeight - 1) / tileHeight;
    for (uint32_t ty = 0; ty < down; ++ty) {
        for (uint32_t tx = 0; tx < across; ++tx) {
            // The part done counts finished tiles: with six it runs 0, 1/6 up to 5/6 and does not
            // reach 1 here. The memory route passes no progress function.
            if (proceed && !proceed(static_cast<double>(ty * across + tx) / (across * down))) {
                return failed("cancelled");
            }
            const uint32_t left = tx * tileWidth, top = ty * tileHeight;
            // Edge tiles are cut to the picture: at width 2500 the third tile starts at 2048 and
            // is 452 wide.
            const uint32_t w = std::min(tileWidth, width - left);
            const uint32_t h = std::min(tileHeight, height - top);
            const size_t plane = static_cast<size_t>(w) * h;
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* in = image.At(left, top + y);
                for (uint32_t x = 0; x < w; ++x, in += 3) {
                    // openjpeg takes the components one after the other without gaps, so rows are
                    // spaced by this tile's own w, not by tileWidth. In a tile of 452 x 1024 the
                    // green plane starts at byte 462848.
                    for (int c = 0; c < 3; ++c) tile[c * plane + y * w + x] = in[c];
                }
            }
            // Tiles must come in index order, row by row, and the size must match this tile's
            // exactly, hence plane * 3 and not tile.size().
            if (!opj_write_tile(codec.get(), ty * across + tx, tile.data(),
                                static_cast<OPJ_UINT32>(plane * 3), stream.get())) {
                return failed("cannot write a tile");
            }
        }
    }
    // Finishing writes out what is still buffered and goes back through the seek callback to fill
    // in the codestream box's length, so the file is not valid before this succeeds.
    if (!opj_end_compress(codec.get(), stream.get())) return failed("cannot finish");
    return {};
}

// Keeps exceptions from leaving EncodeJpeg2000; running out of memory is told apart from the rest.
ImageError Guarded(const std::function<ImageError()>& run) {
    try {
        return run();
    } catch (const std::bad_alloc&) {
        return MakeError(ImageErrorCode::kNoMemory, "JPEG 2000: out of memory");
    } catch (...) {
        return MakeError(ImageErrorCode::kInternal, "JPEG 2000: unexpected failure");
    }
}

}  // namespace

EncodeResult EncodeJpeg2000(const RgbImage& image, double quality) {
    EncodeResult result;
    result.error = Guarded([&] {
        detail::MemorySink sink;
        if (ImageError e = Encode(image, quality, sink, nullptr)) return e;
        result.bytes = std::move(sink.Bytes());
        return ImageError{};
    });
    // An error comes with no bytes, so a caller cannot mistake a partial result for a file.
    if (result.error) result.bytes.clear();
    return result;
}

ImageError WriteJpeg2000(const std::string& path, const RgbImage& image, double quality,
                         const WriteControl& control) {
    // The encoder writes straight into the temporary file, moving back in it where openjpeg asks,
    // so the encoded file is not gathered in memory first.
    return detail::EncodeToFile(path, control, "JPEG 2000",
                                [&](detail::ByteSink& sink, const detail::Progress& proceed) {
                                    return Encode(image, quality, sink, proceed);
                                });
}

}  // namespace imageio
