// Builds one mosaic through the engine as the program does: the background read, the tiles
// decoded, the cells placed, the PNG written; prints the wall and processor time of each stage
// and, last, "result WxH total_s S peak_mb M".
//   mosaic_bench --background FILE --tiles DIR --columns N --cell WxH [--layout grid|interlaced]
//                [--match on|off] [--threads N] [--full-background] --output FILE.png
//   mosaic_bench --generate DIR [same options]: writes a 4000 x 3000 background and 200 tile
//                photos of 256 x 256 (JPEG) into DIR first and uses them.
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchMemory.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "TessaraEngine.h"

namespace {

// Seconds on the given clock. Only the difference between two readings of the same clock means
// anything here.
double Now(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A lap timer: the member initialisers read both clocks, so constructing a Stage is what takes the
// reading. The processor clock counts the whole process, so with several threads at work cpu_s can
// exceed wall_s.
struct Stage {
    double wall = Now(CLOCK_MONOTONIC);
    double cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
    void Print(const char* name) {
        const Stage now;
        // Restarts from the reading just printed, not from a fresh one, so consecutive stages join
        // without a gap and the printing itself counts towards the next stage.
        std::printf("%-12s wall_s %.3f cpu_s %.3f\n", name, now.wall - wall, now.cpu - cpu);
        *this = now;
    }
};

// A photo-like picture: smooth colour fields with some fine texture, different per seed.
imageio::RgbImage MakePhoto(int64_t width, int64_t height, uint32_t seed) {
    imageio::RgbImage image = imageio::MakeRgbImage(width, height);
    const double a = 0.5 + (seed % 7) * 0.3, b = 1.0 + (seed % 5) * 0.4;
    const double phase = seed * 0.37;
    // Unsigned arithmetic wraps modulo 2^32, here and in the per-pixel step, so a seed gives the
    // same noise sequence on each run.
    uint32_t noise = seed * 2654435761u + 1;
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
            noise = noise * 1664525u + 1013904223u;
            // Takes the top byte because the low bits of such a generator repeat after short
            // periods. The remainder 0 to 16 less 8 gives a grain of -8 to 8.
            const int grain = static_cast<int>((noise >> 24) % 17) - 8;
            uint8_t* p = image.At(x, y);
            const double r = 128 + 110 * std::sin(6.28 * (a * u + phase));
            const double g = 128 + 110 * std::sin(6.28 * (b * v + phase * 0.5));
            const double bl = 128 + 110 * std::cos(6.28 * (u * v * 2 + phase));
            // The waves span 18 to 238 and the grain adds at most 8 either way, so values stay
            // within 10 to 246; the clamp matters only if those amplitudes are raised.
            p[0] = static_cast<uint8_t>(std::clamp(r + grain, 0.0, 255.0));
            p[1] = static_cast<uint8_t>(std::clamp(g + grain, 0.0, 255.0));
            p[2] = static_cast<uint8_t>(std::clamp(bl + grain, 0.0, 255.0));
        }
    }
    return image;
}

// Fills in both paths for the caller and returns true on success. The writer's result has the
// opposite sense: it tests true when there was an error.
bool Generate(const std::string& dir, std::string& background, std::string& tiles) {
    namespace fs = std::filesystem;
    fs::create_directories(dir + "/tiles");
    background = dir + "/background.jpg";
    tiles = dir + "/tiles";
    if (imageio::WriteJpeg(background, MakePhoto(4000, 3000, 1), 0.9)) return false;
    for (int i = 0; i < 200; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/tile%03d.jpg", i);
        // Seeds 100 to 299 keep the tiles different from each other and from the background, which
        // uses seed 1.
        if (imageio::WriteJpeg(tiles + name, MakePhoto(256, 256, 100 + i), 0.9)) return false;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: mosaic_bench (--background FILE --tiles DIR | --generate DIR) --columns N "
                 "--cell WxH [--layout grid|interlaced] [--match on|off] [--threads N] "
                 "[--full-background] --output FILE.png\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string background, tilesDir, output, generate;
    mosaic::TessaraParam param;
    param.frameStyle = mosaic::TessaraFrameBackgroundAlpha;
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of one thread.
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bool fullBackground = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Peeks at the following argument without consuming it; next() does the advancing. An
        // option that needs a value but comes last matches no branch and ends in Usage().
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto next = [&]() -> std::string {
            ++i;
            return value ? value : "";
        };
        if (arg == "--background" && value) {
            background = next();
        } else if (arg == "--tiles" && value) {
            tilesDir = next();
        } else if (arg == "--generate" && value) {
            generate = next();
        } else if (arg == "--columns" && value) {
            param.mosaicColumn = std::atoll(next().c_str());
        } else if (arg == "--cell" && value) {
            long long w = 0, h = 0;
            if (std::sscanf(next().c_str(), "%lldx%lld", &w, &h) != 2) return Usage();
            param.blockWidth = w;
            param.blockHeight = h;
        } else if (arg == "--layout" && value) {
            const std::string v = next();
            // Any word other than "interlaced" selects the tile layout; likewise --match is on for
            // any value but "off".
            param.mosaicStyle =
                v == "interlaced" ? mosaic::TessaraStyleInterlace : mosaic::TessaraStyleTile;
        } else if (arg == "--match" && value) {
            param.isTransColor = next() != "off";
        } else if (arg == "--threads" && value) {
            threads = std::atoi(next().c_str());
        } else if (arg == "--full-background") {
            fullBackground = true;
        } else if (arg == "--output" && value) {
            output = next();
        } else {
            return Usage();
        }
    }
    // Runs before the check for missing paths because it supplies two of them, replacing any
    // --background and --tiles given as well.
    if (!generate.empty() && !Generate(generate, background, tilesDir)) {
        std::fprintf(stderr, "mosaic_bench: cannot write the generated inputs\n");
        return 1;
    }
    if (background.empty() || tilesDir.empty() || output.empty()) return Usage();

    // Stays untouched as the origin of the totals, while stage is restarted at each lap. Writing
    // the generated inputs lies before it and is not counted.
    const Stage start;
    Stage stage;
    mosaic::TessaraEngine& engine = mosaic::TessaraEngine::engine();
    // The target needs no more than a few source pixels per cell: an opaque background is
    // decoded small (a picture with alpha, which gives the mask, always at full size).
    const int64_t columns = std::max<int64_t>(60, param.mosaicColumn);
    // The size limit is eight pixels per column with at least 60 columns assumed: 100 columns give
    // 800, 20 columns give 480. The full-background option passes 0 instead.
    auto bk = mosaic::TessaraBK::fromFile(background, fullBackground ? 0 : 8 * columns);
    if (!bk) {
        std::fprintf(stderr, "mosaic_bench: cannot read %s\n", background.c_str());
        return 1;
    }
    engine.setBkImage(bk);
    // Drops main's own reference; otherwise the background would stay in memory even after the
    // engine is told to let go of it below.
    bk.reset();
    engine.setTileImages(mosaic::listTileFolder(tilesDir));
    engine.setDecodeThreads(threads);
    stage.Print("background");

    // Only the parameters are passed here: the background, the tile list and the thread count were
    // set on the engine beforehand.
    mosaic::TessaraResult result = engine.run(param);
    std::printf("%-12s wall_s %.3f cpu_s %.3f\n", "target", result.times.targetWall,
                result.times.targetCpu);
    std::printf("%-12s wall_s %.3f cpu_s %.3f\n", "tiles", result.times.tilesWall,
                result.times.tilesCpu);
    std::printf("%-12s wall_s %.3f cpu_s %.3f\n", "place", result.times.placeWall,
                result.times.placeCpu);
    // The engine timed its own three stages, so the lap restarts silently; without this the whole
    // run would be charged to write_png.
    stage = Stage();
    // Has to come before result.image is dereferenced. The stage times above are printed even for
    // a failed run.
    if (result.code != mosaic::TessaraMosaicOK) {
        std::fprintf(stderr, "mosaic_bench: the run failed with code %d\n", result.code);
        return 1;
    }
    // Releases the background before the PNG is written, since only the finished picture and its
    // mask are needed from here on.
    engine.setBkImage(nullptr);

    const mosaic::TessaraPicture& picture = *result.image;
    const mosaic::TessaraMask* mask = result.mask.get();
    // Hands the writer one row at a time. Without a mask it points straight into the picture; with
    // one, the row is merged in scratch, so the picture stays unchanged and no second full bitmap
    // is needed. Scratch must hold four bytes per pixel of the width.
    imageio::RgbaRowSource rows{picture.width, picture.height, mask != nullptr,
                                [&](int64_t y, uint8_t* scratch) -> const uint8_t* {
                                    const uint8_t* row = picture.data.get() + y * picture.rowBytes;
                                    if (!mask) return row;
                                    // Copies only the pixels, not rowBytes, because a stored row
                                    // may be longer than its visible width.
                                    std::memcpy(scratch, row,
                                                static_cast<size_t>(picture.width * 4));
                                    // Mask rows are stepped by the mask's own width but read for
                                    // the picture's width, so the mask must cover the picture
                                    // pixel for pixel.
                                    const uint8_t* alpha = mask->alpha.data() + y * mask->width;
                                    for (int64_t x = 0; x < picture.width; ++x) {
                                        scratch[x * 4 + 3] = alpha[x];
                                    }
                                    return scratch;
                                }};
    if (imageio::ImageError e = imageio::WritePngRgba(output, rows)) {
        std::fprintf(stderr, "mosaic_bench: %s\n", e.message.c_str());
        return 1;
    }
    stage.Print("write_png");
    // Read after the last lap, so the totals span everything since start, including the short
    // steps between the stages.
    const Stage end;
    std::printf("cpu_total_s %.3f bitmap_mb %.1f\n", end.cpu - start.cpu,
                static_cast<double>(picture.rowBytes * picture.height) / (1024.0 * 1024.0));
    std::printf("result %lldx%lld total_s %.3f peak_mb %.1f\n",
                static_cast<long long>(picture.width), static_cast<long long>(picture.height),
                end.wall - start.wall, PeakMb());
    return 0;
}
