// The result store: the cropped copy, its caching and the clearing.
#include <gtest/gtest.h>

#include "APPanoramaData.h"

namespace {

// Gives each byte its own value, so a crop that is off by a row, a column or a colour channel
// shows. At 10 by 4 pixels a row has 30 bytes, fewer than the step of 40, and the largest value is
// 3 * 40 + 29 = 149, below the wrap at 256.
QImage numberedBitmap(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) image.scanLine(y)[x] = static_cast<uchar>(y * 40 + x);
    return image;
}

class PanoramaData : public testing::Test {
  protected:
    // The store is shared by the whole process, so it is emptied after each test.
    void TearDown() override { store.finish(); }
    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
};

TEST_F(PanoramaData, CropCopiesTheRowsInside) {
    // Left, top, right, bottom, with right and bottom exclusive: 7 - 2 = 5 wide, 3 - 1 = 2 high.
    store.setBitmapImageRep(numberedBitmap(10, 4), {2, 1, 7, 3});
    ASSERT_NE(store.resultBitmapRep(), nullptr);
    const QImage result = *store.resultBitmapRep();
    ASSERT_EQ(result.width(), 5);
    ASSERT_EQ(result.height(), 2);
    // 5 pixels take 15 bytes, padded to a multiple of 4.
    EXPECT_EQ(result.bytesPerLine(), 16);
    // Compares the 15 pixel bytes only, not the padding. Source offsets are one row and 2 * 3 = 6
    // bytes.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 15; ++x)
            EXPECT_EQ(result.constScanLine(y)[x], static_cast<uchar>((y + 1) * 40 + 6 + x));
    EXPECT_TRUE(store.hasResult());
}

TEST_F(PanoramaData, ResultIsKeptUntilTheNextStore) {
    store.setBitmapImageRep(numberedBitmap(10, 4), {0, 0, 10, 4});
    // An equal key means the same image came back, not a new crop.
    const qint64 first = store.resultBitmapRep()->cacheKey();
    EXPECT_EQ(store.resultBitmapRep()->cacheKey(), first);
    QImage adjusted(3, 3, QImage::Format_RGB888);
    adjusted.fill(Qt::red);
    store.setResultBitmapRep(adjusted);
    EXPECT_EQ(store.resultBitmapRep()->size(), QSize(3, 3));
    store.setBitmapImageRep(numberedBitmap(8, 2), {0, 0, 8, 2});
    EXPECT_EQ(store.resultBitmapRep()->size(), QSize(8, 2));
}

TEST_F(PanoramaData, FinishClearsEverything) {
    store.setBitmapImageRep(numberedBitmap(10, 4), {2, 1, 7, 3});
    store.finish();
    EXPECT_EQ(store.resultBitmapRep(), nullptr);
    EXPECT_FALSE(store.hasResult());
    const tagRECT r = store.bitmapRect();
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
}

TEST_F(PanoramaData, CropOutsideTheBitmapIsClippedToIt) {
    // Right edge 11 is cut to 10, leaving 8 columns.
    store.setBitmapImageRep(numberedBitmap(10, 4), {2, 1, 11, 3});
    ASSERT_NE(store.resultBitmapRep(), nullptr);
    EXPECT_EQ(store.resultBitmapRep()->size(), QSize(8, 2));
}

TEST_F(PanoramaData, CropWithoutPixelsOfTheBitmapGivesNoResult) {
    // Left edge 10 is just past the last column, 9.
    store.setBitmapImageRep(numberedBitmap(10, 4), {10, 1, 14, 3});
    EXPECT_EQ(store.resultBitmapRep(), nullptr);
}

}  // namespace
