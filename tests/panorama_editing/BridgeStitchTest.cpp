// Real stitches of rendered views, written as photo files, through the bridge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "APPanoramaData.h"
#include "APPhotoStitchingEngine.h"
#include "EditingTestFiles.h"
#include "ImageWriter.h"
#include "TempDir.h"

namespace {

using editingtest::kH;
using editingtest::kW;
using editingtest::StyleCase;
using editingtest::WriteViews;

// Records the folded figures and cancels at the n-th report when asked.
class Recorder : public APStitchingEngineResponser {
  public:
    // The figure is stored first, so the count includes the current report and both cancelAt and
    // onReport number reports from 1. With cancelAt at 0 nothing is cancelled. Otherwise the flag
    // is set at that report and again at each later one, and it is never set back to false.
    void stitchingProgressResponse(float progress, bool* isCancel) override {
        figures.push_back(progress);
        if (cancelAt > 0 && static_cast<int64_t>(figures.size()) >= cancelAt) *isCancel = true;
        if (onReport) onReport(static_cast<int64_t>(figures.size()));
    }
    std::vector<float> figures;
    int64_t cancelAt = 0;
    std::function<void(int64_t)> onReport;
};

// Runs of 0..100 in the engine's raw reports: a report of 0 after a higher one starts a run.
std::vector<std::vector<int64_t>> Runs(const std::vector<int64_t>& raw) {
    std::vector<std::vector<int64_t>> runs;
    for (int64_t p : raw) {
        // A repeated 0 stays in its run, because the last value has to be above 0 for a new one to
        // start: 0, 0, 50, 100, 0, 100 gives two runs, of four and two reports. Reading
        // back().back() is fine, since each new run gets its first value straight away.
        if (runs.empty() || (p == 0 && runs.back().back() > 0)) runs.emplace_back();
        runs.back().push_back(p);
    }
    return runs;
}

// Runs either entry point of the bridge. A negative style in the case selects the call that finds
// the style itself, and the style it found is dropped. The list and the crop are the caller's, and
// a successful stitch rewrites both.
QImage Stitch(APPhotoStitchingEngine& bridge, const StyleCase& c, QStringList* photos,
              tagRECT* crop, APStitchMessage* message) {
    bridge.prepareStitch();
    if (c.style < 0) {
        int style = -1;
        return bridge.DoStitchAutoStyle(photos, crop, &style, message);
    }
    return bridge.DoStitch(photos, crop, message);
}

const StyleCase kRow3{"horizontal_3", APEngineHorizontal, 3, 1, 260.0};

TEST(BridgeStitch, ThreeViewsGiveTheStoredPanoramaAndACropInsideIt) {
    testhost::TempDir dir;
    // The unshuffled list is kept as the record of the scene's order for the checks on photos
    // below.
    const QStringList views = WriteViews(dir.Path(), kRow3);
    // The program's order is not the scene's: the engine puts them right.
    QStringList photos{views[2], views[0], views[1]};
    APPhotoStitchingEngine bridge(APEngineHorizontal, 0);
    ASSERT_TRUE(bridge.hasHandle());
    tagRECT crop{};
    APStitchMessage message;
    QImage result = Stitch(bridge, kRow3, &photos, &crop, &message);
    ASSERT_FALSE(result.isNull()) << message.key.toStdString();
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(result.format(), QImage::Format_RGB888);
    // Three overlapping views have to come out wider than two photos side by side, so a result
    // that lost a view or piled them up fails.
    EXPECT_GT(result.width(), kW * 2);
    EXPECT_GE(crop.left, 0);
    EXPECT_GE(crop.top, 0);
    EXPECT_LE(crop.right, result.width());
    EXPECT_LE(crop.bottom, result.height());
    EXPECT_GT(crop.bottom - crop.top, kH / 2);
    EXPECT_EQ(bridge.obtainCropRect().top, crop.top);
    EXPECT_EQ(bridge.stitchCols(), 3);
    EXPECT_EQ(bridge.stitchRows(), 1);
    // Three photos in one row meet in two places, hence two overlaps and two seam paths.
    EXPECT_EQ(bridge.GetOverlapsCount(), 2);
    EXPECT_EQ(bridge.GetPathCount(), 2);
    ASSERT_NE(bridge.GetOverlapsRect(), nullptr);
    ASSERT_EQ(photos.size(), 3);
    // Sorted copies show that the same three files are still listed, whatever order the engine
    // chose.
    QStringList sorted = photos;
    sorted.sort();
    QStringList expected = views;
    expected.sort();
    EXPECT_EQ(sorted, expected);
    // The engine's order runs along the scene, one way or the other.
    EXPECT_EQ(photos[1], views[1]);

    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    // The comma expression stores the image before its pointer is read back. The result is moved
    // from here, so the checks that follow go through the store.
    const QImage* stitched =
        (store.setBitmapImageRep(std::move(result), crop), store.bitmapImageRep());
    ASSERT_NE(stitched, nullptr);
    const QImage* cropped = store.resultBitmapRep();
    ASSERT_NE(cropped, nullptr);
    EXPECT_EQ(cropped->width(), crop.right - crop.left);
    EXPECT_EQ(cropped->height(), crop.bottom - crop.top);
    // The crop counts its rows from the top of the image, so its corner can be used on the
    // stitched image without a flip.
    EXPECT_EQ(cropped->pixel(0, 0), stitched->pixel(crop.left, crop.top));
    // Inside the crop every pixel shows the scene, none the black background.
    int64_t black = 0;
    for (int y = 0; y < cropped->height(); ++y) {
        // Each comparison adds 0 or 1, so this counts the pixels that are exactly black.
        for (int x = 0; x < cropped->width(); ++x) black += cropped->pixel(x, y) == qRgb(0, 0, 0);
    }
    // Leaves room for one black pixel in a thousand: a crop of 1,500 by 500 may hold up to 750.
    // The added 1 keeps the limit above zero for a tiny crop.
    EXPECT_LT(black, cropped->width() * cropped->height() / 1000 + 1);
    // The store is shared by the whole process, so the test finishes it rather than leave its
    // images to later tests.
    store.finish();
}

class BridgeProgress : public ::testing::TestWithParam<StyleCase> {};

// Follows one stitch on two channels: the observer gets the engine's raw percentages, the
// responser the folded figures. The raw list is cut into runs, and their positions are then used
// as indexes into the figures to check that the total never falls and that each run has a visible
// share.
TEST_P(BridgeProgress, RisesOnceFromZeroToOneHundred) {
    const StyleCase& c = GetParam();
    testhost::TempDir dir;
    QStringList photos = WriteViews(dir.Path(), c);
    // The constructor needs a real style even for the automatic case, so horizontal stands in and
    // the stitch call finds its own.
    APPhotoStitchingEngine bridge(c.style < 0 ? APEngineHorizontal : c.style, 0);
    Recorder recorder;
    bridge.setResponser(&recorder);
    std::vector<int64_t> raw;
    bridge.setProgressObserver([&raw](int64_t percent, float) { raw.push_back(percent); });
    tagRECT crop{};
    APStitchMessage message;
    const QImage result = Stitch(bridge, c, &photos, &crop, &message);
    ASSERT_FALSE(result.isNull()) << message.key.toStdString();
    // The product is the number of photos placed, so this fails if the engine dropped one.
    EXPECT_EQ(bridge.stitchCols() * bridge.stitchRows(), c.cols * c.rows);
    if (c.style == APEngineVertical) {
        EXPECT_EQ(bridge.stitchCols(), 1);
    }
    if (c.style == APEngineHorizontal || c.style == APEngine360) {
        EXPECT_EQ(bridge.stitchRows(), 1);
    }

    // The engine's real sequence: loading, arranging (or finding the style), aligning and
    // composing, each one run from 0 to 100.
    const auto runs = Runs(raw);
    std::string shape;
    for (const auto& run : runs) {
        // Collects one entry per run, such as "[12: 0..100] ", both for the test report and as the
        // text of the failures below.
        shape += "[" + std::to_string(run.size()) + ": " + std::to_string(run.front()) + ".." +
                 std::to_string(run.back()) + "] ";
    }
    RecordProperty("engine_runs", shape);
    // Fatal, because the checks below take the last run to be the composing one.
    ASSERT_EQ(runs.size(), 4u) << shape;
    for (const auto& run : runs) {
        EXPECT_EQ(run.front(), 0) << shape;
        EXPECT_EQ(run.back(), 100) << shape;
    }

    // One figure for each raw report. The indexes worked out from the raw runs below are valid in
    // figures only because of this.
    ASSERT_EQ(recorder.figures.size(), raw.size());
    EXPECT_EQ(recorder.figures.front(), 0.0f);
    EXPECT_EQ(recorder.figures.back(), 100.0f);
    for (size_t i = 1; i < recorder.figures.size(); ++i) {
        ASSERT_GE(recorder.figures[i], recorder.figures[i - 1]) << "report " << i;
    }
    // 100 is reached only by the last run's last reports, and each run moves the figure.
    const size_t composeStart = raw.size() - runs.back().size();
    for (size_t i = 0; i < composeStart; ++i) ASSERT_LT(recorder.figures[i], 100.0f) << i;
    // Walks over the first index of each run. With runs of 5 and 4 reports it compares figures 4
    // and 0, then 8 and 5.
    size_t at = 0;
    for (const auto& run : runs) {
        EXPECT_GT(recorder.figures[at + run.size() - 1], recorder.figures[at]) << shape;
        at += run.size();
    }
}

// The case names become part of the test names, where gtest accepts only letters, digits and
// underscores. The -1 of the last case sends it through the automatic call.
INSTANTIATE_TEST_SUITE_P(Styles, BridgeProgress,
                         ::testing::Values(kRow3,
                                           StyleCase{"vertical_3", APEngineVertical, 1, 3, 260.0},
                                           StyleCase{"ring_8", APEngine360, 8, 1, 150.0},
                                           StyleCase{"tile_3x2", APEngineTile, 3, 2, 260.0},
                                           StyleCase{"automatic_3", -1, 3, 1, 260.0}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(BridgeStitch, APhotoTheEngineDropsLeavesTheListInTheEnginesOrder) {
    testhost::TempDir dir;
    const StyleCase row4{"horizontal_4", APEngineHorizontal, 4, 1, 260.0};
    const QStringList views = WriteViews(dir.Path(), row4);
    // A view a few pixels beside the second one nearly repeats it: the engine drops one.
    const QString twin = editingtest::WriteViewAt(dir.Path() + "/twin.png", row4, 1.07);
    // Five photos go in and the twin stands next to the view it repeats. Which of the two the
    // engine drops is left open by the checks below.
    QStringList photos{views[0], views[1], twin, views[2], views[3]};
    APPhotoStitchingEngine bridge(APEngineHorizontal, 0);
    tagRECT crop{};
    APStitchMessage message;
    ASSERT_FALSE(bridge.DoStitch(&photos, &crop, &message).isNull());
    ASSERT_EQ(bridge.stitchCols() * bridge.stitchRows(), 4);
    ASSERT_EQ(photos.size(), 4);
    // One less than the photos that remain, not than the five given.
    EXPECT_EQ(bridge.GetOverlapsCount(), 3);
    EXPECT_EQ(photos.count(views[0]) + photos.count(views[3]), 2);
    EXPECT_EQ(photos.count(views[1]) + photos.count(twin), 1);
    EXPECT_EQ(photos.count(views[2]), 1);
    // Along the scene, one way or the other.
    const bool forward = photos[0] == views[0];
    // Forward, the third view is at index 2 of the four. Backward the list starts with views[3],
    // which puts it at index 1.
    EXPECT_EQ(photos[forward ? 2 : 1], views[2]);
}

// A first, uncancelled stitch counts the reports. Stitches cancelled at points spread over that
// range follow, each compared with the block count taken at the start, and a last one shows that
// nothing left behind blocks a new handle.
TEST(BridgeStitch, CancellingAnywhereLeaksNothingAndTheNextStitchSucceeds) {
    testhost::TempDir dir;
    const QStringList views = WriteViews(dir.Path(), kRow3);
    const int64_t before = APPhotoStitchingEngine::liveEngineBlocks();
    int64_t reports = 0;
    {
        // The probe has a scope of its own, because its handle must be gone before the count below
        // and before the loop can get another.
        APPhotoStitchingEngine probe(APEngineHorizontal, 0);
        Recorder recorder;
        probe.setResponser(&recorder);
        QStringList photos = views;
        tagRECT crop{};
        ASSERT_FALSE(probe.DoStitch(&photos, &crop, nullptr).isNull());
        reports = static_cast<int64_t>(recorder.figures.size());
    }
    EXPECT_EQ(APPhotoStitchingEngine::liveEngineBlocks(), before);
    // Spreads the cancels over the stitch: 60 reports give k = 1, 11, 21, 31, 41 and 51. The step
    // is at least 1, since with fewer than six reports the division gives 0 and the loop would not
    // end. The very last report is left out.
    for (int64_t k = 1; k < reports; k += std::max<int64_t>(1, reports / 6)) {
        APPhotoStitchingEngine bridge(APEngineHorizontal, 0);
        Recorder recorder;
        recorder.cancelAt = k;
        bridge.setResponser(&recorder);
        QStringList photos = views;
        // Odd values that no reset would produce, to show that a cancelled stitch doesn't write
        // the crop.
        tagRECT crop{7, 7, 7, 7};
        APStitchMessage message;
        EXPECT_TRUE(bridge.DoStitch(&photos, &crop, &message).isNull()) << k;
        // A cancel is not an error: the image is null but there is nothing to tell the user.
        EXPECT_TRUE(message.empty()) << k << " " << message.key.toStdString();
        EXPECT_EQ(photos, views) << k;
        EXPECT_EQ(crop.left, 7) << k;
        // Called by hand, because the blocks are counted while the bridge object still exists.
        bridge.uninitStitch();
        EXPECT_EQ(APPhotoStitchingEngine::liveEngineBlocks(), before) << "cancelled at " << k;
    }
    APPhotoStitchingEngine next(APEngineHorizontal, 0);
    QStringList photos = views;
    tagRECT crop{};
    EXPECT_FALSE(next.DoStitch(&photos, &crop, nullptr).isNull());
}

TEST(BridgeStitch, RefusalsBeforeTheEngineRuns) {
    testhost::TempDir dir;
    const QStringList views = WriteViews(dir.Path(), kRow3);
    Recorder recorder;
    // Each call makes its own bridge, which is gone on return, so the next one can have the
    // handle. The recorder is shared and has to be cleared first. The list is taken by value:
    // DoStitch gets this copy, and asked keeps what it was.
    auto refuse = [&](QStringList photos, const char* key) {
        APPhotoStitchingEngine bridge(APEngineHorizontal, 0);
        bridge.setResponser(&recorder);
        recorder.figures.clear();
        tagRECT crop{};
        APStitchMessage message;
        const QStringList asked = photos;
        EXPECT_TRUE(bridge.DoStitch(&photos, &crop, &message).isNull()) << key;
        EXPECT_EQ(message.key, QString::fromLatin1(key));
        EXPECT_EQ(photos, asked) << key;
        // No report at all means that the refusal came before the engine began to work.
        EXPECT_TRUE(recorder.figures.empty()) << key;
        return message;
    };

    const std::string text = dir.Path() + "/notes.png";
    imageio::WritePng(text, imageio::MakeRgbImage(1, 1));  // then spoilt
    // Opening for writing empties the valid picture. The name still ends in .png, so the refusal
    // has to come from the content.
    FILE* f = std::fopen(text.c_str(), "wb");
    std::fputs("not a picture", f);
    std::fclose(f);
    refuse({views[0], QString::fromStdString(text), views[1]}, "IDS_NOT_SUPPORT_OR_DAMAGED");

    const std::string small = dir.Path() + "/small.png";
    ASSERT_FALSE(imageio::WritePng(small, imageio::MakeRgbImage(150, 150)));
    // The check multiplies the smallest width by the smallest height, here at most 150 * 150 =
    // 22,500 and so under the 40,000 it asks for.
    refuse({views[0], QString::fromStdString(small)}, "IDS_SIZE_ERROR");

    // A path one byte too long for the engine's slot is refused, never cut.
    QString longPath = QString::fromStdString(dir.Path()) + "/";
    while (longPath.toUtf8().size() < 1020) longPath += QStringLiteral("é");
    longPath += QStringLiteral(".png");
    ASSERT_GE(longPath.toUtf8().size(), 1024);
    // The file doesn't exist either, so this key also shows that the length is checked before the
    // file is looked at.
    const APStitchMessage tooLong = refuse({views[0], longPath}, "IDS_PATH_TOO_LONG");
    // 1,023 bytes still fit with the terminating zero: that path is looked at (and missing).
    QString fits = QString::fromStdString(dir.Path()) + "/";
    while (fits.toUtf8().size() < 1019) fits += QStringLiteral("x");
    fits += QStringLiteral(".png");
    ASSERT_EQ(fits.toUtf8().size(), 1023);
    // A missing file gets the same key as a damaged one.
    refuse({views[0], fits}, "IDS_NOT_SUPPORT_OR_DAMAGED");
    ASSERT_EQ(tooLong.arguments.size(), 1);
    EXPECT_TRUE(tooLong.arguments[0].endsWith(QStringLiteral(".png")));
}

TEST(BridgeStitch, APhotoThatChangesSizeWhileLoadingFailsTheStitch) {
    testhost::TempDir dir;
    const QStringList views = WriteViews(dir.Path(), kRow3);
    APPhotoStitchingEngine bridge(APEngineHorizontal, 0);
    Recorder recorder;
    // At the first report, before the engine loads a photo, the last one grows.
    recorder.onReport = [&](int64_t n) {
        // Just once, at the first report. The sizes were checked before that, so the change has to
        // be noticed when the photo itself is loaded.
        if (n == 1) {
            imageio::WritePng(views[2].toStdString(), imageio::MakeRgbImage(kW + 8, kH));
        }
    };
    bridge.setResponser(&recorder);
    QStringList photos = views;
    tagRECT crop{};
    APStitchMessage message;
    EXPECT_TRUE(bridge.DoStitch(&photos, &crop, &message).isNull());
    // The general failure, not the size message of the check made beforehand.
    EXPECT_EQ(message.key, QStringLiteral("IDS_STITCH_FAILED"));
}

TEST(BridgeStitch, NoHandleFailsWithoutAMessage) {
    // Has to come first and live to the end of the test, since it is what keeps the handle from
    // the bridge below.
    APPhotoStitchingEngine holder(APEngineHorizontal, 0);
    APPhotoStitchingEngine bridge(APEngineHorizontal, 0);  // another handle lives
    ASSERT_FALSE(bridge.hasHandle());
    testhost::TempDir dir;
    QStringList photos = WriteViews(dir.Path(), StyleCase{"two", 0, 2, 1, 260.0});
    tagRECT crop{};
    APStitchMessage message;
    EXPECT_TRUE(bridge.DoStitch(&photos, &crop, &message).isNull());
    // A cancelled stitch also gives a null image and an empty message, so a caller who must tell
    // the two apart has to ask hasHandle().
    EXPECT_TRUE(message.empty());
}

}  // namespace
