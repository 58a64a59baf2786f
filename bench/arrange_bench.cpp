// Times StitchSetImages and StitchArrange through the public API for generated photo sets:
//   arrange_bench [width height]   (default 4000 x 3000, i.e. 12 MP)
// Sets: a 4 x 4 grid and a row of 16 cut from one scene (shuffled), and 16 unrelated photos
// whose poor matches make the path search work hardest. Photos are rendered on demand by the
// load callback, so the host keeps none in memory.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Photo.h"
#include "StitchEngine.h"

using namespace stitch;

namespace {

// One photo set to time. Here cols times rows must give 16, the number of photos main hands over,
// because Render derives a view's cell from them.
struct Set {
    const char* name;
    int style;
    int64_t cols, rows;  // layout of the views in the scene
    bool unrelated;      // every photo from a scene of its own
};

struct Bench {
    Set set;
    int64_t width, height;
    std::vector<int64_t> order;  // view handed over in slot i
};

// The way Load learns which set to render, as it ignores its user pointer. It must point to a live
// Bench before the engine can ask for a photo.
Bench* g_bench = nullptr;

// A fixed mix of position and seed in wrapping unsigned arithmetic, so the same scene point gets
// the same value in whichever view it is rendered.
uint32_t Hash(int64_t x, int64_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^
                 seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Smooth value noise: random values on a lattice of `cell` pixels, bilinearly blended.
double Noise(int64_t x, int64_t y, int64_t cell, uint32_t seed) {
    // Expects coordinates of zero or more, since division and remainder round towards zero. With
    // cell = 100, x = 250 lies in lattice column 2 at fx = 0.5. The result stays within 0..1.
    const int64_t cx = x / cell, cy = y / cell;
    const double fx = static_cast<double>(x % cell) / static_cast<double>(cell);
    const double fy = static_cast<double>(y % cell) / static_cast<double>(cell);
    auto v = [&](int64_t i, int64_t j) { return (Hash(cx + i, cy + j, seed) & 0xFF) / 255.0; };
    const double top = v(0, 0) * (1 - fx) + v(1, 0) * fx;
    const double bottom = v(0, 1) * (1 - fx) + v(1, 1) * fx;
    return top * (1 - fy) + bottom * fy;
}

// One view of the scene, bottom-up in an engine bitmap block.
DIB* Render(const Bench& b, int64_t view) {
    // Neighbouring views are three fifths of a side apart and share the other two: at width 4000
    // the step is 2400 and the overlap 1600 pixels.
    const int64_t stepX = b.width * 3 / 5, stepY = b.height * 3 / 5;
    const int64_t col = view % b.set.cols, row = view / b.set.cols;
    const int64_t x0 = b.set.unrelated ? 0 : col * stepX;
    // Row 0 takes the largest y0: with four rows of height 3000 it starts at 5400 and row 3 at 0.
    const int64_t y0 = b.set.unrelated ? 0 : (b.set.rows - 1 - row) * stepY;
    // Related views share one seed, so their overlaps match pixel for pixel. Unrelated ones cover
    // the same coordinates with a seed for each view.
    const uint32_t seed = b.set.unrelated ? 100u + static_cast<uint32_t>(view) : 7u;
    DIB* block = testhost::MakeDib(b.width, b.height, 24);
    auto* bits = reinterpret_cast<uint8_t*>(block) + 80;
    const int64_t stride = DibStride(b.width, 24);
    // The minimum of 8 keeps cell / 4 at 2 or more, so Noise never divides by zero.
    const int64_t cell = std::max<int64_t>(8, b.width / 40);
    for (int64_t y = 0; y < b.height; ++y) {
        uint8_t* p = bits + (b.height - 1 - y) * stride;
        for (int64_t x = 0; x < b.width; ++x, p += 3) {
            const int64_t sx = x0 + x, sy = y0 + y;
            for (int c = 0; c < 3; ++c) {
                // The weights add up to 1, so n stays within 0..1 and 255 n fits a byte.
                const double n = 0.65 * Noise(sx, sy, cell, seed + 11u * c) +
                                 0.35 * Noise(sx, sy, cell / 4, seed + 5u + 3u * c);
                p[c] = static_cast<uint8_t>(std::lround(255.0 * n));
            }
        }
    }
    return block;
}

void Progress(int64_t, uint8_t*, void*) {}

// The number after the last slash is the slot, and order turns it into the view to render. The
// block then belongs to the caller until FreeImage gets it.
int64_t Load(const char* path, DIB** out, void*) {
    const int64_t slot = std::atoll(std::strrchr(path, '/') + 1);
    *out = Render(*g_bench, g_bench->order[static_cast<size_t>(slot)]);
    return 0;
}

void FreeImage(DIB** ref, void*) {
    std::free(*ref);
    *ref = nullptr;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    // Sizes count only as a pair; a single argument leaves both defaults in place.
    const int64_t width = argc > 2 ? std::atoll(argv[1]) : 4000;
    const int64_t height = argc > 2 ? std::atoll(argv[2]) : 3000;
    const Set sets[] = {
        {"4x4 grid", 3, 4, 4, false},
        {"row of 16", 0, 16, 1, false},
        {"16 unrelated, grid", 3, 4, 4, true},
        {"16 unrelated, row", 0, 16, 1, true},
    };
    std::printf("16 photos of %lld x %lld\n", static_cast<long long>(width),
                static_cast<long long>(height));
    for (const Set& set : sets) {
        Bench bench{set, width, height, {}};
        // As 7 and 16 have no common factor, each view occurs once: 3, 10, 1, 8 and so on.
        for (int64_t i = 0; i < 16; ++i) bench.order.push_back((i * 7 + 3) % 16);
        g_bench = &bench;

        StitchCallbacks table{};
        table.progress = &Progress;
        table.loadImage = &Load;
        table.freeImage = &FreeImage;
        StitchHandle handle = StitchCreate(set.style, 0, 0, &table);
        if (!handle) return 1;
        // One flat, zero-filled buffer serves as the array of 16 names, which relies on a
        // StitchName taking kStitchNameSize bytes.
        std::vector<char> names(16 * kStitchNameSize, 0);
        std::vector<tagPOINT> sizes(16, tagPOINT{width, height});
        for (int64_t i = 0; i < 16; ++i) {
            std::snprintf(&names[static_cast<size_t>(i) * kStitchNameSize], kStitchNameSize,
                          "/bench/%lld", static_cast<long long>(i));
        }
        auto* table16 = reinterpret_cast<StitchName*>(names.data());
        auto start = std::chrono::steady_clock::now();
        // Rendering done by Load during this call is part of the measured load time.
        const int64_t loaded = StitchSetImages(handle, 16, table16, sizes.data());
        const double loadTime = Seconds(start);
        std::vector<char> out(16 * kStitchNameSize, 0);
        int64_t cols = 0, rows = 0;
        start = std::chrono::steady_clock::now();
        const int64_t arranged = StitchArrange(handle, reinterpret_cast<StitchName*>(out.data()),
                                               &cols, &rows, true, 4, 4);
        const double arrangeTime = Seconds(start);
        int64_t right = 0;
        for (int64_t i = 0; i < 16; ++i) {
            // The 7 skips "/bench/" to reach the slot number. A photo counts as right when
            // position i of the result holds view i.
            const int64_t slot = std::atoll(&out[static_cast<size_t>(i) * kStitchNameSize + 7]);
            right += bench.order[static_cast<size_t>(slot)] == i;
        }
        std::printf(
            "%-20s load %6.2f s (%lld)  arrange %6.3f s (%lld)  %lld x %lld, %lld of 16 "
            "in their true cell\n",
            set.name, loadTime, static_cast<long long>(loaded), arrangeTime,
            static_cast<long long>(arranged), static_cast<long long>(cols),
            static_cast<long long>(rows), static_cast<long long>(right));
        // Comes before bench goes out of scope, so g_bench stays valid for as long as the handle
        // exists.
        StitchDestroy(handle);
    }
    return 0;
}
