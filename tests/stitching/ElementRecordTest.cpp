#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "StitchOptions.h"

using namespace stitch;

namespace {

TEST(ElementFiles, IdsNameEveryFileOnce) {
    ElementFiles files;
    int64_t next = 100;
    for (int64_t* id : files.Ids()) *id = next++;
    const std::set<int64_t> named = {
        files.warpedImageId, files.warpedMaskId,   files.diffMapRightId, files.gridPairImageA,
        files.gridPairMaskA, files.gridPairImageB, files.gridPairMaskB,  files.diffMapDownId,
        files.wrapImageId,   files.wrapMaskId};
    EXPECT_EQ(named.size(), ElementFiles::kCount);
    EXPECT_EQ(*named.begin(), 100);
    EXPECT_EQ(*named.rbegin(), 100 + static_cast<int64_t>(ElementFiles::kCount) - 1);
}

TEST(ElementRecords, SwapRecordsExchangesFilesSeamsAndLists) {
    CStitchElement a, b;
    a.warpedImageId = 3;
    a.wrapMaskId = 4;
    b.diffMapDownId = 7;
    a.seamRight = new uint16_t[4]{3, 1, 1, 1};
    b.present = 0;
    b.placement = tagRECT{1, 2, 3, 4};
    b.colourTables[2][9] = 0;
    a.candidates.resize(2);
    a.candidatesDown.resize(3);
    a.targetCol = 5;
    SwapRecords(&a, &b);
    EXPECT_EQ(b.warpedImageId, 3);
    EXPECT_EQ(b.wrapMaskId, 4);
    EXPECT_EQ(a.warpedImageId, -1);
    EXPECT_EQ(a.diffMapDownId, 7);
    EXPECT_EQ(a.seamRight, nullptr);
    ASSERT_NE(b.seamRight, nullptr);
    EXPECT_EQ(b.seamRight[0], 3);
    EXPECT_EQ(a.present, 0);
    EXPECT_EQ(b.present, 1);
    EXPECT_EQ(a.placement.right, 3);
    EXPECT_EQ(a.colourTables[2][9], 0);
    EXPECT_EQ(b.colourTables[2][9], 9);
    EXPECT_EQ(b.candidates.size(), 2u);
    EXPECT_EQ(b.candidatesDown.size(), 3u);
    EXPECT_EQ(b.targetCol, 5);
    EXPECT_EQ(a.targetCol, -1);
}

// The arrangement's exchange moves a photo with its first candidate list only: the lower
// lists stay with their records.
TEST(ElementRecords, SwapElementsLeavesTheLowerListsInPlace) {
    CStitchElement a, b;
    a.candidates.resize(2);
    a.candidateCount = 2;
    a.candidatesDown.resize(3);
    a.candidateDownCount = 3;
    a.targetRow = 1;
    a.warpedImageId = 8;
    SwapElements(&a, &b);
    EXPECT_EQ(b.candidates.size(), 2u);
    EXPECT_EQ(b.candidateCount, 2);
    EXPECT_EQ(b.targetRow, 1);
    EXPECT_EQ(a.candidatesDown.size(), 3u);
    EXPECT_EQ(a.candidateDownCount, 3);
    EXPECT_EQ(a.warpedImageId, 8);
}

}  // namespace
