// The bridge's parts that need no stitch: progress folding, size check, messages, conversion
// of the result and the y flips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <vector>

#include "APBlendPolyLine.h"
#include "APPhotoStitchingEngine.h"
#include "APSeamGeometry.h"
#include "APStitchProgress.h"
#include "Photo.h"

namespace {

// One step of a folding: either an engine report or a call boundary.
struct Step {
    enum Kind { kReport, kNextCall } kind;
    // Not read for a call boundary, where the tables put 0.
    int64_t percent;
    float figure;  // the figure after the step
};

// Feeds the steps to a folder that the test has already begun, and checks the figure after each
// one. A boundary ends the current call before it opens the next, and its expected figure shows
// that crossing it moves nothing.
void RunSteps(APStitchProgress& folder, const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        if (s.kind == Step::kNextCall) {
            folder.endCall();
            folder.nextCall();
        } else {
            folder.report(s.percent);
        }
        EXPECT_FLOAT_EQ(folder.figure(), s.figure) << "step " << i;
    }
}

constexpr Step::Kind R = Step::kReport;
constexpr Step::Kind N = Step::kNextCall;

TEST(StitchProgress, EveryRunOfAStitchHasItsOwnShare) {
    APStitchProgress folder;
    // Three calls, the last with two runs, and shares that add up to 100. The second run of the
    // last call starts at 25 + 5 + 10 = 40, so its 50 percent gives 40 + 30 = 70. The doubled 0 in
    // the second call must not count as a new run, or the shares would shift.
    folder.begin({{25.0}, {5.0}, {10.0, 60.0}});
    RunSteps(folder, {{R, 0, 0},
                      {R, 50, 12.5},
                      {R, 100, 25},
                      {N, 0, 25},
                      {R, 0, 25},
                      {R, 0, 25},
                      {R, 100, 30},
                      {N, 0, 30},
                      {R, 0, 30},
                      {R, 50, 35},
                      {R, 100, 40},
                      {R, 0, 40},
                      {R, 50, 70},
                      {R, 100, 100}});
}

TEST(StitchProgress, ReportsOutsideTheScaleAreClamped) {
    APStitchProgress folder;
    folder.begin({{100.0}});
    RunSteps(folder, {{R, -5, 0}, {R, 250, 100}});
}

TEST(StitchProgress, RunsBeyondThePlanTakeHalfOfWhatIsLeftToTheNextCall) {
    APStitchProgress folder;
    // The first call has one planned run but gets three. The extra ones take half of the remainder
    // each: 50 to 75, then 75 to 87.5. The second call no longer has its planned 50, so its run is
    // fitted into the 12.5 that is left, and half of it gives 93.75.
    folder.begin({{50.0}, {50.0}});
    RunSteps(folder, {{R, 0, 0},
                      {R, 100, 50},
                      {R, 0, 50},
                      {R, 100, 75},
                      {R, 0, 75},
                      {R, 100, 87.5},
                      {N, 0, 87.5},
                      {R, 0, 87.5},
                      {R, 50, 93.75},
                      {R, 100, 100}});
}

TEST(StitchProgress, AFallingReportLeavesTheFigure) {
    APStitchProgress folder;
    folder.begin({{100.0}});
    // 40 is not 0, so it starts no new run. The figure waits at 60 until a report passes it.
    RunSteps(folder, {{R, 60, 60}, {R, 40, 60}, {R, 70, 70}});
}

TEST(StitchProgress, AFineTunePassesReportsThrough) {
    APStitchProgress folder;
    // There is no plan here and no rule against falling: 30 after 80 is shown as 30.
    folder.beginPassThrough();
    RunSteps(folder, {{R, 80, 80}, {R, 30, 30}});
}

struct SizeCase {
    const char* name;
    std::vector<tagPOINT> sizes;
    bool ok;
    // Empty where no message is expected, which is not the same as success: the case without
    // photos fails with an empty key.
    const char* key;
};
// gtest finds this overload by the argument's type and prints the name in a failure instead of the
// raw bytes.
void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << c.name;
}

class PhotoSizeCheck : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PhotoSizeCheck, SmallestWidthTimesSmallestHeight) {
    const SizeCase& c = GetParam();
    APStitchMessage message;
    EXPECT_EQ(
        APPhotoStitchingEngine::checkPhotoSize(c.sizes.empty() ? nullptr : c.sizes.data(),
                                               static_cast<int64_t>(c.sizes.size()), &message),
        c.ok);
    EXPECT_EQ(message.key, QString::fromLatin1(c.key));
}

// The "crossed" photos have 50,000 pixels each, but the smallest width times the smallest height
// is 100 * 100 = 10,000, under the limit of 40,000. "just_under" gives 199 * 200 = 39,800. Sides
// may differ by a tenth of the larger: 3,600 against 4,000 passes, while 3,500 is 12.5 percent off
// and 2,600 against 3,000 about 13 percent.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PhotoSizeCheck,
    ::testing::Values(
        SizeCase{"crossed", {{100, 500}, {500, 100}}, false, "IDS_SIZE_ERROR"},
        SizeCase{"exactly_40000", {{200, 200}, {200, 200}}, true, ""},
        SizeCase{"just_under", {{199, 200}, {200, 200}}, false, "IDS_SIZE_ERROR"},
        SizeCase{"widths_within_a_tenth", {{4000, 3000}, {3600, 3000}}, true, ""},
        SizeCase{"widths_apart", {{4000, 3000}, {3500, 3000}}, false, "IDS_NOTFITDEMAND"},
        SizeCase{"heights_apart", {{4000, 3000}, {4000, 2600}}, false, "IDS_NOTFITDEMAND"},
        SizeCase{"wider_than_99999", {{150000, 1000}, {150000, 1000}, {149000, 1000}}, true, ""},
        SizeCase{"none", {}, false, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(StitchMessage, FillsEachMarkWithTheNextArgument) {
    const APStitchMessage m{QStringLiteral("IDS_NOT_OVERLAP"),
                            {QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}};
    // A doubled percent sign comes out as a single one and uses up no argument.
    EXPECT_EQ(m.text(QStringLiteral("“%@” and “%@” at 100%%")),
              QStringLiteral("“a.jpg” and “b.jpg” at 100%"));
    // A mark without an argument left becomes empty text, so the blank before it stays at the end.
    EXPECT_EQ(m.text(QStringLiteral("%@ %@ %@")), QStringLiteral("a.jpg b.jpg "));
}

struct CodeCase {
    int64_t code;
    // The two photo paths given along with the code. They matter for -7, where the message depends
    // on how many are there.
    const char* first;
    const char* second;
    const char* key;
    std::vector<const char*> arguments;
};
void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << "code " << c.code << " -> " << c.key;
}

class EngineCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(EngineCodes, EachRefusalHasItsMessage) {
    const CodeCase& c = GetParam();
    const APStitchMessage m = APPhotoStitchingEngine::messageForCode(
        c.code, QString::fromUtf8(c.first), QString::fromUtf8(c.second));
    EXPECT_EQ(m.key, QString::fromLatin1(c.key));
    QStringList want;
    for (const char* a : c.arguments) want.push_back(QString::fromUtf8(a));
    // The arguments hold the file name without its directories, as "/p/a.jpg" becomes "a.jpg".
    EXPECT_EQ(m.arguments, want);
}

// The code -7 has three outcomes: two paths name the pair that doesn't overlap, one names the
// photo that found no place, and none falls back to the general failure. The codes 0, -1 and -6
// and the unknown -99 give an empty message, so a caller can't take an empty key for success.
INSTANTIATE_TEST_SUITE_P(
    Codes, EngineCodes,
    ::testing::Values(CodeCase{0, "", "", "", {}}, CodeCase{-1, "", "", "", {}},
                      CodeCase{-2, "", "", "IDS_NOMEMORY", {}},
                      CodeCase{-3, "", "", "IDS_TEMP_FILE_FAILED", {}},
                      CodeCase{-4, "", "", "IDS_STITCH_FAILED", {}},
                      CodeCase{-5, "", "", "IDS_STITCH_FAILED", {}}, CodeCase{-6, "", "", "", {}},
                      CodeCase{-7, "/p/a.jpg", "/p/b.jpg", "IDS_NOT_OVERLAP", {"a.jpg", "b.jpg"}},
                      CodeCase{-7, "/p/c.jpg", "", "IDS_NOT_PLACED", {"c.jpg"}},
                      CodeCase{-7, "", "", "IDS_STITCH_FAILED", {}},
                      CodeCase{-99, "", "", "", {}}));

struct FreeDib {
    // The blocks made by the test helpers are released with free, so the default deleter of
    // unique_ptr, which uses delete, would not match.
    void operator()(DIB* d) const { std::free(d); }
};

TEST(ConvertResult, RowsComeTopDownInRedGreenBlueWithPadding) {
    testhost::Photo photo(5, 3);
    for (int64_t y = 0; y < 3; ++y) {
        for (int64_t x = 0; x < 5; ++x) {
            uint8_t* p = photo.At(x, y);
            // Every channel depends on x or y in its own way, so a swapped channel, a mirrored row
            // or a turned image changes the values compared below.
            p[0] = static_cast<uint8_t>(10 * x);  // blue
            p[1] = static_cast<uint8_t>(100 + y);
            p[2] = static_cast<uint8_t>(200 + x);
        }
    }
    std::unique_ptr<DIB, FreeDib> dib(testhost::PhotoToDib(photo));
    const QImage image = APPhotoStitchingEngine::convertDib2ImageRep(dib.get());
    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    // Five pixels take 15 bytes, and the row is padded to the next multiple of four.
    EXPECT_EQ(image.bytesPerLine(), 16);
    // The result's last row is the block's first stored row.
    const auto* firstStored = reinterpret_cast<const uint8_t*>(dib.get()) + 80;
    const uchar* last = image.constScanLine(2);
    for (int x = 0; x < 5; ++x) {
        // Red and blue change places between the block and the image. Green is in the middle of
        // both and is covered by the single pixel below.
        EXPECT_EQ(last[3 * x], firstStored[3 * x + 2]);
        EXPECT_EQ(last[3 * x + 2], firstStored[3 * x]);
    }
    // For x = 4 and y = 0 the photo was filled with blue 40, green 100 and red 204, so the image's
    // top row is the photo's row 0.
    EXPECT_EQ(image.pixel(4, 0), qRgb(204, 100, 40));
}

TEST(ConvertResult, RefusesAnythingButTwentyFourBits) {
    for (int bits : {1, 8, 32}) {
        std::unique_ptr<DIB, FreeDib> dib(testhost::MakeDib(6, 4, bits));
        EXPECT_TRUE(APPhotoStitchingEngine::convertDib2ImageRep(dib.get()).isNull()) << bits;
    }
    EXPECT_TRUE(APPhotoStitchingEngine::convertDib2ImageRep(nullptr).isNull());
    // A header that claims more rows than its image size holds.
    std::unique_ptr<DIB, FreeDib> dib(testhost::MakeDib(6, 4, 24));
    DibInfoHeader h;
    std::memcpy(&h, dib.get(), sizeof h);
    // A row of six pixels takes 18 bytes, padded to 20, so four rows need 80. With 72 the fourth
    // row would be read past the stated end.
    h.imageSize = 24 * 3;
    std::memcpy(dib.get(), &h, sizeof h);
    EXPECT_TRUE(APPhotoStitchingEngine::convertDib2ImageRep(dib.get()).isNull());
}

TEST(SeamGeometry, CropOfAStitchAndOfAFineTuneFlipInY) {
    // The new top is the height less the old bottom, 1000 - 950 = 50, and the new bottom the
    // height less the old top, 1000 - 20 = 980. Taking the edges crosswise keeps top below bottom
    // in value; x is not touched.
    const tagRECT stitched = APFlipRect(tagRECT{10, 20, 900, 950}, 1000);
    EXPECT_EQ(stitched.left, 10);
    EXPECT_EQ(stitched.top, 50);
    EXPECT_EQ(stitched.right, 900);
    EXPECT_EQ(stitched.bottom, 980);
    const tagRECT tuned = APFlipRect(tagRECT{0, 100, 1200, 750}, 800);
    EXPECT_EQ(tuned.top, 50);
    EXPECT_EQ(tuned.bottom, 700);
}

TEST(SeamGeometry, OverlapAndPointBetweenEngineAndCanvas) {
    // The same flip applies to an overlap: 1000 - 80 = 920 becomes the top, and the size stays 100
    // by 60.
    const tagRECT canvas = APOverlapToCanvas(tagRECT{10, 20, 110, 80}, 1000);
    EXPECT_EQ(canvas.left, 10);
    EXPECT_EQ(canvas.top, 920);
    EXPECT_EQ(canvas.right - canvas.left, 100);
    EXPECT_EQ(canvas.bottom - canvas.top, 60);
    // Local points count from the overlap's top left corner on the canvas: 30 - 10 = 20 and 950 -
    // 920 = 30.
    const tagPOINT local = APCanvasToOverlapLocal(tagPOINT{30, 950}, canvas);
    EXPECT_EQ(local.x, 20);
    EXPECT_EQ(local.y, 30);
    // The mark for "no point" has to pass through unchanged. Shifted like a real point it would
    // become (-11, -921) and no longer be recognised.
    const tagPOINT none = APCanvasToOverlapLocal(tagPOINT{-1, -1}, canvas);
    EXPECT_EQ(none.x, -1);
    EXPECT_EQ(none.y, -1);
}

TEST(SeamGeometry, SeamPathBecomesTheRecordsPolyline) {
    // The first entry is the length with the two leading entries counted in, so 5 means three
    // points. The second is where the seam starts, and the rest is one position for each step. The
    // start counts from the rectangle's bottom, 110 - 40 = 70, and y rises by 1 a step, while x is
    // left plus the entry: 100 + 7 = 107.
    const uint16_t path[] = {5, 40, 7, 8, 9};
    int n = 0;
    APBlendPolyLine seam;
    // The record takes over the array and frees it later, so the test must not. The count is set
    // separately.
    seam.setPts(APSeamPathToPolyline(path, tagRECT{100, 50, 200, 110}, false, &n));
    seam.setNPts(n);
    ASSERT_EQ(seam.nPts(), 3);
    const tagPOINT want[3] = {{107, 70}, {108, 71}, {109, 72}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seam.pts()[i].x, want[i].x);
        EXPECT_EQ(seam.pts()[i].y, want[i].y);
    }
    // With the flag set the seam runs along x. It starts at 100 + 30 = 130 and goes down by 1 a
    // step, and the entries now give y from the bottom: 110 - 5 = 105.
    const uint16_t across[] = {4, 30, 5, 6};
    tagPOINT* v = APSeamPathToPolyline(across, tagRECT{100, 50, 200, 110}, true, &n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(v[0].x, 130);
    EXPECT_EQ(v[0].y, 105);
    EXPECT_EQ(v[1].x, 129);
    EXPECT_EQ(v[1].y, 104);
    seam.setPts(v);  // frees the first polyline
    // A length of 2 covers just the two leading entries. There is no point to return, so the
    // result is null and n, still 2 from the call before, has to be set to 0.
    const uint16_t empty[] = {2, 0};
    EXPECT_EQ(APSeamPathToPolyline(empty, tagRECT{0, 0, 1, 1}, false, &n), nullptr);
    EXPECT_EQ(n, 0);
}

TEST(BlendPolyLine, StartsEmptyAndReadsItsPoints) {
    APBlendPolyLine seam;
    EXPECT_EQ(seam.pts(), nullptr);
    EXPECT_EQ(seam.nPts(), 0);
    EXPECT_FALSE(seam.bVert());
    // The number of active points starts at -1, unlike the number of points, which starts at 0.
    EXPECT_EQ(seam.nActivePoints(), -1);
    EXPECT_TRUE(seam.pointsArray().isEmpty());
    const QString text = APBlendPolyLine::stringFromPoint(QPointF(12, -3));
    EXPECT_EQ(APBlendPolyLine::pointFromString(text), QPointF(12, -3));
    // Text that can't be read gives the origin, so a caller can't tell it from a real point at (0,
    // 0).
    EXPECT_EQ(APBlendPolyLine::pointFromString(QStringLiteral("nonsense")), QPointF(0, 0));
}

TEST(Bridge, UninitTwiceDoesNothingTheSecondTime) {
    APPhotoStitchingEngine bridge(APEngineHorizontal, 0);
    EXPECT_TRUE(bridge.hasHandle());
    bridge.uninitStitch();
    EXPECT_FALSE(bridge.hasHandle());
    // The destructor also runs on a bridge that has already given up its handle, so releasing has
    // to bear being repeated.
    bridge.uninitStitch();
    EXPECT_FALSE(bridge.hasHandle());
}

TEST(Bridge, OneHandleAtATime) {
    auto first = std::make_unique<APPhotoStitchingEngine>(APEngineHorizontal, 0);
    ASSERT_TRUE(first->hasHandle());
    {
        // The constructor doesn't throw when the handle is taken. The object exists without one,
        // and callers have to ask hasHandle().
        APPhotoStitchingEngine second(APEngineHorizontal, 0);
        EXPECT_FALSE(second.hasHandle());
    }
    // The object first stays alive here. Giving up its handle is enough for another bridge to get
    // one.
    first->uninitStitch();
    APPhotoStitchingEngine third(APEngineVertical, 0);
    EXPECT_TRUE(third.hasHandle());
    // The engine refuses a style it does not know; the bridge lives on without a handle.
    third.uninitStitch();
    APPhotoStitchingEngine refused(7, 0);
    EXPECT_FALSE(refused.hasHandle());
    // A refused style must not leave the single place occupied, or no later bridge could get a
    // handle.
    APPhotoStitchingEngine after(APEngineTile, 0);
    EXPECT_TRUE(after.hasHandle());
}

}  // namespace
