// A handle stitched from rendered views of known cameras, with everything of it that a
// correction may change, for the tests of the correction calls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "Image.h"
#include "StitchOptions.h"
#include "StitchRig.h"
#include "SyntheticScene.h"
#include "TempFile.h"

using namespace stitch;

namespace correctionrig {

using testhost::SceneCamera;

// The cameras of `count` views, each turned right by `step` from the one before.
inline std::vector<SceneCamera> TurningCameras(int count, double step, double focal) {
    SceneCamera cam;
    cam.focal = focal;
    std::vector<SceneCamera> cameras;
    for (int i = 0; i < count; ++i) cameras.push_back(testhost::TurnedRight(cam, step * i));
    return cameras;
}

// Views of a cylinder scene, each turned right by `step`, stitched through the public calls.
struct StitchedSet : testhost::StitchRig {
    StitchedSet(int style, int count, double step, double focal, int outputSize = 0)
        : StitchRig(testhost::RenderViews(Scene(focal), TurningCameras(count, step, focal)),
                    testhost::RigSetup(style).Output(outputSize)),
          scene(Scene(focal)),
          cameras(TurningCameras(count, step, focal)) {
        if (loaded != 0) return;
        stitched = Run(count, 1);
        host.ClearReports();
    }
    static testhost::SyntheticScene Scene(double focal) {
        return testhost::SyntheticScene(testhost::SceneShape::Cylinder, 23, focal);
    }

    // Mean distance between where the engine's pair transform and the true cameras carry a
    // lattice of the neighbour's pixels, at full resolution.
    double PairError(int64_t i) const {
        const CStitchElement& a = handle->grid.elements[i];
        const double* r = a.transformRight;
        const SceneCamera& ca = cameras[i];
        const SceneCamera& cb = cameras[(i + 1) % cameras.size()];
        const double f = handle->focal;
        const double cx = (ca.width - 1) / 2.0, cy = (ca.height - 1) / 2.0;
        double sum = 0.0;
        int n = 0;
        for (double y = 30; y < cb.height - 30; y += 30) {
            for (double x = 10; x < cb.width / 3.0; x += 15) {
                double tx, ty;
                if (!testhost::ProjectBetween(cb, ca, x, y, &tx, &ty)) continue;
                const double ray[3] = {x - cx, y - cy, -f};
                const double ra[3] = {r[0] * ray[0] + r[1] * ray[1] + r[2] * ray[2],
                                      r[3] * ray[0] + r[4] * ray[1] + r[5] * ray[2],
                                      r[6] * ray[0] + r[7] * ray[1] + r[8] * ray[2]};
                const double ex = cx - f * ra[0] / ra[2], ey = cy - f * ra[1] / ra[2];
                sum += std::hypot(ex - tx, ey - ty);
                ++n;
            }
        }
        return n ? sum / n : 1e9;
    }

    // The true match in photo i of pixel (x, y) of its right neighbour, rounded.
    tagPOINT TrueMatch(int64_t i, tagPOINT inNeighbour) const {
        double tx = 0.0, ty = 0.0;
        testhost::ProjectBetween(cameras[(i + 1) % cameras.size()], cameras[i],
                                 static_cast<double>(inNeighbour.x),
                                 static_cast<double>(inNeighbour.y), &tx, &ty);
        return {std::lround(tx), std::lround(ty)};
    }

    int64_t FineTune(const int64_t points[12], int64_t col = 0) {
        return StitchFineTune(handle, points, col, 0, true, &result, &overlaps, &overlapCount,
                              &seams, &seamCount, &crop);
    }
    int64_t FineTunePairs(const int64_t* points, int64_t n, int64_t col = 0) {
        return StitchFineTunePairs(handle, points, n, col, 0, true, &result, &overlaps,
                                   &overlapCount, &seams, &seamCount, &crop);
    }

    testhost::SyntheticScene scene;
    std::vector<SceneCamera> cameras;
    int64_t stitched = -1;
};

inline std::vector<uint8_t> DibBytes(DIB* dib) {
    if (!dib) return {};
    CImage image(dib);
    std::vector<uint8_t> bytes;
    if (image.Lock() == kImageOk) {
        const DibInfoHeader* h = image.Header();
        bytes.assign(image.Bits(), image.Bits() + h->imageSize);
        image.Unlock();
    }
    image.Detach();
    return bytes;
}

inline std::vector<char> FileBytes(const CStitchOptions* opts, int64_t id) {
    char path[kStitchNameSize];
    if (id < 0 || !MakeTempPath(opts->tempFolder.path, id, path)) return {};
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint16_t> SeamValues(const uint16_t* seam) {
    return seam ? std::vector<uint16_t>(seam, seam + std::max<uint16_t>(seam[0], 1))
                : std::vector<uint16_t>{};
}

template <class T>
std::vector<uint8_t> Raw(const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    return std::vector<uint8_t>(p, p + sizeof value);
}

// Everything of a stitched handle that a correction may change, files and result included.
struct HandleState {
    explicit HandleState(const StitchedSet& set) {
        const CStitchOptions* h = set.handle;
        for (int64_t i = 0; i < h->elementCapacity; ++i) {
            const CStitchElement& e = h->grid.elements[i];
            records.push_back(Raw(e.matchRight));
            records.push_back(Raw(e.matchDown));
            records.push_back(Raw(e.rotation));
            records.push_back(Raw(e.transformRight));
            records.push_back(Raw(e.transformDown));
            records.push_back(Raw(e.placement));
            records.push_back(Raw(e.stripRect));
            records.push_back(Raw(e.wrapRect));
            records.push_back(Raw(e.brightnessOffset));
            records.push_back(Raw(e.brightnessDiff));
            records.push_back(Raw(e.colourTables));
            const int64_t ids[10] = {e.warpedImageId,  e.warpedMaskId,  e.diffMapRightId,
                                     e.gridPairImageA, e.gridPairMaskA, e.gridPairImageB,
                                     e.gridPairMaskB,  e.diffMapDownId, e.wrapImageId,
                                     e.wrapMaskId};
            records.push_back(Raw(ids));
            for (int64_t id : ids) files.push_back(FileBytes(h, id));
            seams.push_back(SeamValues(e.seamRight));
            seams.push_back(SeamValues(e.seamDown));
            pointers.push_back(e.seamRight);
            pointers.push_back(e.seamDown);
            for (int64_t k = 0; k < e.pyramid.levelCount; ++k) {
                levels.push_back(e.pyramid.levels[k] != nullptr);
            }
        }
        records.push_back(Raw(h->focal));
        records.push_back(Raw(h->focalMode));
        records.push_back(Raw(h->focalSet));
        records.push_back(Raw(h->composeInAlign));
        records.push_back(Raw(h->outputRect));
        records.push_back(Raw(h->outputRectSaved));
        records.push_back(Raw(h->cropRect));
        pointers.push_back(h->result);
        pointers.push_back(h->overlapRects);
        pointers.push_back(h->seamPaths);
        for (int64_t i = 0; i < h->seamPathCount; ++i) pointers.push_back(h->seamPaths[i]);
        result = DibBytes(h->result);
        blocks = set.host.LiveBlocks();
        images = set.host.LiveLoadedImages();
    }
    bool operator==(const HandleState&) const = default;

    std::vector<std::vector<uint8_t>> records;
    std::vector<std::vector<char>> files;
    std::vector<std::vector<uint16_t>> seams;
    std::vector<const void*> pointers;
    std::vector<bool> levels;
    std::vector<uint8_t> result;
    int64_t blocks = 0, images = 0;
};

// count (up to 5) well-spread points of the neighbour's overlap with their true matches in
// photo i; the first three span the overlap.
inline std::vector<int64_t> TruePairs(const StitchedSet& set, int64_t i, int count = 3) {
    const tagPOINT inB[5] = {{20, 40}, {90, 120}, {25, 200}, {60, 70}, {50, 165}};
    std::vector<int64_t> p;
    for (int k = 0; k < std::min(count, 5); ++k) {
        const tagPOINT a = set.TrueMatch(i, inB[k]);
        p.insert(p.end(), {a.x, a.y, inB[k].x, inB[k].y});
    }
    return p;
}

// A row of three photos stitched once for a whole suite, whose tests share it: they only
// read it, or put back what they change. A test that keeps a change stitches its own set.
class StitchedRowSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { shared = new StitchedSet(0, 3, 0.35, 400.0); }
    static void TearDownTestSuite() {
        delete shared;
        shared = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(shared->stitched, 0);
        shared->host.ClearReports();
        shared->host.NeverCancel();
    }
    static inline StitchedSet* shared = nullptr;
};

}  // namespace correctionrig
