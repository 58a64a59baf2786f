/*
 * Checks the engine's calls from the host's side: refused arguments, return codes, progress
 * reports, memory ownership and the grid that a call leaves behind. A test sets up a host that
 * serves synthetic photos, creates a handle from the host's callback table, loads photos by name
 * and size, and then reads the handle's fields and the host's counters. The handles share the
 * state behind Engine(), so the order in which they are created, loaded and destroyed matters. A
 * handle must be destroyed while its host is still alive, since its blocks go back through that
 * host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "EngineState.h"
#include "Image.h"
#include "StitchEngine.h"
#include "StitchInternal.h"
#include "StitchOptions.h"

using namespace stitch;

namespace {

using testhost::EngineHost;
using testhost::NameTable;

// Photos served by a host, with their names and sizes in the engine's form.
struct PhotoSet {
    // Names and sizes run in parallel: entry i of both describes the same photo, and their data
    // pointers are passed side by side to the engine.
    NameTable names;
    std::vector<tagPOINT> sizes;
    int64_t Count() const { return names.Count(); }
};

// Registers n photos of one size with the host and returns the matching table. The seed i + 1
// gives the photos different textures. Names follow from prefix and index alone, such as
// /photos/img_0.jpg, so a second call on the same host with the same prefix would reuse them.
PhotoSet AddPhotos(EngineHost& host, int n, int64_t w, int64_t h,
                   const std::string& prefix = "img") {
    PhotoSet set;
    for (int i = 0; i < n; ++i) {
        const std::string name = "/photos/" + prefix + "_" + std::to_string(i) + ".jpg";
        host.AddPhoto(name, testhost::MakeTexturedPhoto(w, h, static_cast<uint32_t>(i + 1)));
        set.names.Add(name);
        set.sizes.push_back({w, h});
    }
    return set;
}

// Keeps one host and the handles made from it. TearDown runs before the members are destroyed, so
// handles still in the list are released while the host can take their memory back.
class StitchApiTest : public ::testing::Test {
  protected:
    StitchHandle Create(int style = 0, int outputSize = 0, int64_t focal = 0) {
        // The table is a local that ends with this call, while the tests go on using the handle
        // afterwards.
        StitchCallbacks table = host.Table();
        StitchHandle h = StitchCreate(style, outputSize, focal, &table);
        if (h) handles.push_back(h);
        return h;
    }
    void Destroy(StitchHandle h) {
        StitchDestroy(h);
        // Taking the handle off the list keeps TearDown from destroying it a second time.
        handles.erase(std::remove(handles.begin(), handles.end(), h), handles.end());
    }
    void TearDown() override {
        for (StitchHandle h : handles) StitchDestroy(h);
    }

    EngineHost host;
    std::vector<StitchHandle> handles;
};

TEST_F(StitchApiTest, CreateRefusesBadArguments) {
    StitchCallbacks table = host.Table();
    // Styles run from 0 to 3 and output sizes from 0 to 2; the values just outside both ends are
    // tried.
    EXPECT_EQ(StitchCreate(4, 0, 0, &table), nullptr);
    EXPECT_EQ(StitchCreate(-1, 0, 0, &table), nullptr);
    EXPECT_EQ(StitchCreate(0, 3, 0, &table), nullptr);
    EXPECT_EQ(StitchCreate(0, -1, 0, &table), nullptr);
    EXPECT_EQ(StitchCreate(0, 0, 0, nullptr), nullptr);
    // Removes one required callback at a time from a fresh table, so a refusal can be pinned to
    // that slot. The memory functions are not among them: a table without memFree is accepted in a
    // later test.
    for (int slot = 1; slot <= 3; ++slot) {
        StitchCallbacks t = host.Table();
        if (slot == 1) t.progress = nullptr;
        if (slot == 2) t.loadImage = nullptr;
        if (slot == 3) t.freeImage = nullptr;
        EXPECT_EQ(StitchCreate(0, 0, 0, &t), nullptr) << "slot " << slot;
    }
}

TEST_F(StitchApiTest, FocalModeAndOutputType) {
    // In the cases below, focal 0 means estimated, 1 means planar, and other values such as 7 or
    // -2 mean 35 mm. Style 2 is the exception: focal 1 still gives an estimated focal length and
    // cylindrical output. Where the mode is not planar, style 3 gives spherical output and the
    // other styles cylindrical.
    struct Case {
        int style;
        int64_t focal;
        int32_t mode, type;
    } cases[] = {
        {2, 1, kFocalEstimated, kOutputCylindrical}, {3, 0, kFocalEstimated, kOutputSpherical},
        {0, 7, kFocal35mm, kOutputCylindrical},      {0, 1, kFocalPlanar, kOutputPlanar},
        {3, 1, kFocalPlanar, kOutputPlanar},         {3, -2, kFocal35mm, kOutputSpherical},
        {1, 0, kFocalEstimated, kOutputCylindrical}};
    for (const Case& c : cases) {
        StitchHandle h = Create(c.style, 1, c.focal);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->focalMode, c.mode) << c.style << "/" << c.focal;
        EXPECT_EQ(h->outputType, c.type) << c.style << "/" << c.focal;
        EXPECT_EQ(h->grid.style, c.style);
        EXPECT_EQ(h->outputSize, 1);
    }
}

TEST_F(StitchApiTest, NewHandleAndElementDefaults) {
    StitchHandle h = Create();
    EXPECT_EQ(h->brightnessBalance, 1);
    EXPECT_EQ(h->autoGrid, 1);
    EXPECT_EQ(h->backgroundColor, 0xFFFFFFu);
    EXPECT_EQ(h->coarsestLevel, -1);
    EXPECT_EQ(h->finestLevel, -1);
    EXPECT_EQ(h->detectionLevel, -1);
    EXPECT_EQ(h->result, nullptr);
    // Built on its own, without a handle, so these values come from the element's own constructor.
    CStitchElement e;
    EXPECT_TRUE(e.present && e.usable && !e.anchor);
    for (int64_t id :
         {e.warpedImageId, e.warpedMaskId, e.diffMapRightId, e.gridPairImageA, e.gridPairMaskA,
          e.gridPairImageB, e.gridPairMaskB, e.diffMapDownId, e.wrapImageId, e.wrapMaskId}) {
        EXPECT_EQ(id, -1);
    }
    EXPECT_EQ(e.targetCol, -1);
    EXPECT_EQ(e.targetRow, -1);
    // One sample entry stands for the table: 77 maps to 77, so a new element leaves that colour
    // value unchanged.
    EXPECT_EQ(e.colourTables[2][77], 77);
}

TEST_F(StitchApiTest, SetImagesRefusals) {
    // The cases sit in pairs on both sides of a limit. Six photos fill a 3 x 2 grid, but 5 and 7
    // are prime and fit no grid with two or more rows and columns. A side of 63 is too short and
    // 64 is enough. Width ratios of 905/1000 = 0.905 and 899/1000 = 0.899 fall on either side of
    // the allowed difference.
    struct Case {
        const char* what;
        int style;
        std::vector<tagPOINT> sizes;
        int64_t code;
    } cases[] = {
        {"one photo", 0, {{100, 80}}, kStitchInvalid},
        {"grid of 5", 3, std::vector<tagPOINT>(5, {100, 80}), kStitchInvalid},
        {"grid of 7", 3, std::vector<tagPOINT>(7, {100, 80}), kStitchInvalid},
        {"grid of 6", 3, std::vector<tagPOINT>(6, {100, 80}), kStitchOk},
        {"ring of 5", 2, std::vector<tagPOINT>(5, {100, 80}), kStitchInvalid},
        {"ring of 6", 2, std::vector<tagPOINT>(6, {100, 80}), kStitchOk},
        {"64 x 63", 0, {{64, 63}, {64, 63}}, kStitchInvalid},
        {"64 x 64", 0, {{64, 64}, {64, 64}}, kStitchOk},
        {"widths 0.905", 0, {{1000, 80}, {905, 80}}, kStitchOk},
        {"widths 0.899", 0, {{1000, 80}, {899, 80}}, kStitchInvalid},
        {"heights 0.899", 0, {{80, 1000}, {80, 899}}, kStitchInvalid},
        {"negative size", 0, {{-100, -100}, {-100, -100}}, kStitchInvalid},
    };
    for (const Case& c : cases) {
        // A host per case keeps the leak counts below from mixing with those of other cases.
        EngineHost local;
        PhotoSet set;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            const std::string name = "/p/" + std::to_string(i) + ".jpg";
            const tagPOINT s = c.sizes[i];
            // No photo can be made with a negative size, so that case registers none; the call has
            // to refuse from the sizes alone.
            if (s.x > 0 && s.y > 0) local.AddPhoto(name, testhost::MakeTexturedPhoto(s.x, s.y, 7));
            set.names.Add(name);
            set.sizes.push_back(s);
        }
        StitchCallbacks table = local.Table();
        StitchHandle h = StitchCreate(c.style, 0, 0, &table);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(StitchSetImages(h, set.Count(), set.names.Data(), set.sizes.data()), c.code)
            << c.what;
        // Refused arguments must leave no trace in the progress display. A load that starts and
        // then fails does report, ending with 100.
        if (c.code == kStitchInvalid) {
            EXPECT_TRUE(local.Reports().empty()) << c.what;
        }
        // A successful load keeps its pyramid levels until the handle goes, so the counts can
        // reach zero only after this.
        StitchDestroy(h);
        EXPECT_EQ(local.LiveLoadedImages(), 0) << c.what;
        EXPECT_EQ(local.LiveBlocks(), 0) << c.what;
    }
    StitchHandle h = Create();
    PhotoSet set = AddPhotos(host, 2, 100, 80);
    EXPECT_EQ(StitchSetImages(nullptr, 2, set.names.Data(), set.sizes.data()), kStitchInvalid);
    EXPECT_EQ(StitchSetImages(h, 2, nullptr, set.sizes.data()), kStitchInvalid);
    EXPECT_EQ(StitchSetImages(h, 2, set.names.Data(), nullptr), kStitchInvalid);
    // A name must end inside its slot.
    NameTable unterminated({std::string(kStitchNameSize + 8, 'x'), "/photos/img_1.jpg"});
    StitchName* raw = unterminated.Data();
    // Overwrites the whole first slot, including any terminator that the table wrote, so no end of
    // string is left inside it.
    std::fill(raw[0], raw[0] + kStitchNameSize, 'x');
    EXPECT_EQ(StitchSetImages(h, 2, raw, set.sizes.data()), kStitchInvalid);
}

TEST_F(StitchApiTest, LoadBuildsPyramidsWithOneRisingProgressRun) {
    StitchHandle h = Create(0, 0, 0);
    PhotoSet set = AddPhotos(host, 3, 240, 160);
    ASSERT_EQ(StitchSetImages(h, 3, set.names.Data(), set.sizes.data()), kStitchOk);
    // 38,400 pixels: two divisions by 4 leave 2,400.
    EXPECT_EQ(h->coarsestLevel, 2);
    EXPECT_EQ(h->finestLevel, 0);
    // The whole load must appear to the host as one run from 0 to 100, not as a new run per photo.
    const auto runs = host.ReportRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].front(), 0);
    EXPECT_EQ(runs[0].back(), 100);
    EXPECT_TRUE(std::is_sorted(runs[0].begin(), runs[0].end()));
    // The largest photo size is kept in the shared engine state, not in the handle.
    EXPECT_EQ(Engine().largestWidth, 240);
    EXPECT_EQ(Engine().largestHeight, 160);

    EXPECT_EQ(h->grid.cols, 3);
    EXPECT_EQ(h->grid.rows, 1);
    EXPECT_EQ(h->grid.count, 3);
    for (int64_t i = 0; i < 3; ++i) {
        CImagePyramid& p = h->grid.elements[i].pyramid;
        EXPECT_STREQ(p.sourcePath, set.names.At(i).c_str());
        EXPECT_EQ(p.width, 240);
        // Three levels count as built although level 0 has already been handed back: the count
        // covers levels 0 to 2, not the pointers still held.
        EXPECT_EQ(p.levelsBuilt, 3);
        EXPECT_EQ(p.levels[0], nullptr);  // level 0 goes back to the host
        ASSERT_NE(p.levels[1], nullptr);
        ASSERT_NE(p.levels[2], nullptr);
        // Two halvings turn 240 x 160 into 60 x 40.
        CImage level2(p.levels[2]);
        EXPECT_EQ(level2.Width(), 60);
        EXPECT_EQ(level2.Height(), 40);
    }
    EXPECT_EQ(host.LiveLoadedImages(), 0);

    // Level 0 is fetched again from the host, and checked again.
    const int64_t loads = host.Loads();
    DIB* level0 = h->grid.elements[1].pyramid.GetLevel(0);
    ASSERT_NE(level0, nullptr);
    EXPECT_EQ(host.Loads(), loads + 1);
    // A second request returns the bitmap already held. The single ReleaseLevel below then gives
    // it back despite the two requests, so requests are not counted.
    EXPECT_EQ(h->grid.elements[1].pyramid.GetLevel(0), level0);
    h->grid.elements[1].pyramid.ReleaseLevel(0);
    EXPECT_EQ(host.LiveLoadedImages(), 0);
    // The host now serves 241 x 160 under a name that was loaded as 240 x 160. The fetch must fail
    // on the changed size and still hand the bitmap back to the host.
    host.AddPhoto(set.names.At(2), testhost::MakeTexturedPhoto(241, 160, 3));
    EXPECT_EQ(h->grid.elements[2].pyramid.GetLevel(0), nullptr);
    EXPECT_EQ(host.LiveLoadedImages(), 0);
    // Only levels 0 to 2 exist for this photo, so level 5 gives null.
    EXPECT_EQ(h->grid.elements[2].pyramid.GetLevel(5), nullptr);
}

TEST_F(StitchApiTest, QuarterSizeOutputDropsLevelOne) {
    StitchHandle h = Create(1, 2, 0);
    PhotoSet set = AddPhotos(host, 2, 240, 160);
    ASSERT_EQ(StitchSetImages(h, 2, set.names.Data(), set.sizes.data()), kStitchOk);
    EXPECT_EQ(h->grid.cols, 1);
    EXPECT_EQ(h->grid.rows, 2);
    // Output size 2 makes level 2 the finest one needed, so level 1 must not stay in memory once
    // the load is done.
    EXPECT_EQ(h->finestLevel, 2);
    EXPECT_EQ(h->grid.elements[0].pyramid.levels[1], nullptr);
    EXPECT_NE(h->grid.elements[0].pyramid.levels[2], nullptr);
}

TEST_F(StitchApiTest, LoadFailuresAndTheirCodes) {
    struct Case {
        const char* what;
        int64_t code;
    };
    // The position in this table selects the matching branch of the switch below, so both must
    // keep the same order, and the loop's count of 6 must follow any change.
    const Case cases[] = {{"host failure code passes", -4},
                          {"host 0 without bitmap", -4},
                          {"8-bit bitmap", -3},
                          {"bitmap of another size", -3},
                          {"host code -17 passes", -17},
                          {"no memory for levels", -2}};
    for (int i = 0; i < 6; ++i) {
        EngineHost local;
        PhotoSet set = AddPhotos(local, 3, 120, 90);
        // The second of three photos fails, so there is already a loaded photo to clean up when
        // the error arrives.
        const std::string second = set.names.At(1);
        switch (i) {
            case 0:
                local.FailLoad(second, -4);
                break;
            case 1:
                // The host claims success but delivers no bitmap; the engine has to turn that into
                // -4 by itself.
                local.FailLoad(second, 0);
                break;
            case 2:
                local.AddRawBitmap(second, 120, 90, 8);
                break;
            case 3:
                local.AddPhoto(second, testhost::MakeTexturedPhoto(121, 90, 1));
                break;
            case 4:
                // -17 is not one of the engine's codes used here, which shows that the host's own
                // number is passed on untranslated.
                local.FailLoad(second, -17);
                break;
            case 5:
                // Allocation fails from the first request on, yet StitchCreate below must still
                // succeed. The handle itself therefore must not depend on the host's allocator.
                local.FailAllocationsFrom(1);
                break;
        }
        StitchCallbacks table = local.Table();
        StitchHandle h = StitchCreate(0, 0, 0, &table);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(StitchSetImages(h, 3, set.names.Data(), set.sizes.data()), cases[i].code)
            << cases[i].what;
        // A failed stage ends with one extra report of 100.
        ASSERT_GE(local.Reports().size(), 2u);
        EXPECT_EQ(local.Reports().back(), 100) << cases[i].what;
        StitchDestroy(h);
        EXPECT_EQ(local.LiveLoadedImages(), 0) << cases[i].what;
        EXPECT_EQ(local.LiveBlocks(), 0) << cases[i].what;
    }
}

TEST_F(StitchApiTest, CancellingAtEveryReportFreesEverything) {
    // The probe run counts the reports of an undisturbed load; the loop then cancels the same load
    // at each of them, the final one included.
    int64_t total = 0;
    {
        EngineHost probe;
        PhotoSet set = AddPhotos(probe, 2, 120, 90);
        StitchCallbacks table = probe.Table();
        StitchHandle h = StitchCreate(0, 0, 0, &table);
        ASSERT_EQ(StitchSetImages(h, 2, set.names.Data(), set.sizes.data()), kStitchOk);
        total = static_cast<int64_t>(probe.Reports().size());
        StitchDestroy(h);
    }
    ASSERT_GT(total, 5);
    // Photo count and size must match the probe, or the total would not fit these runs.
    for (int64_t k = 1; k <= total; ++k) {
        EngineHost local;
        PhotoSet set = AddPhotos(local, 2, 120, 90);
        StitchCallbacks table = local.Table();
        StitchHandle h = StitchCreate(0, 0, 0, &table);
        local.CancelAtReport(k);
        EXPECT_EQ(StitchSetImages(h, 2, set.names.Data(), set.sizes.data()), kStitchCancelled)
            << "report " << k;
        EXPECT_EQ(local.Reports().back(), 100);
        // Cancelling at report k gives k reports plus the closing 100, which tells the host that
        // the progress display is finished.
        EXPECT_EQ(static_cast<int64_t>(local.Reports().size()), k + 1) << "report " << k;
        StitchDestroy(h);
        EXPECT_EQ(local.LiveBlocks(), 0) << "report " << k;
        EXPECT_EQ(local.LiveLoadedImages(), 0) << "report " << k;
    }
}

TEST_F(StitchApiTest, EngineMemoryServesWhenTheHostGivesNotAllFour) {
    StitchCallbacks table = host.Table();
    // With one of the four memory functions missing, the other three must not be used either: a
    // block taken from the host could not be given back to it.
    table.memFree = nullptr;
    StitchHandle h = StitchCreate(0, 0, 0, &table);
    // This handle bypasses Create, so it is listed by hand for TearDown.
    handles.push_back(h);
    PhotoSet set = AddPhotos(host, 2, 120, 90);
    ASSERT_EQ(StitchSetImages(h, 2, set.names.Data(), set.sizes.data()), kStitchOk);
    EXPECT_EQ(host.Allocations(), 0);
}

TEST_F(StitchApiTest, CancelledLoadRestoresTheEarlierHandlesContext) {
    EngineHost first, second;
    PhotoSet a = AddPhotos(first, 2, 120, 90);
    PhotoSet b = AddPhotos(second, 2, 120, 90);
    StitchCallbacks ta = first.Table();
    StitchHandle ha = StitchCreate(0, 0, 0, &ta);
    ASSERT_EQ(StitchSetImages(ha, 2, a.names.Data(), a.sizes.data()), kStitchOk);
    StitchCallbacks tb = second.Table();
    StitchHandle hb = StitchCreate(0, 0, 0, &tb);
    // The cancel is set after the first handle's load has succeeded, so there is an earlier
    // working context to return to.
    second.CancelAtReport(3);
    EXPECT_EQ(StitchSetImages(hb, 2, b.names.Data(), b.sizes.data()), kStitchCancelled);
    // The context pointer in the shared callbacks identifies the host, which makes it possible to
    // see whose table is installed.
    EXPECT_EQ(Engine().callbacks.context, &first);

    // After a successful load nothing is restored.
    StitchCallbacks tc = second.Table();
    StitchHandle hc = StitchCreate(0, 0, 0, &tc);
    second.NeverCancel();
    ASSERT_EQ(StitchSetImages(hc, 2, b.names.Data(), b.sizes.data()), kStitchOk);
    // This time the handle itself holds the last successful load, so a cancelled reload must stay
    // with the second host and not go back to the first.
    second.CancelAtReport(2);
    EXPECT_EQ(StitchSetImages(hc, 2, b.names.Data(), b.sizes.data()), kStitchCancelled);
    EXPECT_EQ(Engine().callbacks.context, &second);
    StitchDestroy(ha);
    StitchDestroy(hb);
    StitchDestroy(hc);
}

TEST_F(StitchApiTest, NoRestoreOfADestroyedHandlesHost) {
    EngineHost second;
    PhotoSet b = AddPhotos(second, 2, 120, 90);
    {
        EngineHost first;
        StitchCallbacks ta = first.Table();
        StitchHandle ha = StitchCreate(0, 0, 0, &ta);
        StitchCallbacks tb = second.Table();
        StitchHandle hb = StitchCreate(0, 0, 0, &tb);
        // The first handle goes before the second one's load is cancelled. Falling back to its
        // callbacks would leave the engine pointing at a host that ends with this block.
        StitchDestroy(ha);
        second.CancelAtReport(2);
        EXPECT_EQ(StitchSetImages(hb, 2, b.names.Data(), b.sizes.data()), kStitchCancelled);
        EXPECT_EQ(Engine().callbacks.context, &second);
        StitchDestroy(hb);
    }
}

TEST_F(StitchApiTest, AddRemoveAndReorder) {
    StitchHandle h = Create();
    PhotoSet set = AddPhotos(host, 5, 120, 90);
    ASSERT_EQ(StitchSetImages(h, 3, set.names.Data(), set.sizes.data()), kStitchOk);
    host.ClearReports();
    // Passes the last two of the five photos by offsetting both tables by the same amount.
    ASSERT_EQ(StitchAddImages(h, 2, set.names.Data() + 3, set.sizes.data() + 3), kStitchOk);
    EXPECT_EQ(h->grid.count, 5);
    EXPECT_EQ(h->grid.cols, 5);
    EXPECT_EQ(host.Reports().back(), 100);
    EXPECT_NE(h->grid.elements[4].pyramid.levels[1], nullptr);
    EXPECT_NE(h->grid.elements[0].pyramid.levels[1], nullptr);

    // The loaded photos are 120 wide, and 100/120 = 0.83 differs too much, so new photos are also
    // measured against those already in the grid.
    const tagPOINT tooSmall[1] = {{100, 90}};
    EXPECT_EQ(StitchAddImages(h, 1, set.names.Data(), tooSmall), kStitchInvalid);

    // The positions refer to the grid as it stands before the call, leaving photos 0, 2 and 4. If
    // they were applied one after the other, removing 1 would shift the rest and position 3 would
    // then hit photo 4.
    const int64_t drop[2] = {1, 3};
    ASSERT_EQ(StitchRemoveImages(h, 2, drop), kStitchOk);
    ASSERT_EQ(h->grid.count, 3);
    EXPECT_EQ(h->grid.cols, 3);
    EXPECT_STREQ(h->grid.elements[0].pyramid.sourcePath, set.names.At(0).c_str());
    EXPECT_STREQ(h->grid.elements[1].pyramid.sourcePath, set.names.At(2).c_str());
    EXPECT_STREQ(h->grid.elements[2].pyramid.sourcePath, set.names.At(4).c_str());
    // Naming a position twice is refused, although 0 by itself is valid.
    const int64_t bad[2] = {0, 0};
    EXPECT_EQ(StitchRemoveImages(h, 2, bad), kStitchInvalid);
    // Three photos are left, so the valid positions are 0 to 2.
    const int64_t outside[1] = {3};
    EXPECT_EQ(StitchRemoveImages(h, 1, outside), kStitchInvalid);

    // The new order is given by photo names, not by positions.
    NameTable order({set.names.At(4), set.names.At(0), set.names.At(2)});
    ASSERT_EQ(StitchReorder(h, order.Data()), kStitchOk);
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(h->grid.elements[i].pyramid.sourcePath, order.At(i).c_str());
    }
    EXPECT_EQ(StitchReorder(h, nullptr), kStitchInvalid);
}

TEST_F(StitchApiTest, LayoutMustHoldThePhotos) {
    StitchHandle h = Create(3);
    PhotoSet set = AddPhotos(host, 6, 120, 90);
    ASSERT_EQ(StitchSetImages(h, 6, set.names.Data(), set.sizes.data()), kStitchOk);
    NameTable order({set.names.At(5), set.names.At(4), set.names.At(3), set.names.At(2),
                     set.names.At(1), set.names.At(0)});
    // 2 x 2 has too few cells for six photos and 4 x 2 has two too many. -2 times -3 is 6 as well,
    // so checking the product alone would let it through. The valid shape comes last because it
    // changes the grid that the refused cases are compared with.
    struct Case {
        int64_t cols, rows, code;
    } cases[] = {{2, 2, kStitchInvalid},
                 {4, 2, kStitchInvalid},
                 {0, 6, kStitchInvalid},
                 {-2, -3, kStitchInvalid},
                 {3, 2, kStitchOk}};
    for (const Case& c : cases) {
        EXPECT_EQ(ApplyLayoutAndOrder(h, &c.cols, &c.rows, order.Data()), c.code);
        if (c.code != kStitchOk) {
            // A refused layout must change neither shape nor order. Until a layout is applied, the
            // six photos stand as 6 columns.
            EXPECT_EQ(h->grid.cols, 6);
            EXPECT_STREQ(h->grid.elements[0].pyramid.sourcePath, set.names.At(0).c_str());
        }
    }
    EXPECT_EQ(h->grid.cols, 3);
    EXPECT_EQ(h->grid.rows, 2);
    EXPECT_STREQ(h->grid.elements[0].pyramid.sourcePath, set.names.At(5).c_str());
    EXPECT_EQ(ApplyLayoutAndOrder(h, nullptr, &cases[0].rows, order.Data()), kStitchInvalid);

    NameTable out;
    // The output table needs a slot for each of the six photos.
    for (int i = 0; i < 6; ++i) out.Add("");
    // 4 x 2 makes 8 cells for 6 photos, which the first call below must refuse.
    int64_t cols = 4, rows = 2;
    host.ClearReports();
    EXPECT_EQ(StitchArrange(h, out.Data(), &cols, &rows, false, 4, 4), kStitchInvalid);
    EXPECT_EQ(StitchArrange(h, out.Data(), nullptr, &rows, true, 4, 4), kStitchInvalid);
    EXPECT_EQ(StitchArrange(nullptr, out.Data(), &cols, &rows, true, 4, 4), kStitchInvalid);
    EXPECT_TRUE(host.Reports().empty());
    // The 3 x 2 shape set earlier must survive the three refused calls.
    EXPECT_EQ(h->grid.cols, 3);
}

TEST_F(StitchApiTest, SurplusElementsAreReleased) {
    StitchHandle h = Create(0);
    PhotoSet set = AddPhotos(host, 4, 120, 90);
    ASSERT_EQ(StitchSetImages(h, 4, set.names.Data(), set.sizes.data()), kStitchOk);
    // Shrinks the shape by hand and then passes the former shape, 4 x 1. Element 3 now lies
    // outside the grid and loses its pyramid, while element 2 is the last one inside and keeps its
    // own.
    h->grid.cols = 3;
    ReleaseSurplusElements(h, 4, 1);
    EXPECT_EQ(h->grid.elements[3].pyramid.levels, nullptr);
    EXPECT_NE(h->grid.elements[2].pyramid.levels, nullptr);
}

TEST_F(StitchApiTest, ReleasingTheResultTwiceIsHarmless) {
    StitchHandle h = Create();
    StitchReleaseResult(nullptr);
    // Plants a block as the result without running a stitch. The live count of 1 confirms that
    // MemAlloc draws on this host, so the later counts really follow this block.
    h->result = MemAlloc(100);
    ASSERT_EQ(host.LiveBlocks(), 1);
    StitchReleaseResult(h);
    EXPECT_EQ(host.LiveBlocks(), 0);
    // The cleared pointer is what lets the second release and the destroy below leave the block
    // alone.
    EXPECT_EQ(h->result, nullptr);
    StitchReleaseResult(h);
    Destroy(h);
    EXPECT_EQ(host.LiveBlocks(), 0);
    StitchDestroy(nullptr);
}

TEST_F(StitchApiTest, RunChecksItsArguments) {
    StitchHandle h = Create();
    PhotoSet set = AddPhotos(host, 3, 120, 90);
    ASSERT_EQ(StitchSetImages(h, 3, set.names.Data(), set.sizes.data()), kStitchOk);
    DIB* result = nullptr;
    // The photos fill 3 x 1; bigCols makes 4 x 1, one cell more than there are photos.
    int64_t cols = 3, rows = 1, bigCols = 4;
    tagRECT* overlaps = nullptr;
    host.ClearReports();
    EXPECT_EQ(StitchRun(nullptr, 0, &cols, &rows, nullptr, &result, nullptr, nullptr, nullptr,
                        nullptr, nullptr),
              kStitchInvalid);
    EXPECT_EQ(StitchRun(h, 0, &cols, &rows, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr),
              kStitchInvalid);
    EXPECT_EQ(StitchRun(h, 0, &bigCols, &rows, nullptr, &result, nullptr, nullptr, nullptr, nullptr,
                        nullptr),
              kStitchInvalid);
    // The overlap array is requested while the argument after it is null, and the call must refuse
    // that combination.
    EXPECT_EQ(StitchRun(h, 0, &cols, &rows, nullptr, &result, &overlaps, nullptr, nullptr, nullptr,
                        nullptr),
              kStitchInvalid);
    // Columns run from 0 to 2, so the anchor (3, 0) is just past the right edge.
    const tagPOINT outside{3, 0};
    EXPECT_EQ(StitchRunAnchored(h, 0, &outside, &cols, &rows, nullptr, &result, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
              kStitchInvalid);
    uint32_t style = 0;
    EXPECT_EQ(StitchRunAutoStyle(h, 0, set.sizes.data(), &cols, &rows, nullptr, &style, &result,
                                 nullptr, nullptr, nullptr, nullptr, nullptr),
              kStitchInvalid);
    // The refusals must come before any work starts, so the host has seen no progress from any of
    // these calls.
    EXPECT_TRUE(host.Reports().empty());
}

}  // namespace
