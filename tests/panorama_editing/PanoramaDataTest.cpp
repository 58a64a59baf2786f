/*
 * Checks the shared store that holds a stitched bitmap with its crop rectangle and hands out the
 * cropped result. The fixture's tests work on one process-wide object and clear it afterwards,
 * while the crop arithmetic is also tested alone through a static function. Bitmaps with numbered
 * bytes let a test tell exactly which part was copied.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "APPanoramaData.h"

namespace {

// A bitmap whose every byte tells its row and column.
QImage Numbered(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        // At 10 x 4 the values run from 0 to 3 * 50 + 29 = 179, so nothing wraps at 256. Rows
        // start 50 apart but use only 30 values, so no value occurs twice.
        for (int x = 0; x < w * 3; ++x) image.scanLine(y)[x] = static_cast<uchar>(y * 50 + x);
    }
    return image;
}

class PanoramaData : public ::testing::Test {
  protected:
    // The store outlives each test, so a bitmap left in it would be seen by the next one.
    void TearDown() override { store.finish(); }
    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
};

// Right and bottom are exclusive: 7 - 2 = 5 columns and 3 - 1 = 2 rows. Column 2 begins at byte 2
// * 3 = 6 of its row.
TEST_F(PanoramaData, CropOfTenByFourGivesFiveByTwoFromByteSix) {
    store.setBitmapImageRep(Numbered(10, 4), tagRECT{2, 1, 7, 3});
    const QImage* result = store.resultBitmapRep();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->width(), 5);
    EXPECT_EQ(result->height(), 2);
    // Five pixels take 15 bytes, padded to 16. The comparison below covers 15 bytes, since the
    // padding byte has no defined value.
    EXPECT_EQ(result->bytesPerLine(), 16);
    const QImage* bitmap = store.bitmapImageRep();
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(0, std::memcmp(result->constScanLine(y), bitmap->constScanLine(1 + y) + 6, 15));
    }
}

TEST_F(PanoramaData, ResultIsMadeOnceAndHandedOutByPointer) {
    store.setBitmapImageRep(Numbered(10, 4), tagRECT{0, 0, 10, 4});
    QImage* first = store.resultBitmapRep();
    // The same address twice shows that the second call doesn't build a new image, so a caller's
    // edits to the result aren't lost.
    EXPECT_EQ(first, store.resultBitmapRep());
    // An edit through the stitched bitmap's pointer lands in the store's own pixels.
    store.bitmapImageRep()->scanLine(0)[0] = 201;
    EXPECT_EQ(store.bitmapImageRep()->constScanLine(0)[0], 201);
}

// The widths 3, 4, 6 and 10 all differ, so a final width of 4 can only be the new crop, 5 - 1, and
// not the old adjusted result or an uncropped bitmap.
TEST_F(PanoramaData, StoringANewBitmapDropsTheAdjustedResult) {
    store.setBitmapImageRep(Numbered(10, 4), tagRECT{0, 0, 10, 4});
    QImage adjusted(3, 3, QImage::Format_RGB888);
    adjusted.fill(Qt::red);
    store.setResultBitmapRep(adjusted);
    EXPECT_EQ(store.resultBitmapRep()->width(), 3);
    store.setBitmapImageRep(Numbered(6, 4), tagRECT{1, 0, 5, 4});
    EXPECT_EQ(store.resultBitmapRep()->width(), 4);
}

TEST_F(PanoramaData, FinishClearsEverything) {
    store.setBitmapImageRep(Numbered(10, 4), tagRECT{0, 0, 10, 4});
    store.finish();
    EXPECT_EQ(store.resultBitmapRep(), nullptr);
    EXPECT_EQ(store.bitmapImageRep(), nullptr);
    const tagRECT r = store.bitmapRect();
    // The OR is zero only when all four edges are zero.
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
}

struct CropCase {
    const char* name;
    tagRECT crop;
    int width, height;  // 0 x 0: no result
};
void PrintTo(const CropCase& c, std::ostream* os) {
    *os << c.name;
}

class CroppedBitmap : public ::testing::TestWithParam<CropCase> {};

// Each edge is clipped on its own: 6 to 40 becomes 6 to 10, which is 4 wide, and -5 to 3 becomes 0
// to 3, which is 3 wide. A crop with nothing left, or with its edges reversed, gives a null image,
// whose width and height read 0.
TEST_P(CroppedBitmap, ClipsTheCropToTheBitmap) {
    const CropCase& c = GetParam();
    const QImage out = APPanoramaData::croppedBitmap(Numbered(10, 4), c.crop);
    EXPECT_EQ(out.width(), c.width);
    EXPECT_EQ(out.height(), c.height);
}

INSTANTIATE_TEST_SUITE_P(Crops, CroppedBitmap,
                         ::testing::Values(CropCase{"inside", {2, 1, 7, 3}, 5, 2},
                                           CropCase{"past_right_and_bottom", {6, 2, 40, 90}, 4, 2},
                                           CropCase{"before_left_and_top", {-5, -3, 3, 2}, 3, 2},
                                           CropCase{"empty", {3, 1, 3, 3}, 0, 0},
                                           CropCase{"reversed", {7, 1, 2, 3}, 0, 0},
                                           CropCase{"outside", {20, 0, 30, 4}, 0, 0},
                                           CropCase{"zero", {0, 0, 0, 0}, 0, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// Here the store answers with a null pointer rather than a pointer to a null image, so callers
// need only the one check.
TEST_F(PanoramaData, AnEmptyCropGivesNoResult) {
    store.setBitmapImageRep(Numbered(10, 4), tagRECT{4, 2, 4, 2});
    EXPECT_EQ(store.resultBitmapRep(), nullptr);
}

}  // namespace
