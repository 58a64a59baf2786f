// Photos with an embedded profile other than sRGB are converted to sRGB on reading. The
// profile here has sRGB's red and green primaries swapped, so a converted pixel has its red
// and green swapped and any reading that ignores the profile shows at once.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ImageReader.h"
#include "TestImages.h"

namespace {

using namespace imageio;
using Bytes = std::vector<uint8_t>;

// Red and green are exchanged while the white point, the blue primary and the tone curve stay
// those of sRGB. Conversion therefore moves values between channels without changing their size:
// stored (200, 60, 30) means 200 of what sRGB calls green, and comes out as (60, 200, 30).
Bytes SwappedPrimariesProfile() {
    cmsCIExyY white = {0.3127, 0.3290, 1.0};  // D65
    const cmsCIExyYTRIPLE primaries = {
        {0.3000, 0.6000, 1.0},  // red at sRGB's green
        {0.6400, 0.3300, 1.0},  // green at sRGB's red
        {0.1500, 0.0600, 1.0},
    };
    // Parameters g, a, b, c, d of lcms curve type 4: (a*x + b)^g from d upwards and c*x below it,
    // which with these numbers is the sRGB curve.
    const double srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The profile keeps its own copy of the curve. The three channels share one curve, so it is
    // freed once.
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    // With no buffer the call just reports the size needed; the second call fills the buffer made
    // from it.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes out(size);
    cmsSaveProfileToMem(profile, out.data(), &size);
    cmsCloseProfile(profile);
    return out;
}

// libpng calls this for each piece it writes. The io pointer is the Bytes given to
// png_set_write_fn, so that vector must outlive the writing.
void Append(png_structp png, png_bytep data, size_t count) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + count);
}

// The output is memory and has nothing to flush. A null here would make libpng fall back on its
// own flush, which takes the io pointer for a FILE.
void NoFlush(png_structp) {}

Bytes PngWithProfile(const RgbImage& image, const Bytes& profile) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handler was given, so libpng reports an error by jumping back here. The structs are
    // released before the exception leaves the function.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot write a PNG");
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The profile has to be set before png_write_info, which writes it ahead of the pixel rows.
    png_set_iCCP(png, info, "swapped", PNG_COMPRESSION_TYPE_BASE, profile.data(),
                 static_cast<png_uint_32>(profile.size()));
    png_write_info(png, info);
    for (int64_t y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<uint8_t*>(image.Row(y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A JPEG written by libjpeg itself with the profile in an APP2 marker right after the start.
Bytes JpegWithProfile(const RgbImage& image, const Bytes& profile) {
    const Bytes plain = imagetest::MakeProgressiveJpeg(image);
    // An APP2 length counts its own 2 bytes, the 12 of the name with its zero, the 2 chunk numbers
    // and the profile, but not the marker. A 300-byte profile gives 316, stored as 0x01 0x3C. The
    // field has 16 bits, so a single chunk holds at most 65519 bytes of profile.
    const size_t length = 2 + 12 + 2 + profile.size();
    // The start marker, then APP2: length, the name with its terminating zero, chunk 1 of 1.
    std::string out = std::string("\xFF\xD8\xFF\xE2") + static_cast<char>(length >> 8) +
                      static_cast<char>(length & 0xFF) + std::string("ICC_PROFILE\0\1\1", 14);
    // The first two bytes of the plain file are its start marker, which is already in place, so
    // they are skipped.
    out.append(profile.begin(), profile.end());
    out.append(plain.begin() + 2, plain.end());
    return Bytes(out.begin(), out.end());
}

// One colour throughout keeps the JPEG loss tiny and lets a test look at any pixel.
RgbImage Flat(uint8_t r, uint8_t g, uint8_t b) {
    RgbImage image = MakeRgbImage(16, 16);
    for (int64_t i = 0; i < 16 * 16; ++i) {
        image.pixels[i * 3] = r;
        image.pixels[i * 3 + 1] = g;
        image.pixels[i * 3 + 2] = b;
    }
    return image;
}

// The tolerance is in 8-bit steps. It covers the rounding of the conversion and, for JPEG, the
// loss of the coding as well, hence 4 against 2.
struct ProfileCase {
    const char* name;
    Bytes (*make)(const RgbImage&, const Bytes&);
    int tolerance;
};
void PrintTo(const ProfileCase& c, std::ostream* os) {
    *os << c.name;
}

class EmbeddedProfile : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(EmbeddedProfile, ConvertedToSrgbByDefault) {
    const Bytes file = GetParam().make(Flat(200, 60, 30), SwappedPrimariesProfile());
    const ReadResult read = ReadImageFromMemory(file);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    // Converting the pixels does not drop the profile from the reported properties.
    EXPECT_FALSE(read.properties.iccProfile.empty());
    const uint8_t* p = read.image.At(8, 8);
    const int tolerance = GetParam().tolerance;
    EXPECT_NEAR(p[0], 60, tolerance);
    EXPECT_NEAR(p[1], 200, tolerance);
    EXPECT_NEAR(p[2], 30, tolerance);
}

// The counterpart of the test above: with conversion off the same file gives its stored numbers.
// This shows that the swap comes from the profile and not from the way the file was written.
TEST_P(EmbeddedProfile, KeptAsStoredWhenAskedTo) {
    const Bytes file = GetParam().make(Flat(200, 60, 30), SwappedPrimariesProfile());
    ReadOptions options;
    options.convertToSrgb = false;
    const ReadResult read = ReadImageFromMemory(file, options);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    const uint8_t* p = read.image.At(8, 8);
    const int tolerance = GetParam().tolerance;
    EXPECT_NEAR(p[0], 200, tolerance);
    EXPECT_NEAR(p[1], 60, tolerance);
    EXPECT_NEAR(p[2], 30, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, EmbeddedProfile,
                         ::testing::Values(ProfileCase{"Png", PngWithProfile, 2},
                                           ProfileCase{"Jpeg", JpegWithProfile, 4}),
                         [](const auto& param) { return std::string(param.param.name); });

// 300 equal bytes form no valid profile, yet the marker around them is well formed. The read must
// succeed with red still near 200; a swapped reading would give 60.
TEST(EmbeddedProfileDamage, AProfileThatCannotBeReadLeavesThePixels) {
    Bytes junk(300, 0x5A);
    const Bytes file = JpegWithProfile(Flat(200, 60, 30), junk);
    const ReadResult read = ReadImageFromMemory(file);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_NEAR(read.image.At(3, 3)[0], 200, 4);
}

}  // namespace
