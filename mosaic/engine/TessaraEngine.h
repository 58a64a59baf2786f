// The mosaic engine: the background shrunk to one pixel per cell, a tile photo chosen at random
// for every cell under the neighbour rule, tinted towards its pixel and laid in a grid or in
// interlaced rows into one bitmap, with an optional mask.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TessaraImage.h"
#include "TessaraParam.h"
#include "TessaraRandom.h"
#include "TessaraSource.h"

namespace mosaic {

enum TessaraMosaicCode : int {
    TessaraMosaicOK = 0,
    TessaraErrorOutOfMemory = 1,  // the output cannot be had: no memory, past the limit, no cell
    TessaraErrorNoTile = 2,
    TessaraErrorBadBackground = 3,
};

// One index per column in each of the two index rows.
inline constexpr int64_t kTessaraMaxColumns = 65535;
inline constexpr int64_t kTessaraMaxTargetHeight = 65535;
// An output of more pixels than this (4 GiB of bitmap) is refused before anything is allocated.
inline constexpr int64_t kTessaraMaxOutputPixels = int64_t{1} << 30;

// The finished mosaic: four bytes per pixel, red, green, blue and an unused fourth byte, rows
// of 4 x width bytes from the top.
struct TessaraPicture {
    int64_t width = 0;
    int64_t height = 0;
    int64_t rowBytes = 0;
    std::unique_ptr<uint8_t[]> data;
};

// Called once per run; on success it owns the picture and the mask (which may be null), on
// failure both are null.
using TessaraMosaicCallback = std::function<void(std::unique_ptr<TessaraPicture> image,
                                                 std::unique_ptr<TessaraMask> mask, int code)>;

// Where a run works and where it reports. postToMain must not wait for the task to run.
class TessaraDispatcher {
  public:
    virtual ~TessaraDispatcher() = default;
    virtual void runInBackground(std::function<void()> task) = 0;
    virtual void postToMain(std::function<void()> task) = 0;
};

// Wall and processor seconds of a run's stages.
struct TessaraStageTimes {
    double targetWall = 0, targetCpu = 0;  // target image, output bitmap and mask
    double tilesWall = 0, tilesCpu = 0;    // decoding the tiles ahead of the placement
    double placeWall = 0, placeCpu = 0;    // choosing, tinting and placing
};

struct TessaraResult {
    int code = TessaraErrorNoTile;
    std::unique_ptr<TessaraPicture> image;
    std::unique_ptr<TessaraMask> mask;
    TessaraStageTimes times;
};

class TessaraEngine {
  public:
    // The process's engine; creating it seeds its generator with 0, once per process.
    static TessaraEngine& engine();
    // An engine of its own, with its generator seeded with 0 as after a launch.
    TessaraEngine();

    void setBkImage(std::shared_ptr<const TessaraBK> background);
    std::shared_ptr<const TessaraBK> bkImage() const;
    // Kept in the order given; a run drops from it, for good, every path it cannot read.
    void setTileImages(std::vector<std::string> paths);
    std::vector<std::string> tileImages() const;
    // Threads that decode the tiles ahead of the placement (0: each tile when first chosen).
    // The mosaic is the same either way.
    void setDecodeThreads(int threads) { m_decodeThreads = threads; }

    // Builds the mosaic on the caller's thread.
    TessaraResult run(const TessaraParam& param);
    // Returns at once: the run works through the dispatcher's background and hands its result
    // to the handler on the main side without waiting. The engine must outlive the run.
    void mosaic(const TessaraParam& param, TessaraMosaicCallback callback,
                TessaraDispatcher& dispatcher);

    // The neighbour rule: an index for column nx of the current row, never that of the cell
    // to the left or above when there are three or more tiles.
    int32_t randomIndex(const int32_t* current, const int32_t* last, int32_t nx, int32_t total);

  private:
    struct Tile {
        std::string path;
        std::unique_ptr<TessaraBlock> block;
        bool read = false;
    };

    const TessaraBlock* mosaicBlock(int32_t* current, const int32_t* last, int32_t nx,
                                    std::vector<Tile>& tiles, int64_t cellWidth,
                                    int64_t cellHeight);
    void decodeAhead(std::vector<Tile>& tiles, int64_t cellWidth, int64_t cellHeight) const;

    mutable std::mutex m_lock;  // the background and the tile list between runs
    std::shared_ptr<const TessaraBK> m_bkImage;
    std::vector<std::string> m_tileImages;
    std::vector<int32_t> m_indexs[2];
    TessaraRandom m_random;
    int m_decodeThreads = 0;
};

// A tile photo read into a block of the cell size; null when it cannot be read.
std::unique_ptr<TessaraBlock> transferMosaicBlock(const std::string& path, int64_t cellWidth,
                                                  int64_t cellHeight);
// Copies the block into the scratch image, tinted towards the target pixel when asked.
void transferBlockColor(TessaraImage& scratch, const TessaraBlock& block, const uint8_t* pixel,
                        bool isTransColor);
// The picture files of a folder (not its sub-folders), sorted bytewise by name.
std::vector<std::string> listTileFolder(const std::string& folder);

}  // namespace mosaic
