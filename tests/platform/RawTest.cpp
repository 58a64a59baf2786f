// Camera raw through LibRaw, on a minimal DNG the test writes byte by byte: a small RGB
// preview in the first directory, as cameras store it, and the Bayer raw in a sub-directory.
// The raw is developed at its own size with the camera's white balance.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ImageReader.h"
#include "TestRaw.h"

namespace {

using namespace imageio;
using imagetest::DngLayout;
using imagetest::MakeDng;
using Bytes = std::vector<uint8_t>;

TEST(Raw, DevelopsTheRawAtItsOwnSizeNotThePreviews) {
    const Bytes dng = MakeDng({});
    EXPECT_EQ(DetectFormat(dng), ImageFormat::kTiff);  // the container
    const ReadResult read = ReadImageFromMemory(dng);
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.properties.format, ImageFormat::kRaw);
    EXPECT_EQ(read.properties.pixelWidth, 64);
    EXPECT_EQ(read.properties.pixelHeight, 48);
    EXPECT_EQ(read.image.width, 64);
    EXPECT_EQ(read.image.height, 48);
    EXPECT_EQ(read.properties.colorModel, ColorModel::kRgb);
    EXPECT_EQ(read.properties.bitsPerComponent, 12);
    // A neutral grey of 18 % stays neutral and comes out in sRGB's tone curve (118).
    const uint8_t* p = read.image.At(30, 20);
    EXPECT_NEAR(p[0], p[1], 6);
    EXPECT_NEAR(p[2], p[1], 6);
    EXPECT_NEAR(p[1], 118, 25);

    const PropertiesResult properties = ReadImagePropertiesFromMemory(dng);
    ASSERT_TRUE(properties.Ok()) << properties.error.message;
    EXPECT_EQ(properties.properties.format, ImageFormat::kRaw);
    EXPECT_EQ(properties.properties.pixelWidth, 64);
    EXPECT_EQ(properties.properties.pixelHeight, 48);
}

TEST(Raw, CaptureDateFromTheFile) {
    DngLayout layout;
    layout.dateTime = "2024:05:06 07:08:09";
    const PropertiesResult p = ReadImagePropertiesFromMemory(MakeDng(layout));
    ASSERT_TRUE(p.Ok()) << p.error.message;
    EXPECT_EQ(p.properties.captureDate, "2024:05:06 07:08:09");
    EXPECT_EQ(ReadImagePropertiesFromMemory(MakeDng({})).properties.captureDate, "");
}

TEST(Raw, AppliesTheCamerasWhiteBalance) {
    // The camera saw a neutral subject with half the red signal: red is doubled back.
    DngLayout layout;
    layout.asShotNeutral = {0.5, 1.0, 1.0};
    const ReadResult balanced = ReadImageFromMemory(MakeDng(layout));
    ASSERT_TRUE(balanced.Ok()) << balanced.error.message;
    const uint8_t* p = balanced.image.At(30, 20);
    EXPECT_GT(p[0], p[1] + 40);
    EXPECT_NEAR(p[1], p[2], 8);
}

TEST(Raw, IsTurnedUprightByItsOrientation) {
    DngLayout layout;
    layout.orientation = 6;
    const ReadResult read = ReadImageFromMemory(MakeDng(layout));
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.properties.orientation, 6);
    EXPECT_EQ(read.image.width, 48);
    EXPECT_EQ(read.image.height, 64);
    ReadOptions stored;
    stored.applyOrientation = false;
    const ReadResult asStored = ReadImageFromMemory(MakeDng(layout), stored);
    ASSERT_TRUE(asStored.Ok());
    EXPECT_EQ(asStored.image.width, 64);
}

TEST(Raw, GarbageBehindARawSignatureIsRefused) {
    for (const std::string& head : {std::string("FUJIFILM"), std::string("IIRO"),
                                    std::string("IIU\0", 4), std::string("\0\0\0\0ftypcrx ", 12)}) {
        Bytes file(head.begin(), head.end());
        file.resize(600, 0x33);
        const ReadResult read = ReadImageFromMemory(file);
        EXPECT_TRUE(read.error.code == ImageErrorCode::kDamaged ||
                    read.error.code == ImageErrorCode::kUnsupported)
            << read.error.message;
        EXPECT_TRUE(read.image.pixels.empty());
    }
    // A DNG cut off in its raw data.
    Bytes dng = MakeDng({});
    dng.resize(dng.size() / 2);
    const ReadResult cut = ReadImageFromMemory(dng);
    EXPECT_FALSE(cut.Ok());
}

TEST(Raw, SizesBeyondWhatTheFileHoldsAreRefusedFirst) {
    // The raw directory claims 30000 x 30000 sensor pixels; the file holds a few kilobytes.
    DngLayout layout;
    layout.width = 30000;
    layout.height = 30000;
    layout.storedPixels = 64 * 48;
    const Bytes dng = MakeDng(layout);
    ASSERT_LT(dng.size(), 10000u);
    const ReadResult read = ReadImageFromMemory(dng);
    EXPECT_FALSE(read.Ok());
    EXPECT_TRUE(read.image.pixels.empty());
    EXPECT_EQ(read.error.code, ImageErrorCode::kDamaged) << read.error.message;
    EXPECT_NE(read.error.message.find("too short"), std::string::npos) << read.error.message;
    // The header alone is fine to describe.
    const PropertiesResult properties = ReadImagePropertiesFromMemory(dng);
    ASSERT_TRUE(properties.Ok()) << properties.error.message;
    EXPECT_EQ(properties.properties.pixelWidth, 30000);

    ReadOptions small;
    small.maxPixels = 60 * 40;
    const ReadResult limited = ReadImageFromMemory(MakeDng({}), small);
    EXPECT_EQ(limited.error.code, ImageErrorCode::kTooLarge) << limited.error.message;
}

// A TIFF with a camera's name and sub-directories that LibRaw finds no raw in (too small for
// one) is still read, as the TIFF it is: its first directory.
TEST(Raw, ATiffThatIsNoRawAfterAllIsReadAsTiff) {
    DngLayout layout;
    layout.dng = false;
    layout.width = 16;
    layout.height = 16;
    const ReadResult read = ReadImageFromMemory(MakeDng(layout));
    ASSERT_TRUE(read.Ok()) << read.error.message;
    EXPECT_EQ(read.properties.format, ImageFormat::kTiff);
    EXPECT_EQ(read.image.width, 8);
    EXPECT_EQ(read.image.height, 6);
    EXPECT_EQ(read.image.At(3, 3)[1], 90);
}

}  // namespace
