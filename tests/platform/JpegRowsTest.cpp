// A JPEG encoded from rows handed out one at a time is the file encoded from the picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ImageWriter.h"
#include "TestImages.h"

namespace {

using namespace imageio;

// The returned source refers to the image and does not copy it, so the image must outlive it. A
// row function may answer in two ways, and ownRows picks one: point into memory it already has, or
// fill the scratch row and return that.
RowSource RowsOf(const RgbImage& image, bool ownRows) {
    RowSource rows;
    rows.width = image.width;
    rows.height = image.height;
    rows.row = [&image, ownRows](int64_t y, uint8_t* scratch) {
        if (ownRows) return image.Row(y);
        std::memcpy(scratch, image.Row(y), static_cast<size_t>(image.width * 3));
        // The cast gives both returns the same type, without which the lambda's result could not
        // be deduced.
        return static_cast<const uint8_t*>(scratch);
    };
    return rows;
}

TEST(JpegRows, GiveTheFileOfThePicture) {
    const RgbImage image = imagetest::MakeNoisy(45, 19, 7);
    for (const double quality : {0.1, 0.9, 1.0}) {
        const EncodeResult whole = EncodeJpeg(image, quality);
        ASSERT_TRUE(whole.Ok());
        for (const bool own : {false, true}) {
            const EncodeResult rows = EncodeJpeg(RowsOf(image, own), quality);
            ASSERT_TRUE(rows.Ok()) << rows.error.message;
            EXPECT_EQ(rows.bytes, whole.bytes) << quality << " " << own;
        }
    }
}

// Two ways of having no rows: a size without a row function, and a row function with a height of
// zero.
TEST(JpegRows, NoRowsAreRefused) {
    RowSource none;
    none.width = 4;
    none.height = 4;
    EXPECT_EQ(EncodeJpeg(none, 0.9).error.code, ImageErrorCode::kInvalidArgument);
    const RgbImage image = imagetest::MakeNoisy(4, 4, 1);
    RowSource empty = RowsOf(image, true);
    empty.height = 0;
    EXPECT_EQ(EncodeJpeg(empty, 0.9).error.code, ImageErrorCode::kInvalidArgument);
}

}  // namespace
