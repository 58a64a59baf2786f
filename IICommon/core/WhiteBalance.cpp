/*
 * Turns a light, given as temperature and tint, into a colour transform and applies it to 24-bit
 * pixels in linear light. ApplyWhiteBalance is the full path: SelectWhiteBalance settles
 * temperature and tint from the mode, if need be by measuring the picture, SetWhiteBalance builds
 * and stores the transform, and ApplyTransform runs the pixels through it. The tables from
 * CreateGammaTables serve both the measuring and the pixels, so they must exist first. The last
 * stored transform is shared between callers under a mutex. Two further functions convert a
 * picture's bytes between sRGB and linear.
 */
#include "WhiteBalance.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "ByteCount.h"
#include "Exposure.h"
#include "SRGBTransfer.h"
#include "SampleAccess.h"

namespace lomo {
namespace {

// Linear sRGB to XYZ for the D50 white, in the two roundings the transform uses.
const Matrix3 kSRGBToXYZ4 =
    SetMatrix(0.4361, 0.3851, 0.1431, 0.2225, 0.7169, 0.0606, 0.0139, 0.0971, 0.7141);
const Matrix3 kSRGBToXYZ5 =
    SetMatrix(0.43607, 0.38515, 0.14307, 0.22249, 0.71687, 0.06061, 0.01392, 0.09708, 0.7141);

// The Bradford cone-response matrix (K. M. Lam, 1985), XYZ to cone responses.
const Matrix3 kBradford =
    SetMatrix(0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296);

// Temperature and tint for modes 2 to 7, indexed by mode - 2: mode 5 gives 2850 and 0. The order
// of the rows is therefore part of the interface.
constexpr WhiteBalanceTemperature kFixedSettings[6] = {
    {5500, 10}, {6500, 10}, {7500, 10}, {2850, 0}, {3800, 21}, {5500, 0},
};

// Side in pixels of the square blocks that EstimateWhiteBalance sums.
constexpr std::int32_t kBlock = 128;

// At the ends of the temperature range the light's white leaves the sRGB gamut and one
// clip level falls to 0 or below: that channel of every pixel would then be lost and a
// grey would turn cyan (or grey) instead of bluer (or warmer). A small floor keeps it.
constexpr double kMinClipLevel = 0.05;

std::mutex& TransformMutex() {
    static std::mutex mutex;
    return mutex;
}

// The returned reference may be used only while TransformMutex is held.
WhiteBalanceTransform& StoredTransform() {
    static WhiteBalanceTransform transform;
    return transform;
}

// One output contribution of an input channel value to the three output channels (the
// fourth lane pads the record to 16 bytes so that the three sums can be formed together).
struct alignas(16) ChannelTerms {
    std::int32_t out[4];
};

void ApplyTransform(const WhiteBalanceContext& context, const WhiteBalanceTransform& transform,
                    const std::uint8_t* preMap, const LomoImage& image) {
    // The matrix in fixed point with 10 fraction bits: 1.5 becomes 1536. The shift by 10 in the
    // pixel loop takes the factor out again.
    std::int32_t m[9];
    for (int k = 0; k < 9; ++k) {
        m[k] = static_cast<std::int32_t>(std::trunc(transform.matrix[k] * 1024.0 + 0.5));
    }
    // Everything before the sums depends on one byte alone: the optional byte map, the
    // decoding, the clip level and the matrix column. One table per input channel.
    std::vector<ChannelTerms> terms(3 * 256);
    for (int c = 0; c < 3; ++c) {
        const double level = transform.clip[c];
        // The clip level on the 12-bit scale of decode8: 0.5 becomes 2048, and brighter input of
        // that channel is cut to it.
        const std::int32_t clip =
            level < 0 ? 0 : static_cast<std::int32_t>(std::trunc(level * 4095.0 + 0.5));
        for (int v = 0; v < 256; ++v) {
            const std::uint8_t byte = preMap ? preMap[v] : static_cast<std::uint8_t>(v);
            const std::int32_t linear = std::min<std::int32_t>(context.decode8[byte], clip);
            ChannelTerms& t = terms[static_cast<std::size_t>(256 * c + v)];
            // Row k is the output channel and column c the input channel, both with blue first as
            // in the pixels.
            for (int k = 0; k < 3; ++k) t.out[k] = m[3 * k + c] * linear;
            t.out[3] = 0;
        }
    }
    const ChannelTerms* tb = terms.data();
    const ChannelTerms* tg = tb + 256;
    const ChannelTerms* tr = tb + 512;
    const std::uint8_t* encode = context.encode8;
    const auto stride = static_cast<std::int32_t>(image.stride);
    const std::int32_t width = image.width;
    for (std::int64_t y = 0; y < image.height; ++y) {
        std::uint8_t* p = image.data + RowOffset(y, stride);
        for (std::int32_t x = 0; x < width; ++x, p += 3) {
            const ChannelTerms& b = tb[p[0]];
            const ChannelTerms& g = tg[p[1]];
            const ChannelTerms& r = tr[p[2]];
            std::int32_t out[4];
            for (int k = 0; k < 4; ++k) {
                // Negative matrix entries can push a sum below 0 and large ones above 4095. The
                // limits keep it a valid index into the 4096 entries of encode8.
                out[k] = std::min(std::max((b.out[k] + g.out[k] + r.out[k]) >> 10, 0), 4095);
            }
            p[0] = encode[out[0]];
            p[1] = encode[out[1]];
            p[2] = encode[out[2]];
        }
    }
}

}  // namespace

// On success the caller owns the tables and releases them with FreeGammaTables; on failure
// *context is left as it was.
std::int32_t CreateGammaTables(WhiteBalanceContext** context) {
    if (!context) return kLomoBadArgument;
    auto* c = new (std::nothrow) WhiteBalanceContext();
    if (!c) return kLomoNoMemory;
    FillByteTables(c->decode8, c->encode8);
    *context = c;
    return kLomoOK;
}

std::int32_t FreeGammaTables(WhiteBalanceContext* context) {
    delete context;
    return kLomoOK;
}

// Builds the XYZ matrix that carries colours seen under white1 over to white2: to cone responses,
// a separate scale for each cone, and back. The products apply from right to left.
Matrix3 MapWhiteMatrix(ChromaticityXY white1, ChromaticityXY white2) {
    const Vector3 w1 = MulMatrixVector(kBradford, XYToXYZ(white1));
    const Vector3 w2 = MulMatrixVector(kBradford, XYToXYZ(white2));
    Matrix3 scale{};
    for (int k = 0; k < 3; ++k) {
        // A cone the first white does not excite is left as it is.
        const double ratio = w1[k] > 1e-12 ? w2[k] / w1[k] : 1.0;
        // Index 4 k is the diagonal. The floor of 0.1 keeps each scale positive, so the matrix
        // stays invertible, which BuildWhiteBalanceTransform depends on: a ratio of 0.02 becomes
        // 0.1.
        scale[4 * k] = std::max(0.1, ratio);
    }
    Matrix3 inverse;
    InvertMatrix(kBradford, &inverse);
    return MulMatrix(inverse, MulMatrix(scale, kBradford));
}

// First forms t, which takes D50-based XYZ to the linear RGB seen under the given light, then
// inverts it to get the correction. A default-constructed transform is returned when t cannot be
// scaled or inverted.
WhiteBalanceTransform BuildWhiteBalanceTransform(ChromaticityXY white) {
    const Vector3 d50 = XYToXYZ(D50WhiteXY());
    Matrix3 toRGB4;
    Matrix3 toRGB5;
    InvertMatrix(kSRGBToXYZ4, &toRGB4);
    InvertMatrix(kSRGBToXYZ5, &toRGB5);
    Matrix3 t = MulMatrix(toRGB4, MapWhiteMatrix(D50WhiteXY(), white));
    const double peak = MaxVectorEntry(MulMatrixVector(t, d50));
    // Written as a negation so that a NaN peak is caught too.
    if (!(peak > 1e-12)) return {};
    // The brightest channel of the light's white becomes 1, so the clip levels derived from it do
    // not exceed 1.
    t = ScaleMatrix(t, 1.0 / peak);
    Matrix3 back;
    if (!InvertMatrix(t, &back)) return {};
    WhiteBalanceTransform out;
    out.matrix = ReverseMatrix(MulMatrix(toRGB5, back));
    // These are the channel values of the light's white, which the matrix takes back to D50 and so
    // to a neutral. Cutting input at them keeps bright areas from ending up tinted.
    const Vector3 levels = MulMatrixVector(t, d50);
    // Listed from last to first because the pixels store blue first.
    out.clip = {std::max(levels[2], kMinClipLevel), std::max(levels[1], kMinClipLevel),
                std::max(levels[0], kMinClipLevel)};
    return out;
}

WhiteBalanceTransform SetWhiteBalance(std::int32_t temperature, std::int32_t tint) {
    WhiteBalanceTransform transform;
    // 5000 with tint 10 is the neutral setting and keeps the default-constructed transform, with
    // nothing computed.
    if (temperature != 5000 || tint != 10) {
        transform = BuildWhiteBalanceTransform(TemperatureToXY(temperature, tint));
    }
    // The transform is built before the lock is taken, so other callers wait only for the copy.
    std::lock_guard<std::mutex> lock(TransformMutex());
    StoredTransform() = transform;
    return transform;
}

WhiteBalanceTransform CurrentWhiteBalanceTransform() {
    std::lock_guard<std::mutex> lock(TransformMutex());
    return StoredTransform();
}

// Estimates the gains that would make the picture's near-neutral blocks grey, from linear sums per
// block. The outputs are written only on success.
std::int32_t EstimateWhiteBalance(double* blueGain, double* greenGain, double* redGain,
                                  const std::uint8_t* pixels, std::int32_t width,
                                  std::int32_t height, std::int32_t stride,
                                  const std::uint16_t* decode8) {
    if (!blueGain || !greenGain || !redGain || !decode8 ||
        !IsUsablePicture(pixels, width, height, stride)) {
        return kLomoBadArgument;
    }
    // Only whole blocks count: a width of 300 gives 2 columns and leaves out the last 44 pixels.
    // With a side under 128 there are no blocks and the gains all come out as 1.
    const std::int64_t columns = width / kBlock;
    const std::int64_t rows = height / kBlock;
    const std::int64_t blocks = columns * rows;
    // The trailing parentheses set the sums to zero, which the additions below rely on.
    std::unique_ptr<double[]> sums(
        new (std::nothrow) double[static_cast<std::size_t>(3 * blocks)]());
    if (!sums) return kLomoNoMemory;
    for (std::int64_t y = 0; y < rows * kBlock; ++y) {
        const std::uint8_t* p = pixels + RowOffset(y, stride);
        double* rowSums = sums.get() + 3 * (y / kBlock) * columns;
        for (std::int64_t x = 0; x < columns * kBlock; ++x, p += 3) {
            double* s = rowSums + 3 * (x / kBlock);
            s[0] += decode8[p[0]];
            s[1] += decode8[p[1]];
            s[2] += decode8[p[2]];
        }
    }
    // Ever wider notions of near-neutral until some block qualifies.
    const double bounds[2][2] = {{0.5, 2.0}, {0.3, 3.0}};
    double total[3] = {0, 0, 0};
    std::int64_t counted = 0;
    // A ratio of 2.5 fails the first pass and fits the second. The third pass has no bounds and
    // takes each block that has some blue and red; the loop ends after the first pass that counted
    // a block.
    for (int pass = 0; pass < 3 && counted == 0; ++pass) {
        for (std::int64_t k = 0; k < blocks; ++k) {
            const double* s = sums.get() + 3 * k;
            // Blue and red are divisors below, so a block without either is left out in all
            // passes.
            if (std::fabs(s[0]) < 1e-6 || std::fabs(s[2]) < 1e-6) continue;
            if (pass < 2) {
                const double gr = s[1] / s[2];
                const double gb = s[1] / s[0];
                const double lo = bounds[pass][0];
                const double hi = bounds[pass][1];
                if (!(gr > lo && gr < hi && gb > lo && gb < hi)) continue;
            }
            for (int c = 0; c < 3; ++c) total[c] += s[c];
            ++counted;
        }
    }
    double mean[3];
    for (int c = 0; c < 3; ++c) {
        mean[c] = counted > 0 ? total[c] / (static_cast<double>(counted) * kBlock * kBlock) : 0.0;
        // Keeps the divisions below defined when no block counted or a channel is entirely 0.
        if (mean[c] == 0.0) mean[c] = 1.0;
    }
    // The strongest channel gets gain 1 and the others more: blue, green and red means of 1000,
    // 2000 and 1600 give 2, 1 and 1.25.
    const double top = std::max(mean[0], std::max(mean[1], mean[2]));
    *blueGain = top / mean[0];
    *greenGain = top / mean[1];
    *redGain = top / mean[2];
    return kLomoOK;
}

ChromaticityXY NeutralToXY(double r, double g, double b) {
    return XYZToXY(MulMatrixVector(kSRGBToXYZ4, {r, g, b}));
}

// The reciprocals of the gains are the colour the light gives a grey, so the gains must not be 0.
// Note the order, red first, unlike EstimateWhiteBalance.
WhiteBalanceTemperature NeutralToTemperature(double redGain, double greenGain, double blueGain) {
    const TemperatureTint tt =
        XYToTemperature(NeutralToXY(1.0 / redGain, 1.0 / greenGain, 1.0 / blueGain));
    WhiteBalanceTemperature out;
    // Rounds to steps of 50: 5130 becomes 5150. The limits are applied while the value is still a
    // double, since converting one outside the 32-bit range is undefined.
    const double rounded = std::trunc(tt.temperature / 50.0 + 0.5) * 50.0;
    out.temperature = static_cast<std::int32_t>(std::clamp(
        rounded, static_cast<double>(kMinTemperature), static_cast<double>(kMaxTemperature)));
    out.tint = static_cast<std::int32_t>(std::clamp(
        std::round(tt.tint), static_cast<double>(kMinTint), static_cast<double>(kMaxTint)));
    return out;
}

// Settles temperature and tint for the mode, then builds and stores the transform. The pixels and
// decode8 are read only in automatic mode, and an unknown mode returns before the stored transform
// changes.
std::int32_t SelectWhiteBalance(std::int32_t mode, std::int32_t temperature, std::int32_t tint,
                                const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                std::int32_t stride, const std::uint16_t* decode8,
                                WhiteBalanceTransform* built) {
    if (mode == kWhiteBalanceCustom) {
        temperature = std::clamp(temperature, kMinTemperature, kMaxTemperature);
        tint = std::clamp(tint, kMinTint, kMaxTint);
    } else if (mode == kWhiteBalanceAuto) {
        double gb = 1;
        double gg = 1;
        double gr = 1;
        temperature = 5000;
        tint = 10;
        // Without an estimate the light stays neutral.
        if (EstimateWhiteBalance(&gb, &gg, &gr, pixels, width, height, stride, decode8) ==
            kLomoOK) {
            const WhiteBalanceTemperature found = NeutralToTemperature(gr, gg, gb);
            // The estimate is held to a moderate range, so an odd picture cannot force an extreme
            // correction: 2900 becomes 3800 and a tint of -6 becomes 0.
            temperature = std::clamp(found.temperature, 3800, 8500);
            tint = std::max(found.tint, 0);
        }
    } else if (mode >= 2 && mode <= 7) {
        temperature = kFixedSettings[mode - 2].temperature;
        tint = kFixedSettings[mode - 2].tint;
    } else if (mode == kWhiteBalanceNeutral) {
        temperature = 5000;
        tint = 10;
    } else {
        return kLomoBadArgument;
    }
    const WhiteBalanceTransform transform = SetWhiteBalance(temperature, tint);
    if (built) *built = transform;
    return kLomoOK;
}

// Corrects the picture in place and also replaces the stored transform. Automatic mode measures
// the pixels as they stand, before preMap, which takes effect only in ApplyTransform and may be
// null.
std::int32_t ApplyWhiteBalance(WhiteBalanceContext* context, WhiteBalanceSetting setting,
                               const LomoImage& image, const std::uint8_t* preMap) {
    if (!context || image.format != kLomoFormatBGR8) return kLomoBadArgument;
    if (image.stride != static_cast<std::int32_t>(image.stride) ||
        !IsUsablePicture(image.data, image.width, image.height,
                         static_cast<std::int32_t>(image.stride))) {
        return kLomoBadArgument;
    }
    WhiteBalanceTransform transform;
    const std::int32_t code = SelectWhiteBalance(
        setting.mode, setting.temperature, setting.tint, image.data, image.width, image.height,
        static_cast<std::int32_t>(image.stride), context->decode8, &transform);
    if (code != kLomoOK) return code;
    // The transform just built is applied, whatever another caller stores meanwhile.
    ApplyTransform(*context, transform, preMap, image);
    return kLomoOK;
}

namespace {

// Maps bytes to bytes, so dark levels merge when going to linear: sRGB 0 to 6 all become 0, and
// linear 1 comes back as 13. Converting there and back therefore loses detail.
std::int32_t MapEveryByte(const LomoImage& image, bool toSRGB) {
    if (image.format != kLomoFormatBGR8 || !UsableImage(image)) return kLomoBadArgument;
    std::uint8_t map[256];
    if (toSRGB) {
        FillEncodeTable(map, 256, 255.0);
    } else {
        FillDecodeTable(map, 256, 255.0);
    }
    ApplyByteMap(image, map);
    return kLomoOK;
}

}  // namespace

std::int32_t ConvertLinearToSRGB(const LomoImage& image) {
    return MapEveryByte(image, true);
}

std::int32_t ConvertSRGBToLinear(const LomoImage& image) {
    return MapEveryByte(image, false);
}

}  // namespace lomo
