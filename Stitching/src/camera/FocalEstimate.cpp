#include "FocalEstimate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "EngineState.h"
#include "ImagePyramid.h"
#include "StitchEngine.h"
#include "StitchOptions.h"

namespace stitch {

namespace {

constexpr double kGolden = 0.6180339887498949;
constexpr double kPi = std::numbers::pi;

// Focal lengths searched, in units of the largest photo side: the usual lenses first, then
// ultra-wide ones down to a field of about 127 degrees across that side.
constexpr double kUsualWidest = 0.5;
constexpr double kWidest = 0.25;
constexpr double kNarrowest = 5.0;
// Near the edges of an ultra-wide photo the texture is stretched several times and a few
// matches lie pixels off; below the usual lenses a term counts in full up to about a pixel
// of disagreement and only logarithmically beyond, so that those few cannot pull the
// estimate.
constexpr double kRobustScale = 4.0;

// Rounding can push the law of cosines just outside acos's domain.
double SafeAcos(double c) {
    return std::acos(std::clamp(c, -1.0, 1.0));
}

double Centre(int64_t size, int64_t scale) {
    return static_cast<double>(size - 1) * 0.5 / static_cast<double>(scale);
}

double MeanX(const MatchList& list, bool first) {
    if (list.count <= 0) return 0.0;
    double sum = 0.0;
    const int64_t n = std::min<int64_t>(list.count, kMaxMatches);
    for (int64_t i = 0; i < n; ++i)
        sum += static_cast<double>(first ? list.pairs[i].x1 : list.pairs[i].x2);
    return sum / static_cast<double>(n);
}

}  // namespace

double AngleError(double f, const double p1[2], const double q1[2], const double p2[2],
                  const double q2[2]) {
    const auto angle = [f](const double a[2], const double b[2], double* da, double* db) {
        *da = std::sqrt(a[0] * a[0] + a[1] * a[1] + f * f);
        *db = std::sqrt(b[0] * b[0] + b[1] * b[1] + f * f);
        const double dx = a[0] - b[0], dy = a[1] - b[1];
        return SafeAcos((*da * *da + *db * *db - (dx * dx + dy * dy)) / (2.0 * *da * *db));
    };
    double d1, d2, e1, e2;
    const double alphaA = angle(p1, p2, &d1, &d2);
    const double alphaB = angle(q1, q2, &e1, &e2);
    return std::fabs(alphaA - alphaB) * (d1 + e1 + d2 + e2);
}

int64_t CFocalEstimate::Estimate(int64_t level, FocalResult* result) {
    const EngineState& s = Engine();
    const double largest = static_cast<double>(std::max(s.largestWidth, s.largestHeight));
    const bool ring = m_pOptions->grid.style == kStyleRing;
    double f = ring ? EstimateRing(level) : Search(level, largest);
    // A camera wider than the search reaches would be placed far off as a success. A
    // coarser level's few matches may not tell yet: the finest level decides.
    if (!ring && f == 0.0) {
        if (level <= m_pOptions->finestLevel) return kStitchInternal;
        f = kWidest * largest;
    }
    const double lowest = (ring ? kUsualWidest : kWidest) * largest;
    if (!(f >= lowest)) f = lowest;  // also catches NaN
    if (f > kNarrowest * largest) f = kNarrowest * largest;
    result->focalMode = m_pOptions->focalMode;
    result->focal = f;
    return 0;
}

double CFocalEstimate::EstimateRing(int64_t level) {
    ElementGrid& g = m_pOptions->grid;
    const int64_t n = g.cols;
    double width = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        const CStitchElement* e = GetElement(&g, i, 0);
        const CStitchElement* p = GetElement(&g, (i + n - 1) % n, 0);
        if (!e || !p) continue;
        width += MeanX(e->matchRight, true) - MeanX(p->matchRight, false);
    }
    return static_cast<double>(LevelScale(static_cast<int>(level))) * width / (2.0 * kPi);
}

double CFocalEstimate::Search(int64_t level, double largest) {
    const double s = static_cast<double>(LevelScale(static_cast<int>(level)));
    const double m = largest / s;
    const double usual = kUsualWidest * m;
    double r = SearchBetween(level, usual, kNarrowest * m);
    if (r >= usual + 0.5) return r * s;
    // The angles agree better still at the widest usual lens: an ultra-wide one.
    const double widest = kWidest * m;
    m_robustScale = kRobustScale;
    r = SearchBetween(level, widest, usual);
    m_robustScale = 0.0;
    if (r < widest + 0.5) return 0.0;
    return r * s;
}

double CFocalEstimate::SearchBetween(int64_t level, double a, double b) {
    const double d = (b - a) * kGolden;
    double x1 = b - d, x2 = a + d;
    double e1 = Error(level, x1), e2 = Error(level, x2);
    while (x2 - x1 > 0.1) {
        if (e2 > e1) {
            b = x2;
            x2 = x1;
            e2 = e1;
            x1 = a + b - x2;
            e1 = Error(level, x1);
        } else {
            a = x1;
            x1 = x2;
            e1 = e2;
            x2 = a + b - x1;
            e2 = Error(level, x2);
        }
    }
    return (x1 + x2) / 2.0;
}

double CFocalEstimate::Error(int64_t level, double f) {
    ElementGrid& g = m_pOptions->grid;
    const int64_t scale = LevelScale(static_cast<int>(level));
    double sum = 0.0;
    const auto pair = [&](int64_t c0, int64_t r0, int64_t c1, int64_t r1, bool horizontal) {
        const CStitchElement* a = GetElement(&g, c0, r0);
        const CStitchElement* b = GetElement(&g, c1, r1);
        if (a && b) sum += PairError(a, b, scale, horizontal, f);
    };
    switch (g.style) {
        case kStyleRow:
            for (int64_t i = 0; i + 1 < g.cols; ++i) pair(i, 0, i + 1, 0, true);
            break;
        case kStyleColumn:
            for (int64_t i = 0; i + 1 < g.rows; ++i) pair(0, i, 0, i + 1, false);
            break;
        case kStyleRing:
            for (int64_t i = 0; i < g.cols; ++i) pair(i, 0, (i + 1) % g.cols, 0, true);
            break;
        default:
            for (int64_t r = 0; r < g.rows; ++r)
                for (int64_t c = 0; c + 1 < g.cols; ++c) pair(c, r, c + 1, r, true);
            for (int64_t c = 0; c < g.cols; ++c)
                for (int64_t r = 0; r + 1 < g.rows; ++r) pair(c, r, c, r + 1, false);
            break;
    }
    return sum;
}

double CFocalEstimate::PairError(const CStitchElement* a, const CStitchElement* b, int64_t scale,
                                 bool horizontal, double f) {
    const MatchList& list = horizontal ? a->matchRight : a->matchDown;
    const int64_t n = std::min<int64_t>(list.count, kMaxMatches);
    if (n < 1) return 0.0;
    const double cxA = Centre(a->pyramid.width, scale), cyA = Centre(a->pyramid.height, scale);
    const double cxB = Centre(b->pyramid.width, scale), cyB = Centre(b->pyramid.height, scale);
    double pa[kMaxMatches][2], pb[kMaxMatches][2];
    for (int64_t i = 0; i < n; ++i) {
        const MatchPair& m = list.pairs[i];
        pa[i][0] = static_cast<double>(m.x1) - cxA;
        pa[i][1] = static_cast<double>(m.y1) - cyA;
        pb[i][0] = static_cast<double>(m.x2) - cxB;
        pb[i][1] = static_cast<double>(m.y2) - cyB;
    }
    double sum = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        for (int64_t j = i + 1; j < n; ++j) {
            const double term = AngleError(f, pa[i], pb[i], pa[j], pb[j]);
            sum += m_robustScale > 0.0 ? m_robustScale * std::log1p(term / m_robustScale) : term;
        }
    }
    return sum;
}

}  // namespace stitch
