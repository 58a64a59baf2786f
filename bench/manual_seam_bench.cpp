// Times what the manual seam tool does when the user drops a control point: the engine routes
// the seam through it and recomposes the overlap, the tool converts the engine's result and
// copies the overlap into the panorama. A row of three rendered views of about 12 megapixels
// in all is stitched through the bridge first (not timed). The process is held to one core.
// Usage: manual_seam_bench [--view WxH] [--points N]
#include <sched.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "APPanoramaData.h"
#include "APPhotoStitchingEngine.h"
#include "BenchScene.h"
#include "PPManualTool.h"

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class BenchHost : public PPManualToolHost {
  public:
    APPhotoStitchingEngine* stitchEngine() const override { return engine; }
    QStringList stitchPhotos() const override { return photos; }
    void openFineTunePair(const PPFineTunePairRequest&) override {}
    void setRestoreEnabled(bool) override {}
    void panoramaEdited() override { ++edits; }

    APPhotoStitchingEngine* engine = nullptr;
    QStringList photos;
    int edits = 0;
};

bool WriteViews(const QString& dir, int64_t width, int64_t height, QStringList* paths) {
    const BenchScene scene(width, height);
    const double step = scene.rowStep(static_cast<double>(width));
    for (int i = 0; i < 3; ++i) {
        const testhost::Photo view = scene.turnedRight(step * i);
        // The rendered rows are packed blue-green-red, top down: Qt writes them as they are.
        const QImage picture(view.bgr.data(), static_cast<int>(view.width),
                             static_cast<int>(view.height), static_cast<qsizetype>(3 * view.width),
                             QImage::Format_BGR888);
        const QString path = dir + QStringLiteral("/view%1.png").arg(i);
        if (!picture.save(path, "PNG", 10)) return false;
        paths->push_back(path);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t width = 2720, height = 2040;
    int points = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--view" && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%ldx%ld", &width, &height) != 2) return 2;
        } else if (arg == "--points" && i + 1 < argc) {
            points = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: manual_seam_bench [--view WxH] [--points N]\n");
            return 2;
        }
    }
    // One core: the figure is what a single core of the user's machine gives.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu() >= 0 ? sched_getcpu() : 0, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) std::fprintf(stderr, "not pinned\n");

    QTemporaryDir dir;
    QStringList photos;
    if (!dir.isValid() || !WriteViews(dir.path(), width, height, &photos)) {
        std::fprintf(stderr, "manual_seam_bench: cannot write the views\n");
        return 1;
    }
    APPhotoStitchingEngine bridge(APEngineHorizontal, 0);
    bridge.prepareStitch();
    tagRECT crop{};
    APStitchMessage message;
    const double stitchStart = Now();
    QImage panorama = bridge.DoStitch(&photos, &crop, &message);
    if (panorama.isNull()) {
        std::fprintf(stderr, "manual_seam_bench: the stitch failed\n");
        return 1;
    }
    std::printf("panorama %dx%d (%.1f MP), stitched in %.2f s\n", panorama.width(),
                panorama.height(), panorama.width() * static_cast<double>(panorama.height()) / 1e6,
                Now() - stitchStart);
    APPanoramaData& store = APPanoramaData::sharedAPPanoramaData();
    store.setBitmapImageRep(std::move(panorama), crop);

    BenchHost host;
    host.engine = &bridge;
    host.photos = photos;
    PPManualTool tool(nullptr, &host);
    tool.setBitmapRep(store.bitmapImageRep());
    tool.setOverlapRects(bridge.GetOverlapsRect(), bridge.GetOverlapsCount());
    tool.setPaths(bridge.GetDividingPath(), bridge.GetPathCount());
    tool.setIsFineTunePoint(false);
    PPManualSeams& seams = tool.seams();
    seams.setNCurRect(0);
    const tagRECT r = seams.rect(0);
    std::printf("overlap %ldx%ld\n", r.right - r.left, r.bottom - r.top);

    // Points down the overlap, off the seam by a tenth of its width, each one re-routing it.
    std::vector<double> times;
    const APBlendPolyLine* line = seams.line(0);
    for (int k = 0; k < points && line != nullptr && line->nPts() > 0; ++k) {
        const int64_t y = r.top + (r.bottom - r.top) * (k + 1) / (points + 1);
        int64_t seamX = (r.left + r.right) / 2;
        for (int j = 0; j < line->nPts(); ++j) {
            if (line->pts()[j].y == y) seamX = line->pts()[j].x;
        }
        const int64_t off = std::max<int64_t>(8, (r.right - r.left) / 10);
        const tagPOINT p{seamX + (k % 2 == 0 ? off : -off), y};
        const double start = Now();
        if (seams.addPoint(p) != 1) {
            std::printf("point %d: no place\n", k);
            continue;
        }
        const bool ok = tool.adjustPathAndShow(false);
        const double seconds = Now() - start;
        if (!ok) seams.delPoint(p);
        std::printf("point %d at (%ld, %ld): %s in %.3f s\n", k, p.x, p.y,
                    ok ? "re-routed" : "refused", seconds);
        if (ok) times.push_back(seconds);
        line = seams.line(0);
    }
    if (times.empty()) {
        std::fprintf(stderr, "manual_seam_bench: no point was taken\n");
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "recompose after a dropped point: median %.3f s, best %.3f s, worst %.3f s "
        "(%zu points, one core)\n",
        times[times.size() / 2], times.front(), times.back(), times.size());
    return 0;
}
