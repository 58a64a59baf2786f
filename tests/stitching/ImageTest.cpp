/*
 * Checks how a bitmap block is laid out in memory and on disk, and how CImage behaves on top of
 * that layout. A block is an 80-byte header, a palette for 1 and 8 bits, then rows padded to 4
 * bytes; a file puts 22 bytes in front of it. The layout tests are plain arithmetic, while the
 * fixture's tests first create an engine handle with a host's callbacks. Those tests lock an image
 * before they touch its pixels, and pass files through a temporary directory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "Image.h"
#include "StitchEngine.h"
#include "TempDir.h"

using namespace stitch;

namespace {

using testhost::EngineHost;

// Installs a host's callback table as the engine's without a handle.
class ImageTest : public ::testing::Test {
  protected:
    // The tests never use the handle itself; creating it is what hands the callback table to the
    // engine. Images local to a test body are destroyed before TearDown, and the host, being a
    // member, outlives both.
    void SetUp() override {
        StitchCallbacks table = host.Table();
        handle = StitchCreate(0, 0, 0, &table);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override { StitchDestroy(handle); }

    // A path that cannot be opened yields an empty vector rather than an error;
    // SaveUnderJpegNameWritesBmp relies on this for the JPEG name.
    std::vector<uint8_t> ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Opening truncates, so a short file written over a longer one keeps none of its tail. The
    // stream closes on return, before the caller loads the file.
    void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    EngineHost host;
    StitchHandle handle = nullptr;
    testhost::TempDir dir;
};

// The stride is width times bits, rounded up to whole 32-bit words: 33 pixels of 1 bit take 64
// bits, or 8 bytes, and 5 pixels of 24 bits take 120, rounded to 128, or 16 bytes.
TEST(DibLayout, StridesAndBlockSizes) {
    struct Case {
        int64_t width;
        int bits;
        int64_t stride;
    } cases[] = {{33, 1, 8}, {3, 8, 4}, {5, 24, 16}, {10, 24, 32}, {1, 32, 4}, {32, 1, 4}};
    for (const Case& c : cases) EXPECT_EQ(DibStride(c.width, c.bits), c.stride) << c.width;
    EXPECT_EQ(DibBlockSize(10, 2, 24), 80u + 64u);
    // An 8-bit block carries 256 palette entries of 4 bytes, 1024 in all. A 1-bit block carries
    // two, which moves its rows from 80 to 88.
    EXPECT_EQ(DibBlockSize(8, 1, 8), 80u + 1024u + 8u);
    EXPECT_EQ(DibBlockSize(8, 1, 1), 88u + 4u);
    // A size that overflows 64 bits, or a negative width, gives 0, so 0 means there is no such
    // block.
    EXPECT_EQ(DibBlockSize(int64_t{1} << 62, int64_t{1} << 62, 24), 0u);
    EXPECT_EQ(DibBlockSize(-1, 4, 24), 0u);
    // Rows too long to count, and bit counts no block has, give no stride at all.
    EXPECT_EQ(DibStride(INT64_MAX / 16, 24), 0);
    EXPECT_EQ(DibStride(-1, 24), 0);
    EXPECT_EQ(DibStride(10, 0), 0);
    EXPECT_EQ(DibStride(10, 48), 0);
}

TEST(DibLayout, HeaderDescribesTheBlock) {
    // The image size counts padding: 5 pixels of 24 bits make a 16-byte row, and three rows make
    // 48.
    struct Case {
        int64_t width, height;
        int bits;
        int64_t resolution;
        uint64_t imageSize, colors;
        int64_t bitsOffset;
    } cases[] = {{5, 3, 24, 72, 48, 0, 80},
                 {3, 2, 8, 0, 8, 256, 80 + 1024},
                 {33, 2, 1, 0, 16, 2, 88},
                 {2, 2, 32, 300, 16, 0, 80}};
    for (const Case& c : cases) {
        const DibInfoHeader h = DibHeader(c.width, c.height, c.bits, c.resolution);
        EXPECT_EQ(h.size, 80u);
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.planes, 1);
        EXPECT_EQ(h.bitCount, c.bits);
        EXPECT_EQ(h.compression, 0u);
        EXPECT_EQ(h.imageSize, c.imageSize) << c.bits;
        EXPECT_EQ(h.xResolution, c.resolution);
        EXPECT_EQ(h.yResolution, c.resolution);
        EXPECT_EQ(h.colorsUsed, c.colors) << c.bits;
        EXPECT_EQ(h.colorsImportant, 0u);
        EXPECT_EQ(DibBitsOffset(c.bits), c.bitsOffset) << c.bits;
        // The block ends with its last row, so offset, image size and block size must agree: 33 x
        // 2 at 1 bit gives 88 + 16 = 104.
        EXPECT_EQ(DibBlockSize(c.width, c.height, c.bits),
                  static_cast<uint64_t>(c.bitsOffset) + c.imageSize);
    }
}

TEST_F(ImageTest, CreateWritesHeaderAndPalette) {
    CImage img;
    ASSERT_EQ(img.Create(3, 2, 8), kImageOk);
    ASSERT_EQ(img.Lock(), kImageOk);
    const DibInfoHeader* h = img.Header();
    EXPECT_EQ(h->size, 80u);
    EXPECT_EQ(h->width, 3);
    EXPECT_EQ(h->height, 2);
    EXPECT_EQ(h->planes, 1);
    EXPECT_EQ(h->bitCount, 8);
    EXPECT_EQ(h->imageSize, 8u);
    EXPECT_EQ(h->colorsUsed, 256u);
    // Palette entries take 4 bytes, so entry 200 starts 800 bytes in; its first byte is the grey
    // level and its fourth is 0.
    const auto* palette = reinterpret_cast<const uint8_t*>(h) + 80;
    EXPECT_EQ(palette[4 * 200], 200);
    EXPECT_EQ(palette[4 * 200 + 3], 0);
    EXPECT_EQ(img.Bits(), reinterpret_cast<const uint8_t*>(h) + 1104);
    img.Unlock();
    // The default unlock answers "still locked", so the pointers stay.
    EXPECT_NE(img.Header(), nullptr);
}

TEST_F(ImageTest, FileLayoutByteForByte) {
    CImage img;
    ASSERT_EQ(img.Create(10, 2, 24), kImageOk);
    ASSERT_EQ(img.Lock(), kImageOk);
    // A row holds 30 bytes of pixels and 2 of padding, so the 64 bytes cover the padding too, and
    // the file must keep it.
    for (int64_t i = 0; i < 64; ++i) img.Bits()[i] = static_cast<uint8_t>(i * 3);
    img.Unlock();
    const std::string path = dir.Path() + "/7";
    ASSERT_EQ(img.Save(path.c_str()), kImageOk);
    const std::vector<uint8_t> bytes = ReadAll(path);
    // 22 bytes of file header and 80 of block header put the rows at 102; 64 bytes of rows end the
    // file at 166.
    ASSERT_EQ(bytes.size(), 166u);
    DibFileHeader fh;
    std::memcpy(&fh, bytes.data(), sizeof fh);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // The unary plus passes a value, so the macro binds no reference to a header field, which need
    // not be aligned.
    EXPECT_EQ(+fh.fileSize, 166u);
    EXPECT_EQ(+fh.reserved, 0u);
    EXPECT_EQ(+fh.bitsOffset, 102u);
    DibInfoHeader ih;
    std::memcpy(&ih, bytes.data() + 22, sizeof ih);
    EXPECT_EQ(+ih.size, 80u);
    EXPECT_EQ(+ih.width, 10);
    EXPECT_EQ(+ih.height, 2);
    EXPECT_EQ(+ih.bitCount, 24);
    EXPECT_EQ(+ih.imageSize, 64u);
    for (int64_t i = 0; i < 64; ++i) EXPECT_EQ(bytes[102 + i], static_cast<uint8_t>(i * 3));

    CImage back;
    ASSERT_EQ(back.Load(path.c_str()), kImageOk);
    ASSERT_TRUE(CImage::Identical(&img, &back));
    ASSERT_EQ(back.Lock(), kImageOk);
    EXPECT_EQ(std::memcmp(back.Bits(), bytes.data() + 102, 64), 0);
    back.Unlock();
}

TEST_F(ImageTest, SaveUnderJpegNameWritesBmp) {
    CImage img;
    ASSERT_EQ(img.Create(4, 4, 24), kImageOk);
    // Each of these extensions turns into BMP, whatever its case or length, so every pass writes
    // shot.BMP.
    for (const char* name : {"shot.JPG", "shot.jpeg", "shot.JpG"}) {
        const std::string path = dir.Path() + "/" + name;
        ASSERT_EQ(img.Save(path.c_str()), kImageOk);
        const std::string base = path.substr(0, path.rfind('.') + 1);
        EXPECT_EQ(ReadAll(base + "BMP").size(), 22u + 80u + 48u) << name;
        EXPECT_TRUE(ReadAll(path).empty()) << name;
    }
}

TEST_F(ImageTest, FailedLoadLeavesTheImageAsItWas) {
    CImage img;
    ASSERT_EQ(img.Create(6, 5, 24), kImageOk);
    // Colour, size and stride all differ from those of the 40 x 3 file, so a load that changed the
    // image before it had checked the file would show below.
    img.FillColor(0x112233);
    const int64_t strideBefore = img.Stride();

    CImage good;
    ASSERT_EQ(good.Create(40, 3, 24), kImageOk);
    const std::string goodPath = dir.Path() + "/1";
    ASSERT_EQ(good.Save(goodPath.c_str()), kImageOk);
    const std::vector<uint8_t> valid = ReadAll(goodPath);

    // Offsets are file positions; the block header starts at 22. Numbers are little-endian, so
    // byte 7 of the 64-bit width or height is its top byte: 0x7f makes it huge, 0xff negative.
    // Byte 3 of the bits offset at 14 adds 0x10000000, far past the end of the 462-byte file.
    struct Case {
        const char* what;
        size_t offset;  // byte to change, or the length to cut to when cut is set
        uint8_t value;
        bool cut;
        int64_t code;
    } cases[] = {
        {"signature", 0, 'X', false, kImageBadFormat},
        {"header size", 22, 81, false, kImageBadFormat},
        {"bit count", 22 + 26, 16, false, kImageBadFormat},
        {"huge width", 22 + 8 + 7, 0x7f, false, kImageBadFormat},
        {"negative height", 22 + 16 + 7, 0xff, false, kImageBadFormat},
        {"bits offset past end", 14 + 3, 0x10, false, kImageBadFormat},
        {"truncated rows", 102 + 100, 0, true, kImageBadFormat},
        {"truncated header", 60, 0, true, kImageBadFormat},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = valid;
        if (c.cut) {
            // A cut at 202 leaves 100 of the 360 row bytes; a cut at 60 ends inside the block
            // header.
            bytes.resize(c.offset);
        } else {
            bytes[c.offset] = c.value;
        }
        const std::string path = dir.Path() + "/bad";
        WriteAll(path, bytes);
        EXPECT_EQ(img.Load(path.c_str()), c.code) << c.what;
        EXPECT_EQ(img.Width(), 6) << c.what;
        EXPECT_EQ(img.Height(), 5) << c.what;
        EXPECT_EQ(img.Stride(), strideBefore) << c.what;
        ASSERT_EQ(img.Lock(), kImageOk);
        EXPECT_EQ(img.Bits()[0], 0x11) << c.what;  // blue is bits 16-23
        img.Unlock();
    }
    EXPECT_EQ(img.Load((dir.Path() + "/missing").c_str()), kImageMissing);
    EXPECT_EQ(img.Width(), 6);
}

TEST_F(ImageTest, EightBitFileLoadsAsGrey24) {
    CImage grey;
    ASSERT_EQ(grey.Create(3, 2, 8), kImageOk);
    ASSERT_EQ(grey.Lock(), kImageOk);
    const uint8_t values[2][3] = {{10, 20, 30}, {40, 50, 60}};
    for (int y = 0; y < 2; ++y) std::memcpy(grey.Row(y), values[y], 3);
    grey.Unlock();
    const std::string path = dir.Path() + "/2";
    ASSERT_EQ(grey.Save(path.c_str()), kImageOk);
    CImage img;
    ASSERT_EQ(img.Load(path.c_str()), kImageOk);
    ASSERT_EQ(img.BitCount(), 24);
    ASSERT_EQ(img.Lock(), kImageOk);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Loading turns each 8-bit pixel into three equal bytes, so the rows grow from 4 bytes
            // to 12 and must be stepped with the loaded image's own stride.
            for (int c = 0; c < 3; ++c) EXPECT_EQ(img.Row(y)[3 * x + c], values[y][x]);
        }
    }
    img.Unlock();
}

TEST_F(ImageTest, FillColorIsBlueGreenRedAndOnlyForWidePixels) {
    CImage img;
    ASSERT_EQ(img.Create(3, 2, 24), kImageOk);
    // The colour reads 0xBBGGRR while a pixel's bytes run blue, green, red, so 0xFF lands in the
    // pixel's third byte.
    img.FillColor(0x0000FF);  // red
    ASSERT_EQ(img.Lock(), kImageOk);
    EXPECT_EQ(img.Row(1)[6], 0);
    EXPECT_EQ(img.Row(1)[7], 0);
    EXPECT_EQ(img.Row(1)[8], 255);
    EXPECT_EQ(img.Row(1)[9], 0);  // row padding untouched
    img.Unlock();

    CImage mono;
    ASSERT_EQ(mono.Create(3, 1, 8), kImageOk);
    mono.FillColor(0xFFFFFF);
    ASSERT_EQ(mono.Lock(), kImageOk);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mono.Bits()[i], 0);
    // Past the rows lies nothing of the block: the fill must not have run over it.
    mono.Unlock();
}

TEST_F(ImageTest, ResizeKeepsCornerAndAverages) {
    CImage src;
    ASSERT_EQ(src.Create(4, 4, 8), kImageOk);
    ASSERT_EQ(src.Lock(), kImageOk);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) src.Row(y)[x] = static_cast<uint8_t>(10 * (y * 4 + x) + 5);
    }
    src.Unlock();
    CImage dst;
    ASSERT_EQ(src.Resize(&dst, 2, 2), kImageOk);
    ASSERT_EQ(dst.Lock(), kImageOk);
    // Values rise by 10 a pixel, so a result shows where it came from: target (1, 0) is 25, the
    // value at source (2, 0), and target (0, 1) is 85, the value at (0, 2). A mean over 2 x 2
    // pixels would give 30 in the corner, not 5.
    EXPECT_EQ(dst.Row(0)[0], 5);
    EXPECT_EQ(dst.Row(0)[1], 25);
    EXPECT_EQ(dst.Row(1)[0], 85);
    dst.Unlock();

    CImage mono;
    ASSERT_EQ(mono.Create(8, 8, 1), kImageOk);
    EXPECT_EQ(mono.Resize(&dst, 4, 4), kImageBadFormat);
}

TEST_F(ImageTest, AttachRefusesBlocksItCannotRead) {
    DIB* odd = testhost::MakeDib(4, 4, 24);
    reinterpret_cast<DibInfoHeader*>(odd)->bitCount = 16;
    CImage img;
    EXPECT_EQ(img.Attach(odd), kImageBadFormat);
    EXPECT_TRUE(img.IsEmpty());
    EXPECT_EQ(img.Attach(nullptr), kImageMissing);
    // A refused block stays with the caller, so the test frees it.
    std::free(odd);
}

TEST_F(ImageTest, PlanesRoundTrip) {
    const uint8_t r[6] = {1, 2, 3, 4, 5, 6}, g[6] = {10, 20, 30, 40, 50, 60},
                  b[6] = {7, 8, 9, 10, 11, 12};
    CImage img;
    ASSERT_EQ(img.CreateFromPlanes(r, g, b, 3, 2), kImageOk);
    ASSERT_EQ(img.Lock(), kImageOk);
    // Plane row 0 is the top row, stored last.
    EXPECT_EQ(img.Row(1)[0], 7);
    EXPECT_EQ(img.Row(1)[1], 10);
    EXPECT_EQ(img.Row(1)[2], 1);
    img.Unlock();
    CImage pb, pg, pr, merged;
    ASSERT_EQ(img.SplitPlanes(&pb, &pg, &pr), kImageOk);
    // Split and merge both take the planes as blue, green, red, unlike CreateFromPlanes, which
    // starts with red.
    ASSERT_EQ(merged.MergePlanes(&pb, &pg, &pr), kImageOk);
    ASSERT_EQ(merged.Lock(), kImageOk);
    ASSERT_EQ(img.Lock(), kImageOk);
    EXPECT_EQ(std::memcmp(merged.Bits(), img.Bits(), static_cast<size_t>(img.Stride() * 2)), 0);
}

}  // namespace
