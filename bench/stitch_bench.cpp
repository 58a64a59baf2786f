// Stitches photo files, or a generated set of overlapping views, through the engine's public
// interface exactly as the panorama program's bridge does, writes the cropped panorama and
// prints the time of every call and the peak memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "EngineBitmap.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "Photo.h"
#include "StitchEngine.h"
#include "SyntheticScene.h"

namespace {

struct Args {
    int style = 0;  // engine style: 0 row, 1 column, 2 ring, 3 grid
    std::string output = "panorama.jpg";
    int generate = 0;
    int64_t viewWidth = 1600, viewHeight = 1200;
    std::vector<std::string> photos;
    int64_t threads = 0;  // 0: every core
    bool stages = false;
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
            long long w = 0, h = 0;
            if (std::sscanf(argv[++i], "%lldx%lld", &w, &h) != 2 || w < 64 || h < 64) return false;
            a->viewWidth = w;
            a->viewHeight = h;
        } else if (arg == "--threads" && hasValue) {
            a->threads = std::atoll(argv[++i]);
            if (a->threads < 1 || a->threads > 1024) return false;
        } else if (arg == "--stages") {
            a->stages = true;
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

// The host side of the engine: photos come from files through the image reader, or from
// views rendered in memory, always as upright 24-bit bottom-up blocks.
struct BenchHost {
    std::map<std::string, testhost::Photo> generated;
    std::string lastError;
    int64_t loads = 0;
    double loadSeconds = 0.0;

    static void Progress(int64_t, uint8_t*, void*) {}
    static int64_t Load(const char* path, DIB** out, void* context) {
        auto* host = static_cast<BenchHost*>(context);
        if (!out || !path || !*path) return -4;
        const auto t0 = std::chrono::steady_clock::now();
        if (auto it = host->generated.find(path); it != host->generated.end()) {
            *out = testhost::PhotoToDib(it->second);
        } else {
            imageio::ImageError error;
            *out = imageio::ReadEngineBitmap(path, &error);
            if (!*out) host->lastError = error.message;
        }
        ++host->loads;
        host->loadSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return *out ? 0 : -4;
    }
    static void Free(DIB** ref, void*) {
        if (!ref) return;
        std::free(*ref);
        *ref = nullptr;
    }
    StitchCallbacks Table() {
        StitchCallbacks t{};
        t.context = this;
        t.progress = &Progress;
        t.loadImage = &Load;
        t.freeImage = &Free;
        return t;
    }
};

// Wall time of every engine stage, in the order the stages first begin.
struct StageTable {
    std::vector<std::pair<std::string, double>> rows;
    std::map<std::string, std::chrono::steady_clock::time_point> open;

    static void Observe(const char* stage, int begin, void* context) {
        auto* table = static_cast<StageTable*>(context);
        const auto now = std::chrono::steady_clock::now();
        if (begin) {
            table->open[stage] = now;
            return;
        }
        const auto it = table->open.find(stage);
        if (it == table->open.end()) return;
        const double seconds = std::chrono::duration<double>(now - it->second).count();
        table->open.erase(it);
        for (auto& row : table->rows) {
            if (row.first == stage) {
                row.second += seconds;
                return;
            }
        }
        table->rows.emplace_back(stage, seconds);
    }
    void Print(double total) const {
        double sum = 0.0;
        for (const auto& [stage, seconds] : rows) {
            std::printf("stage %-12s %8.3f s\n", stage.c_str(), seconds);
            sum += seconds;
        }
        std::printf("stage %-12s %8.3f s\n", "(rest)", total - sum);
    }
};

// Times one engine call and prints its wall and CPU time.
int64_t Timed(const char* name, double* total, const std::function<int64_t()>& call) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuSeconds();
    const int64_t code = call();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-16s wall %8.3f s  cpu %8.3f s  code %lld\n", name, wall, CpuSeconds() - c0,
                static_cast<long long>(code));
    *total += wall;
    return code;
}

// The crop of a bottom-up BGR result block as a top-down RGB picture.
imageio::RgbImage CroppedPicture(const DIB* result, const tagRECT& crop) {
    DibInfoHeader h;
    std::memcpy(&h, result, sizeof h);
    const auto* bits = reinterpret_cast<const uint8_t*>(result) + 80;
    const int64_t stride = ((24 * h.width + 31) / 32) * 4;
    imageio::RgbImage out = imageio::MakeRgbImage(crop.right - crop.left, crop.bottom - crop.top);
    for (int64_t y = 0; y < out.height; ++y) {
        // Top-down row y is stored row crop.bottom - 1 - y.
        const uint8_t* in = bits + (crop.bottom - 1 - y) * stride + crop.left * 3;
        uint8_t* o = out.Row(y);
        for (int64_t x = 0; x < out.width; ++x) {
            o[3 * x] = in[3 * x + 2];
            o[3 * x + 1] = in[3 * x + 1];
            o[3 * x + 2] = in[3 * x];
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    Args args;
    if (!ParseArgs(argc, argv, &args)) {
        std::fprintf(stderr,
                     "usage: stitch_bench [--style horizontal|vertical|360|tile] [--output FILE]\n"
                     "                    [--generate N [--view WxH]] [--threads N] [--stages]\n"
                     "                    [PHOTO ...]\n");
        return 2;
    }

    BenchHost host;
    const auto started = std::chrono::steady_clock::now();
    const auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };
    std::vector<std::string> paths = args.photos;
    std::vector<tagPOINT> sizes;
    if (args.generate > 0) {
        // Views turned right by two thirds of their field of view each, as a hand would.
        const double focal = static_cast<double>(args.viewWidth) * 0.9;
        const testhost::SyntheticScene scene(testhost::SceneShape::Cylinder, 2008, focal);
        testhost::SceneCamera camera;
        camera.focal = focal;
        camera.width = args.viewWidth;
        camera.height = args.viewHeight;
        const double step = args.style == 2
                                ? 2.0 * 3.14159265358979323846 / args.generate
                                : 2.0 / 3.0 * 2.0 * std::atan(args.viewWidth / 2.0 / focal);
        for (int i = 0; i < args.generate; ++i) {
            const std::string name = "generated/view_" + std::to_string(i) + ".jpg";
            host.generated[name] = scene.Render(testhost::TurnedRight(camera, step * i));
            paths.push_back(name);
            sizes.push_back({args.viewWidth, args.viewHeight});
        }
    } else {
        for (const std::string& p : paths) {
            const imageio::PropertiesResult props = imageio::ReadImageProperties(p);
            if (!props.Ok()) {
                std::fprintf(stderr, "stitch_bench: %s\n", props.error.message.c_str());
                return 1;
            }
            const bool turned = props.properties.orientation >= 5;
            sizes.push_back({turned ? props.properties.pixelHeight : props.properties.pixelWidth,
                             turned ? props.properties.pixelWidth : props.properties.pixelHeight});
        }
    }
    const double prepareSeconds = since(started);
    const int64_t n = static_cast<int64_t>(paths.size());
    std::vector<StitchName> names(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        std::snprintf(names[static_cast<size_t>(i)], kStitchNameSize, "%s", paths[i].c_str());
    }

    double total = 0.0;
    StitchCallbacks table = host.Table();
    StitchHandle handle = StitchCreate(args.style, 0, 0, &table);
    if (!handle) {
        std::fprintf(stderr, "stitch_bench: the engine could not make its temporary folder\n");
        return 1;
    }
    const int64_t threads =
        args.threads > 0 ? args.threads
                         : std::max<int64_t>(std::thread::hardware_concurrency(), int64_t{1});
    StitchSetThreadCount(handle, threads);
    std::printf("threads %lld\n", static_cast<long long>(threads));
    StageTable stages;
    if (args.stages) StitchSetStageObserver(handle, &StageTable::Observe, &stages);
    int64_t cols = args.style == 1 ? 1 : n, rows = args.style == 1 ? n : 1;
    int64_t code = Timed("StitchSetImages", &total,
                         [&] { return StitchSetImages(handle, n, names.data(), sizes.data()); });
    if (code == 0) {
        code = Timed("StitchArrange", &total,
                     [&] { return StitchArrange(handle, names.data(), &cols, &rows, true, 4, 4); });
    }
    DIB* result = nullptr;
    tagRECT crop{};
    if (code == 0) {
        code = Timed("StitchRun", &total, [&] {
            return StitchRun(handle, 0xFFFFFF, &cols, &rows, names.data(), &result, nullptr,
                             nullptr, nullptr, nullptr, &crop);
        });
    }
    if (code != 0) {
        std::fprintf(stderr, "stitch_bench: the engine answered %lld%s%s\n",
                     static_cast<long long>(code), host.lastError.empty() ? "" : ": ",
                     host.lastError.c_str());
        StitchDestroy(handle);
        return 1;
    }
    DibInfoHeader header;
    std::memcpy(&header, result, sizeof header);
    // The engine counts rows from the bottom; the written picture from the top.
    const tagRECT topDown{crop.left, header.height - crop.bottom, crop.right,
                          header.height - crop.top};
    const auto writing = std::chrono::steady_clock::now();
    const imageio::RgbImage picture = CroppedPicture(result, crop);
    StitchDestroy(handle);
    const bool png = args.output.size() > 4 && args.output.substr(args.output.size() - 4) == ".png";
    const imageio::ImageError written = png ? imageio::WritePng(args.output, picture)
                                            : imageio::WriteJpeg(args.output, picture, 0.9);
    if (written) {
        std::fprintf(stderr, "stitch_bench: %s\n", written.message.c_str());
        return 1;
    }
    if (args.stages) {
        stages.Print(total);
        std::printf("host loads   %5lld  %8.3f s\n", static_cast<long long>(host.loads),
                    host.loadSeconds);
        std::printf("host photo properties %8.3f s, result written %8.3f s\n", prepareSeconds,
                    since(writing));
    }
    std::printf("wrote %s\n", args.output.c_str());
    std::printf("result %lldx%lld crop %lld,%lld,%lld,%lld total_s %.3f peak_mb %.1f\n",
                static_cast<long long>(header.width), static_cast<long long>(header.height),
                static_cast<long long>(topDown.left), static_cast<long long>(topDown.top),
                static_cast<long long>(topDown.right), static_cast<long long>(topDown.bottom),
                total, PeakMegabytes());
    return 0;
}
