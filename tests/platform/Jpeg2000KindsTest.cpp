// JPEG 2000 files of the kinds our own writer never makes, written by openjpeg itself
// (lossless, so every sample is known): grey, 16 bits, signed samples, and colour with alpha.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <ostream>
#include <string>
#include <vector>

#include "ImageReader.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

using namespace imageio;

// One way of storing samples. Sample and To8 both work from it, so the expected pixels need no
// decoder.
struct Kind {
    const char* name;
    int components;  // 1 grey, 4 RGBA
    int precision;
    bool isSigned;
};
void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

// The stored sample of component c at pixel i, within the precision.
int32_t Sample(const Kind& kind, int c, int64_t i) {
    // Counts through the whole range of the precision and wraps. With 8 bits, component 1 at pixel
    // 5 gives (185 + 91) % 256 = 20. A signed kind is moved down by half the range: 12 bits run
    // from -2048 to 2047.
    const int32_t top = (1 << kind.precision) - 1;
    const int32_t v = static_cast<int32_t>((i * 37 + c * 91) % (top + 1));
    return kind.isSigned ? v - (1 << (kind.precision - 1)) : v;
}

// Writes through a temporary file, because the stream openjpeg brings along works on files, and
// returns the bytes read back.
std::vector<uint8_t> Encode(const Kind& kind, uint32_t width, uint32_t height) {
    std::vector<opj_image_cmptparm_t> parameters(static_cast<size_t>(kind.components));
    for (opj_image_cmptparm_t& p : parameters) {
        p = {};
        // A step of 1 in both directions means that no component is subsampled.
        p.dx = p.dy = 1;
        p.w = width;
        p.h = height;
        p.prec = static_cast<OPJ_UINT32>(kind.precision);
        p.sgnd = kind.isSigned ? 1 : 0;
    }
    opj_image_t* image =
        opj_image_create(static_cast<OPJ_UINT32>(kind.components), parameters.data(),
                         kind.components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB);
    // opj_image_create leaves the image's outer corner at zero. The encoder takes the picture size
    // from it, so it has to be set by hand.
    image->x1 = width;
    image->y1 = height;
    for (int c = 0; c < kind.components; ++c) {
        for (int64_t i = 0; i < int64_t{width} * height; ++i) {
            image->comps[c].data[i] = Sample(kind, c, i);
        }
    }
    // Marks the fourth component as opacity in the file. Without this it would be just one more
    // channel.
    if (kind.components == 4) image->comps[3].alpha = 1;
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = 1;
    // A rate of 0 asks for a lossless layer, and the setting below makes the encoder go by the
    // rates. The exact comparison in the test depends on it.
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    // Two halvings, which suits a picture this small: 21 x 13 goes to 11 x 7 and then 6 x 4.
    settings.numresolution = 3;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/kind.jp2";
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    const bool ok = opj_setup_encoder(codec, &settings, image) &&
                    opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    // Destroying the stream closes the file, so this must come before ReadAll or the last bytes
    // could be missing.
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    // An ASSERT would return without a value, which a function with a result does not allow.
    EXPECT_TRUE(ok);
    return imagetest::ReadAll(path);
}

// Takes the sign offset away again, then scales to 0..255 with rounding. Signed 12-bit 0 becomes
// 2048, and (2048 * 255 + 2047) / 4095 is 128. An 8-bit value stays as it is.
uint8_t To8(const Kind& kind, int32_t stored) {
    const int32_t v = kind.isSigned ? stored + (1 << (kind.precision - 1)) : stored;
    const int32_t top = (1 << kind.precision) - 1;
    return static_cast<uint8_t>((int64_t{v} * 255 + top / 2) / top);
}

class Jpeg2000Kinds : public ::testing::TestWithParam<Kind> {};

TEST_P(Jpeg2000Kinds, ReadAsEightBitRgb) {
    const Kind& kind = GetParam();
    const uint32_t width = 21, height = 13;
    const std::vector<uint8_t> file = Encode(kind, width, height);
    ReadOptions options;
    options.background[0] = 255;  // alpha blends over white here
    const ReadResult read = ReadImageFromMemory(file, options);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.properties.bitsPerComponent, kind.precision);
    EXPECT_EQ(read.properties.hasAlpha, kind.components == 4);
    EXPECT_EQ(read.properties.colorModel,
              kind.components == 1 ? ColorModel::kGray : ColorModel::kRgb);
    ASSERT_EQ(read.image.width, width);
    ASSERT_EQ(read.image.height, height);
    int worst = 0;
    for (int64_t i = 0; i < int64_t{width} * height; ++i) {
        const uint8_t* p = read.image.pixels.data() + i * 3;
        for (int c = 0; c < 3; ++c) {
            // A grey file has one component, which is expected in all three channels.
            int want = To8(kind, Sample(kind, kind.components == 1 ? 0 : c, i));
            if (kind.components == 4) {
                const int alpha = To8(kind, Sample(kind, 3, i));
                const int background = options.background[c];
                // Blends with rounding. At pixel 0 red is 0 and alpha is 273 % 256 = 17, so over a
                // background of 255 the result is (0 + 255 * 238 + 127) / 255 = 238.
                want = (want * alpha + background * (255 - alpha) + 127) / 255;
            }
            worst = std::max(worst, std::abs(p[c] - want));
        }
    }
    // Lossless storage leaves no room for error. Keeping the largest difference gives one failure
    // instead of up to 819.
    EXPECT_EQ(worst, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Jpeg2000Kinds,
                         ::testing::Values(Kind{"Gray8", 1, 8, false}, Kind{"Gray16", 1, 16, false},
                                           Kind{"GraySigned12", 1, 12, true},
                                           Kind{"Rgba8", 4, 8, false}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
