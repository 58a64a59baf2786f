// TIFF and JPEG 2000 written by the library and read back; the sRGB profile every written
// file carries changes no pixel on the way back.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "ImageReader.h"
#include "ImageWriter.h"
#include "TempDir.h"
#include "TestImages.h"

namespace {

using namespace imageio;
using imagetest::MaxDifference;

// The name labels the case in test names and failure output; the compression is the one setting
// that varies between runs.
struct TiffCase {
    const char* name;
    TiffCompression compression;
};
// GoogleTest finds this overload through the argument's namespace, so it must stay beside
// TiffCase. Without it a failing case is printed as raw bytes.
void PrintTo(const TiffCase& c, std::ostream* os) {
    *os << c.name;
}

class TiffWrite : public ::testing::TestWithParam<TiffCase> {};

// An ImageError converts to true when there is an error, hence ASSERT_FALSE on the result of the
// write. All three compressions are lossless, so the last check allows no difference at all.
TEST_P(TiffWrite, ReadsBackEveryPixel) {
    // Taller than one strip, so that several strips and a short last one are written.
    const RgbImage original = imagetest::MakeNoisy(301, 1000, 7);
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/noisy.tif";
    const ImageError written = WriteTiff(path, original, GetParam().compression);
    ASSERT_FALSE(written) << written.message;
    const ReadResult read = ReadImage(path);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.properties.format, ImageFormat::kTiff);
    EXPECT_EQ(read.properties.pixelWidth, 301);
    EXPECT_EQ(read.properties.pixelHeight, 1000);
    // The resolution and the profile are checked as well as the pixels, because the writer adds
    // both and no argument here asks for them.
    EXPECT_EQ(read.properties.dpiX, 72.0);
    EXPECT_FALSE(read.properties.iccProfile.empty());
    EXPECT_EQ(MaxDifference(read.image, original), 0);
}

TEST_P(TiffWrite, TakesRowsFromTheCaller) {
    // Rows made on request, as from a bitmap of another layout: no picture object at all.
    const RgbImage reference = imagetest::MakeSmooth(50, 70);
    // The writer learns the size from width and height and fetches pixels through the callback,
    // one row for each y.
    RowSource rows;
    rows.width = 50;
    rows.height = 70;
    // A row is 50 pixels of 3 bytes, so 150 bytes go into the scratch buffer the writer lends. The
    // lambda holds reference by reference, so the picture has to outlive the WriteTiff call.
    rows.row = [&](int64_t y, uint8_t* scratch) {
        std::copy(reference.Row(y), reference.Row(y) + 150, scratch);
        return static_cast<const uint8_t*>(scratch);
    };
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/rows.tif";
    ASSERT_FALSE(WriteTiff(path, rows, GetParam().compression));
    const ReadResult read = ReadImage(path);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(MaxDifference(read.image, reference), 0);
}

// Each TEST_P above runs once for each of the three compressions. The last argument turns the case
// name into the test's suffix, as in Compressions/TiffWrite.ReadsBackEveryPixel/Lzw, so names must
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Compressions, TiffWrite,
                         ::testing::Values(TiffCase{"None", TiffCompression::kNone},
                                           TiffCase{"Lzw", TiffCompression::kLzw},
                                           TiffCase{"PackBits", TiffCompression::kPackBits}),
                         [](const auto& param) { return std::string(param.param.name); });

// A plain TEST may share the name TiffWrite with the fixture, since the parameterised tests are
// registered under the prefix Compressions/.
TEST(TiffWrite, CompressionsDifferInTheFile) {
    // Four equal quadrants make every sample 77, the best case for both compressors. In PackBits,
    // a 600-byte row becomes five runs of two bytes, about 2000 bytes for 200 rows against 120000
    // uncompressed.
    const RgbImage flat =
        imagetest::MakeQuadrants(200, 200, {77, 77, 77}, {77, 77, 77}, {77, 77, 77}, {77, 77, 77});
    testhost::TempDir dir;
    std::vector<size_t> sizes;
    // The order of this list fixes the meaning of sizes: 0 is uncompressed, 1 LZW, 2 PackBits. The
    // path is the same each time, so each size is taken before the next write replaces the file.
    for (TiffCompression c :
         {TiffCompression::kNone, TiffCompression::kLzw, TiffCompression::kPackBits}) {
        const std::string path = dir.Path() + "/flat.tif";
        ASSERT_FALSE(WriteTiff(path, flat, c));
        sizes.push_back(imagetest::ReadAll(path).size());
    }
    // The uncompressed file must exceed its 120000 bytes of pixels, since the header, tags and
    // profile come on top.
    EXPECT_GT(sizes[0], 200u * 200u * 3u);
    EXPECT_LT(sizes[1], sizes[0] / 10);
    EXPECT_LT(sizes[2], sizes[0] / 10);
}

TEST(TiffWrite, RefusesRowsThatAreNotThere) {
    RowSource rows;
    rows.width = 10;
    rows.height = 10;
    // Rows 0 to 4 are delivered and row 5 returns null, so the failure comes after writing could
    // already have begun. A null row means the caller cannot supply it.
    rows.row = [](int64_t y, uint8_t* scratch) {
        return y < 5 ? static_cast<const uint8_t*>(scratch) : nullptr;
    };
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/missing.tif";
    EXPECT_EQ(WriteTiff(path, rows, TiffCompression::kNone).code, ImageErrorCode::kCannotWrite);
    // Nothing of the five delivered rows may be found under the target path after the error.
    EXPECT_TRUE(imagetest::ReadAll(path).empty());
}

TEST(Jpeg2000Write, LosslessAtTheTopOfTheScale) {
    // More than one tile across and down, with short edge tiles.
    for (const auto& [w, h] : {std::pair{37, 23}, std::pair{1100, 1030}}) {
        const RgbImage original = imagetest::MakeNoisy(w, h, 3);
        testhost::TempDir dir;
        const std::string path = dir.Path() + "/noisy.jp2";
        // Quality 1.0 has to mean lossless, which is why the comparison below demands a difference
        // of 0 even for noise.
        const ImageError written = WriteJpeg2000(path, original, 1.0);
        ASSERT_FALSE(written) << written.message;
        const ReadResult read = ReadImage(path);
        ASSERT_TRUE(read.Ok()) << read.error.message;
        EXPECT_EQ(read.properties.format, ImageFormat::kJpeg2000);
        EXPECT_EQ(read.properties.pixelWidth, w);
        EXPECT_EQ(read.properties.pixelHeight, h);
        EXPECT_EQ(read.properties.colorModel, ColorModel::kRgb);
        EXPECT_EQ(read.properties.bitsPerComponent, 8);
        EXPECT_FALSE(read.properties.hasAlpha);
        EXPECT_EQ(MaxDifference(read.image, original), 0) << w << " x " << h;
    }
}

TEST(Jpeg2000Write, LossyStaysCloseAndShrinksWithQuality) {
    const RgbImage smooth = imagetest::MakeSmooth(160, 120);
    const RgbImage noisy = imagetest::MakeNoisy(160, 120, 4);
    // Starts at the largest value so that the first quality has nothing to beat.
    size_t previous = SIZE_MAX;
    // The qualities must run downwards, because each encoded size is compared with the one before
    // it.
    for (double quality : {0.9, 0.5, 0.0}) {
        const EncodeResult encoded = EncodeJpeg2000(smooth, quality);
        ASSERT_TRUE(encoded.Ok()) << encoded.error.message;
        const ReadResult read = ReadImageFromMemory(encoded.bytes);
        ASSERT_TRUE(read.Ok()) << read.error.message;
        EXPECT_EQ(read.image.width, 160);
        EXPECT_EQ(read.image.height, 120);
        // At quality 0.0 the picture must still decode at its full size, but no closeness is
        // promised.
        if (quality >= 0.5) {
            EXPECT_LE(MaxDifference(read.image, smooth), 6) << quality;
        }
        // Detail that cannot be kept shows the rate falling with the quality.
        const EncodeResult detailed = EncodeJpeg2000(noisy, quality);
        ASSERT_TRUE(detailed.Ok()) << detailed.error.message;
        EXPECT_LT(detailed.bytes.size(), previous) << quality;
        previous = detailed.bytes.size();
    }
    // After the loop previous holds the size at quality 0.0. The raw picture is 57600 bytes, so
    // the noise must fit in fewer than 1152, a fiftieth.
    EXPECT_LT(previous, 160u * 120u * 3u / 50u);
}

TEST(Jpeg2000Write, PropertiesWithoutPixels) {
    const EncodeResult encoded = EncodeJpeg2000(imagetest::MakeSmooth(33, 17), 0.8);
    ASSERT_TRUE(encoded.Ok());
    // Width and height differ and are both odd, so swapped or rounded sizes would show.
    const PropertiesResult p = ReadImagePropertiesFromMemory(encoded.bytes);
    ASSERT_TRUE(p.Ok()) << p.error.message;
    EXPECT_EQ(p.properties.format, ImageFormat::kJpeg2000);
    EXPECT_EQ(p.properties.pixelWidth, 33);
    EXPECT_EQ(p.properties.pixelHeight, 17);
    EXPECT_EQ(p.properties.orientation, 1);
    EXPECT_EQ(DetectFormat(encoded.bytes), ImageFormat::kJpeg2000);
}

TEST(Jpeg2000Read, CutShortIsDamaged) {
    const EncodeResult encoded = EncodeJpeg2000(imagetest::MakeNoisy(64, 64, 9), 1.0);
    ASSERT_TRUE(encoded.Ok());
    // Keeps the first half of the bytes, so the start of the file is intact and the data ends too
    // early.
    std::vector<uint8_t> cut(encoded.bytes.begin(),
                             encoded.bytes.begin() + encoded.bytes.size() / 2);
    const ReadResult read = ReadImageFromMemory(cut);
    EXPECT_EQ(read.error.code, ImageErrorCode::kDamaged) << read.error.message;
    // A damaged file yields no partial picture: the pixels stay empty beside the error.
    EXPECT_TRUE(read.image.pixels.empty());
}

// A display resolution box of 300 dpi (11811 per metre) put into the JP2 header box.
TEST(Jpeg2000Read, ResolutionFromTheHeaderBox) {
    std::vector<uint8_t> file = EncodeJpeg2000(imagetest::MakeSmooth(20, 10), 1.0).bytes;
    const std::vector<uint8_t> tag = {'j', 'p', '2', 'h'};
    const auto it = std::search(file.begin(), file.end(), tag.begin(), tag.end());
    ASSERT_NE(it, file.end());
    // A JP2 box starts with a four-byte length followed by its four-byte type. The position is
    // kept as an index because the insert below may move the vector's storage and invalidate the
    // iterator.
    const size_t at = static_cast<size_t>(it - file.begin()) - 4;  // the box's length field
    // Each length counts its own box whole, including the eight bytes of length and type: 26 for
    // the outer box and 18 for the one inside it. Adding or removing a byte means changing both.
    const std::vector<uint8_t> res = {0, 0, 0,    26,   'r', 'e', 's', ' ',  0,
                                      0, 0, 18,   'r',  'e', 's', 'd', 0x2E, 0x23,
                                      0, 1, 0x2E, 0x23, 0,   1,   0,   0};
    // The length is big-endian. Each byte is widened before its shift, since a byte promoted to
    // int could overflow when shifted by 24. The header box must grow by the 26 inserted bytes, or
    // a reader would end it too early; a length of 45 would become 71.
    const uint32_t length = (uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                             uint32_t{file[at + 2]} << 8 | file[at + 3]) +
                            static_cast<uint32_t>(res.size());
    // Writes the new length back with the highest byte first: the shifts are 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    // Eight bytes past the start of the box lies just behind its length and type, so the new box
    // becomes its first content.
    file.insert(file.begin() + static_cast<ptrdiff_t>(at + 8), res.begin(), res.end());
    const ReadResult read = ReadImageFromMemory(file);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_TRUE(read.properties.hasResolution);
    // 11811 pixels per metre times 0.0254 gives 299.9994 dpi, hence a tolerance instead of an
    // exact comparison.
    EXPECT_NEAR(read.properties.dpiX, 300.0, 0.01);
    EXPECT_NEAR(read.properties.dpiY, 300.0, 0.01);
    // The counter-check: the same picture without the inserted box must report no resolution, so
    // the value above can come from nowhere else.
    EXPECT_FALSE(ReadImageFromMemory(EncodeJpeg2000(imagetest::MakeSmooth(20, 10), 1.0).bytes)
                     .properties.hasResolution);
}

// Our own sRGB tag is recognised as sRGB: no conversion, so lossless stays exact.
TEST(SrgbTag, WrittenFilesCarryItAndReadBackUnchanged) {
    const RgbImage original = imagetest::MakeNoisy(40, 30, 5);
    const EncodeResult png = EncodePng(original);
    ASSERT_TRUE(png.Ok()) << png.error.message;
    const ReadResult fromPng = ReadImageFromMemory(png.bytes);
    ASSERT_TRUE(fromPng.Ok()) << fromPng.error.message;
    // The profile must be present for the next check to mean anything: without one there would be
    // no conversion to avoid.
    EXPECT_FALSE(fromPng.properties.iccProfile.empty());
    EXPECT_EQ(MaxDifference(fromPng.image, original), 0);

    // JPEG loses detail even at its best quality, so here the profile's presence is checked and
    // the pixels are not compared.
    const EncodeResult jpeg = EncodeJpeg(imagetest::MakeSmooth(40, 30), 1.0);
    ASSERT_TRUE(jpeg.Ok());
    const PropertiesResult fromJpeg = ReadImagePropertiesFromMemory(jpeg.bytes);
    ASSERT_TRUE(fromJpeg.Ok());
    EXPECT_FALSE(fromJpeg.properties.iccProfile.empty());
}

}  // namespace
