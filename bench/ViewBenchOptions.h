// The options every bench of a window shares: the generated picture's size, the window's size,
// a folder for grabs, and a picture file to use instead of a generated one.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

struct ViewBenchOptions {
    // The bench's own sizes, for what the command line leaves out.
    ViewBenchOptions(int pictureWidth, int pictureHeight, int viewWidth, int viewHeight)
        : width(pictureWidth), height(pictureHeight), viewW(viewWidth), viewH(viewHeight) {}

    int width, height, viewW, viewH;
    std::string file, grabDir;

    // Takes argv[i], with its value: --width N, --height N, --view WxH, --grab DIR; any other
    // word is the picture file.
    void take(int argc, char** argv, int& i) {
        const std::string a = argv[i];
        if (a == "--width" && i + 1 < argc) {
            width = std::atoi(argv[++i]);
        } else if (a == "--height" && i + 1 < argc) {
            height = std::atoi(argv[++i]);
        } else if (a == "--view" && i + 1 < argc) {
            std::sscanf(argv[++i], "%dx%d", &viewW, &viewH);
        } else if (a == "--grab" && i + 1 < argc) {
            grabDir = argv[++i];
        } else {
            file = a;
        }
    }
};
