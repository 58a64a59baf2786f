/*
 * Checks that a photo file of many formats and orientations comes out upright as the 24-bit block
 * the engine takes. Each test writes a file, lets the source read its properties with
 * initWithPhoto, loads the pixels with open, and then asks imageDib for the block, in that order.
 * DibToRgb turns the block back into a plain picture to compare with a reference made beside the
 * file. The orientation tests also check that the painter's transform agrees with the block.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <cstdlib>
#include <functional>
#include <ostream>

#include "APPhotoSource.h"
#include "APPhotoStitchingEngine.h"
#include "EditingTestFiles.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "TempDir.h"
#include "TestImages.h"
#include "TestRaw.h"

namespace {

using imageio::RgbImage;
using imagetest::Rgb;

// The caller owns the block that imageDib returns and must release it with free, not delete.
struct FreeDib {
    void operator()(DIB* d) const { std::free(d); }
};
using DibPtr = std::unique_ptr<DIB, FreeDib>;

// A photo file and the upright picture it must give.
struct Made {
    std::vector<uint8_t> bytes;
    RgbImage upright;
};

// Alpha is dropped. For grey files the first channel stands for all three, which is the value the
// grey file is expected to hold.
RgbImage FromRgba(const imagetest::RgbaPicture& p, bool grey) {
    RgbImage out = imageio::MakeRgbImage(p.width, p.height);
    for (int64_t i = 0; i < p.width * p.height; ++i) {
        for (int c = 0; c < 3; ++c) out.pixels[i * 3 + c] = p.rgba[i * 4 + (grey ? 0 : c)];
    }
    return out;
}

// Bands of one grey level each, four rows high.
Made GreyJpeg() {
    std::vector<uint8_t> grey(48 * 32);
    Made m;
    m.upright = imageio::MakeRgbImage(48, 32);
    for (int64_t y = 0; y < 32; ++y) {
        for (int64_t x = 0; x < 48; ++x) {
            // Four bands of eight rows with levels 30, 90, 150 and 210. Their edges fall on JPEG's
            // 8 x 8 block edges, so each block is flat and the lossy coding hardly changes it.
            const uint8_t v = static_cast<uint8_t>(30 + (y / 8) * 60);
            grey[y * 48 + x] = v;
            for (int c = 0; c < 3; ++c) m.upright.At(x, y)[c] = v;
        }
    }
    m.bytes = imagetest::MakeGrayJpeg(48, 32, grey);
    return m;
}

// Bands of no ink, full cyan, full black and magenta with yellow.
Made CmykJpeg() {
    // Ink order is cyan, magenta, yellow, black, with 255 for full ink. The table below gives the
    // colour each band must show: full cyan takes away red, and magenta with yellow leaves only
    // red.
    const uint8_t inks[4][4] = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 255}, {0, 255, 255, 0}};
    const Rgb rgb[4] = {{255, 255, 255}, {0, 255, 255}, {0, 0, 0}, {255, 0, 0}};
    std::vector<uint8_t> cmyk;
    Made m;
    m.upright = imageio::MakeRgbImage(48, 32);
    for (int64_t y = 0; y < 32; ++y) {
        for (int64_t x = 0; x < 48; ++x) {
            // Both tables are indexed by the same y / 8, so the ink and its expected colour can't
            // drift apart.
            cmyk.insert(cmyk.end(), inks[y / 8], inks[y / 8] + 4);
            uint8_t* p = m.upright.At(x, y);
            p[0] = rgb[y / 8].r;
            p[1] = rgb[y / 8].g;
            p[2] = rgb[y / 8].b;
        }
    }
    m.bytes = imagetest::MakeInvertedCmykJpeg(48, 32, cmyk);
    return m;
}

Made Tiff(int bits, bool grey) {
    const imagetest::RgbaPicture p = imagetest::MakeRgbaPicture(48, 32, 7, false);
    imagetest::TiffLayout layout;
    layout.bits = bits;
    layout.gray = grey;
    // File and reference come from the same picture, so any difference beyond the case's tolerance
    // arises in writing or reading the TIFF.
    return Made{imagetest::MakeTiff(p, layout), FromRgba(p, grey)};
}

// A DNG turned by its orientation tag; the reference is what the reader develops, upright.
Made RawPhoto() {
    imagetest::DngLayout layout;
    layout.red = 900;
    layout.blue = 500;
    layout.orientation = 6;
    Made m{imagetest::MakeDng(layout), {}};
    // Developing raw data has no simple expected values, so the reader's own result is the
    // reference. The case therefore proves that the source agrees with the reader, not that the
    // colours are right.
    imageio::ReadResult read = imageio::ReadImageFromMemory(m.bytes);
    // A failed read leaves an empty picture here; the size checks below then fail, and so does the
    // test's own check for an empty reference.
    m.upright = std::move(read.image);
    // Turned upright: the 64 x 48 sensor stands 48 wide.
    EXPECT_EQ(m.upright.width, 48);
    EXPECT_EQ(m.upright.height, 64);
    return m;
}

struct FormatCase {
    const char* name;
    // A function rather than a finished picture, so that files are built while their test runs and
    // not during static initialisation.
    std::function<Made()> make;
    // The largest difference allowed in one channel of one pixel.
    int tolerance;
};
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

// Tolerances follow the format: 0 where the pixels must survive exactly, 1 where 16-bit samples
// are brought down to 8 bits and may round either way, and more for lossy JPEG.
const FormatCase kFormats[] = {
    {"jpeg",
     [] {
         // A smooth picture, because noise would lose far more to JPEG coding than the tolerance
         // of 8 allows.
         const RgbImage smooth = imagetest::MakeSmooth(48, 32);
         return Made{imageio::EncodeJpeg(smooth, 0.95).bytes, smooth};
     },
     8},
    {"png",
     [] {
         const RgbImage noisy = imagetest::MakeNoisy(48, 32, 3);
         return Made{imageio::EncodePng(noisy).bytes, noisy};
     },
     0},
    {"png_grey_16_bits",
     [] {
         const imagetest::RgbaPicture p = imagetest::MakeRgbaPicture(48, 32, 5, false);
         return Made{imagetest::MakePng(p, 16, true, false, false), FromRgba(p, true)};
     },
     1},
    {"tiff_8_bits", [] { return Tiff(8, false); }, 0},
    {"tiff_16_bits", [] { return Tiff(16, false); }, 1},
    {"tiff_grey_16_bits", [] { return Tiff(16, true); }, 1},
    {"jpeg_grey", GreyJpeg, 4},
    {"jpeg_cmyk", CmykJpeg, 4},
    {"jpeg2000_lossless",
     [] {
         // Noise at quality 1.0 with a tolerance of 0 passes only if the coding is truly lossless.
         const RgbImage noisy = imagetest::MakeNoisy(48, 32, 9);
         return Made{imageio::EncodeJpeg2000(noisy, 1.0).bytes, noisy};
     },
     0},
    {"camera_raw_turned", RawPhoto, 0},
};

class PhotoSourceFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PhotoSourceFormats, GivesTheUprightPictureAsAnEngineBlock) {
    const FormatCase& c = GetParam();
    testhost::TempDir dir;
    const Made made = c.make();
    // The name has no extension, so the format must be recognised from the file's contents.
    const std::string path = dir.Path() + "/photo";
    imagetest::WriteAll(path, made.bytes);

    APPhotoSource source;
    ASSERT_TRUE(source.initWithPhoto(QString::fromStdString(path)));
    // Guards against a reference that couldn't be made, such as a raw file that was not read; the
    // comparison needs a real picture.
    ASSERT_FALSE(made.upright.Empty());
    const int64_t w = made.upright.width, h = made.upright.height;
    // The size must be known from the properties alone, before open has loaded any pixels.
    EXPECT_EQ(source.imageSize(source.orientation()), QSizeF(w, h));
    ASSERT_TRUE(source.open());
    DibPtr dib(source.imageDib(source.orientation()));
    ASSERT_NE(dib, nullptr);
    const DibInfoHeader header = editingtest::Header(dib.get());
    // DibToRgb looks for the pixels 80 bytes into the block, so this size must hold for the
    // comparison below to mean anything.
    EXPECT_EQ(header.size, 80u);
    EXPECT_EQ(header.bitCount, 24);
    EXPECT_EQ(header.planes, 1);
    EXPECT_EQ(header.xResolution, 72);
    EXPECT_EQ(header.yResolution, 72);
    // The size counts the row padding. A 48 x 32 picture has rows of 144 bytes, already a multiple
    // of 4, and 4608 bytes in all.
    EXPECT_EQ(header.imageSize, static_cast<uint64_t>(DibStride(w, 24) * h));
    EXPECT_LE(imagetest::MaxDifference(editingtest::DibToRgb(dib.get()), made.upright),
              c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Formats, PhotoSourceFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& p) { return std::string(p.param.name); });

// Upright corners for each EXIF orientation of a photo stored with corners A (top left),
// B (top right), C (bottom left) and D (bottom right): top left, top right, bottom left,
// bottom right of the upright picture.
struct OrientationCase {
    int orientation;
    // Four letters and the terminating zero of the string literal.
    char corners[5];
};

// Orientation 6 needs a quarter turn clockwise: the stored bottom left, C, comes to the top left
// and A to the top right, which gives CADB. From 5 on, width and height change places.
const OrientationCase kOrientations[] = {
    {1, "ABCD"}, {2, "BADC"}, {3, "DCBA"}, {4, "CDAB"},
    {5, "ACBD"}, {6, "CADB"}, {7, "DBCA"}, {8, "BDAC"},
};

Rgb Corner(char c) {
    switch (c) {
        case 'A':
            return {255, 0, 0};
        case 'B':
            return {0, 255, 0};
        case 'C':
            return {0, 0, 255};
        // Corner D, yellow. The four colours differ by a full 255 in at least one channel, so a
        // tolerance of a few levels can't confuse them.
        default:
            return {255, 255, 0};
    }
}

void ExpectCorners(const RgbImage& upright, const char* corners, int tolerance = 0) {
    const int64_t w = upright.width, h = upright.height;
    // Sampled three pixels in from the edges, well inside each quadrant, so blurring where colours
    // meet doesn't reach the samples. The order matches the letters: top left, top right, bottom
    // left, bottom right.
    const int64_t at[4][2] = {{3, 3}, {w - 4, 3}, {3, h - 4}, {w - 4, h - 4}};
    for (int k = 0; k < 4; ++k) {
        const Rgb want = Corner(corners[k]);
        const uint8_t* got = upright.At(at[k][0], at[k][1]);
        EXPECT_NEAR(got[0], want.r, tolerance) << "corner " << k;
        EXPECT_NEAR(got[1], want.g, tolerance) << "corner " << k;
        EXPECT_NEAR(got[2], want.b, tolerance) << "corner " << k;
    }
}

// The values index the name tables in PrintTo and TurnedName, so a new container needs an entry in
// the same place in both.
enum class Container { kPng, kJpeg, kTiff };

struct TurnedCase {
    Container container;
    OrientationCase orientation;
};
void PrintTo(const TurnedCase& c, std::ostream* os) {
    static const char* const kNames[] = {"png", "jpeg", "tiff"};
    *os << kNames[static_cast<int>(c.container)] << " orientation " << c.orientation.orientation;
}

// The stored picture in a file that says it is turned by `orientation`.
std::vector<uint8_t> TurnedFile(Container container, const RgbImage& stored, int orientation) {
    imagetest::ExifTags tags;
    tags.orientation = orientation;
    switch (container) {
        case Container::kJpeg:
            // Only the tag is added; the pixels stay as stored, which leaves the turning to the
            // code under test.
            return imagetest::WithExif(imageio::EncodeJpeg(stored, 0.95).bytes, tags);
        case Container::kTiff: {
            imagetest::RgbaPicture p{stored.width, stored.height, {}};
            for (int64_t i = 0; i < stored.width * stored.height; ++i) {
                // The TIFF maker takes four channels, so each pixel's three bytes are followed by
                // an opaque alpha.
                p.rgba.insert(p.rgba.end(), &stored.pixels[i * 3], &stored.pixels[i * 3] + 3);
                p.rgba.push_back(255);
            }
            imagetest::TiffLayout layout;
            // A TIFF carries the orientation among its own tags, so the layout sets it and the
            // Exif tags above go unused.
            layout.orientation = orientation;
            return imagetest::MakeTiff(p, layout);
        }
        default:
            return imagetest::WithExif(imageio::EncodePng(stored).bytes, tags);
    }
}

class PhotoSourceOrientations : public ::testing::TestWithParam<TurnedCase> {};

// Turning twice, or not at all, would show: orientation 6 applied twice gives DCBA instead of
// CADB. The unequal sides, 64 x 40, also reveal a missed turn in the size.
TEST_P(PhotoSourceOrientations, TurnsThePhotoUprightExactlyOnce) {
    const OrientationCase& c = GetParam().orientation;
    const RgbImage stored =
        imagetest::MakeQuadrants(64, 40, Corner('A'), Corner('B'), Corner('C'), Corner('D'));
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/turned";
    imagetest::WriteAll(path, TurnedFile(GetParam().container, stored, c.orientation));

    APPhotoSource source;
    ASSERT_TRUE(source.initWithPhoto(QString::fromStdString(path)));
    ASSERT_EQ(source.orientation(), c.orientation);
    const bool turned = c.orientation >= 5;
    EXPECT_EQ(source.imageSize(c.orientation), turned ? QSizeF(40, 64) : QSizeF(64, 40));
    ASSERT_TRUE(source.open());
    DibPtr dib(source.imageDib(c.orientation));
    ASSERT_NE(dib, nullptr);
    const RgbImage upright = editingtest::DibToRgb(dib.get());
    EXPECT_EQ(upright.width, turned ? 40 : 64);
    // JPEG changes even flat colours a little, while PNG and TIFF must return them exactly.
    const int tolerance = GetParam().container == Container::kJpeg ? 6 : 0;
    ExpectCorners(upright, c.corners, tolerance);

    // The painter's transform gives the same picture from the stored pixels.
    const QImage storedImage = editingtest::RgbToQImage(*source.image());
    QImage painted(static_cast<int>(upright.width), static_cast<int>(upright.height),
                   QImage::Format_RGB888);
    // Black is none of the corner colours, so a transform that moves the picture off the canvas
    // fails the check.
    painted.fill(Qt::black);
    {
        // The inner scope ends the painter before the image is read, since a QImage shouldn't be
        // read while a painter is still active on it.
        QPainter painter(&painted);
        painter.setTransform(source.imageTransform());
        painter.drawImage(0, 0, storedImage);
    }
    ExpectCorners(editingtest::QImageToRgb(painted), c.corners, tolerance);
}

std::vector<TurnedCase> AllTurnedCases() {
    std::vector<TurnedCase> cases;
    for (Container k : {Container::kPng, Container::kJpeg, Container::kTiff}) {
        // Three containers by eight orientations make 24 cases.
        for (const OrientationCase& o : kOrientations) cases.push_back({k, o});
    }
    return cases;
}

// Test names may hold only letters, digits and underscores and must be unique, so this gives
// "jpeg_6" where PrintTo writes a phrase with spaces.
std::string TurnedName(const ::testing::TestParamInfo<TurnedCase>& info) {
    static const char* const kNames[] = {"png", "jpeg", "tiff"};
    return std::string(kNames[static_cast<int>(info.param.container)]) + "_" +
           std::to_string(info.param.orientation.orientation);
}

INSTANTIATE_TEST_SUITE_P(Exif, PhotoSourceOrientations, ::testing::ValuesIn(AllTurnedCases()),
                         TurnedName);

TEST(PhotoSource, PureRedStaysRedThroughTheBlockAndBack) {
    RgbImage red = imageio::MakeRgbImage(20, 10);
    // One byte in three is set, over 20 * 10 = 200 pixels; green and blue keep the zeros of a new
    // picture.
    for (int64_t i = 0; i < 200; ++i) red.pixels[i * 3] = 255;
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/red.png";
    ASSERT_FALSE(imageio::WritePng(path, red));
    APPhotoSource source;
    ASSERT_TRUE(source.initWithPhoto(QString::fromStdString(path)));
    ASSERT_TRUE(source.open());
    DibPtr dib(source.imageDib(1));
    ASSERT_NE(dib, nullptr);
    // This is the bottom left pixel, but with a single colour the row order doesn't matter; only
    // the channel order is tested.
    const auto* first = reinterpret_cast<const uint8_t*>(dib.get()) + 80;
    EXPECT_EQ(first[0], 0);    // blue
    EXPECT_EQ(first[1], 0);    // green
    EXPECT_EQ(first[2], 255);  // red
    // The way back must undo the B, G, R order. If just one direction swapped the channels, the
    // red would return as blue.
    const QImage back = APPhotoStitchingEngine::convertDib2ImageRep(dib.get());
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixel(5, 5), qRgb(255, 0, 0));
}

TEST(PhotoSource, AWidthOf1001HasRowsOf3004Bytes) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/wide.png";
    ASSERT_FALSE(imageio::WritePng(path, imagetest::MakeNoisy(1001, 3, 1)));
    APPhotoSource source;
    ASSERT_TRUE(source.initWithPhoto(QString::fromStdString(path)));
    ASSERT_TRUE(source.open());
    DibPtr dib(source.imageDib(1));
    ASSERT_NE(dib, nullptr);
    // 3 * 1001 = 3003 bytes are rounded up to 3004, and the image size counts that padding in all
    // three rows.
    EXPECT_EQ(editingtest::Header(dib.get()).imageSize, 3004u * 3u);
}

// The properties are taken at 64 x 40, then the file is replaced by one of 60 x 40. The new file
// still opens, so the mismatch has to be caught when the block is made; otherwise a block sized
// for one picture would be filled from another.
TEST(PhotoSource, APhotoThatChangedSizeSinceItsPropertiesGivesNoBlock) {
    testhost::TempDir dir;
    const std::string path = dir.Path() + "/changing.png";
    ASSERT_FALSE(imageio::WritePng(path, imagetest::MakeNoisy(64, 40, 1)));
    APPhotoSource source;
    ASSERT_TRUE(source.initWithPhoto(QString::fromStdString(path)));
    ASSERT_FALSE(imageio::WritePng(path, imagetest::MakeNoisy(60, 40, 1)));
    ASSERT_TRUE(source.open());
    EXPECT_EQ(source.imageDib(source.orientation()), nullptr);
}

TEST(PhotoSource, NoPictureMeansNo) {
    testhost::TempDir dir;
    const std::string text = dir.Path() + "/notes.jpg";
    imagetest::WriteAll(text, {'h', 'e', 'l', 'l', 'o'});
    APPhotoSource source;
    // The name says JPEG but the contents are plain text, so the extension alone must not be
    // enough.
    EXPECT_FALSE(source.initWithPhoto(QString::fromStdString(text)));
    EXPECT_FALSE(source.open());
    EXPECT_EQ(source.imageDib(1), nullptr);
    // The same source is used again after a failure, and must then report its defaults: no size,
    // orientation 1 and 72 dpi.
    EXPECT_FALSE(source.initWithPhoto(QString::fromStdString(dir.Path() + "/missing.png")));
    EXPECT_EQ(source.imageSize(1), QSizeF(0, 0));
    EXPECT_EQ(source.orientation(), 1);
    EXPECT_EQ(source.dpiWidth(), 72.0f);

    // A PNG cut after its header: properties, but no picture.
    std::vector<uint8_t> png = imageio::EncodePng(imagetest::MakeNoisy(64, 40, 1)).bytes;
    // The PNG signature and header chunk take 33 bytes, so 60 bytes keep the dimensions but cut
    // off the pixel data.
    png.resize(60);
    const std::string cut = dir.Path() + "/cut.png";
    imagetest::WriteAll(cut, png);
    APPhotoSource truncated;
    // Refusing the cut file at once is acceptable too. If its properties are accepted, the failure
    // must show at open, and no block may come out.
    if (truncated.initWithPhoto(QString::fromStdString(cut))) {
        EXPECT_FALSE(truncated.open());
        EXPECT_EQ(truncated.imageDib(1), nullptr);
    }
}

}  // namespace
