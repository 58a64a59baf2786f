/*
 * Chains the pair transforms between neighbouring photos into one rotation per photo, then turns
 * all photos together so that a common axis stands straight. Straighten does this for rows,
 * columns and grids; a grid is also relaxed over repeated passes, and planar mode stops before the
 * levelling. A ring goes through CloseRing, which varies the focal length in the shared options
 * and re-estimates the pair transforms until the chain comes back to its start. The rotations are
 * row-major 3x3 matrices stored in the grid's elements, and world turns multiply them from the
 * left. Both entry points need the pair transforms in place beforehand.
 */
#include "GlobalRotation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "FineAlign.h"
#include "ImagePyramid.h"
#include "Mat3.h"
#include "MathTools.h"
#include "PairTransform.h"
#include "StitchOptions.h"

namespace stitch {

namespace {

constexpr double kPi = std::numbers::pi;

double ClampUnit(double x) {
    return std::clamp(x, -1.0, 1.0);
}

// Column c of a row-major matrix sits at entries c, 3 + c and 6 + c; columns 0 and 1 of a photo's
// rotation are its right and up axes in the world.
void Column(const double m[9], int c, double out[3]) {
    out[0] = m[c];
    out[1] = m[3 + c];
    out[2] = m[6 + c];
}

// Left-multiplies a photo's rotation: R = W * R.
void TurnBy(const double w[9], double r[9]) {
    // The product gets its own array because r is also an input. Mat3Mul writes its first
    // argument, whereas Mat3Copy writes its second.
    double t[9];
    Mat3Mul(t, w, r);
    Mat3Copy(t, r);
}

// The up axes of the photos that stand upright are averaged into the world's vertical.
// A grid link whose matches explained its overlap; the others (a tilted row's neighbours
// turned against each other, a few chance matches) may be far off.
bool Matched(const CStitchElement* e, int side) {
    // Side 0 is the photo's link to the right and side 1 its link downwards, matching
    // transformRight and transformDown in the callers.
    return (e->pairEvidence[side] & kEvidenceMatches) != 0;
}

void AddUpright(const CStitchElement* e, double up[3]) {
    // The negated comparison drops a NaN as well as a photo whose up axis is level or points down.
    if (!e || !(e->rotation[4] > 0.0)) return;
    up[0] += e->rotation[1];
    up[1] += e->rotation[4];
    up[2] += e->rotation[7];
}

// A zero sum, as when no photo stands upright, has no direction to normalise, so the world's y
// axis takes its place.
void FinishUp(double up[3]) {
    if (Dot3(up, up) == 0.0) up[1] = 1.0;
    Normalize3(up);
}

}  // namespace

// With u = (0,1,0) and p = (0,0,-1), a is (1,0,0) and b is (0,0,1): the identity. The transposed
// frame therefore takes u to the y axis and p into the plane x = 0, on the -z side. p must not be
// parallel to u, or a has no direction.
void FrameFromUpAndRay(const double u[3], const double p[3], double out[9]) {
    double a[3], b[3];
    Cross3(p, u, a);
    Normalize3(a);
    Cross3(a, u, b);
    Normalize3(b);
    Mat3FromColumns(out, a, u, b);
}

// Normalising p and q weighs both rays alike, and the caller's arrays come back changed. v is
// minus the part of p + q perpendicular to u, so the transposed frame takes u to the x axis and
// the direction between the rays to the -z side. For u = (1,0,0) and p = q = (0,0,-1), v is
// (0,0,1) and the frame is the identity.
void FrameFromUpAndTwoRays(const double u[3], double p[3], double q[3], double out[9]) {
    Normalize3(p);
    Normalize3(q);
    const double s[3] = {p[0] + q[0], p[1] + q[1], p[2] + q[2]};
    const double us = Dot3(u, s);
    double v[3] = {us * u[0] - s[0], us * u[1] - s[1], us * u[2] - s[2]};
    Normalize3(v);
    double vu[3];
    Cross3(v, u, vu);
    Mat3FromColumns(out, u, vu, v);
}

bool RotationToAxisAngle(const double m[9], double axis[3], double* angle) {
    // The trace of a rotation is 1 + 2 cos(angle), so k is the cosine: a 30 degree turn has trace
    // 2.732 and k = 0.866.
    const double k = (m[0] + m[4] + m[8] - 1.0) / 2.0;
    // Defined even when m is no rotation.
    axis[0] = 1.0;
    axis[1] = axis[2] = 0.0;
    *angle = 0.0;
    // The negated test also rejects a NaN trace, while the tolerance admits a cosine that rounding
    // pushed just past 1.
    if (!(std::fabs(k) - 1.0 <= 1e-8)) return false;
    if (std::fabs(k - 1.0) <= 1e-8) {
        axis[0] = 1.0;
        axis[1] = axis[2] = 0.0;
        *angle = 0.0;
        return true;
    }
    // Near a half turn, as near no turn, the entry differences and the sine below both approach
    // zero, and their quotient gives no usable axis.
    if (std::fabs(k + 1.0) <= 1e-8) {
        axis[0] = 1.0;
        axis[1] = axis[2] = 0.0;
        *angle = 0.0;  // a half turn counts as no turn
        return true;
    }
    const double a = std::acos(ClampUnit(k));
    const double s = 2.0 * std::sin(a);
    // Mirrored entries differ by twice the sine times the axis component. The axis is kept even
    // where the angle is dropped: 60 degrees about y returns (0,1,0) with angle 0.
    axis[0] = (m[7] - m[5]) / s;
    axis[1] = (m[2] - m[6]) / s;
    axis[2] = (m[3] - m[1]) / s;
    Normalize3(axis);
    *angle = std::fabs(a) > 0.7853981633974483 ? 0.0 : a;
    return true;
}

// In planar mode only the upper left 2x2 block is limited; the third row and column pass through
// unchanged.
void ClampRotationEntries(double m[9], int32_t focalMode) {
    for (int i : {0, 1, 3, 4}) m[i] = ClampUnit(m[i]);
    if (focalMode != kFocalPlanar) {
        for (int i : {2, 5, 6, 7, 8}) m[i] = ClampUnit(m[i]);
    }
}

int64_t CGlobalRotation::ChainLength() const {
    const ElementGrid& g = m_pOptions->grid;
    return g.style == kStyleColumn ? g.rows : g.cols;
}

CStitchElement* CGlobalRotation::ChainElement(int64_t i) {
    ElementGrid& g = m_pOptions->grid;
    return g.style == kStyleColumn ? GetElement(&g, 0, i) : GetElement(&g, i, 0);
}

// Each photo gets the product built before it, then adds its own link for the next one, so the
// first photo is the identity. A missing photo adds no turn. The last photo's link is multiplied
// in but not stored.
void CGlobalRotation::Chain(bool down) {
    const int64_t n = ChainLength();
    double r[9];
    Mat3Identity(r);
    for (int64_t j = 0; j < n; ++j) {
        CStitchElement* e = ChainElement(j);
        if (!e) continue;
        Mat3Copy(r, e->rotation);
        double t[9];
        Mat3Mul(t, r, down ? e->transformDown : e->transformRight);
        Mat3Copy(t, r);
    }
}

// Rays through the two left corners in the photo's own frame, looking along -z with y upwards. A
// 4001 x 3001 photo at focal length 3000 gives (-2000, 1500, -3000) and (-2000, -1500, -3000).
void CGlobalRotation::CornerRays(const CStitchElement* e, double up[3], double down[3]) const {
    const double w = static_cast<double>(e->pyramid.width),
                 h = static_cast<double>(e->pyramid.height);
    const double f = m_pOptions->focal;
    up[0] = down[0] = -(w - 1.0) / 2.0;
    up[1] = (h - 1.0) / 2.0;
    down[1] = -(h - 1.0) / 2.0;
    up[2] = down[2] = -f;
}

void CGlobalRotation::ApplyToAll(const double w[9], bool gridCells) {
    ElementGrid& g = m_pOptions->grid;
    const int64_t n = gridCells ? g.cols * g.rows : ChainLength();
    for (int64_t j = 0; j < n; ++j) {
        CStitchElement* e = gridCells ? GetElement(&g, j % g.cols, j / g.cols) : ChainElement(j);
        if (!e) continue;
        TurnBy(w, e->rotation);
        ClampRotationEntries(e->rotation, m_pOptions->focalMode);
    }
}

int64_t CGlobalRotation::Straighten() {
    switch (m_pOptions->grid.style) {
        case kStyleRow:
            StraightenRow();
            break;
        case kStyleColumn:
            StraightenColumn();
            break;
        case kStyleGrid:
            StraightenGrid();
            break;
        default:
            break;
    }
    return 0;
}

void CGlobalRotation::StraightenRow() {
    Chain(false);
    if (m_pOptions->focalMode == kFocalPlanar) return;
    const int64_t n = ChainLength();
    double sum[9];
    Mat3Zero(sum);
    for (int64_t j = 1; j < n; ++j) {
        CStitchElement* e = ChainElement(j);
        if (!e) continue;
        ClampRotationEntries(e->rotation, m_pOptions->focalMode);
        double a[3], angle;
        if (!RotationToAxisAngle(e->rotation, a, &angle)) continue;
        if (a[1] < 0.0) NegateVec3(a);
        // Outer products are summed rather than the axes themselves, because a and -a give the
        // same product and opposite turns then support each other. The strongest singular vector
        // is the axis the turns share.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) sum[3 * r + c] += a[r] * a[c];
    }
    double u[3] = {0.0, 1.0, 0.0};
    double uMat[9], w[3], v[9];
    Mat3Copy(sum, uMat);
    // If the decomposition fails, u keeps the plain vertical set above.
    if (SvdDecompose(uMat, 3, 3, v, w)) {
        const int col = (w[0] > w[1] && w[0] > w[2]) ? 0 : (w[1] > w[2] ? 1 : 2);
        Column(v, col, u);
    }
    if (u[1] < 0.0) NegateVec3(u);

    // Keep only the middle photo's view of the axis in its own vertical plane.
    if (CStitchElement* mid = ChainElement(n / 2)) {
        // Dropping the x component in the middle photo's frame leaves that photo without sideways
        // roll once u becomes the vertical.
        double rt[9], local[3];
        Mat3Transpose(mid->rotation, rt);
        Mat3MulVec(rt, u, local);
        const double upright[3] = {0.0, local[1], local[2]};
        Mat3MulVec(mid->rotation, upright, u);
    }
    Normalize3(u);
    if (u[1] < 0.0) NegateVec3(u);
    // An axis more than about 45 degrees from the vertical, or a NaN, is not believed and the
    // world's y axis is used.
    if (!(u[1] >= 0.7)) u[0] = 0.0, u[1] = 1.0, u[2] = 0.0;

    double level[9];
    LevelingRotation(u, level);
    ApplyToAll(level, false);
}

void CGlobalRotation::StraightenColumn() {
    Chain(true);
    if (m_pOptions->focalMode == kFocalPlanar) return;
    const int64_t n = ChainLength();
    double u[3] = {0.0, 0.0, 0.0};
    for (int64_t j = 0; j < n; ++j) {
        CStitchElement* e = ChainElement(j);
        if (!e) continue;
        ClampRotationEntries(e->rotation, m_pOptions->focalMode);
        // Here the right axes are averaged, since a column turns about its horizontal axis; photos
        // whose right axis points left are passed over.
        if (e->rotation[0] > 0.0) {
            u[0] += e->rotation[0];
            u[1] += e->rotation[3];
            u[2] += e->rotation[6];
        }
    }
    if (Dot3(u, u) == 0.0) u[0] = 1.0;
    Normalize3(u);
    double w0[9];
    // This reads the last photo's rotation as chained, so it must run before the loop below turns
    // the photos.
    LevelingRotationColumn(u, w0);
    for (int64_t j = 0; j < n; ++j) {
        if (CStitchElement* e = ChainElement(j)) TurnBy(w0, e->rotation);
    }
    double w1[9];
    // The tilt is measured on the rotations already turned by w0 and is itself a turn about x, so
    // the levelled right axis stays in place.
    ColumnTilt(w1);
    ApplyToAll(w1, false);
}

void CGlobalRotation::StraightenGrid() {
    ElementGrid& g = m_pOptions->grid;
    CellList cells;
    if (!cells.Init(g.cols * g.rows)) return;
    cells.CollectPresentCells(&g);
    // Starting from the identity gives a defined rotation to cells that have neither a left nor an
    // upper neighbour.
    for (int64_t k = 0; k < cells.Count(); ++k) {
        int64_t c, r;
        cells.Get(k, &c, &r);
        if (CStitchElement* e = GetElement(&g, c, r)) Mat3Identity(e->rotation);
    }
    // Cell 0 is the fixed reference. The rotations of the left and upper neighbours are read here,
    // so the list must name them before the cell itself.
    for (int64_t k = 1; k < cells.Count(); ++k) {
        int64_t c, r;
        cells.Get(k, &c, &r);
        CStitchElement* e = GetElement(&g, c, r);
        if (!e) continue;
        const CStitchElement* left = GetElement(&g, c - 1, r);
        const CStitchElement* above = GetElement(&g, c, r - 1);
        // The chain goes down where only the link above matched.
        if (left && above && !Matched(left, 0) && Matched(above, 1)) left = nullptr;
        if (left) {
            Mat3Mul(e->rotation, left->rotation, left->transformRight);
        } else if (above) {
            Mat3Mul(e->rotation, above->rotation, above->transformDown);
        }
    }
    if (m_pOptions->focalMode == kFocalPlanar) return;
    for (int pass = 0; pass < 50; ++pass) RelaxGrid();

    double up[3] = {0.0, 0.0, 0.0};
    for (int64_t k = 0; k < cells.Count(); ++k) {
        int64_t c, r;
        cells.Get(k, &c, &r);
        AddUpright(GetElement(&g, c, r), up);
    }
    FinishUp(up);
    double w[9];
    GridLevelingRotation(up, w);
    for (int64_t k = 0; k < cells.Count(); ++k) {
        int64_t c, r;
        cells.Get(k, &c, &r);
        if (CStitchElement* e = GetElement(&g, c, r)) {
            TurnBy(w, e->rotation);
            ClampRotationEntries(e->rotation, m_pOptions->focalMode);
        }
    }
}

// Each neighbour predicts the cell's rotation, and the sum of the predictions is brought back to a
// rotation. Results are written at once, so later cells in the same pass already use them. Cell 0
// is left out, which keeps the whole grid from drifting.
void CGlobalRotation::RelaxGrid() {
    ElementGrid& g = m_pOptions->grid;
    CellList cells;
    if (!cells.Init(g.cols * g.rows)) return;
    cells.CollectPresentCells(&g);
    for (int64_t k = 1; k < cells.Count(); ++k) {
        int64_t c, r;
        cells.Get(k, &c, &r);
        CStitchElement* e = GetElement(&g, c, r);
        if (!e) continue;
        double sums[2][9], term[9], t[9];
        Mat3Zero(sums[0]);
        Mat3Zero(sums[1]);
        int counts[2] = {0, 0};
        const auto add = [&](const double* rot, const double* tr, bool transpose, bool matched) {
            if (transpose) {
                Mat3Transpose(tr, t);
                tr = t;
            }
            Mat3Mul(term, rot, tr);
            Mat3Add(sums[matched], sums[matched], term);
            ++counts[matched];
        };
        const auto listed = [&](int64_t cc, int64_t rr) {
            return cells.Contains(cc, rr) ? GetElement(&g, cc, rr) : nullptr;
        };
        if (const CStitchElement* n = listed(c - 1, r))
            add(n->rotation, n->transformRight, false, Matched(n, 0));
        if (const CStitchElement* n = listed(c, r - 1))
            add(n->rotation, n->transformDown, false, Matched(n, 1));
        // The link to the right or lower neighbour is stored in this cell and leads away from it,
        // so it is transposed, which inverts a rotation.
        if (const CStitchElement* n = listed(c + 1, r))
            add(n->rotation, e->transformRight, true, Matched(e, 0));
        if (const CStitchElement* n = listed(c, r + 1))
            add(n->rotation, e->transformDown, true, Matched(e, 1));
        // The links that matched decide; the others only where a cell has none.
        const int use = counts[1] > 0 ? 1 : 0;
        double* sum = sums[use];
        const int neighbours = counts[use];
        // A cell without listed neighbours keeps its rotation: a zero sum has no nearest rotation.
        if (neighbours == 0) continue;
        Mat3Orthonormalize(sum);
        Mat3Copy(sum, e->rotation);
    }
}

// The corner rays are used without turning them, which holds only while the first photo's rotation
// is still the identity, so this must run before the levelling is applied.
void CGlobalRotation::LevelingRotation(const double u[3], double out[9]) {
    CStitchElement* first = GetElement(&m_pOptions->grid, 0, 0);
    double pUp[3] = {0, 0, -1}, pDown[3] = {0, 0, -1};
    if (first) CornerRays(first, pUp, pDown);
    double m1[9], m2[9];
    FrameFromUpAndRay(u, pUp, m1);
    FrameFromUpAndRay(u, pDown, m2);
    double c0[3];
    Column(m1, 0, c0);
    // Column 0 is the direction of growing x. If the lower corner lies on its positive side, the
    // upper corner is the leftmost and defines x = 0; otherwise the lower one does.
    Mat3Transpose(Dot3(c0, pDown) > 0.0 ? m1 : m2, out);
}

// The direction midway between the first photo's lower left corner and the last photo's upper left
// corner ends up ahead. Only the last photo's ray is turned, as the first is still the identity; a
// missing photo counts as looking straight ahead.
void CGlobalRotation::LevelingRotationColumn(const double u[3], double out[9]) {
    ElementGrid& g = m_pOptions->grid;
    const CStitchElement* first = GetElement(&g, 0, 0);
    const CStitchElement* last = GetElement(&g, 0, g.rows - 1);
    double p[3] = {0, 0, -1}, unused[3], q[3] = {0, 0, -1};
    if (first) CornerRays(first, unused, p);
    if (last) {
        double lastUp[3], lastDown[3];
        CornerRays(last, lastUp, lastDown);
        Mat3MulVec(last->rotation, lastUp, q);
    }
    double frame[9];
    FrameFromUpAndTwoRays(u, p, q, frame);
    Mat3Transpose(frame, out);
}

void CGlobalRotation::ColumnTilt(double out[9]) {
    ElementGrid& g = m_pOptions->grid;
    const CStitchElement* first = GetElement(&g, 0, 0);
    double m = 0.0;
    if (first) {
        double pUp[3], pDown[3];
        CornerRays(first, pUp, pDown);
        // The sine of the ray's elevation within the y-z plane, ignoring x.
        const auto tilt = [](const double a[3]) {
            return a[1] / std::sqrt(a[1] * a[1] + a[2] * a[2]);
        };
        for (int64_t j = 0; j < g.rows; ++j) {
            const CStitchElement* e = GetElement(&g, 0, j);
            if (!e) continue;
            double a[3], b[3];
            Mat3MulVec(e->rotation, pUp, a);
            Mat3MulVec(e->rotation, pDown, b);
            m = std::min({m, tilt(a), tilt(b)});
        }
    }
    // Rounding below -1 would make the root below NaN. m starts at 0, so without a ray below the
    // horizon the result is the identity.
    m = std::max(m, -1.0);
    const double c = std::sqrt(1.0 - m * m);
    const double t[9] = {1, 0, 0, 0, c, -m, 0, m, c};
    Mat3Copy(t, out);
}

void CGlobalRotation::GridLevelingRotation(const double up[3], double out[9]) {
    ElementGrid& g = m_pOptions->grid;
    Mat3Identity(out);
    for (int64_t r = 0; r < g.rows; ++r) {
        const CStitchElement* e = GetElement(&g, 0, r);
        if (!e) continue;
        // Each photo's own left corners: with the first photo's size for all, a photo a pixel
        // wider would reach past angle 0 and be laid out a full turn away.
        double pUp[3], pDown[3], a[3], b[3], frame[9];
        CornerRays(e, pUp, pDown);
        Mat3MulVec(e->rotation, pUp, a);
        Mat3MulVec(e->rotation, pDown, b);
        // The first three entries of out are its row 0, the current x direction. A negative
        // product means the corner lies left of x = 0, so the frame is rebuilt on it; after all
        // rows the leftmost corner found defines x = 0.
        if (Dot3(a, out) < 0.0) {
            FrameFromUpAndRay(up, a, frame);
            Mat3Transpose(frame, out);
        }
        if (Dot3(b, out) < 0.0) {
            FrameFromUpAndRay(up, b, frame);
            Mat3Transpose(frame, out);
        }
    }
}

// Multiplies the links once round without touching the stored rotations. Entry 2 is the sine of
// the turn left over about y: 0 for a closed ring, about 0.105 for 6 degrees.
double CGlobalRotation::RingClosureSine() {
    const int64_t n = ChainLength();
    double p[9], t[9];
    Mat3Identity(p);
    for (int64_t j = 0; j < n; ++j) {
        const CStitchElement* e = ChainElement(j);
        if (!e) continue;
        Mat3Mul(t, p, e->transformRight);
        Mat3Copy(t, p);
    }
    return p[2];
}

int64_t CGlobalRotation::CloseRing(double axis[3], double* angle, int64_t level) {
    const double f0 = m_pOptions->focal;
    const double x = RingClosureSine();
    double low, high;
    if (x > 0.0) {
        // A positive sine means the focal length is taken as too long. For f0 = 1200 and x = 0.5,
        // asin(x) / pi is 1/6 and the search runs from 1000 to 1200; twenty halvings narrow that
        // to about 0.0002.
        low = f0 * (1.0 - std::asin(ClampUnit(x)) / kPi);
        high = f0;
    } else {
        low = f0;
        high = f0 * (1.0 + std::asin(ClampUnit(-x)) / kPi);
    }
    CPairTransform pairs(m_pOptions);
    for (int step = 0; step < 20; ++step) {
        const double f = (low + high) / 2.0;
        m_pOptions->focal = f;
        // The pair transforms depend on the focal length, so the trial value must be in the
        // options before they are estimated again.
        if (const int64_t code = pairs.Estimate(level); code != 0) return code;
        if (RingClosureSine() > 0.0) {
            high = f;
        } else {
            low = f;
        }
    }
    m_pOptions->focal = (low + high) / 2.0;

    Chain(false);
    const int64_t n = ChainLength();
    CStitchElement* last = ChainElement(n - 1);
    if (!last) return -4;
    double closing[9], ct[9];
    Mat3Mul(closing, last->rotation, last->transformRight);
    // The transpose undoes what is left after a full round, so axis and angle describe the
    // correction, not the error.
    Mat3Transpose(closing, ct);
    ClampRotationEntries(ct, m_pOptions->focalMode);
    if (!RotationToAxisAngle(ct, axis, angle)) return -4;

    double up[3] = {0.0, 0.0, 0.0};
    for (int64_t j = 0; j < n; ++j) {
        AddUpright(ChainElement(j), up);
    }
    FinishUp(up);
    double w[9];
    LevelingRotation(up, w);
    ApplyToAll(w, false);
    // The axis was found before levelling and has to follow the photos into the levelled world;
    // the angle is unaffected.
    Mat3MulVec(w, axis, axis);
    return 0;
}

}  // namespace stitch
