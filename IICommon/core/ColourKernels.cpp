/*
 * Changes the colours of 24-bit blue-green-red pictures in place. Each kernel refuses unusable
 * geometry, prepares what depends only on its parameters, and then walks the rows once, replacing
 * three bytes per pixel and leaving row padding alone. Contrast and saturation share a single walk
 * when both apply. The per-pixel work is integer arithmetic with table look-ups or shifts, so
 * rounding is mostly downwards and the order of the steps affects the result.
 */
#include "ColourKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "ByteCount.h"
#include "StyleTable.h"

namespace lomo {
namespace {

// The detour through 1 rounds k to steps of 2^-23; the table depends on that rounding.
void BuildContrastTable8(std::int32_t contrast, std::uint8_t table[256]) {
    const float k = (static_cast<float>(contrast) / 200.0f + 1.0f) - 1.0f;
    for (int x = 0; x < 256; ++x) {
        std::int32_t v;
        if (x < 128) {
            // The shift is a triangle that is 0 at levels 0 and 128 and peaks at 64. With contrast
            // 100, k is 0.5 and level 64 becomes 64 - 32 = 32, while its mirror 192 becomes 224.
            v = x - static_cast<std::int32_t>(k * static_cast<float>(64 - std::abs(x - 64)));
        } else {
            v = x + static_cast<std::int32_t>(k * static_cast<float>(64 - std::abs(x - 192)));
        }
        // Inside -300..199 every entry is a level already; beyond, white would wrap to black.
        table[x] = ClampByte(v);
    }
}

template <typename PixelFn>
void ForEachPixel(std::uint8_t* image, std::int32_t width, std::int32_t height, std::int32_t stride,
                  PixelFn fn) {
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* p = image + RowOffset(y, stride);
        for (std::int32_t x = 0; x < width; ++x, p += 3) fn(p);
    }
}

}  // namespace

namespace {

// Saturation needs the channel and the pixel's largest channel only, so one 256 x 256
// table per call holds every result: row M, column v. A grey pixel (all channels M) maps
// onto itself through entry (M, M), which is why it needs no test of its own.
template <bool kContrast>
void SaturatePixels(std::uint8_t* image, std::int32_t width, std::int32_t height,
                    std::int32_t stride, const std::uint8_t* curve, const std::uint8_t* table) {
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* p = image + RowOffset(y, stride);
        for (std::int32_t x = 0; x < width; ++x, p += 3) {
            unsigned c0 = p[0];
            unsigned c1 = p[1];
            unsigned c2 = p[2];
            if constexpr (kContrast) {
                c0 = curve[c0];
                c1 = curve[c1];
                c2 = curve[c2];
            }
            // The maximum is taken after the curve, so the combined walk gives the same result as
            // contrast followed by saturation. Shifting by 8 selects a row of 256 entries.
            const std::uint8_t* row = table + (std::max(c0, std::max(c1, c2)) << 8);
            p[0] = row[c0];
            p[1] = row[c1];
            p[2] = row[c2];
        }
    }
}

}  // namespace

std::int32_t ApplyContrastSaturation(std::uint8_t* image, std::int32_t width, std::int32_t height,
                                     std::int32_t stride, std::int32_t contrast,
                                     std::int32_t saturation) {
    if (!IsUsablePicture(image, width, height, stride)) return 0;
    std::uint8_t curve[256];
    for (int i = 0; i < 256; ++i) curve[i] = static_cast<std::uint8_t>(i);
    if (contrast != 0) BuildContrastTable8(contrast, curve);
    const bool saturate = saturation >= -100 && saturation <= 100 && saturation != 0;
    // Contrast gets its own walk only when no saturation walk follows. Otherwise SaturatePixels
    // applies the curve, and running it here too would apply it twice.
    if (contrast != 0 && !saturate) {
        ForEachPixel(image, width, height, stride, [&](std::uint8_t* p) {
            p[0] = curve[p[0]];
            p[1] = curve[p[1]];
            p[2] = curve[p[2]];
        });
    }
    if (saturation == 0) return 1;
    if (!saturate) return 0;

    std::int64_t a[256];
    std::int64_t b[256];
    for (std::int64_t i = 0; i < 256; ++i) {
        // a[m] + b[v] is 128 times v + saturation / 100 x (v - m), where m is the largest channel.
        // Saturation 50 with m = 200 and v = 100 gives -12799 + 19199 = 6400, and 6400 >> 7 = 50.
        // For v = m the two roundings cancel, so the largest channel never changes.
        a[i] = (50 - 128 * static_cast<std::int64_t>(saturation) * i) / 100;
        b[i] = 128 * i - a[i];
    }
    std::vector<std::uint8_t> table(256 * 256);
    for (int m = 0; m < 256; ++m) {
        // Strong saturation pushes small channels below 0, hence the clamp. Entries with v above m
        // are filled but not read, because m is the pixel's maximum.
        for (int v = 0; v < 256; ++v) table[(m << 8) + v] = ClampByte((b[v] + a[m]) >> 7);
    }
    if (contrast != 0) {
        SaturatePixels<true>(image, width, height, stride, curve, table.data());
    } else {
        SaturatePixels<false>(image, width, height, stride, curve, table.data());
    }
    return 1;
}

std::int32_t ApplyStyleLUT(std::uint8_t* image, std::int32_t width, std::int32_t height,
                           std::int32_t stride) {
    if (!IsUsablePicture(image, width, height, stride)) return 0;
    constexpr int kR = kStyleGridPoints * kStyleGridPoints;
    constexpr int kG = kStyleGridPoints;
    ForEachPixel(image, width, height, stride, [&](std::uint8_t* p) {
        const int b = p[0];
        const int g = p[1];
        const int r = p[2];
        // Index of the lower corner of the cell. A channel shifted by 4 is at most 15, so the
        // upper corner is at most grid point 16, the last of the 17.
        const int base = (r >> 4) * kR + (g >> 4) * kG + (b >> 4);
        const int fr = r & 15;
        const int fg = g & 15;
        const int fb = b & 15;
        // Corner weights in the order (dr, dg, db) = 000, 001, 010, 011, 100, 101, 110, 111.
        const int w[8] = {
            (16 - fr) * (16 - fg) * (16 - fb),
            (16 - fr) * (16 - fg) * fb,
            (16 - fr) * fg * (16 - fb),
            (16 - fr) * fg * fb,
            fr * (16 - fg) * (16 - fb),
            fr * (16 - fg) * fb,
            fr * fg * (16 - fb),
            fr * fg * fb,
        };
        const int offset[8] = {0, 1, kG, kG + 1, kR, kR + 1, kR + kG, kR + kG + 1};
        for (int plane = 0; plane < 3; ++plane) {
            const std::uint8_t* t = kStyleTable[plane] + base;
            int sum = 0;
            for (int c = 0; c < 8; ++c) sum += w[c] * t[offset[c]];
            // The eight weights sum to 16 x 16 x 16 = 4096, so the shift by 12 restores the byte
            // range without a clamp. A channel of 255 has fraction 15 in cell 15 and so still
            // mixes in a sixteenth of the grid point below the top.
            p[plane] = static_cast<std::uint8_t>(sum >> 12);
        }
    });
    return 1;
}

std::int32_t ApplyGrayscale(std::uint8_t* image, std::int32_t width, std::int32_t height,
                            std::int32_t stride) {
    if (!IsUsablePicture(image, width, height, stride)) return 0;
    ForEachPixel(image, width, height, stride, [](std::uint8_t* p) {
        const auto y = static_cast<std::uint8_t>(Luma(p[2], p[1], p[0]));
        p[0] = p[1] = p[2] = y;
    });
    return 1;
}

std::int32_t ApplyLensColor(std::uint8_t* image, std::int32_t width, std::int32_t height,
                            std::int32_t stride, std::int32_t lensR, std::int32_t lensG,
                            std::int32_t lensB, std::int32_t opacity, bool keepLuminosity) {
    if (!IsUsablePicture(image, width, height, stride)) return 0;
    // Leaves the picture exact; the trip through luma and chroma below would round some pixels.
    if (opacity == 0) return 1;
    // Opacities beyond 0..100 would overflow the fixed-point products.
    const auto a = static_cast<std::int32_t>(std::trunc(std::clamp(opacity, 0, 100) * 10.24 + 0.5));
    const std::int32_t yl = Luma(lensR, lensG, lensB);
    // The weights of each chroma sum to 0, so a grey lens has no chroma.
    const std::int32_t cbl = (-173 * lensR - 340 * lensG + 513 * lensB) >> 10;
    const std::int32_t crl = (512 * lensR - 429 * lensG - 83 * lensB) >> 10;
    ForEachPixel(image, width, height, stride, [&](std::uint8_t* p) {
        const std::int32_t b = p[0];
        const std::int32_t g = p[1];
        const std::int32_t r = p[2];
        const std::int32_t y = Luma(r, g, b);
        const std::int32_t cb = (-173 * r - 340 * g + 513 * b) >> 10;
        const std::int32_t cr = (512 * r - 429 * g - 83 * b) >> 10;
        // The filtered chroma scales each colour by the other's luma. The mix uses a as the
        // opacity on a scale of 1024, so 50 per cent is 512.
        const std::int32_t mixCb = (cb * (1024 - a) + ((cb * yl + y * cbl) >> 8) * a) >> 10;
        const std::int32_t mixCr = (cr * (1024 - a) + ((cr * yl + y * crl) >> 8) * a) >> 10;
        std::int32_t cbOut;
        std::int32_t crOut;
        std::int32_t lum;
        if (keepLuminosity) {
            // Bright pixels keep more of their own colour.
            const std::int32_t w = std::max(((3 * y) >> 1) - 128, 0);
            // The weight w is 0 up to luma 85 and reaches 254 at luma 255, so white is hardly
            // tinted.
            cbOut = (cb * w + mixCb * (256 - w)) >> 8;
            crOut = (cr * w + mixCr * (256 - w)) >> 8;
            lum = 1024 * y;
        } else {
            cbOut = mixCb;
            crOut = mixCr;
            // Luma in units of 1/1024, with the fraction masked off to leave a whole level. For y
            // = 200, a lens luma of 128 and opacity 50 it is 200 x 512 + 100 x 512, which is level
            // 150.
            lum = (y * (1024 - a) + ((y * yl) >> 8) * a) & ~1023;
        }
        // Back from luma and chroma to red, green and blue. Strong chroma can leave 0..255, so
        // each channel is clamped.
        p[2] = ClampByte((1437 * crOut + lum) >> 10);
        p[1] = ClampByte((-352 * cbOut - 731 * crOut + lum) >> 10);
        p[0] = ClampByte((1812 * cbOut + lum) >> 10);
    });
    return 1;
}

}  // namespace lomo
