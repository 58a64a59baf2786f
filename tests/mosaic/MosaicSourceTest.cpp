#include <gtest/gtest.h>

#include <cstdlib>

#include "ImageReader.h"
#include "MosaicFixtures.h"
#include "TempDir.h"
#include "TessaraSource.h"
#include "TestImages.h"

namespace {

using namespace mosaic;
using mosaictest::Rgb;

TEST(FitSizeInSize, KeepsTheAspectRoundingHalfUp) {
    const struct {
        int64_t w, h, bw, bh, outW, outH;
    } cases[] = {
        {4000, 3000, 100, 65535, 100, 75}, {4000, 3000, 60, 65535, 60, 45},
        {40, 30, 60, 65535, 60, 45},  // enlarged
        {0, 30, 60, 65535, 0, 30},         {30, 0, 60, 65535, 30, 0},
        {6000, 25, 100, 65535, 100, 1},  // a strip keeps a row
        {3, 2, 100, 65535, 100, 67},     // 66.67 rounds up
    };
    for (const auto& c : cases) {
        int64_t w = c.w, h = c.h;
        fitSizeInSize(w, h, c.bw, c.bh);
        EXPECT_EQ(w, c.outW) << c.w << " x " << c.h;
        EXPECT_EQ(h, c.outH) << c.w << " x " << c.h;
    }
}

TEST(TessaraBK, TargetIsOnePixelPerCell) {
    const struct {
        int64_t w, h, columns, cellW, cellH, outW, outH;
    } cases[] = {
        {400, 300, 100, 20, 20, 100, 75},
        {400, 300, 60, 20, 20, 60, 45},
        // Cells twice as wide as high: twice the rows, so the mosaic keeps 4:3.
        {400, 300, 100, 40, 20, 100, 150},
        {400, 300, 100, 20, 40, 100, 38},
    };
    for (const auto& c : cases) {
        auto bk = mosaictest::Background(c.w, c.h, Rgb{10, 20, 30});
        auto target = bk->foreground(c.columns, 65535, c.cellW, c.cellH);
        ASSERT_TRUE(target && target->isValid());
        EXPECT_EQ(target->width(), c.outW);
        EXPECT_EQ(target->height(), c.outH);
        const uint8_t* p = target->row(c.outH - 1) + (c.outW - 1) * 3;
        EXPECT_EQ(p[0], 10);
        EXPECT_EQ(p[1], 20);
        EXPECT_EQ(p[2], 30);
    }
}

TEST(TessaraBK, TransparentPartsMatchAsWhiteAndGiveTheMask) {
    // Half transparent red: matched as pink, not as dark red.
    auto bk = mosaictest::Background(8, 6, Rgb{255, 0, 0}, true, 128);
    auto target = bk->foreground(4, 65535);
    ASSERT_TRUE(target && target->isValid());
    const uint8_t* p = target->row(0);
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[1], 127, 1);
    EXPECT_NEAR(p[2], 127, 1);
    auto mask = bk->mask(16, 12);
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->width, 16);
    EXPECT_EQ(mask->alpha[5], 128);
    // A picture read without alpha gives no mask.
    EXPECT_EQ(mosaictest::Background(8, 6, Rgb{1, 2, 3})->mask(16, 12), nullptr);
}

TEST(TessaraSource, MaskIsTheAlphaStretched) {
    imageio::RgbaImage shape = mosaictest::Flat(2, 1, Rgb{0, 0, 0}, 255);
    shape.pixels[3] = 0;  // left pixel transparent
    auto mask = TessaraSource::mosaicMaskImage(shape, 10, 3);
    ASSERT_TRUE(mask);
    for (int64_t y = 0; y < 3; ++y) {
        for (int64_t x = 0; x < 10; ++x) {
            EXPECT_EQ(mask->alpha[static_cast<size_t>(y * 10 + x)], x < 5 ? 0 : 255);
        }
    }
}

TEST(TessaraSource, BlockMeansAreThoseOfTheCell) {
    testhost::TempDir dir;
    const struct {
        Rgb colour;
        uint8_t r, g, b;
    } cases[] = {{{10, 200, 255}, 10, 200, 255}, {{0, 0, 0}, 1, 1, 1}, {{1, 2, 3}, 1, 2, 3}};
    for (const auto& c : cases) {
        const std::string path = mosaictest::WriteFlatTile(dir.Path() + "/t.png", c.colour);
        auto block = transferMosaicBlock(path, 5, 3);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->width(), 5);
        EXPECT_EQ(block->averR, c.r);
        EXPECT_EQ(block->averG, c.g);
        EXPECT_EQ(block->averB, c.b);
    }
    // A red channel of 1 and 2 in equal parts averages 1.5, stored as 1.
    imageio::RgbImage two = mosaictest::FlatRgb(2, 1, Rgb{1, 9, 9});
    two.At(1, 0)[0] = 2;
    const std::string path = mosaictest::WriteTile(dir.Path() + "/two.png", two);
    auto block = transferMosaicBlock(path, 2, 1);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->averR, 1);
}

TEST(TessaraSource, FillsTheCellCentredAndCropped) {
    testhost::TempDir dir;
    // Upright 30 x 40 with row y of value 6 y; a 20 x 20 cell scales it to 20 x 27 and cuts four
    // rows at the top and three at the bottom.
    imageio::RgbImage rows = imageio::MakeRgbImage(30, 40);
    for (int64_t y = 0; y < 40; ++y) {
        for (int64_t x = 0; x < 30; ++x) {
            for (int c = 0; c < 3; ++c) rows.At(x, y)[c] = static_cast<uint8_t>(6 * y);
        }
    }
    auto block = transferMosaicBlock(mosaictest::WriteTile(dir.Path() + "/r.png", rows), 20, 20);
    ASSERT_TRUE(block);
    auto rowValue = [&](int64_t scaledRow) {
        // The mean of the source rows under scaled row k of 27.
        const double from = scaledRow * 40.0 / 27.0, to = (scaledRow + 1) * 40.0 / 27.0;
        double sum = 0;
        for (int y = 0; y < 40; ++y) {
            const double w = std::max(0.0, std::min(to, y + 1.0) - std::max(from, double(y)));
            sum += w * 6 * y;
        }
        return sum / (to - from);
    };
    EXPECT_NEAR(block->row(0)[0], rowValue(4), 1.0);
    EXPECT_NEAR(block->row(19)[0], rowValue(23), 1.0);
}

TEST(TessaraSource, TurnedTileIsUprightOnce) {
    testhost::TempDir dir;
    // Stored 4 x 2, left half red and right half blue; orientation 6 turns it a quarter
    // clockwise, so the upright picture is red at the top.
    imagetest::RgbaPicture stored{4, 2, std::vector<uint8_t>(32, 255)};
    for (int64_t i = 0; i < 8; ++i) {
        const bool left = (i % 4) < 2;
        stored.rgba[i * 4] = left ? 255 : 0;
        stored.rgba[i * 4 + 1] = 0;
        stored.rgba[i * 4 + 2] = left ? 0 : 255;
    }
    std::vector<uint8_t> png = imagetest::MakePng(stored, 8, false, false, false);
    imagetest::ExifTags tags;
    tags.orientation = 6;
    png = imagetest::WithExif(png, tags);
    const std::string path = dir.Path() + "/turned.png";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
    // A background from the same file is upright once too.
    auto bk = TessaraBK::fromFile(path);
    ASSERT_TRUE(bk);
    EXPECT_EQ(bk->image()->width, 2);
    EXPECT_EQ(bk->image()->height, 4);
    EXPECT_EQ(bk->image()->At(0, 0)[0], 255);
    TessaraSource source;
    ASSERT_TRUE(source.initWithFile(path));
    EXPECT_EQ(source.orientation(), 6);
    int64_t w = 0, h = 0;
    source.imageSize(6, w, h);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 4);
    auto block = transferMosaicBlock(path, 10, 20);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->row(0)[0], 255);
    EXPECT_EQ(block->row(0)[2], 0);
    EXPECT_EQ(block->row(19)[0], 0);
    EXPECT_EQ(block->row(19)[2], 255);
}

TEST(TessaraSource, UnreadableFilesGiveNoBlock) {
    testhost::TempDir dir;
    const std::string junk = dir.Path() + "/junk.jpg";
    FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("not a picture", f);
    std::fclose(f);
    EXPECT_EQ(transferMosaicBlock(junk, 4, 4), nullptr);
    EXPECT_EQ(transferMosaicBlock(dir.Path() + "/missing.png", 4, 4), nullptr);
}

}  // namespace
