/*
 * Finds the offset, and a turn of up to 5 degrees, at which a second photo best matches a first
 * one. The constructor prepares the edge and high-pass data of both photos and ten turned copies
 * of the second. Align scores every offset of a window without rotation, retries the turned copies
 * around the local maxima found by MarkPeaks, and lets PickPeak choose among the resulting peaks.
 * Scores are computed in parallel into separate slots and compared afterwards on the calling
 * thread, so the choice does not depend on thread timing.
 */
#include "CoarseAlign.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include "EngineState.h"
#include "NewArray.h"
#include "ThreadPool.h"

namespace stitch {

namespace {

constexpr double kPi = std::numbers::pi;
// Result for an empty window, and the value the search for the best score starts from.
constexpr double kNoScore = -1024.0;
// Cells of a search window the alignment accepts; a level window is a few thousand.
constexpr int64_t kMaxCells = int64_t{1} << 32;
// Shares the edge array with real strengths. Those stop at 254, and interpolating between them
// cannot exceed 254 either.
constexpr uint8_t kMissing = 255;

// Running mean of the per-pixel correlations of one offset.
class ScoreSum {
  public:
    ScoreSum(const CCorrelation& table, int32_t thresholdA, int32_t thresholdB)
        : m_table(table), m_nThresholdA(thresholdA), m_nThresholdB(thresholdB) {}

    // Pixels that are an edge in neither photo are not counted, so flat areas neither help nor
    // dilute the mean.
    void Add(uint8_t edgeA, uint8_t edgeB, const int16_t* highA, const int16_t* highB) {
        const bool a = edgeA > m_nThresholdA, b = edgeB > m_nThresholdB;
        if (a && b) {
            const int32_t v = m_table.At(highA[0], highB[0]) + m_table.At(highA[1], highB[1]) +
                              m_table.At(highA[2], highB[2]);
            m_lSum += v;
            ++m_lCount;
            // Counts samples, not their strength; PickPeak multiplies this count by the score.
            if (v > 384) ++m_nStrong;
        } else if (a != b) {
            // An edge the other photo lacks costs one full disagreement.
            m_lSum -= 256;
            ++m_lCount;
        }
    }

    double Result(int32_t* strong) const {
        if (strong) *strong = m_nStrong;
        if (m_lCount == 0) return 0.0;
        // The mean is cut to a whole number before scaling. One shared edge with v = 200 and one
        // unmatched edge give (200 - 256) / 2 = -28, a score of -0.109375.
        return static_cast<double>(m_lSum / m_lCount) * (1.0 / 256.0);
    }

  private:
    const CCorrelation& m_table;
    int32_t m_nThresholdA, m_nThresholdB;
    int64_t m_lSum = 0;
    int64_t m_lCount = 0;
    int32_t m_nStrong = 0;
};

}  // namespace

// Resamples the edge and high-pass data into the box that encloses the turned photo, with
// coordinates measured from the photo's centre. On failure both arrays of out are null.
bool RotateAlignData(const CAlignDataBuffer& source, double angle, RotatedAlignData* out) {
    FreeRotatedAlignData(out);
    const int32_t w = source.m_nWidth, h = source.m_nHeight;
    const double cx = (w - 1) * 0.5, cy = (h - 1) * 0.5;
    const double sn = std::sin(angle), cs = std::cos(angle);
    out->angle = angle;
    out->edgeThreshold = source.m_nEdgeThreshold;
    out->minX = out->minY = std::numeric_limits<double>::max();
    out->maxX = out->maxY = std::numeric_limits<double>::lowest();
    // The corners lie symmetrically around the centre, so the box is the same for angle and
    // -angle. It therefore also fits the reverse mapping used for sampling below.
    for (const double x : {-cx, cx}) {
        for (const double y : {-cy, cy}) {
            const double rx = x * cs - y * sn, ry = x * sn + y * cs;
            out->minX = std::min(out->minX, rx);
            out->maxX = std::max(out->maxX, rx);
            out->minY = std::min(out->minY, ry);
            out->maxY = std::max(out->maxY, ry);
        }
    }
    // A span of 100.4 gives 102 columns, at 0 to 101 from minX, so the far edge is covered. Cells
    // beyond the photo are marked missing.
    out->width = static_cast<int32_t>(out->maxX - out->minX + 2.0);
    out->height = static_cast<int32_t>(out->maxY - out->minY + 2.0);
    const int64_t pixels = int64_t{out->width} * out->height;
    out->edge = NewArray<uint8_t>(pixels, kZeroed);
    out->highPass = NewArray<int16_t>(pixels * 3, kZeroed);
    if (!out->edge || !out->highPass || !source.IsValid()) {
        FreeRotatedAlignData(out);
        return false;
    }
    for (int32_t j = 0; j < out->height; ++j) {
        const double yr = out->minY + j;
        for (int32_t i = 0; i < out->width; ++i) {
            const double xr = out->minX + i;
            // Goes from the copy back to the source, so every copy pixel gets exactly one value
            // and no holes appear. Turning copy coordinates by angle makes the content appear
            // turned by -angle.
            const double sx = xr * cs - yr * sn + cx;
            const double sy = xr * sn + yr * cs + cy;
            const int64_t o = int64_t{j} * out->width + i;
            int16_t* hp = &out->highPass[o * 3];
            if (!(sx >= 0.0 && sx <= w - 1 && sy >= 0.0 && sy <= h - 1)) {
                out->edge[o] = kMissing;
                hp[0] = hp[1] = hp[2] = 0;
                continue;
            }
            const int32_t ix = static_cast<int32_t>(sx), iy = static_cast<int32_t>(sy);
            // Fractions in 1/1024 steps, rounded. 0.9998 becomes 1024, which gives all the weight
            // to the next pixel.
            const int32_t fx = static_cast<int32_t>((sx - ix) * 1024.0 + 0.5);
            const int32_t fy = static_cast<int32_t>((sy - iy) * 1024.0 + 0.5);
            const uint8_t* e = &source.m_pEdge[int64_t{iy} * w + ix];
            const int16_t* s = source.HighPass(ix, iy);
            // The neighbour to the right or below is read only where that axis has a fraction. A
            // position exactly on the last column or row has none, so nothing beyond the source
            // arrays is read.
            if (fx != 0 && fy != 0) {
                const uint32_t ux = static_cast<uint32_t>(fx), uy = static_cast<uint32_t>(fy);
                const uint32_t ex = 1024u - ux, ey = 1024u - uy;
                out->edge[o] = static_cast<uint8_t>(
                    ((e[0] * ex + e[1] * ux) * ey + (e[w] * ex + e[w + 1] * ux) * uy) >> 20);
                const int64_t down = int64_t{w} * 3;
                for (int c = 0; c < 3; ++c) {
                    const int32_t v = (s[c] * (1024 - fx) + s[3 + c] * fx) * (1024 - fy) +
                                      (s[down + c] * (1024 - fx) + s[down + 3 + c] * fx) * fy;
                    // The two weights together scale by 2^20, and 255 * 2^20 still fits 32 bits.
                    // The shift rounds negative values down, not towards zero.
                    hp[c] = static_cast<int16_t>(v >> 20);
                }
            } else if (fx != 0 || fy != 0) {
                // Linear along the one axis with a fraction.
                const int32_t f = fx != 0 ? fx : fy;
                const int64_t step = fx != 0 ? 1 : w;
                const uint32_t uf = static_cast<uint32_t>(f);
                out->edge[o] = static_cast<uint8_t>((e[0] * (1024u - uf) + e[step] * uf) >> 10);
                for (int c = 0; c < 3; ++c) {
                    const int32_t v = s[c] * (1024 - f) + s[step * 3 + c] * f;
                    // Rounds down as above: 3 and -4 at f = 512 give -512 >> 10 = -1.
                    hp[c] = static_cast<int16_t>(v >> 10);
                }
            } else {
                out->edge[o] = e[0];
                for (int c = 0; c < 3; ++c) hp[c] = s[c];
            }
        }
    }
    return true;
}

void FreeRotatedAlignData(RotatedAlignData* data) {
    data->edge.reset();
    data->highPass.reset();
}

// A failed allocation leaves a null pointer or an invalid buffer, which Ready detects later.
CCoarseAlign::CCoarseAlign(CImage* first, CImage* second)
    : CCoarseAlign(std::unique_ptr<CAlignDataBuffer>(new (std::nothrow) CAlignDataBuffer(first)),
                   std::unique_ptr<CAlignDataBuffer>(new (std::nothrow) CAlignDataBuffer(second))) {
}

CCoarseAlign::CCoarseAlign(std::unique_ptr<CAlignDataBuffer> first,
                           std::unique_ptr<CAlignDataBuffer> second)
    : m_pFirst(std::move(first)), m_pSecond(std::move(second)) {
    m_pCorrelation.reset(new (std::nothrow) CCorrelation());
    // The result is not needed here, because m_bRotationsBuilt records it for Ready.
    BuildRotations();
}

CCoarseAlign::~CCoarseAlign() {
    ReleaseRotations();
}

bool CCoarseAlign::BuildRotations() {
    ReleaseRotations();
    if (!m_pSecond || !m_pSecond->IsValid()) return false;
    // +1, -1, +2, -2, ... +5, -5 degrees.
    for (int i = 0; i < kRotations; ++i) {
        const double degrees = (i / 2 + 1) * (i % 2 == 0 ? 1.0 : -1.0);
        // One failed copy drops them all, so Align never searches with only some of the angles.
        if (!RotateAlignData(*m_pSecond, degrees * kPi / 180.0, &m_ppRotated[i])) {
            ReleaseRotations();
            return false;
        }
    }
    m_bRotationsBuilt = true;
    return true;
}

void CCoarseAlign::ReleaseRotations() {
    for (RotatedAlignData& r : m_ppRotated) FreeRotatedAlignData(&r);
    m_bRotationsBuilt = false;
}

bool CCoarseAlign::Ready() const {
    return m_pFirst && m_pFirst->IsValid() && m_pSecond && m_pSecond->IsValid() && m_pCorrelation &&
           m_pCorrelation->IsValid() && m_bRotationsBuilt;
}

// (dx, dy) is where the second photo's pixel (0, 0) lies in the first. strong receives the number
// of strongly agreeing samples.
double CCoarseAlign::Score(int64_t dx, int64_t dy, int32_t* strong) const {
    const CAlignDataBuffer& a = *m_pFirst;
    const CAlignDataBuffer& b = *m_pSecond;
    ScoreSum sum(*m_pCorrelation, a.m_nEdgeThreshold, b.m_nEdgeThreshold);
    // The overlap without the outermost pixel of either photo.
    const int64_t x0 = std::max<int64_t>(dx + 1, 1),
                  x1 = std::min<int64_t>(a.m_nWidth - 2, dx + b.m_nWidth - 2);
    const int64_t y0 = std::max<int64_t>(dy + 1, 1),
                  y1 = std::min<int64_t>(a.m_nHeight - 2, dy + b.m_nHeight - 2);
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
            const int32_t xa = static_cast<int32_t>(x), ya = static_cast<int32_t>(y);
            const int32_t xb = static_cast<int32_t>(x - dx), yb = static_cast<int32_t>(y - dy);
            sum.Add(a.Edge(xa, ya), b.Edge(xb, yb), a.HighPass(xa, ya), b.HighPass(xb, yb));
        }
    }
    return sum.Result(strong);
}

double CCoarseAlign::ScoreRotated(int64_t dx, int64_t dy, const RotatedAlignData& r,
                                  int32_t* strong) const {
    const CAlignDataBuffer& a = *m_pFirst;
    ScoreSum sum(*m_pCorrelation, a.m_nEdgeThreshold, r.edgeThreshold);
    // The copy's centre lies on the first photo's centre moved by (dx, dy).
    const int64_t shiftX =
        static_cast<int64_t>(-(r.minX + (a.m_nWidth - 1) * 0.5 + static_cast<double>(dx)));
    for (int32_t y = 0; y < a.m_nHeight; ++y) {
        const int64_t ry =
            static_cast<int64_t>(y - (a.m_nHeight - 1) * 0.5 - static_cast<double>(dy) - r.minY);
        // Rows outside the box are skipped here; inside it, the corners the turned photo does not
        // reach are skipped through kMissing.
        if (ry < 0 || ry >= r.height) continue;
        for (int32_t x = 0; x < a.m_nWidth; ++x) {
            const int64_t rx = x + shiftX;
            if (rx < 0 || rx >= r.width) continue;
            const int64_t o = ry * r.width + rx;
            if (r.edge[o] == kMissing) continue;
            sum.Add(a.Edge(x, y), r.edge[o], a.HighPass(x, y), &r.highPass[o * 3]);
        }
    }
    return sum.Result(strong);
}

// Both ends of the window are included. An empty window returns kStitchOk with kNoScore and leaves
// *dx and *dy alone. So does a window under 3 cells wide or high, as only inner cells can win,
// provided the photo data is ready and memory suffices.
int64_t CCoarseAlign::Align(int64_t* dx, int64_t* dy, double* angle, const tagRECT& window,
                            double* score) {
    const int64_t left = window.left, right = window.right;
    const int64_t top = window.top, bottom = window.bottom;
    if (right < left || bottom < top) {
        *angle = 0.0;
        *score = kNoScore;
        return kStitchOk;
    }
    // Any failure to prepare the photos shows up here, including an image that was not 24-bit.
    if (!Ready()) return kStitchNoMemory;
    const int64_t ndx = right - left + 1, ndy = bottom - top + 1;
    // Tested by division so that the product below cannot overflow.
    if (ndx > kMaxCells / ndy) return kStitchNoMemory;
    const int64_t cells = ndx * ndy;
    auto scores = NewArray<double>(cells, kZeroed);
    auto angles = NewArray<double>(cells, kZeroed);
    auto strongs = NewArray<int32_t>(cells, kZeroed);
    auto marks = NewArray<uint8_t>(cells, kZeroed);
    if (!scores || !angles || !strongs || !marks) return kStitchNoMemory;

    const auto cell = [&](int64_t i, int64_t j) { return j * ndx + i; };  // i: dx, j: dy index
    // Border cells are scored because peaks are compared with their neighbours, but they cannot be
    // the result: their own neighbourhood is cut off by the window.
    const auto inside = [&](int64_t i, int64_t j) {
        return i > 0 && i < ndx - 1 && j > 0 && j < ndy - 1;
    };
    double best = kNoScore;

    // Cells are scored in parallel, then visited in their fixed order.
    ParallelFor(m_pThreads, ndx, [&](int64_t i) {
        for (int64_t j = 0; j < ndy; ++j) {
            const int64_t c = cell(i, j);
            scores[c] = Score(left + i, top + j, &strongs[c]);
        }
    });
    for (int64_t i = 0; i < ndx; ++i) {
        for (int64_t j = 0; j < ndy; ++j) {
            const int64_t c = cell(i, j);
            // Strictly greater, so of equal scores the first visited stays: the smallest dx, then
            // the smallest dy.
            if (scores[c] > best && inside(i, j)) {
                best = scores[c];
                *dx = left + i;
                *dy = top + j;
            }
        }
    }
    *angle = 0.0;

    // Rotations are tried only near the local maxima of the translation scores.
    MarkPeaks(scores.get(), ndx, ndy, marks.get());

    std::vector<int64_t> marked;
    for (int64_t i = 0; i < ndx; ++i) {
        for (int64_t j = 0; j < ndy; ++j) {
            if (marks[cell(i, j)]) marked.push_back(cell(i, j));
        }
    }
    const size_t turns = static_cast<size_t>(kRotations);
    // Each marked cell owns ten neighbouring slots, one per angle, at k * turns + t. The parallel
    // tasks write there and leave scores alone until the ordered pass below.
    std::vector<double> turnedScores(marked.size() * turns);
    std::vector<int32_t> turnedStrongs(marked.size() * turns);
    ParallelFor(m_pThreads, static_cast<int64_t>(marked.size()), [&](int64_t k) {
        const int64_t c = marked[static_cast<size_t>(k)];
        for (size_t t = 0; t < turns; ++t) {
            const size_t at = static_cast<size_t>(k) * turns + t;
            // Undoes cell(): with ndx = 20, cell 65 is dx index 5 and dy index 3.
            turnedScores[at] =
                ScoreRotated(left + c % ndx, top + c / ndx, m_ppRotated[t], &turnedStrongs[at]);
        }
    });
    for (size_t k = 0; k < marked.size(); ++k) {
        const int64_t c = marked[k], i = c % ndx, j = c / ndx;
        for (size_t t = 0; t < turns; ++t) {
            const RotatedAlignData& r = m_ppRotated[t];
            const double s = turnedScores[k * turns + t];
            // Each cell keeps its best score over all angles, with the strong count and angle
            // belonging to it. PickPeak relies on the three arrays describing the same match; an
            // angle of 0 means the unturned photo won.
            if (s > scores[c]) {
                scores[c] = s;
                strongs[c] = turnedStrongs[k * turns + t];
                angles[c] = r.angle;
            }
            // Kept apart from the cell's own update, because a border cell may improve its score
            // but may not become the best.
            if (s > best && inside(i, j)) {
                best = s;
                *dx = left + i;
                *dy = top + j;
                *angle = r.angle;
            }
        }
    }

    int64_t pi = -1, pj = -1;
    double pickAngle = 0.0;
    const double pickScore = PickPeak(scores.get(), angles.get(), strongs.get(), ndx, ndy, best,
                                      Engine().planarMode, &pi, &pj, &pickAngle);
    // Without a pick, the offset and angle of the best score found above remain.
    if (pi >= 0) {
        *dx = left + pi;
        *dy = top + pj;
        *angle = pickAngle;
    }
    *score = pickScore;
    return kStitchOk;
}

// A peak must beat each other cell of its 5 x 5 neighbourhood strictly, so a flat top is not
// marked. The neighbourhood is clipped at the window border, where a peak can still lie.
void CCoarseAlign::MarkPeaks(const double* scores, int64_t ndx, int64_t ndy, uint8_t* marks) {
    const auto cell = [ndx](int64_t i, int64_t j) { return j * ndx + i; };
    for (int64_t i = 0; i < ndx; ++i) {
        for (int64_t j = 0; j < ndy; ++j) {
            const double v = scores[cell(i, j)];
            bool peak = true;
            for (int64_t ii = std::max<int64_t>(i - 2, 0); peak && ii <= std::min(i + 2, ndx - 1);
                 ++ii) {
                for (int64_t jj = std::max<int64_t>(j - 2, 0); jj <= std::min(j + 2, ndy - 1);
                     ++jj) {
                    if ((ii != i || jj != j) && !(v > scores[cell(ii, jj)])) {
                        peak = false;
                        break;
                    }
                }
            }
            if (!peak) continue;
            // Marks two cells either way in dx but only one in dy. A peak at (10, 10) marks 8 to
            // 12 by 9 to 11, 15 cells, and so costs 150 turned scores.
            for (int64_t ii = std::max<int64_t>(i - 2, 0); ii <= std::min(i + 2, ndx - 1); ++ii) {
                for (int64_t jj = std::max<int64_t>(j - 1, 0); jj <= std::min(j + 1, ndy - 1);
                     ++jj) {
                    marks[cell(ii, jj)] = 1;
                }
            }
        }
    }
}

// Chooses among the inner local maxima that come close enough to best, and returns the score of
// the chosen one, which may be lower than best. If none is taken, it returns best and leaves the
// pick outputs unchanged.
double CCoarseAlign::PickPeak(const double* scores, const double* angles, const int32_t* strongs,
                              int64_t ndx, int64_t ndy, double best, bool planar, int64_t* pickI,
                              int64_t* pickJ, double* pickAngle) {
    const auto cell = [ndx](int64_t i, int64_t j) { return j * ndx + i; };
    // Sets how far below best a peak may lie; planar mode allows much less. A best of 0.5 gives a
    // threshold of 0.45 in planar mode and 0.15 otherwise. For a negative best the factor exceeds
    // 1, so that the threshold still lies below it: -0.2 gives -0.22 or -0.4.
    const double factor = best > 0.0   ? (planar ? 0.9 : 0.3)
                          : best < 0.0 ? (planar ? 1.1 : 2.0)
                                       : 0.0;
    const double threshold = factor * best;
    // Starts at best so that its sign selects the rule below. Candidates lie between threshold and
    // best and thus share that sign, so the rule does not change during the loop.
    double pickScore = best, pickWeight = 0.0;
    bool picked = false;
    // Leaves out the border, so the 3 x 3 comparison stays inside the arrays.
    for (int64_t i = 1; i < ndx - 1; ++i) {
        for (int64_t j = 1; j < ndy - 1; ++j) {
            const int64_t c = cell(i, j);
            const double v = scores[c];
            if (!(v > threshold)) continue;
            bool peak = true;
            for (int64_t ii = i - 1; peak && ii <= i + 1; ++ii) {
                for (int64_t jj = j - 1; jj <= j + 1; ++jj) {
                    // Equal neighbours are allowed here, unlike in MarkPeaks, so every cell of a
                    // flat top is a candidate. A higher border cell still rules out the cell
                    // beside it.
                    if (scores[cell(ii, jj)] > v) {
                        peak = false;
                        break;
                    }
                }
            }
            if (!peak) continue;
            // The weight favours peaks with many strongly agreeing samples. Where every
            // offset disagrees more than it agrees, the weight would favour large overlaps
            // with many samples over the clearest peak, so the highest score is kept then.
            const double w = strongs[c] * v;
            // With best 0.5 outside planar mode, a peak of 0.5 with 40 strong samples weighs 20
            // and loses to one of 0.3 with 100, which weighs 30. Ties keep the earlier peak. A
            // best of exactly 0 takes none.
            const bool take = pickScore > 0.0   ? (!picked || w > pickWeight)
                              : pickScore < 0.0 ? (!picked || v > pickScore)
                                                : false;
            if (!take) continue;
            picked = true;
            *pickI = i;
            *pickJ = j;
            *pickAngle = angles[c];
            pickScore = v;
            pickWeight = w;
        }
    }
    return pickScore;
}

}  // namespace stitch
