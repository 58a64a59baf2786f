// A JPEG 2000 file of a few hundred bytes whose size marker claims 30000 x 30000 is refused
// from the marker and the file's length, before openjpeg sizes any buffer from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "ImageReader.h"
#include "ImageWriter.h"
#include "TestImages.h"

namespace {

using namespace imageio;
using Bytes = std::vector<uint8_t>;

void PutBig32(Bytes& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

size_t Find(const Bytes& bytes, const Bytes& what) {
    const auto it = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
    return it == bytes.end() ? std::string::npos : static_cast<size_t>(it - bytes.begin());
}

// A small lossless JP2 whose header and size marker claim side x side pixels in tiles of
// tile x tile.
Bytes Claiming(uint32_t side, uint32_t tile) {
    const EncodeResult encoded = EncodeJpeg2000(imagetest::MakeNoisy(8, 8, 1), 1.0);
    EXPECT_TRUE(encoded.Ok());
    Bytes file = encoded.bytes;
    const size_t ihdr = Find(file, {'i', 'h', 'd', 'r'});
    const size_t siz = Find(file, {0xFF, 0x4F, 0xFF, 0x51});
    EXPECT_NE(ihdr, std::string::npos);
    EXPECT_NE(siz, std::string::npos);
    PutBig32(file, ihdr + 4, side);  // height, width
    PutBig32(file, ihdr + 8, side);
    PutBig32(file, siz + 8, side);  // Xsiz, Ysiz
    PutBig32(file, siz + 12, side);
    PutBig32(file, siz + 24, tile);  // XTsiz, YTsiz
    PutBig32(file, siz + 28, tile);
    return file;
}

// The codestream alone, as a .j2k file holds it.
Bytes Codestream(const Bytes& jp2) {
    const size_t soc = Find(jp2, {0xFF, 0x4F, 0xFF, 0x51});
    return Bytes(jp2.begin() + static_cast<ptrdiff_t>(soc), jp2.end());
}

struct BombCase {
    const char* name;
    uint32_t tile;
    const char* words;
};
void PrintTo(const BombCase& c, std::ostream* os) {
    *os << c.name;
}

class Jpeg2000Bomb : public ::testing::TestWithParam<BombCase> {};

TEST_P(Jpeg2000Bomb, RefusedBeforeDecoding) {
    const Bytes jp2 = Claiming(30000, GetParam().tile);
    ASSERT_LT(jp2.size(), 1000u);
    for (const Bytes& file : {jp2, Codestream(jp2)}) {
        ASSERT_EQ(DetectFormat(file), ImageFormat::kJpeg2000);
        const ReadResult read = ReadImageFromMemory(file);
        EXPECT_EQ(read.error.code, ImageErrorCode::kDamaged) << read.error.message;
        EXPECT_NE(read.error.message.find(GetParam().words), std::string::npos)
            << read.error.message;
        EXPECT_TRUE(read.image.pixels.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tilings, Jpeg2000Bomb,
    ::testing::Values(BombCase{"OneTile", 30000, "too short for the declared pixels"},
                      BombCase{"ManyTiles", 64, "too short for the declared tiles"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Jpeg2000Limits, PixelLimitComesFromTheSizeMarker) {
    ReadOptions options;
    options.maxPixels = 1000 * 1000;
    const ReadResult read = ReadImageFromMemory(Claiming(1001, 1001), options);
    EXPECT_EQ(read.error.code, ImageErrorCode::kTooLarge) << read.error.message;
    const ReadResult fits = ReadImageFromMemory(Claiming(8, 8), options);
    EXPECT_TRUE(fits.Ok()) << fits.error.message;
}

TEST(Jpeg2000Limits, MarkersThatMakeNoSenseAreDamage) {
    Bytes file = Claiming(8, 8);
    const size_t siz = Find(file, {0xFF, 0x4F, 0xFF, 0x51});
    PutBig32(file, siz + 24, 0);  // tiles of no width
    EXPECT_EQ(ReadImageFromMemory(file).error.code, ImageErrorCode::kDamaged);
    const Bytes header(file.begin(), file.begin() + static_cast<ptrdiff_t>(siz + 10));
    EXPECT_EQ(ReadImageFromMemory(header).error.code, ImageErrorCode::kDamaged);
}

}  // namespace
