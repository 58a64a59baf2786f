// A yardstick for stitch_bench: the same photo files stitched by OpenCV's high-level
// stitcher (panorama mode) on a chosen number of threads, the result written, and the last
// line printed in stitch_bench's shape.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/stitching.hpp>
#include <string>
#include <vector>

// Reads every photo into memory, hands the whole set to cv::Stitcher and writes the panorama it
// returns. Bad arguments end the program with code 2 before the clock starts. A photo that cannot
// be read, a stitch that does not answer OK or a failed write ends it with code 1. The closing
// line is printed only after a successful write, so a caller that finds it knows the output file
// was written.
int main(int argc, char** argv) {
    int threads = 0;  // 0: OpenCV's own choice, all cores
    std::string output = "panorama.jpg";
    std::vector<std::string> photos;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) {
            threads = std::atoi(argv[++i]);
        } else if (arg == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            // Emptying the list makes the size test below fail, so an unknown option, or one whose
            // value is absent, leads to the usage text.
            photos.clear();
            break;
        } else {
            photos.push_back(arg);
        }
    }
    if (photos.size() < 2 || threads < 0) {
        std::fprintf(stderr, "usage: opencv_stitch [--threads N] [--output FILE] PHOTO ...\n");
        return 2;
    }
    if (threads > 0) cv::setNumThreads(threads);
    std::printf("threads %d\n", cv::getNumThreads());

    // The clock covers decoding, stitching and encoding together, for it is read again only after
    // imwrite.
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<cv::Mat> images;
    for (const std::string& p : photos) {
        cv::Mat m = cv::imread(p, cv::IMREAD_COLOR);
        if (m.empty()) {
            std::fprintf(stderr, "opencv_stitch: cannot read %s\n", p.c_str());
            return 1;
        }
        images.push_back(m);
    }
    cv::Mat pano;
    cv::Ptr<cv::Stitcher> stitcher = cv::Stitcher::create(cv::Stitcher::PANORAMA);
    const cv::Stitcher::Status status = stitcher->stitch(images, pano);
    if (status != cv::Stitcher::OK) {
        std::fprintf(stderr, "opencv_stitch: the stitcher answered %d\n", static_cast<int>(status));
        return 1;
    }
    if (!cv::imwrite(output, pano)) {
        std::fprintf(stderr, "opencv_stitch: cannot write %s\n", output.c_str());
        return 1;
    }
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("wrote %s\n", output.c_str());
    // This program does no cropping of its own, so the crop printed is the full picture. On Linux
    // ru_maxrss counts kilobytes, hence the division by 1024.
    std::printf("result %dx%d crop 0,0,%d,%d total_s %.3f peak_mb %.1f\n", pano.cols, pano.rows,
                pano.cols, pano.rows, total, static_cast<double>(u.ru_maxrss) / 1024.0);
    return 0;
}
