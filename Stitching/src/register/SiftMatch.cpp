/*
 * Pairs the keypoints of two pictures and returns pixel pairs that agree on one affine map from
 * picture A to picture B. Candidates come from a nearest-neighbour search over descriptors; a vote
 * over shift, turn and scale change then thins them, a RANSAC run drops outliers, and a
 * least-squares fit over the survivors gives the final map. That map must pass a plausibility test
 * before the matches are rounded, thinned and written out. Matches hold pointers into the keypoint
 * vectors of both objects, so neither vector may change during a run. The last fitted map sits in
 * one static shared by all callers.
 */
#include "SiftMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>

#include "EngineRandom.h"
#include "EngineState.h"

namespace stitch {

namespace {

constexpr double kPi = std::numbers::pi;
// The largest squared distance of two 128-byte descriptors, as 255 squared is 65025.
constexpr uint32_t kLargestDistance = 128u * 65025u;
// Spread evenly over 128 bytes this is a difference of 25 per byte, since 80000 / 128 = 625.
constexpr uint32_t kMaxNearest = 80000u;
constexpr double kMaxTurn = 0.2;  // radians between orientations that are compared
// Pruning neither starts below this count nor continues once the list has fallen under it.
constexpr size_t kPoseMinimum = 42;
constexpr size_t kRansacMinimum = 4;
constexpr size_t kOutputMinimum = 4;

SiftAffine& LastAffine() {
    static SiftAffine affine;
    return affine;
}

struct Range {
    double min, span;
};

// The floor on the span keeps PrunePoses from dividing by zero when all matches share one value.
template <class Get>
Range RangeOf(const std::vector<KeypointMatch>& matches, double smallest, Get get) {
    double lo = std::numeric_limits<double>::max();
    double hi = std::numeric_limits<double>::lowest();
    for (const KeypointMatch& m : matches) {
        const double v = get(PoseOfMatch(m));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    return Range{lo, std::max(hi - lo, smallest)};
}

// The equations of the affine over n matches: two rows per match in the unknowns
// a, b, c, d, tx, ty.
void AffineSystem(int n, const KeypointMatch* matches, float* a, float* rhs) {
    for (int i = 0; i < n; ++i) {
        const float xa = matches[i].keyA->fx, ya = matches[i].keyA->fy;
        // A match from (10, 20) to (13, 24) gives the rows 10 20 0 0 1 0 = 13 and 0 0 10 20 0 1 =
        // 24.
        float* r0 = a + 12 * i;
        float* r1 = r0 + 6;
        const float row0[6] = {xa, ya, 0.0f, 0.0f, 1.0f, 0.0f};
        const float row1[6] = {0.0f, 0.0f, xa, ya, 0.0f, 1.0f};
        std::copy(row0, row0 + 6, r0);
        std::copy(row1, row1 + 6, r1);
        rhs[2 * i] = matches[i].keyB->fx;
        rhs[2 * i + 1] = matches[i].keyB->fy;
    }
}

SiftAffine SolveAffine(int n, const KeypointMatch* matches) {
    // Each match gives two equations, so the six unknowns need at least three matches.
    if (n <= 2) return SiftAffine{};
    std::vector<float> a(static_cast<size_t>(12 * n));
    std::vector<float> rhs(static_cast<size_t>(2 * n));
    AffineSystem(n, matches, a.data(), rhs.data());
    // A singular system leaves the unknowns at zero.
    float x[6] = {};
    // An all-zero result has determinant 0, which FitModel and AffinePlausible both reject, so a
    // failed solve needs no flag of its own.
    lfit(x, a.data(), rhs.data(), 2 * n, 6);
    SiftAffine m;
    m.a = x[0];
    m.b = x[1];
    m.c = x[2];
    m.d = x[3];
    m.tx = x[4];
    m.ty = x[5];
    return m;
}

}  // namespace

// Differences are B minus A. The turn is wrapped once by a full circle, so orientations 3.0 in A
// and -3.0 in B give about 0.28 instead of -6.0.
MatchPose PoseOfMatch(const KeypointMatch& m) {
    MatchPose p;
    p.dx = static_cast<double>(m.keyB->fx) - m.keyA->fx;
    p.dy = static_cast<double>(m.keyB->fy) - m.keyA->fy;
    p.dsigma = static_cast<double>(m.keyB->sigma) - m.keyA->sigma;
    p.dtheta = static_cast<double>(m.keyB->orientation) - m.keyA->orientation;
    if (p.dtheta > kPi) p.dtheta -= 2.0 * kPi;
    if (p.dtheta < -kPi) p.dtheta += 2.0 * kPi;
    return p;
}

// Splits a vote linearly between the two bins whose centres, at i + 0.5, enclose v. For v = 2.7,
// bin 2 gets 0.8 and bin 3 gets 0.2. Beyond the outermost centres a circular axis shares with the
// opposite end (v = 0.2 gives bin 0 0.7 and the last bin 0.3), while a plain axis puts both halves
// into the end bin. The weights sum to 1 in each case.
void PoseBin(double v, bool circular, int* b0, int* b1, double* w0, double* w1) {
    if (v > 0.5 && v < kPoseBins - 0.5) {
        *b0 = static_cast<int>(std::trunc(v - 0.5));
        *b1 = *b0 + 1;
        *w1 = v - 0.5 - *b0;
        *w0 = 1.0 - *w1;
    } else if (!circular) {
        *b0 = *b1 = v <= 0.5 ? 0 : kPoseBins - 1;
        *w0 = *w1 = 0.5;
    } else if (v <= 0.5) {
        *b0 = 0;
        *b1 = kPoseBins - 1;
        *w0 = 0.5 + v;
        *w1 = 0.5 - v;
    } else {
        *b0 = kPoseBins - 1;
        *b1 = 0;
        *w0 = kPoseBins + 0.5 - v;
        *w1 = v - (kPoseBins - 0.5);
    }
}

// Spreads one vote over 16 cells, two bins on each of four axes, so that a pose near a bin edge is
// not lost to one side. Scale precedes turn in the cell index, unlike in the parameter list, and
// only turn is circular.
void PoseVote(float* histogram, double x, double y, double theta, double sigma, double weight) {
    int bins[4][2];
    double weights[4][2];
    const double values[4] = {x, y, sigma, theta};
    for (int dim = 0; dim < 4; ++dim) {
        PoseBin(values[dim], dim == 3, &bins[dim][0], &bins[dim][1], &weights[dim][0],
                &weights[dim][1]);
    }
    for (int ix = 0; ix < 2; ++ix) {
        for (int iy = 0; iy < 2; ++iy) {
            for (int is = 0; is < 2; ++is) {
                for (int it = 0; it < 2; ++it) {
                    // PosePeak undoes this layout, so both must change together: bins x 3, y 2,
                    // scale 5, turn 7 give 1536 + 128 + 40 + 7 = 1711.
                    const int index =
                        512 * bins[0][ix] + 64 * bins[1][iy] + 8 * bins[2][is] + bins[3][it];
                    histogram[index] += static_cast<float>(
                        weight * weights[0][ix] * weights[1][iy] * weights[2][is] * weights[3][it]);
                }
            }
        }
    }
}

// On a tie the lowest index wins.
void PosePeak(const float* histogram, int* bx, int* by, int* btheta, int* bsigma) {
    const int index =
        static_cast<int>(std::max_element(histogram, histogram + kPoseHistogramSize) - histogram);
    *bx = index / 512;
    *by = (index % 512) / 64;
    *bsigma = (index % 64) / 8;
    *btheta = index % 8;
}

// The fixed seed is set anew for each object, so a run does not depend on draws made before it.
RansacAffine::RansacAffine() {
    EngineSrand(2008);
}

// The distance stays squared, so a limit compared with it must be squared too: 10 pixels
// correspond to 100.
double RansacAffine::Residual(const KeypointMatch& m) {
    const double xa = m.keyA->fx, ya = m.keyA->fy;
    const double ex = m_affine.a * xa + m_affine.b * ya + m_affine.tx - m.keyB->fx;
    const double ey = m_affine.c * xa + m_affine.d * ya + m_affine.ty - m.keyB->fy;
    return ex * ex + ey * ey;
}

void RansacAffine::FitLeastSquares(int n, const KeypointMatch* matches) {
    m_affine = SolveAffine(n, matches);
}

// Refuses a sample whose map collapses the plane, such as one from collinear points. The sign of
// the determinant is not tested here; AffinePlausible does that for the final map.
bool RansacAffine::FitModel(int n, KeypointMatch* matches) {
    FitLeastSquares(n, matches);
    return std::fabs(m_affine.a * m_affine.d - m_affine.b * m_affine.c) > 1e-10f;
}

// Factors M in place with row pivoting: multipliers end up below the diagonal, the upper factor on
// and above it. permutation[i] names the original row now at i. Returns 0 for a singular matrix,
// leaving M partly overwritten.
int lu_decompose(float* M, int* permutation, float* scale, int n) {
    for (int i = 0; i < n; ++i) {
        permutation[i] = i;
        float largest = 0.0f;
        for (int j = 0; j < n; ++j) largest = std::max(largest, std::fabs(M[i * n + j]));
        if (largest == 0.0f) return 0;
        // Pivots are judged relative to the largest entry of their row. A row 2, 2000 scores 0.001
        // in the first column and loses to a row 1, 1, which scores 1.
        scale[i] = 1.0f / largest;
    }
    for (int k = 0; k < n - 1; ++k) {
        int pivot = k;
        float best = 0.0f;
        for (int i = k; i < n; ++i) {
            const float v = std::fabs(M[i * n + k]) * scale[i];
            if (v > best) {
                best = v;
                pivot = i;
            }
        }
        if (best == 0.0f) return 0;
        if (pivot != k) {
            // Whole rows move, including multipliers already stored on the left, so these stay
            // with the row they belong to.
            for (int j = 0; j < n; ++j) std::swap(M[k * n + j], M[pivot * n + j]);
            std::swap(scale[k], scale[pivot]);
            std::swap(permutation[k], permutation[pivot]);
        }
        for (int i = k + 1; i < n; ++i) {
            const float f = M[i * n + k] / M[k * n + k];
            M[i * n + k] = f;
            for (int j = k + 1; j < n; ++j) M[i * n + j] -= f * M[k * n + j];
        }
    }
    // The elimination loop ends before the last pivot, which lu_solve also divides by, so it is
    // checked here.
    return M[(n - 1) * n + (n - 1)] == 0.0f ? 0 : 1;
}

// Needs the output of a successful lu_decompose. x must not overlap b, because b is read in
// permuted order while x is being filled.
void lu_solve(const float* LU, const int* permutation, float* x, const float* b, int n) {
    // Forward through the unit lower factor, then back through the upper one.
    for (int i = 0; i < n; ++i) {
        float v = b[permutation[i]];
        for (int j = 0; j < i; ++j) v -= LU[i * n + j] * x[j];
        x[i] = v;
    }
    for (int i = n - 1; i >= 0; --i) {
        float v = x[i];
        for (int j = i + 1; j < n; ++j) v -= LU[i * n + j] * x[j];
        x[i] = v / LU[i * n + i];
    }
}

// Destroys M by factoring it. x is written only on success.
bool solve_EQ(float* M, float* x, const float* b, int n) {
    std::vector<int> permutation(static_cast<size_t>(n));
    std::vector<float> scale(static_cast<size_t>(n));
    if (!lu_decompose(M, permutation.data(), scale.data(), n)) return false;
    lu_solve(M, permutation.data(), x, b, n);
    return true;
}

// Least squares through the normal equations: A-transposed times A, a cols x cols matrix, is
// solved against A-transposed times b. x must be initialised on entry, because it keeps its values
// when the system is singular or the scratch memory cannot be had.
void lfit(float* x, float* A, const float* b, int rows, int cols) {
    // Scratch: a copy of A, the normal matrix and the right side.
    std::vector<float> scratch;
    try {
        // For four matches, 8 rows by 6 columns, this is 90 floats: 48 for the copy, 36 for the
        // normal matrix and 6 for the right side.
        scratch.resize(static_cast<size_t>((rows + cols + 1) * cols));
    } catch (const std::bad_alloc&) {
        return;
    }
    float* copy = scratch.data();
    float* normal = copy + static_cast<ptrdiff_t>(rows) * cols;
    float* rhs = normal + static_cast<ptrdiff_t>(cols) * cols;
    std::copy(A, A + static_cast<ptrdiff_t>(rows) * cols, copy);
    for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < cols; ++j) {
            float s = 0.0f;
            for (int r = 0; r < rows; ++r) s += A[r * cols + i] * A[r * cols + j];
            normal[i * cols + j] = s;
        }
        float s = 0.0f;
        for (int r = 0; r < rows; ++r) s += A[r * cols + i] * b[r];
        rhs[i] = s;
    }
    std::vector<float> solution(x, x + cols);
    if (solve_EQ(normal, solution.data(), rhs, cols))
        std::copy(solution.begin(), solution.end(), x);
    std::copy(copy, copy + static_cast<ptrdiff_t>(rows) * cols, A);
}

SiftAffine FitAffine(const std::vector<KeypointMatch>& matches) {
    return SolveAffine(static_cast<int>(matches.size()), matches.data());
}

// Takes a rotation out of the map and bounds the two scales and the shear that are left. A plain
// doubling, a = d = 2 with b = c = 0, gives sx = sy = 2 and h = 0 and passes; a twelvefold
// enlargement fails.
bool AffinePlausible(const SiftAffine& m) {
    const float det = m.a * m.d - m.b * m.c;
    // A mirrored pose cannot join two views of one scene.
    if (!(det > 1.0e-10f)) return false;
    // r squared equals the sum of the four squared entries plus twice the determinant, so the test
    // above keeps it from being zero.
    const float r = std::sqrt((m.a + m.d) * (m.a + m.d) + (m.b - m.c) * (m.b - m.c));
    const float cs = (m.a + m.d) / r;
    const float sn = (m.b - m.c) / r;
    const float sx = m.a * cs - m.c * sn;
    const float sy = m.d * cs + m.b * sn;
    const float h = (m.a * sn + m.c * cs) / r;
    const auto inScale = [](float s) { return std::fabs(s) >= 0.1f && std::fabs(s) <= 10.0f; };
    // The scale tests come first, so the divisions by sx and sy are not reached with zero.
    return inScale(sx) && inScale(sy) && std::fabs(h / sx) <= 2.0f && std::fabs(h / sy) <= 2.0f;
}

// Compares each keypoint of b with those of a that have a similar orientation and keeps at most
// one partner for it. Several keypoints of b may share one of a; CollectPairs thins such repeats
// later.
std::vector<KeypointMatch> MatchDescriptors(const std::vector<Keypoint>& a,
                                            const std::vector<Keypoint>& b) {
    std::vector<KeypointMatch> matches;
    for (const Keypoint& kb : b) {
        uint32_t nearest = kLargestDistance;
        uint32_t second = kLargestDistance;
        const Keypoint* best = nullptr;
        for (const Keypoint& ka : a) {
            if (std::fabs(ka.orientation - kb.orientation) > kMaxTurn) continue;
            const uint32_t d = kb.distSquared(&ka);
            // The comparison is strict, so an equal distance lands in second and the ratio test
            // then refuses the ambiguous match.
            if (d < nearest) {
                second = nearest;
                nearest = d;
                best = &ka;
            } else {
                second = std::min(second, d);
            }
        }
        // On squared distances 36/100 means a ratio of 0.6: a nearest of 30000 needs a second of
        // at least 83334. With a single candidate, second keeps its starting value and the limit
        // on nearest decides.
        if (best && nearest <= kMaxNearest && uint64_t{100} * nearest < uint64_t{36} * second) {
            matches.push_back(KeypointMatch{best, &kb, nearest, second});
        }
    }
    return matches;
}

// Finds the most common pose in a four-axis histogram and erases matches lying away from it.
void PrunePoses(std::vector<KeypointMatch>* matches) {
    if (matches->size() < kPoseMinimum) return;
    const Range rx = RangeOf(*matches, 1.0, [](const MatchPose& p) { return p.dx; });
    const Range ry = RangeOf(*matches, 1.0, [](const MatchPose& p) { return p.dy; });
    const Range rs = RangeOf(*matches, 0.001, [](const MatchPose& p) { return p.dsigma; });
    std::vector<float> histogram(kPoseHistogramSize, 0.0f);
    for (const KeypointMatch& m : *matches) {
        const MatchPose p = PoseOfMatch(m);
        // Each axis is scaled to run from 0 to the bin count; a turn from -pi to pi becomes 0 to
        // 8.
        PoseVote(histogram.data(), (p.dx - rx.min) * kPoseBins / rx.span,
                 (p.dy - ry.min) * kPoseBins / ry.span, (p.dtheta + kPi) * 4.0 / kPi,
                 (p.dsigma - rs.min) * kPoseBins / rs.span, 1.0);
    }
    int bx, by, bt, bs;
    PosePeak(histogram.data(), &bx, &by, &bt, &bs);
    // The window is two bins wide, half a bin beyond the peak bin on either side. With eight bins,
    // min 0 and span 80, peak bin 3 keeps 25 to 45.
    const auto inside = [](double v, const Range& r, int bin) {
        return v >= r.min + (bin - 0.5) * r.span / kPoseBins &&
               v <= r.min + (bin + 1.5) * r.span / kPoseBins;
    };
    // The same window for the turn, whose bins are pi/4 wide: bin 4 keeps -pi/8 to 3pi/8.
    const double turnLow = bt * kPi / 4.0 - kPi - kPi / 8.0;
    const double turnHigh = bt * kPi / 4.0 - kPi + 3.0 * kPi / 8.0;
    // Erasing stops as soon as 41 matches are left; those not yet examined then stay, whatever
    // their pose.
    for (size_t i = 0; i < matches->size() && matches->size() >= kPoseMinimum;) {
        const MatchPose p = PoseOfMatch((*matches)[i]);
        const bool keep = inside(p.dx, rx, bx) && inside(p.dy, ry, by) &&
                          inside(p.dsigma, rs, bs) && p.dtheta >= turnLow && p.dtheta <= turnHigh;
        if (keep) {
            ++i;
        } else {
            matches->erase(matches->begin() + static_cast<ptrdiff_t>(i));
        }
    }
}

// Leaves fewer than four matches as they are and empties the list when no model is found, which
// makes the caller report no pairs.
void RemoveAffineOutliers(std::vector<KeypointMatch>* matches) {
    if (matches->size() < kRansacMinimum) return;
    std::vector<KeypointMatch> data(*matches);
    RansacAffine ransac;
    ransac.SetData(static_cast<int>(data.size()), 3, data.data());
    if (!ransac.RansacRun(100.0, 0.95, 500)) {
        matches->clear();
        return;
    }
    std::vector<KeypointMatch> kept;
    size_t remaining = data.size();
    for (size_t i = 0; i < data.size(); ++i) {
        // Once only three would remain, the rest are kept untested so that the final fit still has
        // enough points. If the first two of five are outliers, the other three all stay.
        if (remaining < kRansacMinimum || ransac.IsInlier(static_cast<int>(i))) {
            kept.push_back(data[i]);
        } else {
            --remaining;
        }
    }
    *matches = std::move(kept);
}

// Appends to out as a flat list, the point in A followed by its partner in B. Earlier matches win
// over later ones close by.
void CollectPairs(const std::vector<KeypointMatch>& matches, int64_t widthA, int64_t heightA,
                  int64_t widthB, int64_t heightB, std::vector<tagSIFTPOINT>* out) {
    const auto rounded = [](const Keypoint* k) {
        return tagSIFTPOINT{static_cast<int64_t>(std::trunc(k->fx + 0.5)),
                            static_cast<int64_t>(std::trunc(k->fy + 0.5))};
    };
    const auto inside = [](const tagSIFTPOINT& p, int64_t w, int64_t h) {
        // Leaves out the outermost pixels: a width of 100 admits x from 1 to 98.
        return p.x > 0 && p.x < w - 1 && p.y > 0 && p.y < h - 1;
    };
    const auto near = [](const tagSIFTPOINT& p, const tagSIFTPOINT& q) {
        return std::llabs(p.x - q.x) < 2 && std::llabs(p.y - q.y) < 2;
    };
    for (const KeypointMatch& m : matches) {
        const tagSIFTPOINT pa = rounded(m.keyA);
        const tagSIFTPOINT pb = rounded(m.keyB);
        if (!inside(pa, widthA, heightA) || !inside(pb, widthB, heightB)) continue;
        bool taken = false;
        for (size_t i = 0; i + 1 < out->size() && !taken; i += 2) {
            // Closeness in either picture is enough to drop the match, so one point cannot be
            // paired with two distant partners.
            taken = near((*out)[i], pa) || near((*out)[i + 1], pb);
        }
        if (taken) continue;
        out->push_back(pa);
        out->push_back(pb);
    }
}

int64_t SiftMatchKeypoints(const SIFTObject* a, const SIFTObject* b,
                           std::vector<tagSIFTPOINT>* out) {
    out->clear();
    std::vector<KeypointMatch> matches = MatchDescriptors(a->Keypoints(), b->Keypoints());
    // Returning here leaves the stored affine of an earlier run in place.
    if (matches.size() < 3) return 0;
    if (matches.size() >= kRansacMinimum) {
        PrunePoses(&matches);
        RemoveAffineOutliers(&matches);
    }
    const SiftAffine affine = FitAffine(matches);
    // Stored before the plausibility test, so SiftLastAffine also shows a map that was then
    // refused.
    LastAffine() = affine;
    if (!AffinePlausible(affine) || matches.size() < kOutputMinimum) return 0;
    CollectPairs(matches, a->Width(), a->Height(), b->Width(), b->Height(), out);
    const int64_t pairs = static_cast<int64_t>(out->size() / 2);
    // At least five pairs must survive the thinning; otherwise out is emptied, so its content
    // agrees with the returned count.
    if (pairs > 4) return pairs;
    out->clear();
    return 0;
}

// Missing arguments and exhausted memory give the same code. After a failed allocation out is
// emptied, so no partial list reaches the caller.
int64_t SiftMatch(const SIFTObject* a, const SIFTObject* b, std::vector<tagSIFTPOINT>* out) {
    if (!a || !b || !out) return kStitchNoMemory;
    try {
        return SiftMatchKeypoints(a, b, out);
    } catch (const std::bad_alloc&) {
        out->clear();
        return kStitchNoMemory;
    }
}

// The reference follows the shared value, so a caller that needs the map beyond the next match
// must copy it.
const SiftAffine& SiftLastAffine() {
    return LastAffine();
}

}  // namespace stitch
