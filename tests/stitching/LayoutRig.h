// A handle with a grid of photos of one size, the driver's outline array and a layout run
// over them, for the layout and warping tests.
#pragma once

#include <cmath>
#include <memory>
#include <numbers>

#include "StitchLayout.h"
#include "StitchOptions.h"

using namespace stitch;

namespace layoutrig {

constexpr double kPi = std::numbers::pi;

// Fills a row-major rotation from camera to world. A camera looks along -z, so its view direction
// is the negated third column, (sp * ct, st, -cp * ct): a pan of 0.6 without tilt looks along
// (0.565, 0, -0.825).
inline void Camera(double pan, double tilt, double out[9]) {
    // Pan about y (toward +x), then tilt about x (toward +y).
    const double cp = std::cos(pan), sp = std::sin(pan), ct = std::cos(tilt), st = std::sin(tilt);
    const double m[9] = {cp, -sp * st, -sp * ct, 0, ct, -st, sp, cp * st, cp * ct};
    for (int i = 0; i < 9; ++i) out[i] = m[i];
}

// The layout writes into output and outlines through pointers, so both hold results only after
// Run.
struct LayoutRig {
    CStitchOptions opts;
    std::unique_ptr<ImageOutline[]> outlines;
    tagRECT output{};
    int64_t perimeter = 0;
    double radius = 0.0;

    LayoutRig(int32_t style, int32_t outputType, int64_t cols, int64_t rows, double focal,
              int64_t w, int64_t h) {
        const int64_t n = cols * rows;
        opts.grid.elements = new CStitchElement[static_cast<size_t>(n)];
        opts.elementCapacity = n;
        opts.grid.cols = cols;
        opts.grid.rows = rows;
        opts.grid.count = n;
        opts.grid.style = style;
        opts.outputType = outputType;
        opts.focal = focal;
        opts.focalMode = outputType == kOutputPlanar ? kFocalPlanar : kFocalEstimated;
        for (int64_t i = 0; i < n; ++i) {
            CStitchElement& e = opts.grid.elements[i];
            e.pyramid.width = w;
            e.pyramid.height = h;
            // Zero pan and tilt give the identity, so photos overlap completely until a test turns
            // them.
            Camera(0, 0, e.rotation);
        }
        outlines.reset(new ImageOutline[static_cast<size_t>(n)]);
    }
    // Cells are numbered row by row, as in the grid's element array.
    CStitchElement& At(int64_t i) { return opts.grid.elements[i]; }
    const ImageOutline& Outline(int64_t i) const { return outlines[i]; }

    // Only a ring uses the axis and angle; without an axis it gets y. Other styles ignore both.
    int64_t Run(int64_t level, const double axis[3] = nullptr, double angle = 0.0) {
        CStitchLayout layout(&output, outlines.get(), &opts, level);
        const double noAxis[3] = {0, 1, 0};
        const int64_t code = opts.grid.style == kStyleRing
                                 ? layout.Layout360(axis ? axis : noAxis, angle)
                                 : layout.Layout();
        // The layout object ends with this call, so its perimeter and radius are copied out,
        // whatever the code.
        perimeter = layout.Perimeter();
        radius = layout.Radius();
        return code;
    }
};

}  // namespace layoutrig
