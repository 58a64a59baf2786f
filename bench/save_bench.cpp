// Saves a generated 100-megapixel picture as TIFF and prints the peak memory of the save: it
// should be the picture itself plus about one strip, for the rows go straight from the
// picture into the file.
// Usage: save_bench [none|lzw|packbits [width height [output.tif]]]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "BenchMemory.h"
#include "ImageWriter.h"

namespace {

// Starts the peak anew from the present resident size.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string method = argc > 1 ? argv[1] : "none";
    const int64_t width = argc > 3 ? std::atoll(argv[2]) : 12500;
    const int64_t height = argc > 3 ? std::atoll(argv[3]) : 8000;
    imageio::TiffCompression compression = imageio::TiffCompression::kNone;
    if (method == "lzw") {
        compression = imageio::TiffCompression::kLzw;
    } else if (method == "packbits") {
        compression = imageio::TiffCompression::kPackBits;
    } else if (method != "none") {
        std::fprintf(stderr, "usage: save_bench [none|lzw|packbits [width height [output]]]\n");
        return 2;
    }
    if (width <= 0 || height <= 0 || width > 200000 || height > 200000) {
        std::fprintf(stderr, "save_bench: sides from 1 to 200000\n");
        return 2;
    }
    const bool keep = argc > 4;
    const std::string output =
        keep ? argv[4] : "/tmp/save_bench-" + std::to_string(::getpid()) + ".tif";

    imageio::RgbImage picture;
    try {
        picture = imageio::MakeRgbImage(width, height);
    } catch (...) {
        std::fprintf(stderr, "save_bench: cannot allocate %lld x %lld\n",
                     static_cast<long long>(width), static_cast<long long>(height));
        return 1;
    }
    // Gradients with texture, like a photo rather than noise, and every page touched.
    for (int64_t y = 0; y < height; ++y) {
        uint8_t* row = picture.Row(y);
        for (int64_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 255 / width);
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / height);
            row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
        }
    }
    const long before = StatusKb("VmRSS");
    const bool reset = ResetPeak();
    const auto start = std::chrono::steady_clock::now();
    const imageio::ImageError e = imageio::WriteTiff(output, picture, compression);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = StatusKb("VmHWM");
    if (!keep) ::unlink(output.c_str());
    if (e) {
        std::fprintf(stderr, "save_bench: %s\n", e.message.c_str());
        return 1;
    }
    const double mib = 1024.0;
    std::printf("picture  %lld x %lld (%.1f MP), %s\n", static_cast<long long>(width),
                static_cast<long long>(height), width * height / 1e6, method.c_str());
    std::printf("bitmap   %.1f MiB\n", picture.pixels.size() / mib / mib);
    std::printf("resident before the save  %.1f MiB\n", before / mib);
    std::printf("peak during the save      %.1f MiB%s\n", peak / mib,
                reset ? "" : " (peak not reset: counts from start)");
    std::printf("the save's own            %.1f MiB\n", (peak - before) / mib);
    std::printf("time                      %.2f s\n", seconds);
    return 0;
}
