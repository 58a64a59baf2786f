/*
 * Runs the mosaic engine on tiny generated pictures and checks sizes, tile placement, masks,
 * result codes and repeatability. The fixture supplies a 4:3 background; each test adds tile files
 * from a temporary folder, calls run() with a TessaraParam and reads the code, image and mask of
 * the result. Flat tiles in distinct colours let a test tell from one pixel which tile a cell
 * received. The engine keeps its tile list and its place in the random sequence between runs, so
 * tests that depend on either use a new list or a new engine. The asynchronous path goes through a
 * dispatcher whose main queue the test drains by hand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "MosaicFixtures.h"
#include "TempDir.h"
#include "TessaraEngine.h"

namespace {

using namespace mosaic;
using mosaictest::PixelAt;
using mosaictest::Rgb;

// Distinct values, because TileOf() finds a tile's index by exact match. FlatTiles() reads this
// array by index, so it can make five tiles at most.
const Rgb kColours[] = {
    {250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {200, 200, 10}, {10, 200, 200}};

// Flat tiles of distinct colours, so a cell's colour names its tile.
std::vector<std::string> FlatTiles(const std::string& dir, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(
            mosaictest::WriteFlatTile(dir + "/tile" + std::to_string(i) + ".png", kColours[i]));
    }
    return paths;
}

// Writes a file with a picture's name but plain text inside, so it is found on disk and fails only
// when it is decoded. If it cannot be written, the path is still unreadable as a picture.
std::string WriteJunk(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fputs("no picture here", f);
        std::fclose(f);
    }
    return path;
}

// Gives -1 for a colour that is no tile's, such as white or a blend, so a test can tell a badly
// drawn cell from a wrong tile.
int TileOf(Rgb colour) {
    for (int i = 0; i < 5; ++i) {
        if (colour == kColours[i]) return i;
    }
    return -1;
}

// Small cells keep the runs quick: 60 columns of 2 x 2 on a 4:3 background.
TessaraParam SmallParam() {
    TessaraParam param;
    param.blockWidth = 2;
    param.blockHeight = 2;
    param.mosaicColumn = 60;
    // Tinting would change the tile colours and TileOf() would no longer recognise them.
    param.isTransColor = false;
    param.frameStyle = TessaraFrameBackgroundAlpha;
    return param;
}

class MosaicEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        engine.setBkImage(mosaictest::Background(400, 300, Rgb{128, 128, 128}));
    }
    // Declared before the engine, so it is destroyed after it and the tile files outlast the
    // engine that reads them.
    testhost::TempDir dir;
    TessaraEngine engine;
};

TEST_F(MosaicEngine, ColumnsAreAtLeastSixtyAndSizesFollow) {
    engine.setTileImages(FlatTiles(dir.Path(), 1));
    // A request for 30 columns is raised to 60, giving 1200 x 900 with cells of 20; 100 is kept
    // and gives 2000 x 1500. The rows follow the 4:3 background: columns x 3 / 4.
    const struct { int64_t asked, columns; } cases[] = {{30, 60}, {100, 100}};
    for (const auto& c : cases) {
        TessaraParam param = SmallParam();
        param.mosaicColumn = c.asked;
        param.blockWidth = param.blockHeight = 20;
        const TessaraResult result = engine.run(param);
        ASSERT_EQ(result.code, TessaraMosaicOK);
        EXPECT_EQ(result.image->width, 20 * c.columns);
        EXPECT_EQ(result.image->height, 20 * (c.columns * 3 / 4));
        // Four bytes per pixel with no padding at the row ends.
        EXPECT_EQ(result.image->rowBytes, 4 * result.image->width);
    }
}

TEST_F(MosaicEngine, OneTileFillsEveryCell) {
    engine.setTileImages(FlatTiles(dir.Path(), 1));
    const TessaraResult result = engine.run(SmallParam());
    ASSERT_EQ(result.code, TessaraMosaicOK);
    for (int64_t y = 0; y < result.image->height; ++y) {
        for (int64_t x = 0; x < result.image->width; ++x) {
            ASSERT_TRUE(PixelAt(*result.image, x, y) == kColours[0]) << x << "," << y;
        }
    }
}

TEST_F(MosaicEngine, NoCellRepeatsItsLeftOrUpperNeighbour) {
    // Starts at three: with the left and upper tiles ruled out, three is the smallest count that
    // leaves a choice for every cell.
    for (int count : {3, 4, 5}) {
        engine.setTileImages(FlatTiles(dir.Path(), count));
        const TessaraResult result = engine.run(SmallParam());
        ASSERT_EQ(result.code, TessaraMosaicOK);
        std::set<int> seen;
        for (int64_t r = 0; r < 45; ++r) {
            for (int64_t c = 0; c < 60; ++c) {
                // The top left pixel of the 2 x 2 cell stands for the whole cell, as the tiles are
                // flat. The 45 rows are 60 x 3 / 4.
                const int tile = TileOf(PixelAt(*result.image, 2 * c, 2 * r));
                ASSERT_GE(tile, 0);
                seen.insert(tile);
                if (c > 0) {
                    ASSERT_NE(tile, TileOf(PixelAt(*result.image, 2 * c - 2, 2 * r)));
                }
                if (r > 0) {
                    ASSERT_NE(tile, TileOf(PixelAt(*result.image, 2 * c, 2 * r - 2)));
                }
            }
        }
        // Avoiding repeats must not starve a tile: each one given has to appear somewhere.
        EXPECT_EQ(static_cast<int>(seen.size()), count);
    }
}

TEST_F(MosaicEngine, TwoTilesAreDrawnWithoutTheRule) {
    engine.setTileImages(FlatTiles(dir.Path(), 2));
    const TessaraResult result = engine.run(SmallParam());
    ASSERT_EQ(result.code, TessaraMosaicOK);
    int same = 0, counts[2] = {0, 0};
    for (int64_t c = 0; c < 60; ++c) {
        const int tile = TileOf(PixelAt(*result.image, 2 * c, 0));
        ASSERT_TRUE(tile == 0 || tile == 1);
        ++counts[tile];
        if (c > 0 && tile == TileOf(PixelAt(*result.image, 2 * c - 2, 0))) ++same;
    }
    EXPECT_GT(counts[0], 0);
    EXPECT_GT(counts[1], 0);
    // With the rule in force the row would have to alternate strictly and this count would be 0.
    EXPECT_GT(same, 0);  // neighbours may repeat with two tiles
}

TEST(TransferBlockColor, TintsInTenBitFixedPoint) {
    TessaraBlock block(2, 1);
    // The tile's stored averages are the divisor: the factor is pixel x 1024 / average, so 200
    // gives 2048, or twice the brightness.
    block.averR = block.averG = block.averB = 100;
    const uint8_t tile[6] = {120, 80, 200, 130, 100, 100};
    std::memcpy(block.row(0), tile, 6);
    TessaraImage scratch(2, 1);
    const uint8_t pixel[3] = {200, 50, 0};  // factors 2048, 512, 0
    transferBlockColor(scratch, block, pixel, true);
    // First pixel: 120 x 2048 / 1024 = 240, 80 x 512 / 1024 = 40, and 200 x 0 = 0. In the second,
    // 130 doubles to 260 and must stop at 255 and not wrap round to 4.
    const uint8_t want[6] = {240, 40, 0, 255, 50, 0};
    EXPECT_EQ(std::memcmp(scratch.row(0), want, 6), 0);
    // With tinting off the tile's bytes must come through unchanged, replacing what the first call
    // left in the scratch image.
    transferBlockColor(scratch, block, pixel, false);
    EXPECT_EQ(std::memcmp(scratch.row(0), tile, 6), 0);
}

TEST_F(MosaicEngine, InterlacedRowsAreShiftedByHalfACell) {
    // One tile, left half (10, 20, 30) and right half (200, 100, 50), in 20 x 20 cells.
    imageio::RgbImage halves = mosaictest::FlatRgb(2, 1, Rgb{10, 20, 30});
    halves.At(1, 0)[0] = 200;
    halves.At(1, 0)[1] = 100;
    halves.At(1, 0)[2] = 50;
    // The two halves differ, so a shift by half a cell shows in the colours, which a flat tile
    // would hide.
    engine.setTileImages({mosaictest::WriteTile(dir.Path() + "/halves.png", halves)});
    TessaraParam param = SmallParam();
    param.blockWidth = param.blockHeight = 20;
    param.mosaicStyle = TessaraStyleInterlace;
    const TessaraResult result = engine.run(param);
    ASSERT_EQ(result.code, TessaraMosaicOK);
    ASSERT_EQ(result.image->width, 1200);
    const Rgb left{10, 20, 30}, right{200, 100, 50};
    for (int64_t x = 0; x < 1200; ++x) {
        // The odd row adds up to the same width: a half of 10, then 59 whole tiles of 20, then
        // another 10, makes 1200. Both end pieces show the tile's left half.
        const Rgb even = x % 20 < 10 ? left : right;
        // Odd rows: a half tile at 0..9, whole tiles from 10 to 1189, the extra half tile.
        const Rgb odd = (x < 10 || x >= 1190) ? left : ((x - 10) % 20 < 10 ? left : right);
        ASSERT_TRUE(PixelAt(*result.image, x, 5) == even) << x;
        ASSERT_TRUE(PixelAt(*result.image, x, 25) == odd) << x;
    }
}

TEST_F(MosaicEngine, InterlacedOddCellWidthLeavesWhiteNotGarbage) {
    engine.setTileImages(FlatTiles(dir.Path(), 1));
    for (TessaraFrameStyle frame : {TessaraFrameBackgroundAlpha, TessaraFrameMaskShape}) {
        TessaraParam param = SmallParam();
        // Half of 21 is 10 in whole pixels, so an odd row covers 10 + 59 x 21 + 10 = 1259 of the
        // 1260 columns. The last column is not drawn by any tile and must hold white instead of
        // whatever was in memory.
        param.blockWidth = 21;
        param.blockHeight = 3;
        param.mosaicStyle = TessaraStyleInterlace;
        param.frameStyle = frame;
        const TessaraResult result = engine.run(param);
        ASSERT_EQ(result.code, TessaraMosaicOK);
        const int64_t last = result.image->width - 1;
        EXPECT_TRUE(PixelAt(*result.image, last, 4) == (Rgb{255, 255, 255}));  // odd row
        EXPECT_TRUE(PixelAt(*result.image, last - 1, 4) == kColours[0]);
        EXPECT_TRUE(PixelAt(*result.image, last, 1) == kColours[0]);  // even row
    }
}

TEST_F(MosaicEngine, FrameStylesAndMasks) {
    engine.setTileImages(FlatTiles(dir.Path(), 1));
    TessaraParam param = SmallParam();
    // Background alpha: an opaque picture gives no mask, one with alpha gives its own.
    EXPECT_EQ(engine.run(param).mask, nullptr);
    engine.setBkImage(mosaictest::Background(400, 300, Rgb{9, 9, 9}, true, 77));
    TessaraResult withAlpha = engine.run(param);
    ASSERT_EQ(withAlpha.code, TessaraMosaicOK);
    ASSERT_TRUE(withAlpha.mask);
    EXPECT_EQ(withAlpha.mask->width, 120);
    EXPECT_EQ(withAlpha.mask->height, 90);
    // The background's alpha is the same everywhere, so any entry will do; the mask has one value
    // per output pixel, 120 x 90.
    EXPECT_EQ(withAlpha.mask->alpha[100], 77);
    // A shape: its alpha stretched to the mosaic.
    imageio::RgbaImage shape = mosaictest::Flat(2, 1, Rgb{0, 0, 0}, 255);
    // Byte 3 is the alpha of the first pixel, so the shape is transparent on the left and opaque
    // on the right. Stretched to 120 columns, its ends must still be 0 and 255.
    shape.pixels[3] = 0;
    param.frameStyle = TessaraFrameMaskShape;
    param.maskBorder = std::make_shared<const imageio::RgbaImage>(shape);
    TessaraResult shaped = engine.run(param);
    ASSERT_EQ(shaped.code, TessaraMosaicOK);
    ASSERT_TRUE(shaped.mask);
    EXPECT_EQ(shaped.mask->alpha[0], 0);
    EXPECT_EQ(shaped.mask->alpha[119], 255);
    // The shape style with no shape: the mosaic unmasked, not a transparent picture.
    param.maskBorder = nullptr;
    TessaraResult noShape = engine.run(param);
    ASSERT_EQ(noShape.code, TessaraMosaicOK);
    EXPECT_EQ(noShape.mask, nullptr);
    EXPECT_TRUE(PixelAt(*noShape.image, 0, 0) == kColours[0]);
}

TEST_F(MosaicEngine, UnreadableTileIsDroppedForGoodAndTheRunGoesOn) {
    std::vector<std::string> tiles = FlatTiles(dir.Path(), 3);
    // Placed between good tiles, so that dropping it has to close the gap and keep the order of
    // the rest.
    tiles.insert(tiles.begin() + 1, WriteJunk(dir.Path() + "/junk.jpg"));
    engine.setTileImages(tiles);
    const TessaraResult result = engine.run(SmallParam());
    ASSERT_EQ(result.code, TessaraMosaicOK);
    // The engine's own list has shrunk, so the next run does not try the bad file again.
    EXPECT_EQ(engine.tileImages(), (std::vector<std::string>{tiles[0], tiles[2], tiles[3]}));
}

TEST_F(MosaicEngine, EveryTileUnreadableGivesCodeTwoAgainAndAgain) {
    // Two ways to fail: a file that is no picture and a path with no file.
    engine.setTileImages({WriteJunk(dir.Path() + "/a.jpg"), dir.Path() + "/missing.png"});
    const TessaraResult first = engine.run(SmallParam());
    EXPECT_EQ(first.code, TessaraErrorNoTile);
    EXPECT_EQ(first.image, nullptr);
    EXPECT_EQ(first.mask, nullptr);
    EXPECT_TRUE(engine.tileImages().empty());
    // The list is already empty on the second run, which has to end with the same code as the run
    // that emptied it.
    EXPECT_EQ(engine.run(SmallParam()).code, TessaraErrorNoTile);
}

TEST_F(MosaicEngine, CodeTwoWithAMaskFreesIt) {
    // Under the leak checker: the mask made before the tiles ran out must not stay behind.
    engine.setBkImage(mosaictest::Background(400, 300, Rgb{9, 9, 9}, true, 77));
    engine.setTileImages({});
    TessaraParam param = SmallParam();
    EXPECT_EQ(engine.run(param).code, TessaraErrorNoTile);
    // The second source of a mask, a shape instead of the background's alpha, has to be released
    // on the same failure.
    param.frameStyle = TessaraFrameMaskShape;
    param.maskBorder = std::make_shared<const imageio::RgbaImage>(mosaictest::Flat(3, 3, {}));
    EXPECT_EQ(engine.run(param).code, TessaraErrorNoTile);
}

TEST_F(MosaicEngine, FailureCodes) {
    engine.setTileImages(FlatTiles(dir.Path(), 1));
    // The codes fall into groups: 3 when the background cannot be used, 1 when the cell or output
    // size cannot. A good tile is set throughout, so code 2 cannot get in first.
    const struct {
        const char* what;
        std::function<void(TessaraEngine&, TessaraParam&)> setUp;
        int code;
    } cases[] = {
        {"no background", [](TessaraEngine& e, TessaraParam&) { e.setBkImage(nullptr); }, 3},
        {"background of no pixels",
         [](TessaraEngine& e, TessaraParam&) { e.setBkImage(mosaictest::Background(0, 0, {})); },
         3},
        {"too tall for the index rows",
         [](TessaraEngine& e, TessaraParam&) { e.setBkImage(mosaictest::Background(1, 2000, {})); },
         3},
        {"zero-width cell", [](TessaraEngine&, TessaraParam& p) { p.blockWidth = 0; }, 1},
        {"zero-height cell", [](TessaraEngine&, TessaraParam& p) { p.blockHeight = 0; }, 1},
        {"output past the limit",
         [](TessaraEngine&, TessaraParam& p) {
             p.mosaicColumn = 1000000;  // 65535 columns
             p.blockWidth = p.blockHeight = 100;
         },
         1},
    };
    for (const auto& c : cases) {
        // Set again for each case, since some of them replace the background and would spoil the
        // ones after. The 1 x 2000 background is one of these: at 60 columns it would need 60 x
        // 2000 = 120000 rows.
        engine.setBkImage(mosaictest::Background(400, 300, Rgb{128, 128, 128}));
        TessaraParam param = SmallParam();
        c.setUp(engine, param);
        const TessaraResult result = engine.run(param);
        EXPECT_EQ(result.code, c.code) << c.what;
        EXPECT_EQ(result.image, nullptr) << c.what;
        EXPECT_EQ(result.mask, nullptr) << c.what;
    }
}

TEST_F(MosaicEngine, OutputSizes) {
    engine.setTileImages(FlatTiles(dir.Path(), 3));
    // Worked example: 100 columns of 40 make 4000 across, 4:3 asks for 3000 down, and cells of 20
    // then need 150 rows. The strip is 200 across and would be less than one pixel high, so it is
    // raised to a single row of 2.
    const struct {
        const char* what;
        int64_t bgW, bgH, columns, cellW, cellH, outW, outH;
    } cases[] = {
        {"4000 x 3000 in 100 columns of 20 x 20", 4000, 3000, 100, 20, 20, 2000, 1500},
        // Non-square cells: the rows follow the background's aspect and the cell's shape.
        {"cells of 40 x 20 keep 4:3", 4000, 3000, 100, 40, 20, 4000, 3000},
        // A strip keeps one row of cells rather than none.
        {"a 6000 x 25 strip", 6000, 25, 100, 2, 2, 200, 2},
        {"columns stop at the index rows", 70000, 1, 100000, 1, 1, kTessaraMaxColumns, 1},
    };
    for (const auto& c : cases) {
        engine.setBkImage(mosaictest::Background(c.bgW, c.bgH, Rgb{1, 2, 3}));
        TessaraParam param = SmallParam();
        param.mosaicColumn = c.columns;
        param.blockWidth = c.cellW;
        param.blockHeight = c.cellH;
        const TessaraResult result = engine.run(param);
        ASSERT_EQ(result.code, TessaraMosaicOK) << c.what;
        EXPECT_EQ(result.image->width, c.outW) << c.what;
        EXPECT_EQ(result.image->height, c.outH) << c.what;
    }
}

TEST_F(MosaicEngine, SameInputsAfterALaunchGiveTheSameMosaic) {
    std::vector<std::string> tiles = FlatTiles(dir.Path(), 4);
    // A bad tile is part of the input because dropping it changes the list that tiles are picked
    // from. It must happen at the same point of the sequence with threads or without.
    tiles.push_back(WriteJunk(dir.Path() + "/junk.png"));
    auto picture = [](const TessaraResult& r) {
        // Copies the pixels out, so pictures can be compared after their results are gone.
        return std::vector<uint8_t>(r.image->data.get(),
                                    r.image->data.get() + r.image->rowBytes * r.image->height);
    };
    std::vector<uint8_t> firsts[2];
    for (int threads : {0, 4}) {
        // A new engine for each thread count stands for a new launch: its random sequence starts
        // from the beginning.
        TessaraEngine fresh;
        fresh.setDecodeThreads(threads);
        fresh.setBkImage(mosaictest::Background(400, 300, Rgb{128, 128, 128}));
        fresh.setTileImages(tiles);
        const TessaraResult first = fresh.run(SmallParam());
        ASSERT_EQ(first.code, TessaraMosaicOK);
        firsts[threads ? 1 : 0] = picture(first);
        // Later runs continue the sequence.
        const TessaraResult second = fresh.run(SmallParam());
        ASSERT_EQ(second.code, TessaraMosaicOK);
        // The sequence is not restarted by each run, so a repeat on the same engine gives a
        // different arrangement.
        EXPECT_NE(picture(second), firsts[threads ? 1 : 0]);
    }
    // Decoding ahead on threads gives exactly the picture of the lazy order.
    EXPECT_EQ(firsts[0], firsts[1]);
}

// A main queue the test drains itself, and a worker thread it joins before draining: a run
// that waited for the main side would never end.
class QueueDispatcher : public TessaraDispatcher {
  public:
    void runInBackground(std::function<void()> task) override {
        // Must be joined before the dispatcher goes away, as destroying a std::thread that is
        // still joinable ends the program.
        worker = std::thread(std::move(task));
    }
    void postToMain(std::function<void()> task) override {
        // The post comes from the worker thread while the queue belongs to the test's thread, so
        // adding to it needs the lock.
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(std::move(task));
    }
    std::thread worker;
    std::mutex lock;
    std::deque<std::function<void()>> queue;
};

TEST_F(MosaicEngine, AsyncRunPostsWithoutWaitingAndHandsTheBuffersOver) {
    engine.setTileImages(FlatTiles(dir.Path(), 3));
    QueueDispatcher dispatcher;
    std::unique_ptr<TessaraPicture> kept;
    int calls = 0, code = -1;
    std::thread::id calledOn;
    engine.mosaic(
        SmallParam(),
        [&](std::unique_ptr<TessaraPicture> image, std::unique_ptr<TessaraMask>, int c) {
            ++calls;
            code = c;
            kept = std::move(image);
            calledOn = std::this_thread::get_id();
        },
        dispatcher);
    // After the join the worker can no longer touch the queue, so the lines below read it without
    // the lock.
    dispatcher.worker.join();
    // The work is done, but the callback must wait for the main queue and must not run on the
    // worker.
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(dispatcher.queue.size(), 1u);
    // Running the posted task here makes this thread the main one, which the comparison of thread
    // ids below confirms.
    dispatcher.queue.front()();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, TessaraMosaicOK);
    EXPECT_EQ(calledOn, std::this_thread::get_id());
    // The callback received the picture as a unique_ptr and moved it out, so it has to stay valid
    // after the callback has returned.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->width, 120);
}

TEST(ListTileFolder, SortedBytewiseByName) {
    testhost::TempDir dir;
    for (const char* name : {"b.png", "B.png", "a.png", "_x.jpg", "10.png", "9.png"}) {
        // Listing does not look inside the files: these are plain text and still have to appear.
        WriteJunk(dir.Path() + "/" + name);
    }
    // A folder inside the folder has to be left out of the list.
    std::filesystem::create_directory(dir.Path() + "/sub");
    std::vector<std::string> names;
    for (const std::string& path : listTileFolder(dir.Path())) {
        names.push_back(std::filesystem::path(path).filename().string());
    }
    // Byte order puts digits first, then capitals, the underscore and small letters. "10.png"
    // comes before "9.png" because '1' is less than '9'; the numbers are not compared as numbers.
    EXPECT_EQ(names,
              (std::vector<std::string>{"10.png", "9.png", "B.png", "_x.jpg", "a.png", "b.png"}));
}

}  // namespace
