// Stitches photo files, or a generated set of overlapping views, through the engine's public
// interface exactly as the panorama program's bridge does, writes the cropped panorama and
// prints the time of every call and the peak memory.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <new>
#include <numbers>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "BenchScene.h"
#include "EngineBitmap.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "Photo.h"
#include "StitchEngine.h"
#include "SyntheticScene.h"

namespace {

// Generated sets: enough for any shape the engine takes, small enough to fit in memory.
constexpr int kMaxGenerated = 64;
constexpr int64_t kMinViewSide = 64;
constexpr int64_t kMaxViewSide = 8192;
// The limits on count and side do not bound the memory by themselves: 64 views of 8192x8192 would
// be 2^32 pixels, four times this. Sixteen views of that size make exactly 2^30 and still pass.
constexpr int64_t kMaxGeneratedPixels = int64_t{1} << 30;

struct Args {
    int style = 0;  // engine style: 0 row, 1 column, 2 ring, 3 grid
    std::string output = "panorama.jpg";
    int generate = 0;
    int64_t viewWidth = 1600, viewHeight = 1200;
    std::vector<std::string> photos;
    int64_t threads = 0;  // 0: every core
    bool stages = false;
};

// Fills the arguments from left to right, so a repeated option keeps its last value. False means
// that the run must not start; some cases print their own reason first, and Run prints the usage
// text after all of them.
bool ParseArgs(int argc, char** argv, Args* a) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches none of the value branches. It
        // falls through to the test for a leading dash and is refused there.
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
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(argv[++i], &end, 10);
            // The end pointer catches text after the number, such as "12x", and errno catches a
            // number too big for long. An empty value reads as 0 and fails the lower bound.
            if (errno != 0 || *end != '\0' || n < 2 || n > kMaxGenerated) {
                std::fprintf(stderr, "stitch_bench: --generate takes 2 to %d views\n",
                             kMaxGenerated);
                return false;
            }
            a->generate = static_cast<int>(n);
        } else if (arg == "--view" && hasValue) {
            long long w = 0, h = 0;
            char rest = 0;
            // The extra %c is there to catch a tail: "1600x1200" fills two fields and passes,
            // "1600x1200px" fills three and "1600" only one, so both of those are refused.
            if (std::sscanf(argv[++i], "%lldx%lld%c", &w, &h, &rest) != 2 || w < kMinViewSide ||
                h < kMinViewSide || w > kMaxViewSide || h > kMaxViewSide) {
                std::fprintf(stderr, "stitch_bench: --view takes WxH, each side %lld to %lld\n",
                             static_cast<long long>(kMinViewSide),
                             static_cast<long long>(kMaxViewSide));
                return false;
            }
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
    // The product is formed in 64 bits, because the sides are int64_t, and it cannot overflow once
    // the checks above have bounded each factor.
    if (a->generate > 0 && a->generate * a->viewWidth * a->viewHeight > kMaxGeneratedPixels) {
        std::fprintf(stderr, "stitch_bench: %d views of %lldx%lld are more than %lld pixels\n",
                     a->generate, static_cast<long long>(a->viewWidth),
                     static_cast<long long>(a->viewHeight),
                     static_cast<long long>(kMaxGeneratedPixels));
        return false;
    }
    return a->generate > 0 || a->photos.size() >= 2;
}

// --- What went wrong, in words --------------------------------------------------------

const char* const kStyleNames[] = {"horizontal", "vertical", "360", "tile"};

// The engine keeps its temporary files here (per handle, in a folder of its own).
std::string TempFolder() {
    // XDG_DATA_HOME counts only when it is an absolute path. Without it the folder lies under
    // HOME, and without HOME a plain "~" is left in the text. The result is used here for messages
    // and for measuring the disk, not for opening files.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const std::string base =
        xdg && xdg[0] == '/' ? xdg : std::string(home ? home : "~") + "/.local/share";
    return base + "/Tarvisso/ZQV_Tmp";
}

// The nearest folder of the path that exists, and the room left on its disk.
std::string TempFolderState() {
    std::string folder = TempFolder();
    struct stat st {};
    // Each pass cuts the last part off the path until stat succeeds. If /home/u/.local/share
    // exists but nothing below it does, two cuts end there. A path with no slash left to cut ends
    // at "/" or ".", so the loop cannot run forever.
    while (::stat(folder.c_str(), &st) != 0) {
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash == 0) {
            folder = slash == 0 ? "/" : ".";
            break;
        }
        folder.resize(slash);
    }
    struct statvfs fs {};
    // The message names the full temporary folder, while the checks below look at the nearest
    // existing parent, since that is where the folder would have to be made.
    std::string state = TempFolder();
    // Creating an entry in a folder takes both write and search permission, so both are asked for.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        state += " (" + folder + " is not writable)";
    } else if (::statvfs(folder.c_str(), &fs) == 0) {
        // f_bavail leaves out the blocks reserved for the superuser, so this is the room an
        // ordinary process can use.
        const double free = static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize);
        char text[64];
        std::snprintf(text, sizeof text, " (%.0f MB free)", free / 1048576.0);
        state += text;
    }
    return state;
}

std::string Describe(const tagPOINT& size) {
    return std::to_string(size.x) + "x" + std::to_string(size.y);
}

// Why the engine refused a set of photos (it answers kStitchInvalid for all of these).
std::string RefusedPhotos(int style, const std::vector<std::string>& paths,
                          const std::vector<tagPOINT>& sizes) {
    const int64_t n = static_cast<int64_t>(paths.size());
    if (style == 3) {
        bool prime = n >= 2;
        // Trial division up to the square root. For 7 no divisor turns up and the count stays
        // prime, so only a single row would be possible. For 6 the divisor 2 clears the flag, for
        // 2 rows of 3 make a grid.
        for (int64_t d = 2; d * d <= n; ++d) prime = prime && n % d != 0;
        if (n < 4 || prime) {
            return "a tile grid needs at least 4 photos that make a rectangle of 2 or more rows; " +
                   std::to_string(n) + " photos do not";
        }
    }
    if (style == 2 && n < 6) {
        return "a 360 panorama needs at least 6 photos; " + std::to_string(n) + " were given";
    }
    if (n > 4096) return "at most 4096 photos can be stitched";
    for (int64_t i = 0; i < n; ++i) {
        // The limit is on the area and not on the sides: 60x68 is 4080 pixels and is reported,
        // 64x64 is exactly 4096 and passes.
        if (sizes[i].x * sizes[i].y < 4096) {
            return "photo " + paths[i] + " is too small (" + Describe(sizes[i]) +
                   "; at least 4096 pixels are needed)";
        }
    }
    // These are indexes and not sizes, so that the message can name the photo that was compared
    // against. Among equal sizes the first one stays.
    int64_t widest = 0, tallest = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (sizes[i].x > sizes[widest].x) widest = i;
        if (sizes[i].y > sizes[tallest].y) tallest = i;
    }
    for (int64_t i = 0; i < n; ++i) {
        // Nine tenths are tested in whole numbers. Against a widest photo of 4000, a width of 3600
        // gives 36000 on both sides and passes, while 3599 gives 35990 and is narrow.
        const bool narrow = sizes[i].x * 10 < sizes[widest].x * 9;
        const bool low = sizes[i].y * 10 < sizes[tallest].y * 9;
        if (narrow || low) {
            const int64_t other = narrow ? widest : tallest;
            return "the photos' sizes do not agree: " + paths[i] + " is " + Describe(sizes[i]) +
                   ", " + paths[other] + " is " + Describe(sizes[other]) +
                   " (they may differ by at most 10 %)";
        }
    }
    // None of the known rules explains the refusal, so the message names only the style. The style
    // must be 0 to 3, as ParseArgs sets it, to index the names.
    return std::string("the engine refused the photos for a ") + kStyleNames[style] + " panorama";
}

// An engine code after a stitching call, as a reason.
std::string Reason(int64_t code, StitchHandle handle, const std::string& loadError) {
    // The handle must still be alive here, because the no-overlap case asks the engine for the
    // photos' names. Run therefore builds this text before it calls StitchDestroy.
    switch (code) {
        case kStitchCancelled:
            return "the stitch was cancelled";
        case kStitchNoMemory:
            return "out of memory";
        case kStitchUnobtainable:
            return "a photo or a temporary file could not be read or written; the temporary "
                   "folder may be full or unwritable: " +
                   TempFolderState();
        case kStitchNoArrangement:
            return "no arrangement of the photos overlaps: they do not seem to belong together";
        case kStitchNoOverlap: {
            StitchName first{}, second{};
            if (StitchGetFailedPhotos(handle, &first, &second) != kStitchOk) {
                return "photos that do not overlap";
            }
            // An empty second name means that the failure concerns one photo and not a pair.
            if (second[0] == '\0') return std::string("photo ") + first + " could not be placed";
            return std::string("photos ") + first + " and " + second + " do not overlap";
        }
        case kStitchInternal:
            // The engine's code does not say which file failed, so the message the host kept from
            // its last failed load is preferred when there is one.
            if (!loadError.empty()) return "a photo could not be read: " + loadError;
            return "an internal failure of the engine";
        default:
            if (!loadError.empty()) return "a photo could not be read: " + loadError;
            return "the engine answered " + std::to_string(code);
    }
}

enum class OutputFormat { kJpeg, kPng, kTiff };

// The output must go to an existing, writable folder under a name whose extension says the
// format; nothing is stitched otherwise.
bool CheckOutput(const std::string& path, OutputFormat* format) {
    // The extension is looked for only after the last slash, so a dot in a folder's name, as in
    // "out.d/pano", is not mistaken for one.
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    // tolower is undefined for negative values, which a plain char may hold for bytes outside
    // ASCII; the cast to unsigned char prevents that.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".jpg" || ext == ".jpeg") {
        *format = OutputFormat::kJpeg;
    } else if (ext == ".png") {
        *format = OutputFormat::kPng;
    } else if (ext == ".tif" || ext == ".tiff") {
        *format = OutputFormat::kTiff;
    } else {
        std::fprintf(stderr,
                     "stitch_bench: %s: unknown output format; the name must end in .jpg, .jpeg, "
                     ".png, .tif or .tiff\n",
                     path.c_str());
        return false;
    }
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "stitch_bench: %s: the folder %s does not exist\n", path.c_str(),
                     folder.c_str());
        return false;
    }
    // A file made and removed there is the only sure test (permissions, read-only disks).
    std::string probe = folder + "/.stitch_bench-XXXXXX";
    // mkstemp writes the name it chose over the X's in the string itself, so the same string then
    // serves to remove the file.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        std::fprintf(stderr, "stitch_bench: %s: the folder %s is not writable: %s\n", path.c_str(),
                     folder.c_str(), std::strerror(errno));
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    // An existing ordinary file under this name is accepted; only a folder is refused.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "stitch_bench: %s is a folder\n", path.c_str());
        return false;
    }
    return true;
}

// User and system time of all the threads of the process together. Over a stretch of wall time it
// shows how many cores were busy: 8 s of CPU within 2 s of wall time means about four.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The highest resident size since the process began, so rendering the views and decoding the
// photos count as well as the stitch. Linux gives it in kilobytes.
double PeakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// A photo file decoded into its block on a thread of its own.
struct Decoding {
    // The worker reads the path and writes the block and the error through this object. Between
    // Start and Take the object must stay where it is, and nobody else may touch those fields.
    std::string path;
    DIB* block = nullptr;
    imageio::ImageError error;
    std::thread worker;

    // Call it only when Running() is false: assigning to a std::thread that is still joinable ends
    // the program.
    void Start(const std::string& file) {
        path = file;
        worker = std::thread([this] { block = imageio::ReadEngineBitmap(path, &error); });
    }
    // Waits for the block; the caller owns it from here.
    DIB* Take(imageio::ImageError* failure) {
        // The join has to come first, for only after it are the worker's block and error complete
        // and visible to this thread. A null block means that the read failed and the error says
        // why.
        worker.join();
        *failure = std::move(error);
        // A moved-from error has no state to rely on, so it is reset before the next Start.
        error = {};
        path.clear();
        return std::exchange(block, nullptr);
    }
    // True from Start until Take, even when the worker has long finished: it tells whether a
    // result is still to be collected.
    bool Running() const { return worker.joinable(); }
    // Destroying a joinable std::thread would end the program, and a block nobody asked for would
    // leak. So a decoding left over, for example after a failed stitch, is joined and freed here.
    ~Decoding() {
        imageio::ImageError ignored;
        if (Running()) std::free(Take(&ignored));
    }
};

// The host side of the engine: photos come from files through the image reader, or from
// views rendered in memory, always as upright 24-bit bottom-up blocks. While the engine works
// on one photo, the next it will ask for is decoded ahead (one at most): the engine asks for
// the photos in the order of its names, once when they are set and once when they are
// stitched.
struct BenchHost {
    // Views keyed by the same names the engine is given. Load looks here first, and a name found
    // here is neither read from disk nor followed by decoding ahead.
    std::map<std::string, testhost::Photo> generated;
    // Points at Run's own vector, which StitchArrange is also given to write to, so a new order is
    // seen here without copying. The vector must outlive the engine's calls.
    const std::vector<StitchName>* names = nullptr;  // the engine's order, as it now stands
    bool decodeAhead = false;  // on a thread beside the engine's: only when it has several
    std::string lastError;
    // Counts every load with a valid path, including generated views and failures. Next also uses
    // it to tell the end of the first round from the end of the second.
    int64_t loads = 0;
    int64_t decodedAhead = 0;
    // Time spent inside Load, including any wait for the worker, but not the decoding that ran
    // beside the engine.
    double loadSeconds = 0.0;
    Decoding ahead;

    // The photo the engine will ask for after this one, or empty.
    std::string Next(const char* path) const {
        if (!names) return {};
        const int64_t n = static_cast<int64_t>(names->size());
        for (int64_t i = 0; i < n; ++i) {
            if (std::strcmp((*names)[static_cast<size_t>(i)], path) != 0) continue;
            // After the last photo of the first round comes the first of the second.
            if (i + 1 < n) return (*names)[static_cast<size_t>(i + 1)];
            // Load has already counted the present photo. With 5 photos, the fifth load finds
            // loads at 5 and goes back to the first name; at the end of the second round it is 10
            // and nothing more is started.
            return loads == n ? std::string((*names)[0]) : std::string();
        }
        return {};
    }

    static void Progress(int64_t, uint8_t*, void*) {}
    // Static, because the engine's table holds plain function pointers; the host comes back
    // through the context. The engine gets 0 with a block in *out, or -4.
    static int64_t Load(const char* path, DIB** out, void* context) {
        auto* host = static_cast<BenchHost*>(context);
        if (!out || !path || !*path) return -4;
        const auto t0 = std::chrono::steady_clock::now();
        ++host->loads;
        if (auto it = host->generated.find(path); it != host->generated.end()) {
            *out = testhost::PhotoToDib(it->second);
        } else {
            imageio::ImageError error;
            // Running() is tested before the path, since a thread that failed to start leaves its
            // path set with no result behind it.
            if (host->ahead.Running() && host->ahead.path == path) {
                *out = host->ahead.Take(&error);
                ++host->decodedAhead;
            } else {
                // The guess was wrong, so its block is waited for and freed before the photo is
                // read here. A wrong guess costs time but does not change what the engine
                // receives.
                if (host->ahead.Running()) std::free(host->ahead.Take(&error));
                *out = imageio::ReadEngineBitmap(path, &error);
            }
            if (!*out) host->lastError = error.message;
            // After a failed read nothing more is decoded ahead. On success the worker is idle at
            // this point, as Start requires, for both branches above have emptied it.
            const std::string next = *out ? host->Next(path) : std::string();
            if (host->decodeAhead && !next.empty()) {
                try {
                    host->ahead.Start(next);
                } catch (const std::system_error&) {
                    // No thread: the next photo is read when it is asked for.
                }
            }
        }
        host->loadSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return *out ? 0 : -4;
    }
    static void Free(DIB** ref, void*) {
        if (!ref) return;
        // The blocks are released with std::free, as in Decoding. Clearing the engine's pointer
        // makes a second call harmless, for free accepts null.
        std::free(*ref);
        *ref = nullptr;
    }
    // The table carries this object's address, so the host must neither move nor end before the
    // handle is destroyed.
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
    // A row is added when its stage first ends, and later runs of the same stage add their time to
    // it.
    std::vector<std::pair<std::string, double>> rows;
    // Start times of the stages now running, by name. Observe puts an entry in at the begin and
    // takes it out at the end.
    std::map<std::string, std::chrono::steady_clock::time_point> open;

    static void Observe(const char* stage, int begin, void* context) {
        auto* table = static_cast<StageTable*>(context);
        const auto now = std::chrono::steady_clock::now();
        if (begin) {
            table->open[stage] = now;
            return;
        }
        const auto it = table->open.find(stage);
        // An end with no begin on record has no start time to measure from and is ignored.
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
        // What the timed engine calls took beyond the observed stages, so that the rows add up to
        // the total.
        std::printf("stage %-12s %8.3f s\n", "(rest)", total - sum);
    }
};

// Times one engine call and prints its wall and CPU time.
int64_t Timed(const char* name, double* total, const std::function<int64_t()>& call) {
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuSeconds();
    // The code is not judged here: a failed call still gets its line and its time still counts.
    // The caller decides whether to go on.
    const int64_t code = call();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-16s wall %8.3f s  cpu %8.3f s  code %lld\n", name, wall, CpuSeconds() - c0,
                static_cast<long long>(code));
    *total += wall;
    return code;
}

// The rows of the crop of a bottom-up BGR result block, top-down in RGB: the writers take them
// one at a time, so no picture of the whole crop is made.
imageio::RowSource CroppedRows(const DIB* result, const tagRECT& crop) {
    // The header is copied out, so that its fields are read from a properly aligned object and not
    // through a cast of the raw block.
    DibInfoHeader h;
    std::memcpy(&h, result, sizeof h);
    const auto* bits = reinterpret_cast<const uint8_t*>(result) + 80;
    // The step between rows comes from the width of the whole block, not of the crop, since a
    // cropped row still lies within a full stored one.
    const int64_t stride = DibStride(h.width, 24);
    imageio::RowSource rows;
    rows.width = crop.right - crop.left;
    rows.height = crop.bottom - crop.top;
    // The function holds a pointer into the result and copies no pixels, so the block must live
    // until the writer is done. With crop.top 20 and crop.bottom 100, y = 0 reads stored row 99
    // and y = 79 reads row 20.
    rows.row = [bits, stride, crop, width = rows.width](int64_t y, uint8_t* o) {
        // Top-down row y is stored row crop.bottom - 1 - y.
        const uint8_t* in = bits + (crop.bottom - 1 - y) * stride + crop.left * 3;
        for (int64_t x = 0; x < width; ++x) {
            o[3 * x] = in[3 * x + 2];
            o[3 * x + 1] = in[3 * x + 1];
            o[3 * x + 2] = in[3 * x];
        }
        return static_cast<const uint8_t*>(o);
    };
    return rows;
}

// The crop as a whole picture, for the writers that take nothing else.
imageio::RgbImage CroppedPicture(const imageio::RowSource& rows) {
    imageio::RgbImage out = imageio::MakeRgbImage(rows.width, rows.height);
    // Each row is written straight into the picture's own memory, so the pointer that the row
    // function returns is not needed.
    for (int64_t y = 0; y < out.height; ++y) rows.row(y, out.Row(y));
    return out;
}

}  // namespace

// Goes from cheap checks to costly work: arguments, output and path lengths first, with code 2,
// then the photos, the engine's three calls and the writing, with code 1 on failure. Once the
// handle exists, each return below destroys it first.
static int Run(int argc, char** argv) {
    Args args;
    if (!ParseArgs(argc, argv, &args)) {
        std::fprintf(stderr,
                     "usage: stitch_bench [--style horizontal|vertical|360|tile] [--output FILE]\n"
                     "                    [--generate N [--view WxH]] [--threads N] [--stages]\n"
                     "                    [PHOTO ...]\n");
        return 2;
    }

    OutputFormat format = OutputFormat::kJpeg;
    if (!CheckOutput(args.output, &format)) return 2;
    // A longer name would be cut in the engine's slot, and another file read.
    for (const std::string& p : args.photos) {
        // The slot also holds the closing zero, so a path of exactly kStitchNameSize bytes is
        // already one too long.
        if (p.size() >= kStitchNameSize) {
            std::fprintf(stderr,
                         "stitch_bench: a photo path of %zu bytes is longer than the engine "
                         "takes (%zu): %.60s...\n",
                         p.size(), kStitchNameSize - 1, p.c_str());
            return 2;
        }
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
        const BenchScene scene(args.viewWidth, args.viewHeight);
        const testhost::SceneCamera& camera = scene.camera();
        const double side = args.style == 1 ? static_cast<double>(args.viewHeight)
                                            : static_cast<double>(args.viewWidth);
        // A ring divides the full turn by the number of views. The other styles step by the side
        // along which the camera turns, which is the height for a vertical set and the width
        // otherwise.
        const double step =
            args.style == 2 ? 2.0 * std::numbers::pi / args.generate : scene.rowStep(side);
        for (int i = 0; i < args.generate; ++i) {
            const std::string name = "generated/view_" + std::to_string(i) + ".jpg";
            testhost::SceneCamera view = testhost::TurnedRight(camera, step * i);
            // A vertical panorama turns the camera down, photo by photo.
            if (args.style == 1) {
                view = camera;
                view.rotation = testhost::RotationAboutX(-step * i);
            }
            host.generated[name] = scene.render(view);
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
            // EXIF orientations 5 to 8 lie on their side. The blocks reach the engine upright, so
            // the sizes announced must be upright too: a 4000x3000 file with orientation 6 is
            // given as 3000x4000.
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

    // Set before the first engine call, since Load may ask for the next name as soon as the engine
    // loads a photo.
    host.names = &names;
    double total = 0.0;
    StitchCallbacks table = host.Table();
    StitchHandle handle = StitchCreate(args.style, 0, 0, &table);
    if (!handle) {
        std::fprintf(stderr, "stitch_bench: the engine could not make its temporary folder in %s\n",
                     TempFolderState().c_str());
        return 1;
    }
    // hardware_concurrency may answer 0 when the number of cores is unknown; the maximum makes
    // that one thread.
    const int64_t threads =
        args.threads > 0 ? args.threads
                         : std::max<int64_t>(std::thread::hardware_concurrency(), int64_t{1});
    StitchSetThreadCount(handle, threads);
    host.decodeAhead = threads > 1;
    std::printf("threads %lld\n", static_cast<long long>(threads));
    StageTable stages;
    if (args.stages) StitchSetStageObserver(handle, &StageTable::Observe, &stages);
    // The starting shape is one column for a vertical set and one row for the rest. Both numbers
    // go to StitchArrange by address, and StitchRun gets whatever they hold then.
    int64_t cols = args.style == 1 ? 1 : n, rows = args.style == 1 ? n : 1;
    int64_t code = Timed("StitchSetImages", &total,
                         [&] { return StitchSetImages(handle, n, names.data(), sizes.data()); });
    // Only this call's refusal is explained from the photos' count and sizes. Other codes pass
    // through the steps below, which are skipped unless the code is 0, and end in Reason.
    if (code == kStitchInvalid) {
        std::fprintf(stderr, "stitch_bench: %s\n", RefusedPhotos(args.style, paths, sizes).c_str());
        StitchDestroy(handle);
        return 1;
    }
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
        std::fprintf(stderr, "stitch_bench: %s (code %lld)\n",
                     Reason(code, handle, host.lastError).c_str(), static_cast<long long>(code));
        StitchDestroy(handle);
        return 1;
    }
    DibInfoHeader header;
    std::memcpy(&header, result, sizeof header);
    // The engine counts rows from the bottom; the written picture from the top.
    const tagRECT topDown{crop.left, header.height - crop.bottom, crop.right,
                          header.height - crop.top};
    const auto writing = std::chrono::steady_clock::now();
    // The rows are taken with the engine's own bottom-up crop, because CroppedRows turns them over
    // itself. The top-down rectangle is only for the printed line.
    const imageio::RowSource cropped = CroppedRows(result, crop);
    const imageio::ImageError written =
        format == OutputFormat::kPng ? imageio::WritePng(args.output, CroppedPicture(cropped))
        : format == OutputFormat::kTiff
            ? imageio::WriteTiff(args.output, cropped, imageio::TiffCompression::kLzw)
            : imageio::WriteJpeg(args.output, cropped, 0.9);
    // Comes after the writing, which reads from the result block, and before the check, so that a
    // failed write releases the handle too.
    StitchDestroy(handle);
    if (written) {
        std::fprintf(stderr, "stitch_bench: %s\n", written.message.c_str());
        return 1;
    }
    if (args.stages) {
        stages.Print(total);
        std::printf("host loads   %5lld  %8.3f s  (%lld decoded ahead)\n",
                    static_cast<long long>(host.loads), host.loadSeconds,
                    static_cast<long long>(host.decodedAhead));
        std::printf("host photo properties %8.3f s, result written %8.3f s\n", prepareSeconds,
                    since(writing));
    }
    std::printf("wrote %s\n", args.output.c_str());
    // The crop is printed counted from the top: in a result 1000 high, an engine crop from 100 to
    // 950 appears as 50 to 900. The total holds the engine calls alone, without preparing the
    // photos or writing the file.
    std::printf("result %lldx%lld crop %lld,%lld,%lld,%lld total_s %.3f peak_mb %.1f\n",
                static_cast<long long>(header.width), static_cast<long long>(header.height),
                static_cast<long long>(topDown.left), static_cast<long long>(topDown.top),
                static_cast<long long>(topDown.right), static_cast<long long>(topDown.bottom),
                total, PeakMegabytes());
    return 0;
}

int main(int argc, char** argv) {
    // Whatever fails, the program ends with a message and a code, never by an exception.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "stitch_bench: out of memory\n");
    } catch (const std::exception& e) {
        // std::bad_alloc derives from std::exception, so its handler has to stand before this one
        // to give its own message.
        std::fprintf(stderr, "stitch_bench: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "stitch_bench: unexpected failure\n");
    }
    return 1;
}
