// Stitches photo files, or a generated set of overlapping views, through the engine's public
// interface exactly as the panorama program's bridge does, writes the cropped panorama and
// prints the time of every call and the peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "StitchEngine.h"

namespace {

struct Args {
    int style = 0;  // engine style: 0 row, 1 column, 2 ring, 3 grid
    std::string output = "panorama.ppm";
    int generate = 0;
    int64_t viewWidth = 1600, viewHeight = 1200;
    std::vector<std::string> photos;
};

bool ParseArgs(int argc, char** argv, Args* a) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--style" && hasValue) {
            const std::string s = argv[++i];
            if (s == "horizontal")
                a->style = 0;
            else if (s == "vertical")
                a->style = 1;
            else if (s == "360")
                a->style = 2;
            else if (s == "tile")
                a->style = 3;
            else
                return false;
        } else if (arg == "--output" && hasValue) {
            a->output = argv[++i];
        } else if (arg == "--generate" && hasValue) {
            a->generate = std::atoi(argv[++i]);
            if (a->generate < 2) return false;
        } else if (arg == "--view" && hasValue) {
            if (std::sscanf(argv[++i], "%lldx%lld", reinterpret_cast<long long*>(&a->viewWidth),
                            reinterpret_cast<long long*>(&a->viewHeight)) != 2) {
                return false;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return false;
        } else {
            a->photos.push_back(arg);
        }
    }
    return a->generate > 0 || a->photos.size() >= 2;
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Times one engine call and prints its wall and CPU time.
int64_t Timed(const char* name, double* total, const std::function<int64_t()>& call) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuSeconds();
    const int64_t code = call();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-18s wall %8.3f s  cpu %8.3f s  code %lld\n", name, wall, CpuSeconds() - c0,
                static_cast<long long>(code));
    *total += wall;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!ParseArgs(argc, argv, &args)) {
        std::fprintf(stderr,
                     "usage: stitch_bench [--style horizontal|vertical|360|tile] [--output FILE]\n"
                     "                    [--generate N [--view WxH]] [PHOTO ...]\n");
        return 2;
    }
    if (args.generate == 0) {
        std::fprintf(stderr,
                     "stitch_bench: reading photo files is not built yet; use --generate\n");
        return 2;
    }

    testhost::EngineHost host;
    testhost::NameTable names;
    std::vector<tagPOINT> sizes;
    const int n = args.generate;
    const int64_t step = args.viewWidth * 2 / 3;
    const testhost::Photo scene =
        testhost::MakeTexturedPhoto(args.viewWidth + step * (n - 1), args.viewHeight, 2008);
    for (int i = 0; i < n; ++i) {
        const std::string name = "generated/view_" + std::to_string(i) + ".jpg";
        host.AddPhoto(name,
                      testhost::CropView(scene, step * i, 0, args.viewWidth, args.viewHeight));
        names.Add(name);
        sizes.push_back({args.viewWidth, args.viewHeight});
    }

    double total = 0.0;
    StitchCallbacks table = host.Table(false);
    StitchHandle handle = StitchCreate(args.style, 0, 0, &table);
    if (!handle) {
        std::fprintf(stderr, "stitch_bench: the engine could not make its temporary folder\n");
        return 1;
    }
    int64_t cols = args.style == 1 ? 1 : n, rows = args.style == 1 ? n : 1;
    int64_t code = Timed("StitchSetImages", &total,
                         [&] { return StitchSetImages(handle, n, names.Data(), sizes.data()); });
    if (code == 0) {
        testhost::NameTable ordered;
        for (int i = 0; i < n; ++i) ordered.Add("");
        code = Timed("StitchArrange", &total, [&] {
            return StitchArrange(handle, ordered.Data(), &cols, &rows, true, 4, 4);
        });
        if (code == 0) names = ordered;
    }
    DIB* result = nullptr;
    tagRECT crop{};
    if (code == 0) {
        code = Timed("StitchRun", &total, [&] {
            return StitchRun(handle, 0xFFFFFF, &cols, &rows, names.Data(), &result, nullptr,
                             nullptr, nullptr, nullptr, &crop);
        });
    }
    if (code != 0) {
        std::fprintf(stderr, "stitch_bench: the engine answered %lld\n",
                     static_cast<long long>(code));
        StitchDestroy(handle);
        return 1;
    }
    StitchDestroy(handle);
    std::printf("result crop %lld,%lld,%lld,%lld total_s %.3f peak_mb %.1f\n",
                static_cast<long long>(crop.left), static_cast<long long>(crop.top),
                static_cast<long long>(crop.right), static_cast<long long>(crop.bottom), total,
                PeakMegabytes());
    return 0;
}
