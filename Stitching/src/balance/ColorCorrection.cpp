/*
 * Evens out the colours of neighbouring photos by fitting tone curves to the histograms of their
 * overlaps. CColorCorrection::Run resets the tables of every photo, then in a row, column or grid
 * measures the overlaps, picks a reference photo and works outwards from it, fitting each photo
 * onto a neighbour that is already done and chaining the tables. MatchSeamColors uses the same fit
 * on its own, but changes the pixels of one photo directly to suit the canvas. A ToneFitState with
 * an allocated joint table is the scratch memory of a fit and is reused from one fit to the next.
 */
#include "ColorCorrection.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#include "EngineState.h"
#include "Image.h"
#include "ImagePyramid.h"
#include "LevelPair.h"
#include "Mask.h"
#include "Rect.h"
#include "StitchOptions.h"
#include "ThreadPool.h"

namespace stitch {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kGainLow = 0.2f;
constexpr float kGainHigh = 4.0f;
// The gain search ends when the next bracket would be narrower than this.
constexpr float kGainPrecision = 0.01f;
constexpr int kCurveSteps = 10;
// Pixels whose blue + green + red reach this are too close to white to compare.
constexpr int kSeamBrightLimit = 753;

void SetIdentity(uint8_t* table) {
    for (int v = 0; v < kToneLevels; ++v) table[v] = static_cast<uint8_t>(v);
}

// Identity is also the neutral start for chaining: a photo fitted onto an untouched reference gets
// exactly the fitted table.
void SetIdentityTables(CStitchElement* element) {
    for (auto& table : element->colourTables) SetIdentity(table);
}

// The joint table of a fit: a monotone pairing of source levels with target levels that
// hands out the counts of both histograms in level order.
void BuildJointTable(ToneFitState* state, const uint64_t* target, const uint64_t* source) {
    std::memset(state->joint, 0, sizeof(uint32_t) * kToneLevels * kToneLevels);
    uint32_t used[kToneLevels] = {};  // of each source level, given to earlier targets
    int start = 0;
    for (int a = 0; a < kToneLevels; ++a) {
        const uint32_t countA = static_cast<uint32_t>(target[a]);
        if (countA == 0) continue;
        uint32_t given = 0;  // of this target level, taken from earlier sources
        int spent = 0;
        for (int b = start; b < kToneLevels; ++b) {
            const uint32_t remA = countA - given;
            const uint32_t remB = static_cast<uint32_t>(source[b]) - used[b];
            if (remB == 0) ++spent;
            if (remA == 0) break;
            // Takes as much as both levels still have. With target counts 2 and 3 on levels 0 and
            // 1, and source counts 4 and 1, source 0 gives 2 to target 0 and 2 to target 1, and
            // source 1 gives its 1 to target 1.
            const uint32_t take = std::min(remA, remB);
            state->joint[b * kToneLevels + a] = take;
            given += take;
            used[b] += take;
        }
        start += spent;
    }
    // Keeps just the non-zero pairs, so that CurveError need not walk the whole table for every
    // gain it tries. As the pairing never steps back in either direction, there are at most 2 *
    // kToneLevels - 1 of them.
    state->entryCount = 0;
    for (int b = 0; b < kToneLevels; ++b) {
        for (int a = 0; a < kToneLevels; ++a) {
            const uint32_t count = state->joint[b * kToneLevels + a];
            if (count == 0) continue;
            ENGINE_ASSERT(state->entryCount < kMaxJointEntries);
            state->entries[state->entryCount++] = {static_cast<uint16_t>(b),
                                                   static_cast<uint16_t>(a), count};
        }
    }
}

// F(t, .) at every level; it depends on the curve parameter only.
void ComputeForwardCurve(ToneFitState* state, float t) {
    // Computed once per curve parameter and reused for every gain tried with it; ComputeFinalCurve
    // is wrong unless this was last called with the same t.
    for (int v = 0; v < kToneLevels; ++v) {
        const double x = std::clamp(v / 255.0, 0.0, 1.0);
        state->forwardCurve[v] = static_cast<float>(ToneCurve(t, x));
    }
}

// G = F(-t, F(t, .) * gain), the forward curve being that of t.
void ComputeFinalCurve(ToneFitState* state, float t, float s) {
    for (int v = 0; v < kToneLevels; ++v) {
        // A gain of up to 4 can lift a level beyond white, so the value is held in the range for
        // which ToneCurve is meant.
        const float y =
            std::clamp(state->forwardCurve[v] * WeightOfT(static_cast<uint8_t>(v), s), 0.0f, 1.0f);
        state->finalCurve[v] = static_cast<float>(ToneCurve(-static_cast<double>(t), y));
    }
}

// Sums the squared distance, in levels of 0 to 255, between each mapped source level and its
// paired target level, weighted by the pixel count. It overwrites finalCurve, so the curve left
// behind is that of the last gain tried.
float CurveError(ToneFitState* state, float t, float s) {
    ComputeFinalCurve(state, t, s);
    float error = 0.0f;
    for (int i = 0; i < state->entryCount; ++i) {
        const JointEntry& e = state->entries[i];
        const float d = 255.0f * state->finalCurve[e.source] - static_cast<float>(e.target);
        error += static_cast<float>(e.count) * (d * d);
    }
    return error;
}

// Golden-section search for the gain of one curve parameter.
float SearchGain(ToneFitState* state, float t, float* errorOut) {
    // The first probes lie at about 1.65 and 2.55 in the bracket from 0.2 to 4.0. If the lower one
    // has the smaller error, the bracket becomes 0.2 to 2.55, the old x1 serves as the new x2, and
    // one new error is computed, at about 1.10.
    float lo = kGainLow, hi = kGainHigh;
    float x1 = lo + 0.382f * (hi - lo), x2 = lo + 0.618f * (hi - lo);
    float e1 = CurveError(state, t, x1), e2 = CurveError(state, t, x2);
    for (;;) {
        // On equal errors the minimum is taken to lie between the probes, so both ends move in and
        // neither error can be reused.
        const int side = e1 < e2 ? -1 : (e2 < e1 ? 1 : 0);
        const float newLo = side < 0 ? lo : x1;
        const float newHi = side > 0 ? hi : x2;
        // Left before the narrower bracket is adopted, so x1, x2 and their errors still belong
        // together for the averages below. Each round keeps about 0.618 of the width, which ends
        // the search after about 13 rounds.
        if (newHi - newLo < kGainPrecision) break;
        lo = newLo;
        hi = newHi;
        if (side < 0) {
            x2 = x1;
            e2 = e1;
            x1 = lo + 0.382f * (hi - lo);
            e1 = CurveError(state, t, x1);
        } else if (side > 0) {
            x1 = x2;
            e1 = e2;
            x2 = lo + 0.618f * (hi - lo);
            e2 = CurveError(state, t, x2);
        } else {
            x1 = lo + 0.382f * (hi - lo);
            x2 = lo + 0.618f * (hi - lo);
            e1 = CurveError(state, t, x1);
            e2 = CurveError(state, t, x2);
        }
    }
    *errorOut = (e1 + e2) / 2.0f;
    return (x1 + x2) / 2.0f;
}

// Median and range of the grey histogram of a triple, each kept in one byte.
struct TripleStats {
    uint8_t median = 0;
    uint8_t range = 0;
};

// The grey count of a level is the mean of the three channel counts in whole numbers, so a level
// with fewer than 3 counts in total disappears. The median is the first level at which the running
// sum exceeds half the total; an empty histogram yields 0 for both values.
TripleStats StatsOf(const uint64_t (*triple)[kToneLevels]) {
    uint64_t grey[kToneLevels];
    uint64_t total = 0;
    for (int v = 0; v < kToneLevels; ++v) {
        grey[v] = (triple[0][v] + triple[1][v] + triple[2][v]) / 3;
        total += grey[v];
    }
    TripleStats stats;
    uint64_t running = 0;
    for (int v = 0; v < kToneLevels; ++v) {
        running += grey[v];
        if (running > (total >> 1)) {
            stats.median = static_cast<uint8_t>(v);
            break;
        }
    }
    int low = -1, high = -1;
    for (int v = 0; v < kToneLevels; ++v) {
        if (grey[v] == 0) continue;
        if (low < 0) low = v;
        high = v;
    }
    if (low >= 0) stats.range = static_cast<uint8_t>(high - low);
    return stats;
}

// Whether candidate j replaces the best J: ranges within a tenth of the candidate's count as
// equal, and then the brighter median wins.
bool Replaces(const TripleStats& best, const TripleStats& candidate) {
    // For a candidate range of 100 the tolerance is 10. A best range of 85 is replaced outright;
    // 95 or 105 counts as equal and is replaced if the candidate's median is brighter; 115 stays.
    const int bestRange = best.range, range = candidate.range, tolerance = range / 10;
    const bool brighter = best.median < candidate.median;
    if (bestRange < range) return bestRange < range - tolerance || brighter;
    return bestRange - tolerance < range && brighter;
}

// Triples are numbered through the blocks, two per pair: triple 5 is the second photo of block 2.
const uint64_t (*TripleAt(const PairHistogram* blocks, int64_t j))[kToneLevels] {
    return blocks[j / 2].counts[j % 2];
}

// The element a triple of a row or column belongs to.
int64_t ChainElementOfTriple(int64_t j) {
    // Block p compares photos p and p + 1, so an inner photo owns two triples: 0 belongs to photo
    // 0, 1 and 2 to photo 1, 3 and 4 to photo 2.
    return j > 0 ? (j - 1) / 2 + 1 : 0;
}

// Locks an image for a scope unless its owner holds it locked already.
class CLockIfNeeded {
  public:
    explicit CLockIfNeeded(CImage& image) : m_image(image) {
        if (!image.Bits()) m_bLocked = image.Lock() == kImageOk;
    }
    ~CLockIfNeeded() {
        if (m_bLocked) m_image.Unlock();
    }
    CLockIfNeeded(const CLockIfNeeded&) = delete;
    CLockIfNeeded& operator=(const CLockIfNeeded&) = delete;
    // Asks for the bits and not for m_bLocked, so that a lock already held by the owner counts as
    // success.
    bool Ok() const { return m_image.Bits() != nullptr; }

  private:
    CImage& m_image;
    bool m_bLocked = false;
};

// Declare it after the state it points to, so that it is destroyed first; it frees the table on
// every return of the enclosing function.
struct JointTableHolder {
    ToneFitState* state;
    ~JointTableHolder() { FreeJointTable(state); }
};

}  // namespace

// Frees an earlier table first, so joint must be null or point to a table allocated here.
bool AllocJointTable(ToneFitState* state) {
    FreeJointTable(state);
    state->joint = new (std::nothrow) uint32_t[kToneLevels * kToneLevels];
    return state->joint != nullptr;
}

void FreeJointTable(ToneFitState* state) {
    delete[] state->joint;
    state->joint = nullptr;
}

// Leaves 0 and 1 in place and bends the levels between: t = 0 changes nothing, and t = -0.5 takes
// 0.5 to about 0.205. The curve of -t undoes that of t, so with a gain of 1 the final curve of a
// fit is the identity. The size of t must stay below 1 to keep the denominator positive.
double ToneCurve(double t, double x) {
    return x + (2.0 / kPi) * std::atan(t * std::sin(kPi * x) / (1.0 - t * std::cos(kPi * x)));
}

float WeightOfT(uint8_t level, float s) {
    ENGINE_ASSERT_MSG(s > 0.0f, "t>0.0f");
    // A brightening gain fades linearly from s at level 10 to 1 at level 255, so white is not
    // pushed beyond white. For s = 2, level 59 gets 1.8. Darker levels, and gains up to 1, use s
    // unchanged.
    if (s > 1.0f && level >= 10) {
        return s + static_cast<float>(level - 10) * (1.0f - s) / 245.0f;
    }
    return s;
}

// Tries a fixed series of curve parameters, searches the best gain for each and turns the best
// pair into a table from source levels to target levels. The state must hold a joint table from
// AllocJointTable; t and s of the winner remain in it.
void FitToneCurve(ToneFitState* state, const uint64_t* target, const uint64_t* source,
                  uint8_t* table) {
    BuildJointTable(state, target, source);
    // Nothing to compare: any gain fits equally badly, so keep the levels as they are.
    if (state->entryCount == 0) {
        state->t = 0.0f;
        state->s = 1.0f;
        SetIdentity(table);
        return;
    }
    float bestError = 0.0f;
    for (int i = 0; i <= kCurveSteps; ++i) {
        // Runs from -0.8 to 0 in steps of 0.08, so i = 3 gives -0.56.
        const float t = static_cast<float>(i) * 0.8f / static_cast<float>(kCurveSteps) - 0.8f;
        float error;
        ComputeForwardCurve(state, t);
        const float s = SearchGain(state, t, &error);
        // The strict comparison keeps the earlier, more strongly bent curve when two errors are
        // equal.
        if (i == 0 || error < bestError) {
            bestError = error;
            state->t = t;
            state->s = s;
        }
    }
    // Both curves still hold the last trial, not the best one, so they are computed again; the
    // forward curve has to come first.
    ComputeForwardCurve(state, state->t);
    ComputeFinalCurve(state, state->t, state->s);
    for (int v = 0; v < kToneLevels; ++v) {
        const float level = 255.0f * state->finalCurve[v];
        // The cast cuts the fraction off, so 99.7 becomes level 99.
        table[v] = static_cast<uint8_t>(std::clamp(static_cast<int>(level), 0, 255));
    }
}

// Counts the levels of canvas and photo where both have pixels in the overlap, fits the photo to
// the canvas channel by channel and rewrites the photo in place. The canvas is only read.
// Histograms 0 to 2 of the record belong to the canvas, 3 to 5 to the photo.
int64_t MatchSeamColors(SeamMatchRecord* record, const tagRECT& overlap,
                        const tagRECT& canvasOrigin, const tagRECT& photoRect) {
    std::memset(record->counts, 0, sizeof record->counts);
    CImage& photo = *record->photoImage;
    CImage& canvas = *record->canvasImage;
    const CMask& photoMask = *record->photoMask;
    const CMask& canvasMask = *record->canvasMask;
    CLockIfNeeded photoLock(photo), canvasLock(canvas);
    if (!photoLock.Ok() || !canvasLock.Ok()) return kStitchUnobtainable;

    // The overlap, clipped to both bitmaps and their masks, in panorama pixels.
    tagRECT area = overlap;
    tagRECT photoArea{0, 0, std::min(photo.Header()->width, photoMask.Width()),
                      std::min(photo.Header()->height, photoMask.Height())};
    tagRECT canvasArea{0, 0, std::min(canvas.Header()->width, canvasMask.Width()),
                       std::min(canvas.Header()->height, canvasMask.Height())};
    // The two areas start in bitmap coordinates and are moved to their places in the panorama,
    // where they can be intersected with the overlap.
    OffsetRect(&photoArea, photoRect.left, photoRect.top);
    OffsetRect(&canvasArea, canvasOrigin.left, canvasOrigin.top);
    int64_t counted = 0;
    if (RectHeight(overlap) >= 1 && IntersectRect(&area, &area, &photoArea) &&
        IntersectRect(&area, &area, &canvasArea)) {
        // Blocks of rows count into their own histograms; the sums do not depend on the
        // blocks.
        struct Counts {
            uint32_t values[6][kToneLevels] = {};
            int64_t pixels = 0;
        };
        const CStitchOptions* threads = Engine().currentOwner;
        const int64_t rows = RectHeight(area);
        // There are never more blocks than rows, so no block is empty; several blocks per thread
        // even out rows of differing cost.
        const int64_t blocks = std::min<int64_t>(rows, 4 * ThreadCountOf(threads));
        std::vector<Counts> parts(static_cast<size_t>(blocks));
        ParallelFor(threads, blocks, [&](int64_t k) {
            Counts& part = parts[static_cast<size_t>(k)];
            uint32_t(*canvasCounts)[kToneLevels] = &part.values[0];
            uint32_t(*photoCounts)[kToneLevels] = &part.values[3];
            // The integer bounds join without gap or overlap: 10 rows in 4 blocks begin at 0, 2, 5
            // and 7.
            for (int64_t y = area.top + rows * k / blocks; y < area.top + rows * (k + 1) / blocks;
                 ++y) {
                const int64_t py = y - photoRect.top, cy = y - canvasOrigin.top;
                const uint8_t* photoRow = photo.Row(py);
                const uint8_t* canvasRow = canvas.Row(cy);
                for (int64_t x = area.left; x < area.right; ++x) {
                    const int64_t px = x - photoRect.left, cx = x - canvasOrigin.left;
                    // A position counts only when both masks have it, and the brightness limit
                    // below likewise drops it for both sides, so the two histograms describe the
                    // same places.
                    if (!photoMask.GetBit(py, px) || !canvasMask.GetBit(cy, cx)) continue;
                    const uint8_t* p = photoRow + 3 * px;
                    const uint8_t* c = canvasRow + 3 * cx;
                    if (p[0] + p[1] + p[2] >= kSeamBrightLimit) continue;
                    if (c[0] + c[1] + c[2] >= kSeamBrightLimit) continue;
                    for (int b = 0; b < 3; ++b) {
                        ++canvasCounts[kSeamCountOfByte[b]][c[b]];
                        ++photoCounts[kSeamCountOfByte[b]][p[b]];
                    }
                    ++part.pixels;
                }
            }
        });
        // Summed after the parallel part has ended; until then each block writes to its own counts
        // and needs no lock.
        for (const Counts& part : parts) {
            for (int t = 0; t < 6; ++t) {
                for (int v = 0; v < kToneLevels; ++v) record->counts[t][v] += part.values[t][v];
            }
            counted += part.pixels;
        }
    }
    // Too few pixels for a meaningful fit are no failure: the photo keeps its colours, and the
    // record keeps the counts gathered so far.
    if (counted < kMinSeamMatchPixels) return kStitchOk;

    ToneFitState state;
    if (!AllocJointTable(&state)) return kStitchNoMemory;
    JointTableHolder holder{&state};
    uint8_t tables[3][kToneLevels];
    for (int b = 0; b < 3; ++b) {
        uint64_t target[kToneLevels], source[kToneLevels];
        for (int v = 0; v < kToneLevels; ++v) {
            target[v] = record->counts[kSeamCountOfByte[b]][v];
            source[v] = record->counts[3 + kSeamCountOfByte[b]][v];
        }
        FitToneCurve(&state, target, source, tables[b]);
    }
    const int64_t width = std::min(photo.Header()->width, photoMask.Width());
    const int64_t height = std::min(photo.Header()->height, photoMask.Height());
    // The tables are applied to every masked pixel of the photo and not just to the overlap, which
    // avoids a visible step where the overlap ends.
    ParallelRanges(Engine().currentOwner, height, 16, 1, [&](int64_t first, int64_t end) {
        for (int64_t y = first; y < end; ++y) {
            uint8_t* row = photo.Row(y);
            for (int64_t x = 0; x < width; ++x) {
                if (!photoMask.GetBit(y, x)) continue;
                uint8_t* p = row + 3 * x;
                for (int b = 0; b < 3; ++b) p[b] = tables[b][p[b]];
            }
        }
    });
    return kStitchOk;
}

// The progress object is kept by address, so it has to outlive the call. All tables are reset
// before the style is looked at, so photos that no fit reaches, or that an early return leaves
// out, map each level to itself.
int64_t CColorCorrection::Run(int64_t level, uint8_t quiet, const CProgress& progress) {
    m_bQuiet = quiet;
    m_pProgress = &progress;
    ElementGrid& grid = m_pOptions->grid;
    for (int64_t row = 0; row < grid.rows; ++row) {
        for (int64_t col = 0; col < grid.cols; ++col) {
            if (CStitchElement* e = m_pOptions->Element(col, row)) SetIdentityTables(e);
        }
    }
    switch (grid.style) {
        case kStyleRow:
            return CorrectRow(level);
        case kStyleColumn:
            return CorrectColumn(level);
        case kStyleRing:
            return CorrectRing(level);
        case kStyleGrid:
            return CorrectGrid(level);
        default:
            return kStitchInvalid;
    }
}

// Counts the overlap of two neighbours as seen in each photo: counts[0] is the first photo,
// counts[1] the second, with three channel histograms each. The overlap comes from the first
// element, so the second must be its right neighbour when horizontal is set and its lower one
// otherwise.
int64_t CColorCorrection::PairHistograms(PairHistogram* block, int64_t col1, int64_t row1,
                                         int64_t col2, int64_t row2, int64_t level,
                                         bool horizontal) {
    CStitchElement* first = m_pOptions->Element(col1, row1);
    CStitchElement* second = m_pOptions->Element(col2, row2);
    if (!first || !second || level < 0 || level >= 62) return kStitchUnobtainable;
    CLevelPair levels(first, second, static_cast<int>(level));
    if (levels.Code() != kStitchOk) return levels.Code();
    tagRECT rects[2] = {
        horizontal ? first->overlapRight : first->overlapDown,
        horizontal ? first->overlapRightInNeighbour : first->overlapDownInNeighbour};
    if (IsRectEmpty(&rects[0]) || IsRectEmpty(&rects[1])) return kStitchInternal;
    const int64_t scale = LevelScale(static_cast<int>(level));
    // Cleared after the checks, so an early failure leaves the block as it was; callers must not
    // read it then.
    std::memset(block, 0, sizeof *block);
    CImage* images[2] = {&levels.First(), &levels.Second()};
    for (int side = 0; side < 2; ++side) {
        // The overlaps are stored at full resolution: at a scale of 8, a left edge of 1000 becomes
        // 125.
        tagRECT r{rects[side].left / scale, rects[side].top / scale, rects[side].right / scale,
                  rects[side].bottom / scale};
        // Overlaps come from registration; never count outside the bitmap.
        const tagRECT bounds = ImageBounds(*images[side]);
        // A side whose overlap misses its bitmap keeps zero counts; the fit then has no pairs and
        // falls back to the identity.
        if (!IntersectRect(&r, &r, &bounds)) continue;
        uint64_t(*triple)[kToneLevels] = block->counts[side];
        for (int64_t y = r.top; y < r.bottom; ++y) {
            const uint8_t* p = images[side]->Row(y) + 3 * r.left;
            for (int64_t x = r.left; x < r.right; ++x, p += 3) {
                ++triple[0][p[0]];
                ++triple[1][p[1]];
                ++triple[2][p[2]];
            }
        }
    }
    return kStitchOk;
}

// Rates every triple by tone range and median brightness. With three or more triples the winner
// itself is not returned but the best one from another photo; with fewer the winner is.
int CColorCorrection::ChooseReference(const PairHistogram* blocks, int64_t triples, int64_t* index,
                                      int64_t* second) {
    std::vector<TripleStats> stats(static_cast<size_t>(std::max<int64_t>(triples, 0)));
    for (int64_t j = 0; j < triples; ++j)
        stats[static_cast<size_t>(j)] = StatsOf(TripleAt(blocks, j));
    // The range to beat starts at 0, not at that of triple 0, so the first triple not skipped that
    // has a non-zero range is always taken. If there is none, the result is 0, even when 0 is to
    // be skipped.
    auto best = [&](auto skip) {
        int64_t chosen = 0;
        uint8_t range = 0;
        for (int64_t j = 0; j < triples; ++j) {
            if (skip(j)) continue;
            TripleStats current = stats[static_cast<size_t>(chosen)];
            current.range = range;
            if (Replaces(current, stats[static_cast<size_t>(j)])) {
                chosen = j;
                range = stats[static_cast<size_t>(j)].range;
            }
        }
        return chosen;
    };
    int64_t chosen = triples > 0 ? best([](int64_t) { return false; }) : 0;
    if (triples >= 3) {
        const int64_t winner = chosen;
        const bool edge = winner == 0 || winner == triples - 1;
        // Finds the other triple of the same photo: winner 3 has partner 4, and winner 4 has
        // partner 3. The first and last triple have no partner.
        const int64_t partner = winner % 2 == 1 ? winner + 1 : winner - 1;
        // The reference is the best triple among the photos other than the winner's.
        chosen = best([&](int64_t j) { return j == winner || (!edge && j == partner); });
    }
    if (chosen < 0 || chosen >= triples) chosen = 0;
    *index = chosen;
    *second = 0;
    return 1;
}

// Divides the caller's progress range evenly among the single-channel fits: 3 photos in a chain
// need 6 fits, so a range of 0 to 60 advances by 10 per fit.
void CColorCorrection::StartSteps(int64_t fits) {
    if (m_bQuiet || fits <= 0) return;
    const float from = static_cast<float>(m_pProgress->From());
    const float to = static_cast<float>(m_pProgress->To());
    m_fProgress = from;
    m_fStep = (to - from) / static_cast<float>(fits);
}

// True means that the user cancelled. The sum is kept as a fraction and rounded just for the
// report, so small steps are not lost; a quiet run neither reports nor can be cancelled here.
bool CColorCorrection::Step() {
    if (m_bQuiet) return false;
    m_fProgress += m_fStep;
    return m_pProgress->ReportAbsolute(static_cast<int64_t>(m_fProgress + 0.5f));
}

// Requires the tables of the target to be final, as they are built into those of the source; this
// is why callers work outwards from the reference. On cancellation the channels already fitted
// keep their new tables.
int64_t CColorCorrection::FitPair(ToneFitState* state, const uint64_t (*target)[kToneLevels],
                                  const uint64_t (*source)[kToneLevels],
                                  const CStitchElement* targetElement,
                                  CStitchElement* sourceElement) {
    for (int c = 0; c < 3; ++c) {
        uint8_t table[kToneLevels] = {};
        FitToneCurve(state, target[c], source[c], table);
        // Onto the target's levels first, then through the target's own tables.
        for (int v = 0; v < kToneLevels; ++v) {
            // If source level 100 matches target level 110, and the target's own table turns 110
            // into 118, the source's entry for 100 becomes 118.
            sourceElement->colourTables[c][v] = targetElement->colourTables[c][table[v]];
        }
        if (Step()) return kStitchCancelled;
    }
    return kStitchOk;
}

int64_t CColorCorrection::CorrectRow(int64_t level) {
    return CorrectChain(level, true);
}

int64_t CColorCorrection::CorrectColumn(int64_t level) {
    return CorrectChain(level, false);
}

// Serves rows and columns alike; element(i) hides the direction. Two passes start from the
// reference photo, one towards each end, so that each photo is fitted after the neighbour it
// follows.
int64_t CColorCorrection::CorrectChain(int64_t level, bool horizontal) {
    const int64_t n = horizontal ? m_pOptions->grid.cols : m_pOptions->grid.rows;
    auto element = [&](int64_t i) {
        return horizontal ? m_pOptions->Element(i, 0) : m_pOptions->Element(0, i);
    };
    if (n < 2) return kStitchOk;
    ToneFitState state;
    if (!AllocJointTable(&state)) return kStitchNoMemory;
    JointTableHolder holder{&state};
    std::unique_ptr<PairHistogram[]> blocks(new (std::nothrow) PairHistogram[n - 1]);
    if (!blocks) return kStitchNoMemory;
    // The array is not initialised when allocated; every block is filled here or the function
    // returns, so nothing below reads raw memory. Success also proves that all n elements exist,
    // which the anchor search relies on.
    for (int64_t p = 0; p + 1 < n; ++p) {
        const int64_t code = horizontal ? PairHistograms(&blocks[p], p, 0, p + 1, 0, level, true)
                                        : PairHistograms(&blocks[p], 0, p, 0, p + 1, level, false);
        if (code != kStitchOk) return code;
    }
    int64_t ref = -1;
    // The first photo marked as anchor is the reference and overrides the choice by histogram.
    for (int64_t i = 0; i < n && ref < 0; ++i) {
        if (element(i)->anchor == 1) ref = i;
    }
    if (ref < 0) {
        int64_t triple, unused;
        ChooseReference(blocks.get(), 2 * (n - 1), &triple, &unused);
        ref = ChainElementOfTriple(triple);
    }
    StartSteps(3 * (n - 1));
    // Block e holds photo e in counts[0] and photo e + 1 in counts[1]; going backwards, the latter
    // is the target.
    for (int64_t e = ref - 1; e >= 0; --e) {
        const int64_t code =
            FitPair(&state, blocks[e].counts[1], blocks[e].counts[0], element(e + 1), element(e));
        if (code != kStitchOk) return code;
    }
    // Going forwards the roles are swapped: block e - 1 has the finished photo in counts[0] and
    // the one to fit in counts[1].
    for (int64_t e = ref + 1; e < n; ++e) {
        const int64_t code = FitPair(&state, blocks[e - 1].counts[0], blocks[e - 1].counts[1],
                                     element(e - 1), element(e));
        if (code != kStitchOk) return code;
    }
    return kStitchOk;
}

// Fits nothing: the tables of a ring are set to the identity, and progress moves on by one share
// per photo, for 4 photos and a range of 0 to 100 to 25, 50, 75 and 100.
int64_t CColorCorrection::CorrectRing(int64_t) {
    const int64_t n = m_pOptions->grid.cols;
    for (int64_t i = 0; i < n; ++i) {
        if (CStitchElement* e = m_pOptions->Element(i, 0)) SetIdentityTables(e);
        if (m_bQuiet) continue;
        const int64_t from = m_pProgress->From(), to = m_pProgress->To();
        if (m_pProgress->ReportAbsolute(from + (i + 1) * (to - from) / n)) return kStitchCancelled;
    }
    return kStitchOk;
}

// Measures all horizontal overlaps but the vertical ones of the reference column alone.
// Corrections run from the reference up and down its column, and from there along each row. Empty
// cells are allowed; a chain ends at them.
int64_t CColorCorrection::CorrectGrid(int64_t level) {
    const int64_t cols = m_pOptions->grid.cols, rows = m_pOptions->grid.rows;
    if (cols <= 0 || rows <= 0) return kStitchOk;
    auto present = [&](int64_t col, int64_t row) {
        return m_pOptions->Element(col, row) != nullptr;
    };
    ToneFitState state;
    if (!AllocJointTable(&state)) return kStitchNoMemory;
    JointTableHolder holder{&state};
    const int64_t across = (cols - 1) * rows;
    // The trailing parentheses zero the blocks, so a pair with an empty cell has a range of 0 and
    // does not win the choice of reference. At least one block is requested even for a single
    // column.
    std::unique_ptr<PairHistogram[]> horizontalBlocks(
        new (std::nothrow) PairHistogram[std::max<int64_t>(across, 1)]());
    std::unique_ptr<PairHistogram[]> verticalBlocks(
        new (std::nothrow) PairHistogram[std::max<int64_t>(rows - 1, 1)]());
    if (!horizontalBlocks || !verticalBlocks) return kStitchNoMemory;
    // Each row has cols - 1 blocks: with 4 columns, the pair starting at column 1 of row 2 is
    // block 7.
    auto across_at = [&](int64_t col, int64_t row) -> PairHistogram& {
        return horizontalBlocks[row * (cols - 1) + col];
    };
    for (int64_t row = 0; row < rows; ++row) {
        for (int64_t col = 0; col + 1 < cols; ++col) {
            if (!present(col, row) || !present(col + 1, row)) continue;
            const int64_t code =
                PairHistograms(&across_at(col, row), col, row, col + 1, row, level, true);
            if (code != kStitchOk) return code;
        }
    }

    // The first present cell, for when no choice can be made or the choice is absent.
    auto firstPresent = [&](int64_t* col, int64_t* row) {
        for (int64_t r = 0; r < rows; ++r) {
            for (int64_t c = 0; c < cols; ++c) {
                if (present(c, r)) {
                    *col = c;
                    *row = r;
                    return true;
                }
            }
        }
        return false;
    };
    auto choose = [&](int64_t* col, int64_t* row) {
        // A single column has no horizontal pairs to choose from.
        if (cols >= 2) {
            int64_t j, unused;
            ChooseReference(horizontalBlocks.get(), (2 * cols - 2) * rows, &j, &unused);
            // With 4 columns there are 6 triples per row, so triple 9 is triple 3 of row 1 and
            // belongs to column 2.
            const int64_t perRow = 2 * cols - 2, i = j % perRow;
            *row = j / perRow;
            *col = ChainElementOfTriple(i);
            if (present(*col, *row)) return true;
        }
        return firstPresent(col, row);
    };
    int64_t refCol = -1, refRow = -1;
    for (int64_t row = 0; row < rows; ++row) {
        for (int64_t col = 0; col < cols; ++col) {
            CStitchElement* e = m_pOptions->Element(col, row);
            if (e && e->anchor == 1) {
                refCol = col;
                refRow = row;
                break;
            }
        }
    }
    // Neither an anchor nor any photo in the grid: nothing to correct.
    if (refCol < 0 && !choose(&refCol, &refRow)) return kStitchOk;

    // Fills the vertical blocks for the current reference column, so it must run again whenever
    // refCol changes.
    auto takeColumn = [&]() -> int64_t {
        for (int64_t r = 0; r + 1 < rows; ++r) {
            std::memset(&verticalBlocks[r], 0, sizeof(PairHistogram));
            if (!present(refCol, r) || !present(refCol, r + 1)) continue;
            const int64_t code =
                PairHistograms(&verticalBlocks[r], refCol, r, refCol, r + 1, level, false);
            if (code != kStitchOk) return code;
        }
        return kStitchOk;
    };
    // When the column cannot be measured, the reference is chosen by histogram instead and
    // measured once more; a second failure is final.
    if (takeColumn() != kStitchOk) {
        if (!choose(&refCol, &refRow)) return kStitchOk;
        if (const int64_t code = takeColumn(); code != kStitchOk) return code;
    }

    // Only a photo that a chain from the reference reaches is fitted, and only onto one.
    std::vector<uint8_t> reached(static_cast<size_t>(cols * rows), 0);
    auto isReached = [&](int64_t col, int64_t row) {
        return reached[static_cast<size_t>(row * cols + col)] != 0;
    };
    reached[static_cast<size_t>(refRow * cols + refCol)] = 1;
    auto link = [&](const PairHistogram& block, int targetSide, int64_t targetCol,
                    int64_t targetRow, int64_t sourceCol, int64_t sourceRow) -> int64_t {
        // A target that no chain has reached ends the chain here, so the photos behind an empty
        // cell keep their identity tables instead of following an uncorrected neighbour.
        if (!isReached(targetCol, targetRow) || !present(sourceCol, sourceRow)) return kStitchOk;
        const int64_t code = FitPair(&state, block.counts[targetSide], block.counts[1 - targetSide],
                                     m_pOptions->Element(targetCol, targetRow),
                                     m_pOptions->Element(sourceCol, sourceRow));
        reached[static_cast<size_t>(sourceRow * cols + sourceCol)] = 1;
        return code;
    };
    // Counts a full grid without its reference; with empty cells fewer fits take place, and
    // progress stops short of its end.
    StartSteps(3 * cols * rows - 3);
    // Upwards the lower cell of each block is the finished one, hence target side 1; downwards it
    // is side 0.
    for (int64_t r = refRow; r >= 1; --r) {
        if (const int64_t code = link(verticalBlocks[r - 1], 1, refCol, r, refCol, r - 1)) {
            return code;
        }
    }
    for (int64_t r = refRow; r + 1 < rows; ++r) {
        if (const int64_t code = link(verticalBlocks[r], 0, refCol, r, refCol, r + 1)) {
            return code;
        }
    }
    // The column must be complete by now, since its cells are the starting targets of the rows. A
    // row whose cell in the reference column was not reached stays uncorrected.
    for (int64_t row = 0; row < rows; ++row) {
        for (int64_t col = refCol; col >= 1; --col) {
            if (const int64_t code = link(across_at(col - 1, row), 1, col, row, col - 1, row)) {
                return code;
            }
        }
        for (int64_t col = refCol; col + 1 < cols; ++col) {
            if (const int64_t code = link(across_at(col, row), 0, col, row, col + 1, row)) {
                return code;
            }
        }
    }
    return kStitchOk;
}

}  // namespace stitch
