// Sets a new user would try, rendered with known cameras: each either stitches with every
// photo where its camera puts it, on a canvas of the set's size and with no background in the
// crop, or fails naming the photos when they do not overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "Projection.h"
#include "Rect.h"
#include "StitchEngine.h"
#include "StitchOptions.h"
#include "SyntheticScene.h"

using namespace stitch;

namespace {

using testhost::Matrix3;
using testhost::SceneCamera;

constexpr double kPi = std::numbers::pi;
constexpr uint64_t kBackground = 0xFF00FF;

struct QaCase {
    const char* name;
    int style;          // engine style
    int cols, rows;     // cameras across and up (a row: rows = 1; a column: cols = 1)
    double overlap;     // share of a view its neighbour sees again
    double lens = 0.9;  // focal length in view widths
    int64_t w = 320, h = 240;
    uint32_t seed = 5;
    // Where a view of another scene joins the set (-1: none); it is named "/qa/other.jpg".
    int unrelatedAt = -1;
    double tiltDegrees = 0.0;  // every camera tilted up by as much
};

void PrintTo(const QaCase& c, std::ostream* os) {
    *os << c.name;
}

struct Shot {
    SceneCamera camera;
    std::string name;
};

// The cameras of a case: views turned by (1 - overlap) of the field across and tilted by as
// much of it between rows, the rows on either side of the horizon.
std::vector<Shot> Cameras(const QaCase& c) {
    const double focal = c.lens * static_cast<double>(c.w);
    const double across = 2.0 * std::atan(static_cast<double>(c.w) / 2.0 / focal);
    const double up = 2.0 * std::atan(static_cast<double>(c.h) / 2.0 / focal);
    std::vector<Shot> shots;
    for (int r = 0; r < c.rows; ++r) {
        for (int col = 0; col < c.cols; ++col) {
            SceneCamera cam;
            cam.focal = focal;
            cam.width = c.w;
            cam.height = c.h;
            const double pan = across * (1.0 - c.overlap) * col;
            const double tilt =
                up * (1.0 - c.overlap) * (r - (c.rows - 1) / 2.0) + c.tiltDegrees * kPi / 180.0;
            cam.rotation =
                testhost::Multiply3(testhost::RotationAboutY(-pan), testhost::RotationAboutX(tilt));
            shots.push_back({cam, "/qa/" + std::to_string(shots.size()) + ".jpg"});
        }
    }
    return shots;
}

double AngleBetween(const Matrix3& a, const Matrix3& b) {
    const Matrix3 m = testhost::Multiply3(testhost::Transpose3(a), b);
    return std::acos(std::clamp((m[0] + m[4] + m[8] - 1.0) / 2.0, -1.0, 1.0));
}

Matrix3 EngineRotation(const CStitchElement& e) {
    Matrix3 m;
    std::copy(e.rotation, e.rotation + 9, m.begin());
    return m;
}

struct QaRun {
    explicit QaRun(const QaCase& c) : shots(Cameras(c)) {
        const double texels = c.lens * static_cast<double>(c.w);
        const testhost::SyntheticScene scene(testhost::SceneShape::Cylinder, c.seed, texels);
        for (const Shot& s : shots) host.AddPhoto(s.name, scene.Render(s.camera));
        if (c.unrelatedAt >= 0) {
            const testhost::SyntheticScene other(testhost::SceneShape::Cylinder, c.seed + 1000,
                                                 texels);
            Shot s = shots[static_cast<size_t>(c.unrelatedAt)];
            s.name = "/qa/other.jpg";
            host.AddPhoto(s.name, other.Render(s.camera));
            shots.insert(shots.begin() + c.unrelatedAt, s);
        }
        for (const Shot& s : shots) {
            names.Add(s.name);
            sizes.push_back({s.camera.width, s.camera.height});
        }
        StitchCallbacks table = host.Table();
        handle = StitchCreate(c.style, 0, 0, &table);
        const int64_t n = names.Count();
        code = StitchSetImages(handle, n, names.Data(), sizes.data());
        cols = c.style == kStyleColumn ? 1 : c.style == kStyleGrid ? c.cols : n;
        rows = n / cols;
        if (code == kStitchOk) code = StitchArrange(handle, names.Data(), &cols, &rows, true, 4, 4);
        if (code == kStitchOk) {
            code = StitchRun(handle, kBackground, &cols, &rows, names.Data(), &result, nullptr,
                             nullptr, nullptr, nullptr, &crop);
        }
    }
    ~QaRun() { StitchDestroy(handle); }

    const SceneCamera& CameraOf(const CStitchElement& e) const {
        for (const Shot& s : shots) {
            if (s.name == e.pyramid.sourcePath) return s.camera;
        }
        ADD_FAILURE() << "no camera for " << e.pyramid.sourcePath;
        return shots[0].camera;
    }
    std::vector<const CStitchElement*> Elements() const {
        std::vector<const CStitchElement*> out;
        for (int64_t r = 0; r < handle->grid.rows; ++r) {
            for (int64_t c = 0; c < handle->grid.cols; ++c) {
                if (const CStitchElement* e = GetElement(&handle->grid, c, r)) out.push_back(e);
            }
        }
        return out;
    }

    std::vector<Shot> shots;
    testhost::EngineHost host;
    testhost::NameTable names;
    std::vector<tagPOINT> sizes;
    StitchHandle handle = nullptr;
    int64_t code = kStitchOk;
    int64_t cols = 0, rows = 0;
    DIB* result = nullptr;
    tagRECT crop{};
};

// The turn from the engine's frame into the scene's that fits most photos: through the photo
// whose frame gives the smallest median error.
Matrix3 EngineToScene(const QaRun& run) {
    const std::vector<const CStitchElement*> els = run.Elements();
    double best = 1e9;
    Matrix3 out = testhost::Identity3();
    for (const CStitchElement* ref : els) {
        const Matrix3 t = testhost::Multiply3(run.CameraOf(*ref).rotation,
                                              testhost::Transpose3(EngineRotation(*ref)));
        std::vector<double> errors;
        for (const CStitchElement* e : els) {
            errors.push_back(AngleBetween(testhost::Multiply3(t, EngineRotation(*e)),
                                          run.CameraOf(*e).rotation));
        }
        std::sort(errors.begin(), errors.end());
        if (errors[errors.size() / 2] < best) {
            best = errors[errors.size() / 2];
            out = t;
        }
    }
    return out;
}

// The canvas size the true cameras give in the engine's frame, projected as the layout does.
void TrueCanvas(const QaRun& run, const Matrix3& toScene, double* width, double* height) {
    const CStitchOptions& opts = *run.handle;
    const CProjection projection(opts.grid.style, opts.outputType);
    const double scale = static_cast<double>(int64_t{1} << opts.finestLevel);
    double lo[2] = {1e18, 1e18}, hi[2] = {-1e18, -1e18};
    double previous = NAN;
    for (const CStitchElement* e : run.Elements()) {
        const SceneCamera& cam = run.CameraOf(*e);
        const double f = cam.focal / scale;
        const double perimeter = 2.0 * kPi * f;
        const Matrix3 truth = testhost::Multiply3(testhost::Transpose3(toScene), cam.rotation);
        double m[9];
        std::copy(truth.begin(), truth.end(), m);
        // Around the cylinder's axis a photo sits within half a turn of the one before.
        const int across = opts.grid.style == kStyleColumn ? 1 : 0;
        const auto unwrap = [&](double v, double near) {
            if (std::isnan(near)) return v;
            while (v - near > perimeter / 2) v -= perimeter;
            while (near - v > perimeter / 2) v += perimeter;
            return v;
        };
        Point3 centre{0, 0, f};
        projection.ImageToPano({0, 0, f}, m, &centre);
        const double c[2] = {centre.x, centre.y};
        previous = unwrap(c[across], previous);
        const double w = static_cast<double>(cam.width) / scale;
        const double h = static_cast<double>(cam.height) / scale;
        const auto visit = [&](double x, double y) {
            Point3 p{0, 0, f};
            projection.ImageToPano({x - (w - 1) / 2, y - (h - 1) / 2, f}, m, &p);
            double v[2] = {p.x, p.y};
            v[across] = unwrap(v[across], previous);
            for (int k = 0; k < 2; ++k)
                lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
        };
        for (int k = 0; k <= 32; ++k) {
            const double t = k / 32.0;
            visit(t * (w - 1), 0), visit(t * (w - 1), h - 1);
            visit(0, t * (h - 1)), visit(w - 1, t * (h - 1));
        }
    }
    *width = hi[0] - lo[0];
    *height = hi[1] - lo[1];
}

int64_t BackgroundInCrop(const DIB* result, const tagRECT& crop) {
    DibInfoHeader h;
    std::memcpy(&h, result, sizeof h);
    const auto* bits = reinterpret_cast<const uint8_t*>(result) + 80;
    const int64_t stride = ((24 * h.width + 31) / 32) * 4;
    int64_t n = 0;
    for (int64_t y = crop.top; y < crop.bottom; ++y) {
        for (int64_t x = crop.left; x < crop.right; ++x) {
            const uint8_t* p = bits + y * stride + 3 * x;
            n += p[0] == 0xFF && p[1] == 0x00 && p[2] == 0xFF;
        }
    }
    return n;
}

// Every photo of a successful run turned as its camera, on a canvas of the set's size with no
// background in a crop that holds most of it.
void ExpectEveryPhotoInPlace(const QaRun& run) {
    ASSERT_NE(run.result, nullptr);
    ASSERT_EQ(run.Elements().size(), run.shots.size());

    // Every photo turned as its camera, to a few pixels.
    const Matrix3 toScene = EngineToScene(run);
    for (const CStitchElement* e : run.Elements()) {
        const SceneCamera& cam = run.CameraOf(*e);
        const double error =
            AngleBetween(testhost::Multiply3(toScene, EngineRotation(*e)), cam.rotation);
        EXPECT_LT(error * cam.focal, 4.0) << e->pyramid.sourcePath;
    }
    double width = 0, height = 0;
    TrueCanvas(run, toScene, &width, &height);
    DibInfoHeader h;
    std::memcpy(&h, run.result, sizeof h);
    EXPECT_NEAR(static_cast<double>(h.width), width, 0.03 * width);
    EXPECT_NEAR(static_cast<double>(h.height), height, 0.03 * height);
    ASSERT_FALSE(IsRectEmpty(&run.crop));
    EXPECT_EQ(BackgroundInCrop(run.result, run.crop), 0);
    EXPECT_GT(RectWidth(run.crop) * RectHeight(run.crop), h.width * h.height / 2);
}

class EngineQa : public ::testing::TestWithParam<QaCase> {};

TEST_P(EngineQa, EveryPhotoInPlaceOnACanvasOfTheSetsSize) {
    QaRun run(GetParam());
    ASSERT_EQ(run.code, kStitchOk);
    ExpectEveryPhotoInPlace(run);
}

const QaCase kCases[] = {
    // The rows above and below the horizon turn each view against its neighbour: their
    // shifts score poorly at the arrangement's level, the views above and below well.
    {"grid_3x3", kStyleGrid, 3, 3, 0.3},
    // The outer rows' neighbours match poorly or by chance; their photos must follow the
    // links that matched instead of averaging in the ones far off.
    {"grid_4x4", kStyleGrid, 4, 4, 0.3},
    {"grid_3x3_tilted_up", kStyleGrid, 3, 3, 0.3, 0.9, 320, 240, 5, -1, 25.0},
    // A fifth in common: the outer rows' links once pulled their photos 80 pixels off.
    {"grid_3x3_a_fifth_in_common", kStyleGrid, 3, 3, 0.2},
};

INSTANTIATE_TEST_SUITE_P(Sets, EngineQa, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A set the engine may not manage: every photo in place, or a failure naming two photos of
// the set, one of them the stranger where there is one.
class EngineQaHard : public ::testing::TestWithParam<QaCase> {};

TEST_P(EngineQaHard, EveryPhotoInPlaceOrAFailureNamingThePair) {
    const QaCase& c = GetParam();
    QaRun run(c);
    if (run.code == kStitchOk && c.unrelatedAt < 0) {
        ExpectEveryPhotoInPlace(run);
        return;
    }
    EXPECT_EQ(run.code, kStitchNoOverlap);
    StitchName first{}, second{};
    ASSERT_EQ(StitchGetFailedPhotos(run.handle, &first, &second), kStitchOk);
    const std::string a = first, b = second;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("/qa/", 0), 0u) << a;
    EXPECT_EQ(b.rfind("/qa/", 0), 0u) << b;
    if (c.unrelatedAt >= 0) {
        EXPECT_TRUE(a == "/qa/other.jpg" || b == "/qa/other.jpg") << a << ", " << b;
    }
}

const QaCase kHardCases[] = {
    // A tenth of a view in common: a barely clear coarse peak of the washed-out level that
    // the finest level's corners do not confirm once laid the photos far off as a success.
    {"row_of_two_a_tenth_apart", kStyleRow, 2, 1, 0.1},
    {"row_of_three_a_tenth_apart", kStyleRow, 3, 1, 0.1},
    // Panning a camera tilted up turns each view against the next by more than the coarse
    // search tries: one pair of the chain finds a few chance matches in a textured overlap.
    {"row_of_five_tilted_up", kStyleRow, 5, 1, 0.3, 0.9, 320, 240, 5, -1, 20.0},
    // The arrangement puts the stranger at the end of the row, where a few chance matches
    // at a small step once dropped it as a duplicate and stitched the rest as a success.
    {"row_of_five_with_a_stranger_in_the_middle", kStyleRow, 5, 1, 0.3, 0.9, 320, 240, 5, 2},
};

INSTANTIATE_TEST_SUITE_P(Sets, EngineQaHard, ::testing::ValuesIn(kHardCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
