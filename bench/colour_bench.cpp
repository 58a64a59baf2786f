// Times the colour adjustment with all five sliders of the colour step moved (saturation,
// contrast, brightness, temperature, tint) on a generated 50-megapixel picture, one core.
// Usage: colour_bench [width height [runs]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "IIBGRData.h"
#include "IILomoEngine.h"

int main(int argc, char** argv) {
    const std::int32_t width = argc > 2 ? std::atoi(argv[1]) : 8660;
    const std::int32_t height = argc > 2 ? std::atoi(argv[2]) : 5774;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    auto picture = IIBGRData::bgrData(width, height);
    if (!picture) {
        std::fprintf(stderr, "cannot allocate %d x %d\n", width, height);
        return 1;
    }
    // Smooth gradients with some texture, like a photo rather than noise.
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row =
            picture->imageData + static_cast<std::int64_t>(y) * picture->imageLineBytes;
        for (std::int32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>((x * 255) / std::max(1, width - 1));
            row[3 * x + 1] = static_cast<std::uint8_t>((y * 255) / std::max(1, height - 1));
            row[3 * x + 2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
        }
    }

    IILomoEngine engine(width, height);
    auto param = std::make_shared<IILomoEngineParam>();
    param->lomoSaturation = 30;
    param->lomoContrast = 20;
    param->brightness = 25;
    param->temperature = 6500;
    param->tint = 25;
    engine.setParameters(param);

    const double megapixels = static_cast<double>(width) * height / 1e6;
    double best = 1e30;
    double total = 0;
    for (int run = 0; run <= runs; ++run) {
        auto work = picture->clone();
        if (!work) {
            std::fprintf(stderr, "cannot allocate the working copy\n");
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        engine.runLomo(work->imageData, width, height, work->imageLineBytes);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (run == 0) continue;  // the first run also builds the tables
        best = std::min(best, took.count());
        total += took.count();
    }
    std::printf("colour adjustment, five sliders, %d x %d (%.1f MP), %d runs\n", width, height,
                megapixels, runs);
    std::printf("best %.3f s = %.1f MP/s, mean %.3f s = %.1f MP/s\n", best, megapixels / best,
                total / runs, megapixels * runs / total);
    return 0;
}
