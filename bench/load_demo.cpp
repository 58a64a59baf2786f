// Loads a generated set of overlapping photos into the engine through its public interface
// and prints what it loaded: pyramid levels, sizes and the time each stage took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "EngineHost.h"
#include "StitchEngine.h"
#include "StitchOptions.h"

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 5;
    const int64_t width = argc > 2 ? std::atoll(argv[2]) : 1600;
    const int64_t height = argc > 3 ? std::atoll(argv[3]) : 1200;
    // atoi and atoll give 0 for text that is not a number, so such an argument ends in the usage
    // message as well.
    if (count < 2 || width < 64 || height < 64) {
        std::fprintf(stderr, "usage: load_demo [count >= 2] [width] [height]\n");
        return 2;
    }

    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    // Neighbours start two thirds of a width apart and so share about a third: at width 1600 the
    // step is 1066 and the overlap 534 pixels.
    const int64_t step = width * 2 / 3;
    // Just wide enough for the last crop to end at the scene's right edge: five views of 1600 need
    // 1600 + 4 * 1066 = 5864, and the last one covers 4264 to 5864.
    const testhost::Photo scene =
        testhost::MakeTexturedPhoto(width + step * (count - 1), height, 2008);
    testhost::EngineHost host;
    testhost::NameTable names;
    std::vector<tagPOINT> sizes;
    for (int i = 0; i < count; ++i) {
        const std::string name = "generated/view_" + std::to_string(i) + ".jpg";
        host.AddPhoto(name, testhost::CropView(scene, step * i, 0, width, height));
        names.Add(name);
        // Names and sizes run in parallel: entry i of both describes photo i, and both hold count
        // entries when StitchSetImages reads them.
        sizes.push_back({width, height});
    }
    auto t1 = Clock::now();

    StitchCallbacks table = host.Table();
    StitchHandle handle = StitchCreate(0, 0, 0, &table);
    if (!handle) {
        std::fprintf(stderr, "load_demo: the engine could not make its temporary folder\n");
        return 1;
    }
    const int64_t code = StitchSetImages(handle, count, names.Data(), sizes.data());
    auto t2 = Clock::now();
    if (code != 0) {
        std::fprintf(stderr, "load_demo: loading failed with code %lld\n",
                     static_cast<long long>(code));
        // The handle exists by now, so this early exit has to destroy it just as the normal end
        // does.
        StitchDestroy(handle);
        return 1;
    }
    std::printf("loaded %d photos of %lld x %lld into a row of %lld\n", count,
                static_cast<long long>(width), static_cast<long long>(height),
                static_cast<long long>(handle->grid.cols));
    std::printf("pyramid levels 0..%lld, finest working level %lld\n",
                static_cast<long long>(handle->coarsestLevel),
                static_cast<long long>(handle->finestLevel));
    const CImagePyramid& p = handle->grid.elements[0].pyramid;
    for (int64_t k = 0; k <= handle->coarsestLevel; ++k) {
        // Level k is the photo halved k times, rounding down: 1600 x 1200 gives 200 x 150 at level
        // 3.
        std::printf("  level %lld: %lld x %lld%s\n", static_cast<long long>(k),
                    static_cast<long long>(p.width >> k), static_cast<long long>(p.height >> k),
                    p.levels[k] ? " (in memory)" : " (fetched from the photo when needed)");
    }
    std::printf("progress reports: %zu, temporary folder: %s\n", host.Reports().size(),
                handle->tempPath);
    const auto ms = [](auto a, auto b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    // The loading figure starts at t1, so it includes StitchCreate as well as StitchSetImages.
    std::printf("time: generating %.1f ms, loading %.1f ms\n", ms(t0, t1), ms(t1, t2));
    StitchDestroy(handle);
    return 0;
}
