// The correction calls of the bridge on a real stitch of three views.
#include <gtest/gtest.h>

#include <memory>

#include "APPhotoStitchingEngine.h"
#include "EditingTestFiles.h"
#include "TempDir.h"

namespace {

using editingtest::kH;
using editingtest::kW;

// Each test gets its own finished stitch of three views in a row, so there are two seams, and the
// tests correct the pair addressed as tagPOINT{0, 0} with true. SetUp counts the engine blocks
// before the bridge exists and TearDown counts again after it is gone, so a correction that leaks
// a block fails its test even when its own checks pass.
class BridgeCorrection : public ::testing::Test {
  protected:
    void SetUp() override {
        photos = editingtest::WriteViews(dir.Path(), {"row", APEngineHorizontal, 3, 1, 260.0});
        baseline = APPhotoStitchingEngine::liveEngineBlocks();
        bridge = std::make_unique<APPhotoStitchingEngine>(APEngineHorizontal, 0);
        tagRECT crop{};
        APStitchMessage message;
        bridge->prepareStitch();
        // A fatal failure here makes gtest skip the test body, so the tests can rely on a finished
        // stitch. TearDown still runs.
        ASSERT_FALSE(bridge->DoStitch(&photos, &crop, &message).isNull());
    }
    void TearDown() override {
        // The bridge has to go before the count, since the blocks of its handle live as long as it
        // does.
        bridge.reset();
        EXPECT_EQ(APPhotoStitchingEngine::liveEngineBlocks(), baseline);
    }

    // Three pairs of the first pair of photos, as the fine-tune takes them.
    bool Pairs(int64_t values[12]) {
        // The twins come interleaved: an even index is the point in the first photo, the odd one
        // after it the partner in the second. For k = 2, twins[4] and twins[5] land in values[8]
        // to values[11]. On a refusal values stays unwritten.
        tagPOINT twins[6];
        if (!bridge->get3PairPoint(tagPOINT{0, 0}, true, twins)) return false;
        for (int k = 0; k < 3; ++k) {
            values[4 * k] = twins[2 * k].x;
            values[4 * k + 1] = twins[2 * k].y;
            values[4 * k + 2] = twins[2 * k + 1].x;
            values[4 * k + 3] = twins[2 * k + 1].y;
        }
        return true;
    }

    testhost::TempDir dir;
    QStringList photos;
    int64_t baseline = 0;
    std::unique_ptr<APPhotoStitchingEngine> bridge;
};

TEST_F(BridgeCorrection, ThreePairsLieInTheirPhotos) {
    tagPOINT twins[6];
    ASSERT_TRUE(bridge->get3PairPoint(tagPOINT{0, 0}, true, twins));
    for (const tagPOINT& p : twins) {
        EXPECT_GE(p.x, 0);
        EXPECT_LT(p.x, kW);
        EXPECT_GE(p.y, 0);
        EXPECT_LT(p.y, kH);
    }
    // A pair the grid does not hold is refused and the points stay.
    tagPOINT kept[6] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
    EXPECT_FALSE(bridge->get3PairPoint(tagPOINT{7, 0}, true, kept));
    EXPECT_EQ(kept[5].y, 12);
}

TEST_F(BridgeCorrection, AutoMatchRefinesOrKeepsTheDestination) {
    int64_t v[12];
    ASSERT_TRUE(Pairs(v));
    const tagPOINT src{v[2], v[3]};
    // The source is the second photo's point, and the destination starts 3 and 2 pixels off its
    // partner in the first photo. A match that leaves it there still meets the limits of 3 below,
    // hence "refines or keeps".
    tagPOINT dst{v[0] + 3, v[1] - 2};
    ASSERT_TRUE(bridge->AutoMatch(tagPOINT{0, 0}, true, 1.0, &src, &dst));
    EXPECT_LE(std::abs(dst.x - v[0]), 3);
    EXPECT_LE(std::abs(dst.y - v[1]), 3);
    EXPECT_FALSE(bridge->AutoMatch(tagPOINT{0, 0}, true, 1.0, nullptr, &dst));
}

TEST_F(BridgeCorrection, PathAdjustmentWithoutASlotKeepsTheCallersValidity) {
    const tagPOINT none[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
    // Starts as true, so a call that wrote false without a seam slot to work on would show.
    bool valid = true;
    EXPECT_EQ(bridge->adjustPath(tagPOINT{0, 0}, true, none, true, &valid, nullptr), nullptr);
    EXPECT_TRUE(valid);
    EXPECT_EQ(bridge->adjustPath(tagPOINT{0, 0}, true, none, false, &valid, nullptr), nullptr);
    EXPECT_TRUE(valid);
}

TEST_F(BridgeCorrection, JudgingOnlyHandsBackWhatTheLastAdjustmentLeft) {
    ASSERT_EQ(bridge->GetPathCount(), 2);
    uint16_t** paths = bridge->GetDividingPath();
    ASSERT_NE(paths, nullptr);
    // Taken by value, because the routing further down may change the engine's rectangles.
    const tagRECT overlap = bridge->GetOverlapsRect()[0];
    // Through the middle of the overlap, no neighbours.
    const tagPOINT through[3] = {
        {(overlap.right - overlap.left) / 2, (overlap.bottom - overlap.top) / 2},
        {-1, -1},
        {-1, -1}};
    // Starts as false, so the check after the call proves that judging wrote its verdict although
    // it returned no block.
    bool valid = false;
    // Before any real adjustment there is no block to hand back.
    EXPECT_EQ(bridge->adjustPath(tagPOINT{0, 0}, true, through, true, &valid, &paths[0]), nullptr);
    EXPECT_TRUE(valid);
    // Routing the seam recomposes into a new result block of the handle.
    DIB* block = bridge->adjustPath(tagPOINT{0, 0}, true, through, false, &valid, &paths[0]);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(valid);
    const QImage image = APPhotoStitchingEngine::convertDib2ImageRep(block);
    EXPECT_FALSE(image.isNull());
    // The same pointer as before: judging composes nothing new. The block stays with the handle,
    // so the test doesn't free it.
    EXPECT_EQ(bridge->adjustPath(tagPOINT{0, 0}, true, through, true, &valid, &paths[0]), block);
}

TEST_F(BridgeCorrection, ARefusedFineTuneLeavesCropAndSeamsAsTheyWere) {
    int64_t v[12];
    ASSERT_TRUE(Pairs(v));
    // The last pair's second point far off: the pairs' distances disagree.
    v[10] += 2000;
    const tagRECT crop = bridge->obtainCropRect();
    // Kept as pointers, so the later checks compare which arrays the bridge holds, while the crop
    // above is a copy compared by value.
    tagRECT* overlaps = bridge->GetOverlapsRect();
    uint16_t** paths = bridge->GetDividingPath();
    int64_t code = kStitchOk;
    EXPECT_EQ(bridge->fineTune(v, tagPOINT{0, 0}, true, &code), nullptr);
    // The engine's own answer (a point off the photo), for the page to say why.
    EXPECT_EQ(code, kStitchInvalid);
    EXPECT_EQ(bridge->obtainCropRect().top, crop.top);
    EXPECT_EQ(bridge->obtainCropRect().bottom, crop.bottom);
    EXPECT_EQ(bridge->GetOverlapsRect(), overlaps);
    EXPECT_EQ(bridge->GetDividingPath(), paths);
    EXPECT_EQ(bridge->nPhase(), 2);
}

TEST_F(BridgeCorrection, AFineTuneGivesANewResultAndAFlippedCrop) {
    int64_t v[12];
    ASSERT_TRUE(Pairs(v));
    // Preset to the opposite of the expected answer, so the call itself has to report success.
    int64_t code = kStitchInvalid;
    DIB* block = bridge->fineTune(v, tagPOINT{0, 0}, true, &code);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(code, kStitchOk);
    const DibInfoHeader h = editingtest::Header(block);
    const tagRECT crop = bridge->obtainCropRect();
    EXPECT_GE(crop.top, 0);
    // The flip in y exchanges the two edges, so this order shows that the rectangle was put right
    // afterwards.
    EXPECT_LT(crop.top, crop.bottom);
    EXPECT_LE(crop.bottom, h.height);
    EXPECT_LE(crop.right, h.width);
    EXPECT_EQ(bridge->GetOverlapsCount(), 2);
    EXPECT_EQ(bridge->GetPathCount(), 2);
    EXPECT_FALSE(APPhotoStitchingEngine::convertDib2ImageRep(block).isNull());
}

}  // namespace
