/*
 * Builds a photo mosaic in three timed stages: the background is shrunk to one pixel per cell, the
 * tiles are optionally decoded by several threads, and the cells are chosen, tinted and copied row
 * by row. run() takes its own reference to the background and its own copy of the tile list under
 * m_lock, so setters may replace both meanwhile. The index rows and the random generator are
 * engine state used without that lock, so runs on one engine must not overlap. mosaic() is run()
 * sent through a dispatcher.
 */
#include "TessaraEngine.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <new>
#include <thread>

namespace mosaic {
namespace {

struct Clock {
    double wall = Now(CLOCK_MONOTONIC);
    // Processor time is summed over the process's threads, so a stage with four busy decoders can
    // show nearly four times its wall time.
    double cpu = Now(CLOCK_PROCESS_CPUTIME_ID);

    static double Now(clockid_t id) {
        timespec t{};
        clock_gettime(id, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    // Seconds since the start, and a new start.
    void Lap(double& wallOut, double& cpuOut) {
        const Clock now;
        wallOut = now.wall - wall;
        cpuOut = now.cpu - cpu;
        *this = now;
    }
};

// Copies the top-left w x h pixels of the image to (x, y) of the output, bytes 0 to 2 of each
// four-byte pixel; the fourth is never written.
void fillMosaic(int64_t x, int64_t y, int64_t w, int64_t h, uint8_t* background, int64_t rowBytes,
                const TessaraImage& image) {
    // Nothing is clipped here: the caller keeps the rectangle inside the output and w x h inside
    // the image.
    for (int64_t j = 0; j < h; ++j) {
        const uint8_t* in = image.row(j);
        uint8_t* out = background + (y + j) * rowBytes + x * 4;
        for (int64_t i = 0; i < w; ++i, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

// Picture and mask stay null, as the callback is promised on failure; the times are zero when a
// run stops before its first lap ends.
TessaraResult Failure(int code, const TessaraStageTimes& times = {}) {
    TessaraResult result;
    result.code = code;
    result.times = times;
    return result;
}

}  // namespace

TessaraEngine& TessaraEngine::engine() {
    static TessaraEngine shared;
    return shared;
}

TessaraEngine::TessaraEngine() : m_random(0) {
    // Both rows have full length from the start, so run() can index them by any column of its
    // clamped range without a check.
    m_indexs[0].assign(static_cast<size_t>(kTessaraMaxColumns), 0);
    m_indexs[1].assign(static_cast<size_t>(kTessaraMaxColumns), 0);
}

void TessaraEngine::setBkImage(std::shared_ptr<const TessaraBK> background) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_bkImage = std::move(background);
}

std::shared_ptr<const TessaraBK> TessaraEngine::bkImage() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_bkImage;
}

void TessaraEngine::setTileImages(std::vector<std::string> paths) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_tileImages = std::move(paths);
}

std::vector<std::string> TessaraEngine::tileImages() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_tileImages;
}

int32_t TessaraEngine::randomIndex(const int32_t* current, const int32_t* last, int32_t nx,
                                   int32_t total) {
    if (total < 2) return 0;
    // With two tiles the rule could exclude both.
    if (total == 2) return m_random.next() % 2;
    int32_t r = 0;
    // At most two values are excluded, so three or more tiles leave one to find. With total 5,
    // left 3 and above 1, the draws 3, 1, 4 give 4. Each rejected draw still advances the
    // generator, so a change to this loop alters the picks that follow.
    do {
        r = m_random.next() % total;
    } while ((last && r == last[nx]) || (nx > 0 && r == current[nx - 1]));
    return r;
}

std::unique_ptr<TessaraBlock> transferMosaicBlock(const std::string& path, int64_t cellWidth,
                                                  int64_t cellHeight) {
    TessaraSource source;
    // A null return is what makes mosaicBlock() drop the tile.
    if (!source.initWithFile(path) || !source.open(cellWidth, cellHeight)) return nullptr;
    return source.mosaicBlock(source.orientation(), cellWidth, cellHeight);
}

void transferBlockColor(TessaraImage& scratch, const TessaraBlock& block, const uint8_t* pixel,
                        bool isTransColor) {
    const uint8_t aver[3] = {block.averR, block.averG, block.averB};
    uint32_t factor[3];
    for (int c = 0; c < 3; ++c) {
        // A 10-bit fixed-point ratio of wanted to mean colour: pixel 200 over mean 100 gives 2048,
        // that is 2.0. A zero mean gets factor 0, which avoids the division.
        factor[c] = aver[c] == 0 ? 0u : (static_cast<uint32_t>(pixel[c]) * 1024u) / aver[c];
    }
    const int64_t w = std::min(scratch.width(), block.width());
    const int64_t h = std::min(scratch.height(), block.height());
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* in = block.row(y);
        uint8_t* out = scratch.row(y);
        if (!isTransColor) {
            // Only the pixels are copied, not the row padding: 21 pixels are 63 bytes of a 64-byte
            // row.
            std::memcpy(out, in, static_cast<size_t>(w * 3));
            continue;
        }
        for (int64_t i = 0; i < w * 3; i += 3) {
            for (int c = 0; c < 3; ++c) {
                // With factor 2048 an input of 60 becomes 120, and 150 becomes 300, which is cut
                // to 255. The largest product, 261120 x 255, still fits 32 bits.
                const uint32_t v = (factor[c] * in[i + c]) >> 10;
                out[i + c] = static_cast<uint8_t>(v > 255u ? 255u : v);
            }
        }
    }
}

std::vector<std::string> listTileFolder(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code ec;
    // A folder that cannot be opened sets ec and yields an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec)) paths.push_back(entry.path().string());
    }
    // The file system lists in an order of its own (ext4: by hash); the mosaic must not
    // depend on it.
    std::sort(paths.begin(), paths.end());
    return paths;
}

void TessaraEngine::decodeAhead(std::vector<Tile>& tiles, int64_t cellWidth,
                                int64_t cellHeight) const {
    // Never more threads than tiles; a negative setting counts as 0, which leaves the decoding to
    // mosaicBlock().
    const size_t workers =
        std::min<size_t>(tiles.size(), static_cast<size_t>(std::max(m_decodeThreads, 0)));
    if (workers == 0) return;
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic counter gives each index to one thread, so no two write the same tile and the
        // vector needs no lock.
        for (size_t i = next++; i < tiles.size(); i = next++) {
            tiles[i].block = transferMosaicBlock(tiles[i].path, cellWidth, cellHeight);
            // Set after a failed decode too. The tile stays listed with a null block until it is
            // drawn, which keeps the random picks the same as without threads.
            tiles[i].read = true;
        }
    };
    std::vector<std::thread> pool;
    try {
        for (size_t t = 1; t < workers; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer threads then; the caller's one works too.
    }
    // The caller is one of the workers, which is why the loop above starts at 1: a setting of 4
    // adds three threads.
    work();
    for (std::thread& t : pool) t.join();
}

const TessaraBlock* TessaraEngine::mosaicBlock(int32_t* current, const int32_t* last, int32_t nx,
                                               std::vector<Tile>& tiles, int64_t cellWidth,
                                               int64_t cellHeight) {
    // Each failed pass removes one tile, so the loop ends with a block or an empty list.
    while (!tiles.empty()) {
        const int32_t index = randomIndex(current, last, nx, static_cast<int32_t>(tiles.size()));
        // Stored before the tile is known to be readable; a retry overwrites it, so the row ends
        // up holding the pick that was used.
        current[nx] = index;
        Tile& tile = tiles[static_cast<size_t>(index)];
        if (!tile.read) {
            tile.block = transferMosaicBlock(tile.path, cellWidth, cellHeight);
            tile.read = true;
        }
        if (tile.block) return tile.block.get();
        // Unreadable: gone for this run and for later ones.
        {
            // Searched by path, not index, because the shared list may have been replaced or
            // shortened since the run copied it. One entry goes per failed tile, so a path listed
            // twice is dropped one entry at a time.
            std::lock_guard<std::mutex> hold(m_lock);
            auto it = std::find(m_tileImages.begin(), m_tileImages.end(), tile.path);
            if (it != m_tileImages.end()) m_tileImages.erase(it);
        }
        // Must come after the search above: `tile` refers into this vector and no longer names the
        // failed tile once it is erased.
        tiles.erase(tiles.begin() + index);
    }
    return nullptr;
}

TessaraResult TessaraEngine::run(const TessaraParam& param) {
    TessaraStageTimes times;
    Clock clock;
    const int64_t bw = param.blockWidth;
    const int64_t bh = param.blockHeight;
    // A request for 10 columns gives 60.
    const int64_t columns = std::clamp<int64_t>(param.mosaicColumn, 60, kTessaraMaxColumns);
    // A cell of no pixels has no mean colour; one past the limit no output.
    if (bw < 1 || bh < 1 || bw > kTessaraMaxOutputPixels / bh ||
        bw > kTessaraMaxOutputPixels / columns) {
        return Failure(TessaraErrorOutOfMemory);
    }

    std::shared_ptr<const TessaraBK> background = bkImage();
    if (!background) return Failure(TessaraErrorBadBackground);
    // The rows follow the background's aspect and the cell's shape. A background too tall for
    // the index rows gives a narrower target, whose pixels would not reach every cell.
    int64_t targetW = 0, targetH = 0;
    if (background->image()) {
        TessaraSource::targetSize(*background->image(), columns, kTessaraMaxTargetHeight, bw, bh,
                                  targetW, targetH);
    }
    if (targetW != columns || targetH < 1) return Failure(TessaraErrorBadBackground);
    // targetW equals columns here, so rows equals targetH: one target pixel for each cell.
    const int64_t rows = targetH * columns / targetW;
    // Refused before the target or the output is made.
    const int64_t W = bw * columns;
    // Dividing avoids an overflowing product, and W is at least 1 and within the limit by the
    // checks above. With W 2000 and bh 20, up to 26843 rows pass.
    if (rows > kTessaraMaxOutputPixels / W / bh) return Failure(TessaraErrorOutOfMemory);
    // Takes the same arguments as targetSize() above, because the placement loop reads columns x
    // rows pixels from it.
    std::unique_ptr<TessaraImage> target =
        background->foreground(columns, kTessaraMaxTargetHeight, bw, bh);
    if (!target || !target->isValid()) return Failure(TessaraErrorBadBackground);
    const int64_t H = bh * rows;
    auto picture = std::make_unique<TessaraPicture>();
    picture->width = W;
    picture->height = H;
    picture->rowBytes = ((W * 32 + 31) / 32) * 4;
    picture->data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(picture->rowBytes * H)]);
    if (!picture->data) return Failure(TessaraErrorOutOfMemory);
    // White under everything: what no tile covers (a shape's outside, the odd last column of
    // interlaced rows) is settled whatever the frame style.
    std::memset(picture->data.get(), 255, static_cast<size_t>(picture->rowBytes * H));
    std::unique_ptr<TessaraMask> mask;
    if (param.frameStyle == TessaraFrameBackgroundAlpha) {
        mask = background->mask(W, H);
    } else if (param.maskBorder && !param.maskBorder->Empty()) {
        mask = TessaraSource::mosaicMaskImage(*param.maskBorder, W, H);
        // A null here ends the run, whereas a null from background->mask() just means no mask.
        if (!mask) return Failure(TessaraErrorOutOfMemory);
    }
    // A shape style without a shape is no mask rather than an empty picture.
    clock.Lap(times.targetWall, times.targetCpu);

    std::vector<Tile> tiles;
    for (std::string& path : tileImages()) tiles.push_back(Tile{std::move(path), nullptr, false});
    decodeAhead(tiles, bw, bh);
    clock.Lap(times.tilesWall, times.tilesCpu);

    TessaraImage scratch(bw, bh, 24);
    if (!scratch.isValid()) return Failure(TessaraErrorOutOfMemory, times);
    int32_t* current = m_indexs[0].data();
    // The first row has no row above, so only the left neighbour is compared.
    int32_t* last = nullptr;
    // Rounds down: a cell 21 wide has a half of 10.
    const int64_t half = bw / 2;
    uint8_t* out = picture->data.get();
    const int64_t rowBytes = picture->rowBytes;
    for (int64_t r = 0; r < rows; ++r) {
        const bool shifted = param.mosaicStyle == TessaraStyleInterlace && (r % 2) == 1;
        for (int64_t c = 0; c < columns; ++c) {
            const uint8_t* p = target->row(r) + c * 3;
            const TessaraBlock* block =
                mosaicBlock(current, last, static_cast<int32_t>(c), tiles, bw, bh);
            if (!block) return Failure(TessaraErrorNoTile, times);
            transferBlockColor(scratch, *block, p, param.isTransColor);
            if (!shifted) {
                fillMosaic(bw * c, bh * r, bw, bh, out, rowBytes, scratch);
            } else if (c == 0) {
                // A shifted row of 100 cells, each 20 wide, starts with half a tile at x 0 to 9;
                // column 1 then covers 10 to 29 and column 99 covers 1970 to 1989.
                fillMosaic(0, bh * r, half, bh, out, rowBytes, scratch);
            } else {
                fillMosaic(bw * (c - 1) + half, bh * r, bw, bh, out, rowBytes, scratch);
                if (c == columns - 1) {
                    // The row still lacks its last half cell, 1990 to 1999 in that example. It is
                    // drawn for column c again, so its index replaces the one just stored and is
                    // what the next row compares with.
                    const TessaraBlock* extra =
                        mosaicBlock(current, last, static_cast<int32_t>(c), tiles, bw, bh);
                    if (!extra) return Failure(TessaraErrorNoTile, times);
                    transferBlockColor(scratch, *extra, p, param.isTransColor);
                    fillMosaic(bw * (columns - 1) + half, bh * r, half, bh, out, rowBytes, scratch);
                }
            }
        }
        last = current;
        // The two buffers swap roles, so the next row overwrites the indexes of the row before
        // last.
        current = current == m_indexs[0].data() ? m_indexs[1].data() : m_indexs[0].data();
    }
    clock.Lap(times.placeWall, times.placeCpu);

    TessaraResult result;
    result.code = TessaraMosaicOK;
    result.image = std::move(picture);
    result.mask = std::move(mask);
    result.times = times;
    return result;
}

void TessaraEngine::mosaic(const TessaraParam& param, TessaraMosaicCallback callback,
                           TessaraDispatcher& dispatcher) {
    // Settings and callback are copied into the task, but the engine and the dispatcher are
    // captured by address and must outlive it.
    dispatcher.runInBackground([this, param, callback = std::move(callback), &dispatcher] {
        // The handler takes the buffers over; nothing waits for it.
        auto result = std::make_shared<TessaraResult>(run(param));
        // Without a callback the run has still been made, and its unreadable tiles are dropped
        // from the list.
        if (!callback) return;
        // std::function needs a copyable closure and a result holding unique_ptrs is not copyable,
        // hence the shared pointer.
        dispatcher.postToMain([result, callback] {
            callback(std::move(result->image), std::move(result->mask), result->code);
        });
    });
}

}  // namespace mosaic
