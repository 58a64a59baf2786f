/*
 * Checks CImageWarp and SampleBilinear against answers worked out here independently. The
 * projective tests paint a smooth scene on the canvas, look at it through CanvasOf to render the
 * photo a camera would take, warp that photo and compare the result with the scene at the same
 * canvas pixels. LayoutRig supplies the elements, outlines and radius, and its Run comes before
 * each CImageWarp is built; two tests then overwrite an outline by hand to reach shapes a normal
 * layout would not give. The planar tests place two flat photos side by side and follow the
 * feather from its rectangles to the blended columns. Tests that create bitmaps open a HostScope
 * first, so that it outlives the images.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EngineHost.h"
#include "EngineState.h"
#include "Image.h"
#include "LayoutRig.h"
#include "Mask.h"
#include "Warp.h"

using namespace stitch;

namespace {

using layoutrig::Camera;
using layoutrig::kPi;
using layoutrig::LayoutRig;

// Installs a counting host for one test; afterwards the engine's own memory functions serve
// (a table left by an earlier test may name a host that is gone).
class HostScope {
  public:
    // The member host is built before this body runs and destroyed after the destructor's body, so
    // the engine never holds the table of a dead host. Declare the scope before the rigs and
    // images of a test: they are then destroyed first, while the host is still installed.
    HostScope() { Engine().callbacks = host.Table(); }
    ~HostScope() { Engine().callbacks = {}; }
    testhost::EngineHost host;
};

// A smooth scene painted on the canvas: its value at canvas pixel (X, Y), channel ch.
double SceneValue(int ch, double x, double y) {
    // The two waves add at most 60 to 128, so values stay within 68 to 188. Neither an offset of
    // 20 (at most 208) nor inversion (67 to 187) reaches a limit of the byte, so clipping cannot
    // hide an error. The phase differs by channel, which makes swapped channels show.
    return 128.0 + 30.0 * std::sin(2 * kPi * x / 70.0 + 0.7 * ch) +
           30.0 * std::cos(2 * kPi * y / 60.0 + 1.1 * ch);
}

// The angle from -z toward the side, in [from, from + 2 pi).
double Azimuth(double side, double forward, double from = 0.0) {
    // Straight ahead, along -z, gives 0. A direction to the side with side = 1 and forward = 0
    // gives pi/2 from 0, but 5 pi/2 when from is pi, because the loops shift by whole turns until
    // the angle lies in the range.
    double a = std::atan2(side, -forward);
    while (a < from) a += 2 * kPi;
    while (a >= from + 2 * kPi) a -= 2 * kPi;
    return a;
}

// Builds the row-major matrix that turns a column vector by angle about axis. The axis must have
// length 1, otherwise the result is no pure rotation.
void Rodrigues(const double axis[3], double angle, double out[9]) {
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    const double m[9] = {c + t * x * x,     t * x * y - s * z, t * x * z + s * y,
                         t * x * y + s * z, c + t * y * y,     t * y * z - s * x,
                         t * x * z - s * y, t * y * z + s * x, c + t * z * z};
    for (int i = 0; i < 9; ++i) out[i] = m[i];
}

// Where a viewing direction lands on the canvas of each style, written from the geometry
// itself: azimuth and height on the cylinder, azimuth and elevation on the sphere, and on the
// ring the cylinder's projection of the direction turned by the drift, whose angle grows with
// the direction's first azimuth around the circle.
struct CanvasOf {
    // The style picks the projection; perimeter, axis and angle matter only to the ring. The axis
    // is borrowed, so the caller's array must outlive this object.
    int32_t style;
    double radius;
    int64_t perimeter;
    const double* axis;
    double angle;
    double turnFrom;  // where the angular coordinate starts, in turns (a photo around P: 0.5)

    void operator()(const double d[3], double* x, double* y) const {
        const double r = radius;
        switch (style) {
            // The column is the row's cylinder lying on its side: the angle is measured in the y-z
            // plane and gives y, while the height along the x axis gives x.
            case kStyleColumn:
                *y = r * Azimuth(d[1], d[2]);
                *x = r * d[0] / std::hypot(d[1], d[2]);
                return;
            case kStyleGrid:
                *x = r * Azimuth(d[0], d[2]);
                *y = r * std::atan2(d[1], std::hypot(d[0], d[2]));
                return;
            default: {
                // For a photo that looks along angle 0, a start of 0 would tear it into pieces at
                // 0 and at the perimeter. Starting half a turn on puts its columns in one run
                // around the perimeter.
                const double from = 2 * kPi * turnFrom;
                const double x1 = r * Azimuth(d[0], d[2], from);
                const double y1 = r * d[1] / std::hypot(d[0], d[2]);
                if (style != kStyleRing) {
                    *x = x1;
                    *y = y1;
                    return;
                }
                // Rebuilds the direction as a point on the cylinder of radius r, so that the drift
                // turns it before it is projected a second time. The turn is proportional to x1:
                // none at 0, half of angle at half the perimeter, all of it after a full circle.
                const double ray[3] = {r * std::sin(x1 / r), y1, -r * std::cos(x1 / r)};
                double a[9];
                Rodrigues(axis, angle * x1 / static_cast<double>(perimeter), a);
                const double t[3] = {a[0] * ray[0] + a[1] * ray[1] + a[2] * ray[2],
                                     a[3] * ray[0] + a[4] * ray[1] + a[5] * ray[2],
                                     a[6] * ray[0] + a[7] * ray[1] + a[8] * ray[2]};
                *x = r * Azimuth(t[0], t[2], from);
                *y = r * t[1] / std::hypot(t[0], t[2]);
            }
        }
    }
};

// A 24-bit bitmap, locked, filled pixel by pixel (x along the stored row, y the stored row).
template <class Fn>
void MakeBitmap(CImage& image, int64_t w, int64_t h, Fn&& colour) {
    // The ASSERT macros return from the function they stand in, so this has to be a void function.
    // The image is left locked because the callers go on to use its rows and bits; one who gives
    // the bitmap away unlocks it first.
    ASSERT_EQ(image.Create(w, h, 24), kImageOk);
    ASSERT_EQ(image.Lock(), kImageOk);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) colour(x, y, image.Row(y) + 3 * x);
    }
}

// The view of the scene by a camera of rotation m and focal length f, w x h pixels.
void RenderView(CImage& image, const double m[9], double f, int64_t w, int64_t h,
                const CanvasOf& canvas) {
    MakeBitmap(image, w, h, [&](int64_t x, int64_t y, uint8_t* px) {
        // The optical axis passes through the middle of the pixel grid, at 79.5 for a width of
        // 160, and the camera looks along -z. The matrix m then takes this camera ray to a scene
        // direction.
        const double c[3] = {static_cast<double>(x) - (w - 1) * 0.5,
                             static_cast<double>(y) - (h - 1) * 0.5, -f};
        const double d[3] = {m[0] * c[0] + m[1] * c[1] + m[2] * c[2],
                             m[3] * c[0] + m[4] * c[1] + m[5] * c[2],
                             m[6] * c[0] + m[7] * c[1] + m[8] * c[2]};
        double cx = 0, cy = 0;
        canvas(d, &cx, &cy);
        for (int ch = 0; ch < 3; ++ch) {
            // Rounds to nearest as the comparison in the test does, so rendering itself adds no
            // more than half a grey level of error.
            px[ch] = static_cast<uint8_t>(std::clamp(std::lrint(SceneValue(ch, cx, cy)), 0L, 255L));
        }
    });
}

// Only the first two columns of m change; the third, the viewing axis, stays, so the camera keeps
// its aim and just tilts the picture. Both old values are read before either is overwritten.
void Roll(double m[9], double roll) {
    // m = m * (turn about the viewing axis).
    const double c = std::cos(roll), s = std::sin(roll);
    for (int r = 0; r < 3; ++r) {
        const double a = m[3 * r], b = m[3 * r + 1];
        m[3 * r] = a * c + b * s;
        m[3 * r + 1] = -a * s + b * c;
    }
}

// What a projective warper hands back, and the cancel byte of its progress.
struct WarpOutput {
    // The image and mask are filled by the warper. The flag tells whether the image came back
    // locked: the tests expect it set after success and after a cancel, and clear when memory ran
    // out. The CProgress of the call gets the address of cancel, so this object must outlive that
    // call.
    CImage image;
    CMask mask;
    bool locked = false;
    uint8_t cancel = 0;
};

// True when the whole square around (x, y) is set, 5 x 5 bits for radius 2. A square that crosses
// the mask's edge counts as uncovered, which keeps the colour comparison away from the photo's
// rim. GetBit takes the row first.
bool CoveredAround(const CMask& mask, int64_t x, int64_t y, int64_t radius) {
    for (int64_t dy = -radius; dy <= radius; ++dy) {
        for (int64_t dx = -radius; dx <= radius; ++dx) {
            const int64_t px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= mask.Width() || py >= mask.Height()) return false;
            if (!mask.GetBit(py, px)) return false;
        }
    }
    return true;
}

int64_t CountBits(const CMask& mask) {
    int64_t n = 0;
    for (int64_t y = 0; y < mask.Height(); ++y) {
        for (int64_t x = 0; x < mask.Width(); ++x) n += mask.GetBit(y, x) ? 1 : 0;
    }
    return n;
}

// An error in a warper's geometry moves the scene's waves and so appears as a colour difference,
// since the photo was rendered by formulas that share no code with the warper.
TEST(Warp, ProjectiveWarpersReproduceTheScene) {
    struct Case {
        const char* name;
        int32_t style, outputType;
        int64_t cols, photo;
        double pan, tilt;
        bool invertColours;
        // The offset stored in the element and the one expected in the pixels differ on purpose:
        // in the three cases with a single photo, the stored 20 must leave the colours alone,
        // while photo 3 of the ring must be brightened by the full 20.
        int64_t offset, expectedOffset;
        double turnFrom = 0.0;
    } cases[] = {
        {"row", kStyleRow, kOutputCylindrical, 1, 0, 1.0, 0.1, false, 20, 0},
        {"column", kStyleColumn, kOutputCylindrical, 1, 0, 0.1, 1.0, true, 20, 0},
        {"grid", kStyleGrid, kOutputSpherical, 1, 0, 1.0, 0.5, false, 20, 0},
        {"ring", kStyleRing, kOutputCylindrical, 8, 3, 0.0, 0.05, false, 20, 20},
        // Photo 0 of the ring looks along angle 0: it is warped around P, beyond the canvas.
        {"ring across 0", kStyleRing, kOutputCylindrical, 8, 0, 0.0, 0.05, false, 0, 0, 0.5},
    };
    const int64_t w = 160, h = 120;
    const double focal = 150.0;
    // Has length 1 (0.36 + 0.64), as Rodrigues requires, and leans away from the vertical so that
    // the drift moves pixels in both x and y.
    const double axis[3] = {0.6, 0.0, 0.8};
    const double drift = 0.03;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostScope scope;
        LayoutRig rig(c.style, c.outputType, c.cols, 1, focal, w, h);
        for (int64_t i = 0; i < c.cols; ++i) {
            double* m = rig.At(i).rotation;
            // Ring cameras stand 45 degrees apart, so photo 3 looks along 135 degrees. With a
            // width of 160 and a focal length of 150 each sees about 56 degrees, which leaves
            // neighbours an overlap. A single photo takes its pan from the case instead.
            Camera(c.cols > 1 ? 2 * kPi * i / c.cols : c.pan, c.tilt, m);
            Roll(m, 0.05);
        }
        CStitchElement& e = rig.At(c.photo);
        e.brightnessOffset = c.offset;
        if (c.invertColours) {
            for (auto& table : e.colourTables) {
                for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(255 - v);
            }
        }
        ASSERT_EQ(rig.Run(0, axis, drift), kStitchOk);
        // Copies the radius and perimeter out of the rig, so it is made only after Run has
        // returned.
        const CanvasOf canvas{c.style, rig.radius, rig.perimeter, axis, drift, c.turnFrom};

        CImage view;
        RenderView(view, e.rotation, focal, w, h, canvas);
        const WarpJob job{0, rig.radius, rig.outlines.get(), axis, rig.output, &rig.opts};
        const CImageWarp warp(job);
        WarpOutput out;
        const CProgress progress(&out.cancel, 0, 50);
        int64_t code = kStitchInternal;
        switch (c.style) {
            case kStyleColumn:
                code = warp.WarpColumn(view, e, c.photo, out.image, out.mask, out.locked, progress);
                break;
            case kStyleGrid:
                code = warp.WarpGrid(view, e, c.photo, out.image, out.mask, out.locked, progress);
                break;
            default:
                code = warp.WarpCylindrical(view, e, c.photo, out.image, out.mask, out.locked,
                                            progress);
        }
        ASSERT_EQ(code, kStitchOk);
        ASSERT_TRUE(out.locked);
        // The bounds are half open: right and bottom lie one past the last pixel, so the
        // differences are the exact size of the output. Pixel (x, y) of the output is canvas pixel
        // (x + left, y + top), as the loop below uses.
        const tagRECT& b = rig.Outline(c.photo).bounds;
        ASSERT_EQ(out.image.Header()->width, b.right - b.left);
        ASSERT_EQ(out.mask.Height(), b.bottom - b.top);

        int64_t checked = 0, worst = 0;
        for (int64_t y = 0; y < out.mask.Height(); ++y) {
            for (int64_t x = 0; x < out.mask.Width(); ++x) {
                if (!CoveredAround(out.mask, x, y, 2)) continue;
                const uint8_t* px = out.image.Row(y) + 3 * x;
                for (int ch = 0; ch < 3; ++ch) {
                    const double s = SceneValue(ch, static_cast<double>(x + b.left),
                                                static_cast<double>(y + b.top));
                    const double v = c.invertColours ? 255.0 - s : s;
                    const int64_t expected = std::lrint(v) + c.expectedOffset;
                    worst = std::max<int64_t>(worst, std::abs(px[ch] - expected));
                }
                ++checked;
            }
        }
        // Two levels leave room for rounding in the rendered photo and for interpolation between
        // its pixels.
        EXPECT_LE(worst, 2);
        // Most of the photo lands on the canvas.
        EXPECT_GT(checked, w * h * 6 / 10);
        // A bound from above as well: for the 19200 pixels of the photo at most 23040 bits may be
        // set, so a mask that marks pixels well outside the photo fails even if every colour is
        // right.
        EXPECT_LE(CountBits(out.mask), w * h * 12 / 10);
    }
}

TEST(Warp, NothingIsWrittenBehindTheCamera) {
    // An outline over the whole sphere: only the photo's own side may receive pixels, never
    // its mirrored ghost on the opposite side.
    HostScope scope;
    LayoutRig rig(kStyleGrid, kOutputSpherical, 1, 1, 100.0, 120, 90);
    ASSERT_EQ(rig.Run(0), kStitchOk);
    const int64_t P = rig.perimeter;
    const int64_t half = std::lrint(rig.radius * kPi / 2);
    ImageOutline& o = rig.outlines[0];
    // Replaces the computed outline by one over the full circle and from pole to pole. The bounds
    // exclude their last row, the spans include theirs, hence half + 1 here and half in the spans.
    ASSERT_TRUE(o.Init({0, -half, P, half + 1}));
    for (int64_t x = 0; x < P; ++x) o.colSpans[x] = {-half, half};
    CImage view;
    MakeBitmap(view, 120, 90, [](int64_t, int64_t, uint8_t* px) { px[0] = px[1] = px[2] = 7; });
    const CImageWarp warp({0, rig.radius, rig.outlines.get(), nullptr, rig.output, &rig.opts});
    WarpOutput out;
    ASSERT_EQ(
        warp.WarpGrid(view, rig.At(0), 0, out.image, out.mask, out.locked, CProgress(&out.cancel)),
        kStitchOk);
    int64_t front = 0, behind = 0;
    for (int64_t y = 0; y < out.mask.Height(); ++y) {
        for (int64_t x = 0; x < out.mask.Width(); ++x) {
            if (!out.mask.GetBit(y, x)) continue;
            // Mask row 0 is canvas row -half, so half is taken off y to get the elevation. The
            // product of the cosines is positive within a quarter turn of angle 0, which counts
            // the columns at both ends of the canvas as front.
            const double theta = static_cast<double>(x) / rig.radius;
            const double phi = static_cast<double>(y - half) / rig.radius;
            (std::cos(phi) * std::cos(theta) > 0 ? front : behind) += 1;
        }
    }
    EXPECT_GT(front, 120 * 90 / 2);
    EXPECT_EQ(behind, 0);
}

TEST(Warp, RingColumnOfOneRowKeepsItsFirstAngle) {
    // Two drift angles but a single row: the column has no length to spread them over.
    HostScope scope;
    LayoutRig rig(kStyleRing, kOutputCylindrical, 1, 1, 100.0, 120, 90);
    ASSERT_EQ(rig.Run(0), kStitchOk);
    CImage view;
    MakeBitmap(view, 120, 90, [](int64_t x, int64_t y, uint8_t* px) {
        // Blue and green record the photo column and row, so the output pixel tells where the
        // sample was taken.
        px[0] = static_cast<uint8_t>(x);
        px[1] = static_cast<uint8_t>(y);
        px[2] = 9;
    });
    const double axis[3] = {0, 1, 0};
    std::vector<uint8_t> pixels;
    // If 0.5 radian of drift were let in, the sample would move by tens of columns at this focal
    // length, and a share computed as 0 / 0 would be NaN. Both passes must therefore set the mask
    // bit and read the same spot.
    for (double atMax : {0.0, 0.5}) {
        ImageOutline& o = rig.outlines[0];
        // One column and one row. The spans and angles are indexed by canvas column, so the entry
        // is 10, the left bound, and the span {5, 5} holds just row 5.
        ASSERT_TRUE(o.Init({10, 5, 11, 6}));
        o.colSpans[10] = {5, 5};
        o.colAngles[10] = {0.0, atMax};
        const CImageWarp warp({0, rig.radius, rig.outlines.get(), axis, rig.output, &rig.opts});
        WarpOutput out;
        ASSERT_EQ(warp.WarpCylindrical(view, rig.At(0), 0, out.image, out.mask, out.locked,
                                       CProgress(&out.cancel)),
                  kStitchOk);
        ASSERT_TRUE(out.mask.GetBit(0, 0)) << "angle at max " << atMax;
        pixels.insert(pixels.end(), out.image.Row(0), out.image.Row(0) + 3);
    }
    // The vector holds three bytes per pass: 0 to 2 from the first, 3 to 5 from the second.
    EXPECT_EQ(pixels[0], pixels[3]);
    EXPECT_EQ(pixels[1], pixels[4]);
}

TEST(Warp, ProgressRunsOverTheRangeAndCancelStops) {
    HostScope scope;
    LayoutRig rig(kStyleRow, kOutputCylindrical, 1, 1, 100.0, 60, 40);
    ASSERT_EQ(rig.Run(0), kStitchOk);
    CImage view;
    MakeBitmap(view, 60, 40, [](int64_t, int64_t, uint8_t* px) { px[0] = px[1] = px[2] = 1; });
    const CImageWarp warp({0, rig.radius, rig.outlines.get(), nullptr, rig.output, &rig.opts});
    const int64_t columns = rig.Outline(0).bounds.right - rig.Outline(0).bounds.left;
    {
        WarpOutput out;
        ASSERT_EQ(warp.WarpCylindrical(view, rig.At(0), 0, out.image, out.mask, out.locked,
                                       CProgress(&out.cancel, 10, 30)),
                  kStitchOk);
        const std::vector<int64_t>& r = scope.host.Reports();
        // The count fits one report at the start, one for each column and one at the end. Entry 2
        // is then that of column 1, 10 + 20 x 1 / columns in whole numbers, which stays at 10 once
        // there are more than 20 columns.
        ASSERT_EQ(static_cast<int64_t>(r.size()), columns + 2);
        EXPECT_EQ(r.front(), 10);
        EXPECT_EQ(r[2], 10 + 20 / columns);
        EXPECT_EQ(r.back(), 30);
        EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
    }
    {
        // The earlier reports must go first, or the size checked below would include them. Exactly
        // five reports means that the warper stops at the cancel without a closing report.
        scope.host.ClearReports();
        scope.host.CancelAtReport(5);
        WarpOutput out;
        EXPECT_EQ(warp.WarpCylindrical(view, rig.At(0), 0, out.image, out.mask, out.locked,
                                       CProgress(&out.cancel, 10, 30)),
                  kStitchCancelled);
        EXPECT_EQ(scope.host.Reports().size(), 5u);
        EXPECT_TRUE(out.locked);  // the half-made image is the caller's
    }
    {
        scope.host.NeverCancel();
        // Fails from the very first allocation, so the warper cannot get an output image. Unlike
        // after a cancel, the caller is then left with an empty, unlocked image. The cancel set
        // above is lifted beforehand so that it cannot end the call instead.
        scope.host.FailAllocationsFrom(1);
        WarpOutput out;
        EXPECT_EQ(warp.WarpCylindrical(view, rig.At(0), 0, out.image, out.mask, out.locked,
                                       CProgress(&out.cancel)),
                  kStitchNoMemory);
        EXPECT_FALSE(out.locked);
        EXPECT_TRUE(out.image.IsEmpty());
        scope.host.AllowAllocations();
    }
}

TEST(Warp, BilinearSampleRulesAtTheEdges) {
    HostScope scope;
    // Blue = 10 x + 50 y is linear, so every inside sample is exact up to the final shift.
    CImage six, seven;
    auto ramp = [](int64_t x, int64_t y, uint8_t* px) {
        px[0] = static_cast<uint8_t>(10 * x + 50 * y);
        px[1] = 200;
        px[2] = 0;
    };
    MakeBitmap(six, 6, 3, ramp);
    MakeBitmap(seven, 7, 3, ramp);
    const WarpSource w6{six.Bits(), six.Stride(), 6, 3}, w7{seven.Bits(), seven.Stride(), 7, 3};
    uint8_t invert[3][256];
    for (auto& t : invert) {
        for (int v = 0; v < 256; ++v) t[v] = static_cast<uint8_t>(255 - v);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The expected values follow from taking the left pixel as u - 0.5 rounded, ties to even, and
    // the rest as a fraction of 256. For u = 5, 4.5 goes to 4 and column 5 is its neighbour; for u
    // = 6, 5.5 goes to 6, which has no neighbour in a width of 7. For u = 4.6 the fraction 153.6
    // is cut to 153, and with v = 0.5 blue is 40 + 5.98 + 25, shifted down to 70.
    struct Case {
        const WarpSource* source;
        double u, v;
        bool inverted;
        int64_t offset;
        bool written;
        int blue, green;
    } cases[] = {
        {&w6, 3.0, 1.0, false, 0, true, 80, 200},   // fraction 0.5 ties: ix 2, fx 256
        {&w6, 2.25, 0.0, false, 0, true, 22, 200},  // 22.5 shifted down
        {&w6, 5.0, 1.0, false, 0, true, 100, 200},  // u = w - 1 with w - 2 even
        {&w7, 6.0, 1.0, false, 0, false, 0, 0},     // u = w - 1 with w - 2 odd
        {&w6, 4.6, 0.5, false, 0, true, 70, 200},
        {&w6, 5.2, 1.0, false, 0, false, 0, 0},  // rounds onto the last column
        {&w6, 1.0, 2.0, false, 0, false, 0, 0},  // v = h - 1 with h - 2 odd
        {&w6, -0.01, 1.0, false, 0, false, 0, 0},
        {&w6, nan, 1.0, false, 0, false, 0, 0},
        {&w6, 1.0, inf, false, 0, false, 0, 0},
        {&w6, 3.0, 1.0, true, 0, true, 175, 55},
        {&w6, 3.0, 1.0, false, 300, true, 255, 255},
        {&w6, 3.0, 1.0, false, -150, true, 0, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v);
        // Starts with recognisable values, so a refused sample can be seen to leave the output
        // untouched.
        uint8_t out[3] = {1, 2, 3};
        const bool written =
            SampleBilinear(*c.source, c.u, c.v, c.inverted ? invert : nullptr, c.offset, out);
        ASSERT_EQ(written, c.written);
        if (!written) {
            EXPECT_EQ(out[0], 1);
            continue;
        }
        EXPECT_EQ(out[0], c.blue);
        EXPECT_EQ(out[1], c.green);
    }
}

// Two planar photos side by side: level 1 bitmaps of 40 x 30 pixels, the second placed 30
// pixels to the right, composed in cell order.
struct PlanarPair {
    LayoutRig rig{kStyleRow, kOutputPlanar, 2, 1, 0.0, 80, 60};

    PlanarPair() {
        for (int i = 0; i < 2; ++i) {
            // A row-major 3 x 3 matrix whose third entry is the shift in x: 0 for the first photo,
            // 30 level 1 pixels for the second.
            const double placement[9] = {1, 0, 30.0 * i, 0, 1, 0, 0, 0, 1};
            std::copy(placement, placement + 9, rig.At(i).rotation);
        }
    }
    void GiveLevels(uint8_t first, uint8_t second) {
        const uint8_t values[2] = {first, second};
        for (int i = 0; i < 2; ++i) {
            CImage level;
            MakeBitmap(level, 40, 30,
                       [&](int64_t, int64_t, uint8_t* px) { px[0] = px[1] = px[2] = values[i]; });
            // The bitmap is unlocked before Detach hands it from the local CImage to the pyramid,
            // so it survives the loop. Level 0 stays null because the planar tests work at level 1
            // only.
            level.Unlock();
            CImagePyramid& p = rig.At(i).pyramid;
            p.levels = new DIB* [2] { nullptr, level.Detach() };
            p.levelCount = 2;
        }
    }
};

// On the shared side the outer and inner edges lie 3 columns apart: 35 and 32 for cell 0, 33 and
// 36 for cell 1. The two rects meet in columns 33 to 35, the band to blend. Sides without a
// neighbour get edges near 2^30, too far out for a pixel to come near them.
TEST(Warp, PlanarFeatherCutsHalfWayIntoTheOverlap) {
    PlanarPair pair;
    ASSERT_EQ(pair.rig.Run(1), kStitchOk);
    EXPECT_EQ(pair.rig.Outline(0).bounds.right, 39);
    EXPECT_EQ(pair.rig.Outline(1).bounds.left, 30);
    struct Case {
        int32_t style;
        int64_t cell;
        tagRECT rect, outer, inner;
    } cases[] = {
        {kStyleRow,
         0,
         {0, 0, 36, 30},
         {-1073741823, -1073741823, 35, 1073741823},
         {-1073741822, -1073741822, 32, 1073741822}},
        {kStyleRow,
         1,
         {33, 0, 69, 30},
         {33, -1073741823, 1073741823, 1073741823},
         {36, -1073741822, 1073741822, 1073741822}},
        // The grid's right edge lies two bands beyond the midline.
        {kStyleGrid,
         0,
         {0, 0, 39, 30},
         {-1073741823, -1073741823, 40, 1073741823},
         {-1073741822, -1073741822, 37, 1073741822}},
    };
    for (const Case& c : cases) {
        // Changes the options shared with the rig after the layout was made, so the outlines stay
        // those of the row and only the feather sees the grid style. In that case the rect stops
        // at 39, the photo's own right bound, short of the outer edge at 40.
        pair.rig.opts.grid.style = c.style;
        const CImageWarp warp(
            {1, 0.0, pair.rig.outlines.get(), nullptr, pair.rig.output, &pair.rig.opts});
        PlanarFeatherRects r{pair.rig.Outline(c.cell).bounds, {}, {}};
        warp.PlanarFeather(pair.rig.At(c.cell), c.cell, 0, &r);
        const tagRECT* got[3] = {&r.rect, &r.outer, &r.inner};
        const tagRECT* want[3] = {&c.rect, &c.outer, &c.inner};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i]->left, want[i]->left) << "cell " << c.cell << " rect " << i;
            EXPECT_EQ(got[i]->top, want[i]->top) << "cell " << c.cell << " rect " << i;
            EXPECT_EQ(got[i]->right, want[i]->right) << "cell " << c.cell << " rect " << i;
            EXPECT_EQ(got[i]->bottom, want[i]->bottom) << "cell " << c.cell << " rect " << i;
        }
    }
}

TEST(Warp, PlanarPhotosFadeInOverTheirLeftBand) {
    HostScope scope;
    PlanarPair pair;
    ASSERT_EQ(pair.rig.Run(1), kStitchOk);
    pair.GiveLevels(100, 200);
    pair.rig.At(1).brightnessOffset = 5;
    const tagRECT& out = pair.rig.output;
    CImage canvas;
    // White differs from every expected value, so a pixel that no photo wrote cannot pass for a
    // blended one.
    MakeBitmap(canvas, out.right - out.left, out.bottom - out.top,
               [](int64_t, int64_t, uint8_t* px) { px[0] = px[1] = px[2] = 255; });
    CMask canvasMask(out.right - out.left, out.bottom - out.top);
    const CImageWarp warp({1, 0.0, pair.rig.outlines.get(), nullptr, out, &pair.rig.opts});
    uint8_t cancel = 0;
    // The order matters: photo 1 mixes with what is already on the canvas, so photo 0 must have
    // laid its 100 under the band first.
    for (int64_t cell = 0; cell < 2; ++cell) {
        PlanarFeatherRects r{pair.rig.Outline(cell).bounds, {}, {}};
        warp.PlanarFeather(pair.rig.At(cell), cell, 0, &r);
        ASSERT_EQ(warp.WarpBlendPlanar(pair.rig.At(cell), cell, 0, r, canvas, canvasMask,
                                       CProgress(&cancel)),
                  kStitchOk);
    }
    // Photo 0 up to the band, then the ramp (100 x (256 - ax) + 205 x ax) >> 8 with ax
    // 0, 85, 170, then photo 1 with its offset; no photo beyond column 68.
    for (int64_t y = 0; y < 30; ++y) {
        for (int64_t x = 0; x < 70 && x < canvasMask.Width(); ++x) {
            // Photo 1 counts as 200 + 5 = 205. Column 33 has weight 0 and stays at 100; column 34
            // gives (100 x 171 + 205 x 85) >> 8 = 134; column 35 gives (100 x 86 + 205 x 170) >> 8
            // = 169.
            const int expected = x < 34 ? 100 : x == 34 ? 134 : x == 35 ? 169 : 205;
            EXPECT_TRUE(canvasMask.GetBit(y, x)) << x << "," << y;
            EXPECT_EQ(canvas.Row(y)[3 * x], expected) << x << "," << y;
        }
    }
    // A photo without its level: -3, nothing held afterwards.
    CStitchElement missing;
    // Only the size is filled in, so the element looks like an 80 x 60 photo but has no bitmap at
    // level 1 to read from.
    missing.pyramid.width = 80;
    missing.pyramid.height = 60;
    PlanarFeatherRects r{pair.rig.Outline(0).bounds, {}, {}};
    EXPECT_EQ(warp.WarpBlendPlanar(missing, 0, 0, r, canvas, canvasMask, CProgress(&cancel)),
              kStitchUnobtainable);
}

}  // namespace
