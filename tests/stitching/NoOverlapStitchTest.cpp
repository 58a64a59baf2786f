#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "StitchRig.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::kBackground;
using testhost::Photo;
using testhost::SceneCamera;

constexpr int64_t kW = 240, kH = 180;
constexpr double kFocal = 260.0;

// View i of n in the engine style's shape over the cylinder scene of `seed`: a row or
// column turned by 0.6 of the field of view each, a ring all round, a 2 x 2 grid. The
// camera's field stays that of a kW x kH photo, so a smaller photo is the middle of it.
Photo StyleView(int style, uint32_t seed, int i, int n, int64_t w = kW, int64_t h = kH) {
    const double lens = style == 2 ? 150.0 : kFocal;
    const testhost::SyntheticScene scene(testhost::SceneShape::Cylinder, seed, lens);
    SceneCamera cam;
    cam.focal = lens;
    cam.width = w;
    cam.height = h;
    const double fov = 2.0 * std::atan(kW / 2.0 / lens);
    const double tilt = 2.0 * std::atan(kH / 2.0 / lens) * 0.6;
    const double kTurn = 2.0 * std::numbers::pi;
    if (style == 0) cam = testhost::TurnedRight(cam, fov * 0.6 * i);
    if (style == 1) cam.rotation = testhost::RotationAboutX(tilt * i);
    if (style == 2) cam = testhost::TurnedRight(cam, kTurn * i / n);
    if (style == 3) {
        cam = testhost::TurnedRight(cam, fov * 0.6 * (i % 2));
        cam.rotation = testhost::Multiply3(cam.rotation, testhost::RotationAboutX(tilt * (i / 2)));
    }
    return scene.Render(cam);
}

Photo RowView(uint32_t seed, int i, int64_t w = kW, int64_t h = kH) {
    return StyleView(0, seed, i, 0, w, h);
}

// Paints every pixel that looks between the angles a0 and a1 (radians, right of view 0's
// axis) with one grey, as a cloudless sky would show.
void PaintFlatBand(Photo& photo, int i, double a0, double a1) {
    const double fov = 2.0 * std::atan(kW / 2.0 / kFocal);
    const double cx = (photo.width - 1) * 0.5;
    for (int64_t y = 0; y < photo.height; ++y) {
        for (int64_t x = 0; x < photo.width; ++x) {
            // Turning about the vertical leaves a pixel's azimuth to its column.
            const double angle = fov * 0.6 * i + std::atan2(x - cx, kFocal);
            if (angle < a0 || angle >= a1) continue;
            uint8_t* p = photo.At(x, y);
            p[0] = p[1] = p[2] = 150;
        }
    }
}

Photo Plain(uint8_t b, uint8_t g, uint8_t r) {
    Photo p(kW, kH);
    for (int64_t i = 0; i < kW * kH; ++i) {
        p.bgr[static_cast<size_t>(3 * i)] = b;
        p.bgr[static_cast<size_t>(3 * i + 1)] = g;
        p.bgr[static_cast<size_t>(3 * i + 2)] = r;
    }
    return p;
}

struct Outcome {
    int64_t code = 0;
    int64_t cols = 0;
    std::string failed[2];
    int64_t failedCode = 0;
};

// Loads, arranges (unless told not to) and stitches a row as the program's bridge does.
Outcome StitchSet(const std::vector<Photo>& photos, int style, bool arrange = true,
                  int outputSize = 0) {
    testhost::StitchRig rig(
        photos, testhost::RigSetup(style).Output(outputSize).Prefix("/set/").Unloaded().CropOnly());
    Outcome out;
    const int64_t n = rig.names.Count();
    rig.cols = style == 1 ? 1 : style == 3 ? 2 : n;
    rig.rows = n / rig.cols;
    out.code = arrange ? rig.Arrange(rig.cols, rig.rows) : rig.Load();
    if (out.code == 0) out.code = rig.Run(rig.cols, rig.rows, kBackground, rig.names.Data());
    out.cols = rig.cols;
    StitchName a{}, b{};
    out.failedCode = StitchGetFailedPhotos(rig.handle, &a, &b);
    out.failed[0] = a;
    out.failed[1] = b;
    return out;
}

Outcome StitchRow(const std::vector<Photo>& photos, bool arrange = true, int outputSize = 0) {
    return StitchSet(photos, 0, arrange, outputSize);
}

struct Case {
    const char* name;
    std::vector<Photo> (*photos)();
    // A photo the failure must name; every named photo is one of the set.
    const char* mustName;
    int style = 0;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

const Case kCases[] = {
    {"two_unrelated_photos",
     [] {
         return std::vector<Photo>{RowView(5, 0), RowView(9, 3)};
     },
     nullptr},
    {"three_grey_photos", [] { return std::vector<Photo>(3, Plain(128, 128, 128)); }, nullptr},
    {"plain_red_green_and_blue",
     [] {
         return std::vector<Photo>{Plain(0, 0, 200), Plain(0, 200, 0), Plain(200, 0, 0)};
     },
     nullptr},
    {"the_same_photo_three_times", [] { return std::vector<Photo>(3, RowView(5, 0)); }, nullptr},
    {"the_same_photo_twice", [] { return std::vector<Photo>(2, RowView(5, 1)); }, nullptr},
    // Two views of one row and, between them, a photo 6 % smaller from somewhere else.
    {"smaller_unrelated_middle_photo",
     [] {
         return std::vector<Photo>{RowView(5, 0), RowView(9, 2, kW * 94 / 100, kH * 94 / 100),
                                   RowView(5, 1)};
     },
     "/set/1.jpg"},
    {"row_of_five_with_a_repeat",
     [] {
         std::vector<Photo> v;
         for (int i = 0; i < 4; ++i) v.push_back(RowView(5, i));
         v.push_back(v[1]);
         return v;
     },
     "/set/4.jpg"},
    {"column_with_an_unrelated_photo",
     [] {
         return std::vector<Photo>{StyleView(1, 5, 0, 3), StyleView(1, 5, 1, 3),
                                   StyleView(1, 9, 2, 3)};
     },
     "/set/2.jpg", 1},
    {"grid_with_an_unrelated_photo",
     [] {
         std::vector<Photo> v;
         for (int i = 0; i < 3; ++i) v.push_back(StyleView(3, 5, i, 4));
         v.push_back(StyleView(3, 9, 3, 4));
         return v;
     },
     "/set/3.jpg", 3},
    // Six views of one row asked for as a tile grid: each row of the grid holds together, but
    // nothing joins the rows.
    {"row_of_six_as_a_grid",
     [] {
         std::vector<Photo> v;
         for (int i = 0; i < 6; ++i) v.push_back(RowView(5, i));
         return v;
     },
     nullptr, 3},
    {"ring_with_a_repeated_photo",
     [] {
         std::vector<Photo> v;
         for (int i = 0; i < 6; ++i) v.push_back(StyleView(2, 5, i, 6));
         v.push_back(v[2]);
         return v;
     },
     "/set/6.jpg", 2},
};

class NoOverlapStitch : public ::testing::TestWithParam<Case> {};

TEST_P(NoOverlapStitch, FailsNamingThePhotos) {
    const Case& c = GetParam();
    const std::vector<Photo> photos = c.photos();
    const Outcome out = StitchSet(photos, c.style);
    EXPECT_EQ(out.code, kStitchNoOverlap);
    ASSERT_EQ(out.failedCode, kStitchOk);
    std::set<std::string> set;
    for (size_t i = 0; i < photos.size(); ++i) set.insert("/set/" + std::to_string(i) + ".jpg");
    EXPECT_TRUE(set.count(out.failed[0])) << out.failed[0];
    EXPECT_TRUE(set.count(out.failed[1])) << out.failed[1];
    EXPECT_NE(out.failed[0], out.failed[1]);
    if (c.mustName) {
        EXPECT_TRUE(out.failed[0] == c.mustName || out.failed[1] == c.mustName)
            << out.failed[0] << ", " << out.failed[1];
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, NoOverlapStitch, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(NoOverlapRun, OverlappingRowNamesNoPhoto) {
    const Outcome out = StitchRow({RowView(5, 0), RowView(5, 1), RowView(5, 2)});
    EXPECT_EQ(out.code, kStitchOk);
    EXPECT_EQ(out.cols, 3);
    EXPECT_EQ(out.failedCode, kStitchInvalid);
    EXPECT_EQ(out.failed[0], "");
}

TEST(NoOverlapRun, RelatedViewsOfEveryShapeStitch) {
    // The shapes the failure cases above build, with every photo belonging.
    const struct { int style, count; } shapes[] = {{1, 3}, {3, 4}, {2, 6}};
    for (const auto& shape : shapes) {
        std::vector<Photo> views;
        for (int i = 0; i < shape.count; ++i) {
            views.push_back(StyleView(shape.style, 5, i, shape.count));
        }
        const Outcome out = StitchSet(views, shape.style);
        EXPECT_EQ(out.code, kStitchOk) << shape.style;
        EXPECT_EQ(out.failedCode, kStitchInvalid) << shape.style;
    }
}

TEST(NoOverlapRun, AlignmentOnASingleLevelJudgesItsOwnMatches) {
    // At the smallest output size these photos are aligned at the coarsest level only.
    EXPECT_EQ(StitchRow({RowView(5, 0), RowView(5, 1), RowView(5, 2)}, true, 2).code, kStitchOk);
    EXPECT_EQ(StitchRow({RowView(5, 0), RowView(9, 3)}, true, 2).code, kStitchNoOverlap);
}

TEST(NoOverlapRun, SmallerMiddleViewOfTheSameRowStitches) {
    // A photo 6 % smaller that does overlap its neighbours is no reason to refuse the row.
    const Outcome out =
        StitchRow({RowView(5, 0), RowView(5, 1, kW * 94 / 100, kH * 94 / 100), RowView(5, 2)});
    EXPECT_EQ(out.code, kStitchOk);
    EXPECT_EQ(out.cols, 3);
}

TEST(NoOverlapRun, FlatOverlapBetweenRegisteredPhotosKeepsItsFallback) {
    // The overlap of photos 1 and 2 is plain sky; both register with their other neighbour.
    const double fov = 2.0 * std::atan(kW / 2.0 / kFocal);
    std::vector<Photo> photos;
    for (int i = 0; i < 4; ++i) {
        photos.push_back(RowView(5, i));
        PaintFlatBand(photos.back(), i, 0.62 * fov, 1.18 * fov);
    }
    const Outcome out = StitchRow(photos, false);
    EXPECT_EQ(out.code, kStitchOk);
    EXPECT_EQ(out.cols, 4);
}

TEST(NoOverlapRun, ANewRunForgetsTheLastFailure) {
    testhost::EngineHost host;
    testhost::NameTable names({"/a.jpg", "/b.jpg"});
    host.AddPhoto("/a.jpg", RowView(5, 0));
    host.AddPhoto("/b.jpg", RowView(9, 3));
    StitchCallbacks table = host.Table();
    StitchHandle handle = StitchCreate(0, 0, 0, &table);
    const tagPOINT sizes[2] = {{kW, kH}, {kW, kH}};
    ASSERT_EQ(StitchSetImages(handle, 2, names.Data(), sizes), 0);
    int64_t cols = 2, rows = 1;
    DIB* result = nullptr;
    ASSERT_EQ(StitchRun(handle, kBackground, &cols, &rows, names.Data(), &result, nullptr, nullptr,
                        nullptr, nullptr, nullptr),
              kStitchNoOverlap);
    StitchName a{}, b{};
    ASSERT_EQ(StitchGetFailedPhotos(handle, &a, &b), kStitchOk);
    EXPECT_EQ(std::string(a) + " " + b, "/a.jpg /b.jpg");
    // A refused call that could have failed again leaves no stale names behind.
    int64_t bad = 0;
    EXPECT_EQ(StitchRun(handle, kBackground, &bad, &rows, names.Data(), &result, nullptr, nullptr,
                        nullptr, nullptr, nullptr),
              kStitchInvalid);
    host.AddPhoto("/b.jpg", RowView(5, 1));
    ASSERT_EQ(StitchSetImages(handle, 2, names.Data(), sizes), 0);
    cols = 2;
    EXPECT_EQ(StitchRun(handle, kBackground, &cols, &rows, names.Data(), &result, nullptr, nullptr,
                        nullptr, nullptr, nullptr),
              kStitchOk);
    EXPECT_EQ(StitchGetFailedPhotos(handle, &a, &b), kStitchInvalid);
    StitchDestroy(handle);
}

}  // namespace
