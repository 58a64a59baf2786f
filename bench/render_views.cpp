// Renders a set of overlapping views of the synthetic scene as JPEG files, the same views
// stitch_bench --generate makes in memory, so that other stitchers can be timed on them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>

#include "BenchScene.h"
#include "ImageWriter.h"

// Turns the camera right by one equal step per view, renders each view and writes it to PREFIX
// plus its index, starting from 0. Each path is printed once its file is written, so the output
// serves as the list of finished photos. The first failed write stops the run with code 1 and
// leaves the earlier files in place.
int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: render_views horizontal|360 COUNT WIDTH HEIGHT PREFIX\n");
        return 2;
    }
    const bool ring = std::string(argv[1]) == "360";
    const int count = std::atoi(argv[2]);
    const int64_t width = std::atoll(argv[3]), height = std::atoll(argv[4]);
    // Text that is not a number comes out of atoi as 0 and is refused by the lower bounds.
    if (count < 2 || count > 64 || width < 64 || height < 64 || width > 20000 || height > 20000) {
        std::fprintf(stderr, "render_views: count 2..64, sizes 64..20000\n");
        return 2;
    }
    const BenchScene scene(width, height);
    // A ring shares the full turn equally: 8 views stand 45 degrees apart, and the last one meets
    // the first.
    const double step =
        ring ? 2.0 * std::numbers::pi / count : scene.rowStep(static_cast<double>(width));
    for (int i = 0; i < count; ++i) {
        const testhost::Photo view = scene.turnedRight(step * i);
        imageio::RgbImage picture = imageio::MakeRgbImage(view.width, view.height);
        for (int64_t y = 0; y < view.height; ++y) {
            uint8_t* o = picture.Row(y);
            for (int64_t x = 0; x < view.width; ++x) {
                const uint8_t* p = view.At(x, y);
                // The first and third bytes change places, for the view holds blue first and the
                // writer takes red first.
                o[3 * x] = p[2];
                o[3 * x + 1] = p[1];
                o[3 * x + 2] = p[0];
            }
        }
        const std::string path = std::string(argv[5]) + std::to_string(i) + ".jpg";
        if (imageio::WriteJpeg(path, picture, 0.92)) {
            std::fprintf(stderr, "render_views: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
