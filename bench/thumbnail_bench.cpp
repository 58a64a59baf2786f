// Times the thumbnails of a photo import, as the selection page makes them: every photo of a
// folder (or 100 generated 12-megapixel JPEG photos) read small on a pool of one thread a core,
// then on one thread, against the full decode of one photo.
// Usage: thumbnail_bench [--side N] [--runs N] [--keep] [FOLDER]
// Without FOLDER the photos are written once into a temporary folder, made from the test
// photos of the shared folder (tiled, cropped and given a fine grain) or from a textured scene
// when those are missing; --keep leaves them there.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

namespace {

namespace fs = std::filesystem;

constexpr int kGenerated = 100;
constexpr int64_t kWidth = 4000, kHeight = 3000;

// Seconds on a clock that never steps back; its start point is arbitrary, so only differences
// between two calls mean anything.
double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double CpuSeconds() {
    // User and system time summed over all threads of the process, so a pass can show more CPU
    // than wall time: 8 threads busy for 1 s count as about 8 s.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Runs job(i) for i in [0, count) on `threads` threads, each taking the next index.
template <typename Job>
void RunPool(int count, unsigned threads, const Job& job) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // The atomic increment hands an index to exactly one thread. Each thread stops at its
            // first index past the end, so 100 jobs on 8 threads leave next at 108.
            for (int i = next++; i < count; i = next++) job(i);
        });
    }
    // The threads hold references to next and job, so they must end before this returns. The join
    // also lets the caller read whatever the jobs wrote without a lock.
    for (std::thread& thread : pool) thread.join();
}

// Mixes the bits so that neighbouring inputs give unrelated outputs. It keeps no state, so a photo
// comes out the same whichever thread writes it; the multiplications wrap, as unsigned arithmetic
// allows.
uint32_t Hash(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352dU;
    v ^= v >> 15;
    v *= 0x846ca68bU;
    return v ^ (v >> 16);
}

// The test photos beside the source tree, as the shared folder lies beside a checkout.
std::vector<imageio::RgbImage> SourcePhotos() {
    std::vector<imageio::RgbImage> photos;
    // The first of the two places that yields a usable photo wins; the second is tried only while
    // the list is still empty.
    for (const char* relative : {"/../shared/testdata/photos", "/../../shared/testdata/photos"}) {
        const fs::path folder = fs::path(TARVISSO_SOURCE_DIR + std::string(relative));
        std::error_code ec;
        if (!fs::is_directory(folder, ec)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
        // A directory is listed in no fixed order. Sorting keeps the pairing of photo number and
        // source the same from run to run.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            imageio::ReadResult read = imageio::ReadImage(file.string());
            // The minimum size also guards WritePhoto, which reads a pixel and its right and lower
            // neighbours and clamps to width - 2 and height - 2.
            if (read.Ok() && read.image.width >= 64 && read.image.height >= 48) {
                photos.push_back(std::move(read.image));
            }
        }
        if (!photos.empty()) break;
    }
    return photos;
}

// One 4000 x 3000 photo, row by row: a 4:3 crop of a source photo at an offset of its own,
// scaled up bilinearly, mirrored for odd numbers, with a fine grain as a sensor gives; or a
// textured scene without source photos.
imageio::ImageError WritePhoto(const std::string& path, int number,
                               const std::vector<imageio::RgbImage>& sources) {
    imageio::RowSource rows;
    rows.width = kWidth;
    rows.height = kHeight;
    // Photo numbers wrap round the sources: with 3 of them, photo 7 uses source 1.
    const imageio::RgbImage* source =
        sources.empty() ? nullptr : &sources[static_cast<size_t>(number) % sources.size()];
    double cropX = 0.0, cropY = 0.0, cropW = 1.0, cropH = 1.0;
    if (source) {
        // The largest 4:3 area that fits. A 1600 x 900 source gives min(900, 1200) = 900 high and
        // 1200 wide, leaving 400 pixels to spare across and none down.
        cropH = std::min<double>(static_cast<double>(source->height),
                                 static_cast<double>(source->width) * 3.0 / 4.0);
        cropW = cropH * 4.0 / 3.0;
        const double spareX = static_cast<double>(source->width) - cropW;
        const double spareY = static_cast<double>(source->height) - cropH;
        // The factor runs from 0 to 1 in hundredths. As 101 is prime, photos 0 to 99 each get a
        // different one: with 400 pixels to spare, photo 1 starts at 148 and photo 3 (111 % 101 =
        // 10) at 40.
        cropX = spareX * static_cast<double>((number * 37) % 101) / 100.0;
        cropY = spareY * static_cast<double>((number * 53) % 101) / 100.0;
    }
    const bool mirrored = number % 2 == 1;
    // Rows are computed on request, because a whole photo would take 36 MB on each writing thread.
    // The lambda copies the source pointer, not the picture, so sources must outlive the WriteJpeg
    // call.
    rows.row = [=](int64_t y, uint8_t* out) -> const uint8_t* {
        for (int64_t x = 0; x < kWidth; ++x) {
            uint8_t* p = out + 3 * x;
            // The pixel index stays below 12 million and fits 32 bits; mixing in the photo number
            // gives photos different grain.
            const uint32_t grain = Hash(static_cast<uint32_t>(y * kWidth + x) ^
                                        static_cast<uint32_t>(number * 0x9E3779B9U));
            // Gives -6 to 6. The cast comes before the subtraction, since an unsigned remainder
            // below 6 would wrap to a huge value.
            const int noise = static_cast<int>(grain % 13) - 6;
            if (!source) {
                const double u = static_cast<double>(x) / kWidth,
                             v = static_cast<double>(y) / kHeight;
                const double wave = std::sin(40.0 * u + number) * std::cos(31.0 * v - number);
                p[0] = static_cast<uint8_t>(std::clamp(128.0 + 90.0 * wave + noise, 0.0, 255.0));
                p[1] = static_cast<uint8_t>(std::clamp(60.0 + 150.0 * v + noise, 0.0, 255.0));
                p[2] = static_cast<uint8_t>(std::clamp(200.0 - 140.0 * u + noise, 0.0, 255.0));
                continue;
            }
            const int64_t sx = mirrored ? kWidth - 1 - x : x;
            // Maps pixel centres to pixel centres, hence the two halves. With a 1200 wide crop at
            // 0, x = 2 gives 2.5 * 0.3 - 0.5 = 0.25, a quarter of the way from source pixel 0 to
            // 1; x = 0 gives -0.35.
            const double fx = cropX + (static_cast<double>(sx) + 0.5) * cropW / kWidth - 0.5;
            const double fy = cropY + (static_cast<double>(y) + 0.5) * cropH / kHeight - 0.5;
            // Keeps x0 + 1 inside the picture. Together with the clamped weights this repeats the
            // edge: -0.35 becomes pixel 0 with weight 0, and 1599.35 in a 1600 wide source becomes
            // pixel 1598 with weight 1, which is pixel 1599.
            const int64_t x0 =
                std::clamp<int64_t>(static_cast<int64_t>(std::floor(fx)), 0, source->width - 2);
            const int64_t y0 =
                std::clamp<int64_t>(static_cast<int64_t>(std::floor(fy)), 0, source->height - 2);
            const double ax = std::clamp(fx - static_cast<double>(x0), 0.0, 1.0);
            const double ay = std::clamp(fy - static_cast<double>(y0), 0.0, 1.0);
            const uint8_t* a = source->At(x0, y0);
            const uint8_t* b = source->At(x0 + 1, y0);
            const uint8_t* c = source->At(x0, y0 + 1);
            const uint8_t* d = source->At(x0 + 1, y0 + 1);
            for (int k = 0; k < 3; ++k) {
                const double top = a[k] + (b[k] - a[k]) * ax;
                const double bottom = c[k] + (d[k] - c[k]) * ax;
                // The same noise goes to all three channels, so the grain changes brightness
                // rather than hue.
                const double v = top + (bottom - top) * ay + noise;
                // Clamped before the half is added: the largest value is 255.5, which truncates to
                // 255 and cannot wrap.
                p[k] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0) + 0.5);
            }
        }
        return out;
    };
    return imageio::WriteJpeg(path, rows, 0.9);
}

// One pass over all files. Times are in seconds, with cpu summed over the threads; largestSide
// stays 0 when no thumbnail could be read.
struct Pass {
    double wall = 0.0;
    double cpu = 0.0;
    int failed = 0;
    int64_t largestSide = 0;
};

Pass Thumbnails(const std::vector<std::string>& files, int64_t side, unsigned threads) {
    std::atomic<int> failed{0};
    std::atomic<int64_t> largest{0};
    const double c0 = CpuSeconds(), t0 = Now();
    RunPool(static_cast<int>(files.size()), threads, [&](int i) {
        const imageio::ReadResult thumb =
            imageio::ReadThumbnail(files[static_cast<size_t>(i)], side);
        if (!thumb.Ok()) {
            // Every failure is counted but just one message is printed, since a single thread sees
            // the counter at 0.
            if (failed++ == 0) std::fprintf(stderr, "  %s\n", thumb.error.message.c_str());
            return;
        }
        const int64_t s = std::max(thumb.image.width, thumb.image.height);
        // An atomic maximum. A failed exchange reloads seen, so the loop ends once s is stored or
        // another thread has stored something as large: with s = 256 and seen moving from 200 to
        // 240 it tries again, at 256 it stops.
        int64_t seen = largest.load();
        while (s > seen && !largest.compare_exchange_weak(seen, s)) {
        }
    });
    Pass pass;
    pass.wall = Now() - t0;
    pass.cpu = CpuSeconds() - c0;
    pass.failed = failed;
    pass.largestSide = largest;
    return pass;
}

// The best of the runs: the least disturbed by whatever else the machine does.
Pass Best(const std::vector<std::string>& files, int64_t side, unsigned threads, int runs) {
    Pass best;
    for (int r = 0; r < runs; ++r) {
        const Pass pass = Thumbnails(files, side, threads);
        std::printf("    run %d: wall %.3f s  cpu %.3f s\n", r + 1, pass.wall, pass.cpu);
        // The first run is taken unconditionally, as the initial wall time of 0 could never be
        // beaten. The CPU time and failures kept belong to that same fastest run.
        if (r == 0 || pass.wall < best.wall) best = pass;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t side = 256;
    int runs = 3;
    bool keep = false;
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option given last without its value falls through to the usage message, as does a
        // second folder.
        if (arg == "--side" && i + 1 < argc) {
            side = std::atoll(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--keep") {
            keep = true;
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else {
            std::fprintf(stderr,
                         "usage: thumbnail_bench [--side N] [--runs N] [--keep] [FOLDER]\n");
            return 2;
        }
    }
    // This also catches values that are not numbers, which atoll and atoi turn into 0.
    if (side <= 0 || runs <= 0) {
        std::fprintf(stderr, "thumbnail_bench: --side and --runs must be positive\n");
        return 2;
    }
    // hardware_concurrency may return 0 when the count is unknown, and a pool without threads
    // would do no work.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    std::vector<std::string> files;
    std::string generated;
    if (!folder.empty()) {
        std::error_code ec;
        // With the error code, a folder that cannot be opened lists as empty and ends in the
        // message below instead of an exception.
        for (const auto& entry : fs::directory_iterator(folder, ec)) {
            if (entry.is_regular_file(ec)) files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            std::fprintf(stderr, "thumbnail_bench: no files in %s\n", folder.c_str());
            return 1;
        }
    } else {
        // mkdtemp replaces the X characters in place, so it needs the string's own writable
        // buffer, and pattern holds the real path afterwards.
        std::string pattern = (fs::temp_directory_path() / "thumbnail_bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::fprintf(stderr, "thumbnail_bench: cannot make a temporary folder\n");
            return 1;
        }
        generated = pattern;
        const std::vector<imageio::RgbImage> sources = SourcePhotos();
        std::printf("writing %d photos of %lld x %lld from %s into %s\n", kGenerated,
                    static_cast<long long>(kWidth), static_cast<long long>(kHeight),
                    sources.empty() ? "a textured scene"
                                    : (std::to_string(sources.size()) + " test photos").c_str(),
                    generated.c_str());
        // Sized before the pool starts: each job then writes just its own element and the vector
        // never reallocates under another thread.
        files.resize(kGenerated);
        std::atomic<int> failed{0};
        const double t0 = Now();
        RunPool(kGenerated, cores, [&](int i) {
            char name[32];
            std::snprintf(name, sizeof name, "/photo-%03d.jpg", i);
            files[static_cast<size_t>(i)] = generated + name;
            if (imageio::ImageError e = WritePhoto(files[static_cast<size_t>(i)], i, sources)) {
                if (failed++ == 0) std::fprintf(stderr, "  %s\n", e.message.c_str());
            }
        });
        std::printf("  written in %.1f s\n", Now() - t0);
        // One unwritten photo ends the benchmark, as the passes would otherwise time an incomplete
        // set. The folder goes even with --keep.
        if (failed > 0) {
            fs::remove_all(generated);
            return 1;
        }
    }
    uintmax_t bytes = 0;
    for (const std::string& file : files) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(file, ec);
        if (!ec) bytes += size;
    }
    const double count = static_cast<double>(files.size());
    std::printf("%zu photos, %.2f MB each on average; longest thumbnail side %lld\n", files.size(),
                static_cast<double>(bytes) / count / 1e6, static_cast<long long>(side));

    // The files are in the page cache from here on: the first pass warms it.
    Thumbnails(files, side, cores);

    std::printf("thumbnails on %u threads:\n", cores);
    const Pass pool = Best(files, side, cores, runs);
    std::printf("thumbnails on 1 thread:\n");
    const Pass single = Best(files, side, 1, runs);

    // The full decode of one photo, at its own size.
    double full = 0.0;
    int64_t fullWidth = 0, fullHeight = 0;
    const int fullRuns = 5;
    // The least of five decodes of the first file, including the read from the page cache; the
    // thumbnail loop below does the same, so the two compare directly.
    for (int r = 0; r < fullRuns; ++r) {
        const double t0 = Now();
        const imageio::ReadResult read = imageio::ReadImage(files.front());
        const double t = Now() - t0;
        if (!read.Ok()) {
            std::fprintf(stderr, "thumbnail_bench: %s\n", read.error.message.c_str());
            return 1;
        }
        fullWidth = read.image.width;
        fullHeight = read.image.height;
        full = r == 0 ? t : std::min(full, t);
    }
    double one = 0.0;
    for (int r = 0; r < fullRuns; ++r) {
        const double t0 = Now();
        const imageio::ReadResult thumb = imageio::ReadThumbnail(files.front(), side);
        const double t = Now() - t0;
        one = r == 0 ? t : std::min(one, t);
        (void)thumb;
    }

    const std::string photos = std::to_string(files.size()) + " photos";
    std::printf("\n%-28s %10s %14s %10s\n", "", "wall (s)", "per photo (ms)", "cpu (s)");
    std::printf("%-28s %10.3f %14.2f %10.3f\n",
                (photos + ", " + std::to_string(cores) + " threads").c_str(), pool.wall,
                pool.wall / count * 1e3, pool.cpu);
    std::printf("%-28s %10.3f %14.2f %10.3f\n", (photos + ", 1 thread").c_str(), single.wall,
                single.wall / count * 1e3, single.cpu);
    std::printf(
        "full decode of one photo (%lldx%lld): %.1f ms; its thumbnail %.1f ms; ratio %.1f\n",
        static_cast<long long>(fullWidth), static_cast<long long>(fullHeight), full * 1e3,
        one * 1e3, full / one);
    // Compares with the mean over all photos instead of the first one alone: a 120 ms decode
    // against 2.0 s for 100 photos is 120 / 20 = 6.0.
    std::printf("full decode / thumbnail, 1-thread mean: %.1f\n", full / (single.wall / count));
    std::printf("largest thumbnail side seen %lld; failures %d; peak memory %.0f MB\n",
                static_cast<long long>(std::max(pool.largestSide, single.largestSide)),
                pool.failed + single.failed, PeakMb());
    // The target is set for 100 photos, so it is judged for a given folder too when that holds
    // exactly as many.
    if (files.size() == kGenerated) {
        std::printf("target: under 2 s wall for %d photos on the pool: %s\n", kGenerated,
                    pool.wall < 2.0 ? "met" : "missed");
    }

    if (!generated.empty()) {
        if (keep) {
            std::printf("photos kept in %s\n", generated.c_str());
        } else {
            // The error code keeps a failed clean-up from throwing after the results are printed.
            std::error_code ec;
            fs::remove_all(generated, ec);
        }
    }
    // Failures in either kept run make the exit status 1; a missed target does not.
    return pool.failed + single.failed > 0 ? 1 : 0;
}
