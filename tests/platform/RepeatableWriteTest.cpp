// Saving the same picture twice gives the same file: nothing in it depends on the time.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageTypes.h"
#include "ImageWriter.h"
#include "Internal.h"
#include "TempDir.h"

namespace {

std::vector<char> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RepeatableWrite, TheSamePictureGivesTheSameBytes) {
    imageio::RgbImage picture = imageio::MakeRgbImage(40, 30);
    for (int64_t y = 0; y < picture.height; ++y)
        for (int64_t x = 0; x < picture.width * 3; ++x)
            picture.Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 3);
    testhost::TempDir dir;
    using Writer = imageio::ImageError (*)(const std::string&, const imageio::RgbImage&);
    const struct {
        const char* name;
        Writer write;
    } kinds[] = {
        {"a.jpg", [](const std::string& p,
                     const imageio::RgbImage& i) { return imageio::WriteJpeg(p, i, 0.85); }},
        {"a.png",
         [](const std::string& p, const imageio::RgbImage& i) { return imageio::WritePng(p, i); }},
        {"a.tif",
         [](const std::string& p, const imageio::RgbImage& i) {
             return imageio::WriteTiff(p, i, imageio::TiffCompression::kLzw);
         }},
    };
    for (const auto& kind : kinds) {
        const std::string first = dir.Path() + "/1" + kind.name,
                          second = dir.Path() + "/2" + kind.name;
        ASSERT_FALSE(kind.write(first, picture)) << kind.name;
        ASSERT_FALSE(kind.write(second, picture)) << kind.name;
        const std::vector<char> a = Bytes(first);
        EXPECT_FALSE(a.empty()) << kind.name;
        EXPECT_EQ(a, Bytes(second)) << kind.name;
    }
}

// The sRGB profile every written file carries is dated: by the clock, two runs of the program
// would write different files for the same picture.
TEST(RepeatableWrite, TheEmbeddedProfileHasAFixedDate) {
    const std::vector<uint8_t>& profile = imageio::detail::SrgbProfile();
    ASSERT_GE(profile.size(), 128u);
    const std::vector<uint8_t> date(profile.begin() + 24, profile.begin() + 36);
    EXPECT_EQ(date, (std::vector<uint8_t>{0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
