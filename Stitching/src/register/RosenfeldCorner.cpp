/*
 * Turns a rectangle of an image into spread-out corner positions. Detect runs ComputeResponse,
 * which makes a smoothed grey copy, computes the response map and collects sorted maxima into
 * m_pCandidates; Detect then thins that list and shifts it to image coordinates. Until that shift,
 * positions are relative to the region. The grey copy and the map are both packed at the region's
 * width, which the stages must agree on.
 */
#include "RosenfeldCorner.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "Image.h"

namespace stitch {

namespace {

// Responses stay below 1,100; a larger map value would overflow when a maximum is marked.
constexpr int32_t kLargestMapValue = INT16_MAX / 2;
// Beyond this many maxima only the strongest strengths are kept (with their ties).
constexpr int64_t kCandidateCap = 80;

}  // namespace

void GreyRow(const uint8_t* bgr, uint8_t* out, int n) {
    for (int i = 0; i < n; ++i) {
        const uint8_t* p = bgr + 3 * i;
        // The weights add up to 1024, so white gives 255 again and the result fits its byte.
        out[i] = static_cast<uint8_t>((117 * p[0] + 601 * p[1] + 306 * p[2]) >> 10);
    }
}

void SmoothRow121(const uint8_t* in, uint8_t* out, int n) {
    if (n <= 0) return;
    if (n == 1) {
        out[0] = in[0];
        return;
    }
    // Repeating the edge pixel turns in[0] + 2 in[0] + in[1] into 3 in[0] + in[1]: values 8 and 4
    // give 7.
    out[0] = static_cast<uint8_t>((3 * in[0] + in[1]) >> 2);
    for (int i = 1; i < n - 1; ++i)
        out[i] = static_cast<uint8_t>((in[i - 1] + 2 * in[i] + in[i + 1]) >> 2);
    out[n - 1] = static_cast<uint8_t>((in[n - 2] + 3 * in[n - 1]) >> 2);
}

void GreyRegion(CImage* image, uint8_t* out, const CornerRegion* r) {
    const int w = r->right - r->left + 1;
    const int h = r->bottom - r->top + 1;
    if (w <= 0 || h <= 0) return;
    // One grey row and three smoothed rows (previous, current, next) that rotate.
    std::vector<uint8_t> buffer(static_cast<size_t>(4) * static_cast<size_t>(w));
    uint8_t* grey = buffer.data();
    uint8_t* rows[3] = {grey + w, grey + 2 * w, grey + 3 * w};
    auto smoothRow = [&](int y, uint8_t* dst) {
        GreyRow(image->Row(r->top + y) + 3 * static_cast<int64_t>(r->left), grey, w);
        SmoothRow121(grey, dst, w);
    };
    smoothRow(0, rows[1]);
    // The first row stands in as its own predecessor, the vertical counterpart of the repeated
    // edge pixel.
    std::copy(rows[1], rows[1] + w, rows[0]);
    for (int y = 0; y < h; ++y) {
        if (y + 1 < h) {
            smoothRow(y + 1, rows[2]);
        } else {
            // The last row is repeated, so nothing below the region is read.
            std::copy(rows[1], rows[1] + w, rows[2]);
        }
        uint8_t* dst = out + static_cast<int64_t>(y) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = static_cast<uint8_t>((rows[0][x] + 2 * rows[1][x] + rows[2][x]) >> 2);
        // Current becomes previous and next becomes current; the oldest buffer moves to the end,
        // where the next turn overwrites it.
        std::rotate(rows, rows + 1, rows + 3);
    }
}

int32_t CornerResponseMap(const uint8_t* g, int64_t w, int64_t h, int16_t* map) {
    std::fill(map, map + w * h, int16_t{0});
    int32_t largest = 0;
    for (int64_t y = 1; y + 1 < h; ++y) {
        for (int64_t x = 1; x + 1 < w; ++x) {
            const uint8_t* c = g + y * w + x;
            const int32_t dx = c[1] - c[-1];
            const int32_t dy = c[w] - c[-w];
            const int32_t dxx = c[-1] + c[1] - 2 * c[0];
            const int32_t dyy = c[-w] + c[w] - 2 * c[0];
            const int32_t dxy = c[w + 1] - c[w - 1] - c[-w + 1] + c[-w - 1];
            // The cross term can make this negative. Such values stay in the map but are never
            // candidates, because the threshold is at least 1.
            const int32_t num = std::abs(dxx) * dy * dy + std::abs(dyy) * dx * dx -
                                2 * std::abs(dx) * std::abs(dy) * std::abs(dxy);
            // The added 1 keeps flat areas from dividing by zero. With dx = dy = 10, dxx = dyy =
            // 20 and dxy = 0 the response is 4000 / 201 = 19.
            const int32_t response = num / (dx * dx + dy * dy + 1);
            map[y * w + x] = static_cast<int16_t>(response);
            largest = std::max(largest, response);
        }
    }
    return largest;
}

// Works in two scans: the first marks maxima in the map and counts them per strength, the second
// places each marked entry directly at its sorted position.
bool CollectCornerCandidates(int16_t* map, int64_t w, int64_t h, int32_t maxValue,
                             int32_t threshold, std::vector<CornerCandidate>* out) {
    out->clear();
    if (h <= 4 || w <= 4 || threshold < 1 || threshold > maxValue || maxValue > kLargestMapValue)
        return false;
    std::vector<int64_t> bins(static_cast<size_t>(maxValue - threshold + 1), 0);
    int64_t count = 0;
    for (int64_t y = 2; y < h - 2; ++y) {
        for (int64_t x = 2; x < w - 2; ++x) {
            int16_t* c = map + y * w + x;
            const int32_t r = *c;
            // The comparison is strict, so neighbours of equal strength exclude each other. The
            // left and upper neighbours may already be raised, but a raised one was larger than r
            // beforehand, so the outcome is the same.
            if (r >= threshold && r > c[-1] && r > c[1] && r > c[-w] && r > c[w]) {
                ++count;
                ++bins[static_cast<size_t>(r - threshold)];
                *c = static_cast<int16_t>(r + maxValue);
            }
        }
    }
    if (count == 0) return false;
    int64_t cut = 0;
    if (count > kCandidateCap) {
        int64_t sum = 0;
        // Counts down from the strongest bin until the cap is passed, then keeps that whole bin:
        // 50 entries followed by 40 weaker ones keep all 90.
        for (int64_t b = static_cast<int64_t>(bins.size()) - 1; b >= 0; --b) {
            sum += bins[static_cast<size_t>(b)];
            if (sum > kCandidateCap) {
                cut = b;
                count = sum;
                break;
            }
        }
    }
    // Counting sort: a strength's entries start after those of all stronger ones.
    std::vector<int64_t> next(bins.size(), 0);
    // With two entries in the strongest bin and three in the next, their start positions are 0 and
    // 2.
    int64_t above = 0;
    for (int64_t b = static_cast<int64_t>(bins.size()) - 1; b >= cut; --b) {
        next[static_cast<size_t>(b)] = above;
        above += bins[static_cast<size_t>(b)];
    }
    out->assign(static_cast<size_t>(count), CornerCandidate{0, 0, 0});
    for (int64_t y = 2; y < h - 2; ++y) {
        for (int64_t x = 2; x < w - 2; ++x) {
            const int32_t v = map[y * w + x];
            // Unmarked values are at most maxValue and marked ones at least one more, so this test
            // finds exactly the maxima of the first scan.
            if (v <= maxValue) continue;
            const int32_t r = v - maxValue;
            if (r - threshold < cut) continue;
            (*out)[static_cast<size_t>(next[static_cast<size_t>(r - threshold)]++)] = {
                x, y, static_cast<int16_t>(r)};
        }
    }
    return true;
}

// Greedy choice: a strong corner blocks weaker ones in the square around it, so the input has to
// be sorted strongest first.
int SelectSpacedCorners(const CornerCandidate* candidates, int64_t n, int32_t spacing, int maxCount,
                        tagPOINT* out) {
    int accepted = 0;
    for (int64_t i = 0; i < n && accepted < maxCount; ++i) {
        const CornerCandidate& c = candidates[i];
        bool near = false;
        for (int k = 0; k < accepted && !near; ++k)
            near = std::abs(out[k].x - c.x) <= spacing && std::abs(out[k].y - c.y) <= spacing;
        if (!near) out[accepted++] = {c.x, c.y};
    }
    return accepted;
}

bool CRosenfeldCorner::ComputeResponse() {
    m_pCandidates.clear();
    m_nCandidates = 0;
    const CornerRegion& r = m_region;
    const int64_t w = static_cast<int64_t>(r.right) - r.left + 1;
    const int64_t h = static_cast<int64_t>(r.bottom) - r.top + 1;
    // The interior maxima need two pixels of margin on every side.
    if (w < 5 || h < 5) return false;
    const DibInfoHeader* header = m_pImage ? m_pImage->Header() : nullptr;
    if (!header || !m_pImage->Bits() || header->bitCount != 24) return false;
    if (r.left < 0 || r.top < 0 || r.right >= header->width || r.bottom >= header->height)
        return false;
    try {
        std::vector<int16_t> map;
        int32_t largest;
        {
            // Rows are packed at w; rounding the width up only leaves spare bytes at the end. The
            // block frees the grey copy before candidates are collected.
            std::vector<uint8_t> grey(static_cast<size_t>(((w + 3) & ~int64_t{3}) * h));
            GreyRegion(m_pImage, grey.data(), &r);
            map.resize(grey.size());
            largest = CornerResponseMap(grey.data(), w, h, map.data());
        }
        // With 3 tenths and a largest response of 57 this is 171 / 10 + 1 = 18. A flat region has
        // largest 0 and threshold 1, and so fails the next test.
        const int64_t threshold = static_cast<int64_t>(m_nThreshold) * largest / 10 + 1;
        if (threshold > largest) return false;
        if (!CollectCornerCandidates(map.data(), w, h, largest, static_cast<int32_t>(threshold),
                                     &m_pCandidates))
            return false;
    } catch (const std::bad_alloc&) {
        m_pCandidates.clear();
        return false;
    }
    m_nCandidates = static_cast<int32_t>(m_pCandidates.size());
    return true;
}

int CRosenfeldCorner::Detect(int maxCount, tagPOINT* out) {
    if (!out || maxCount <= 0 || !ComputeResponse()) return 0;
    const int64_t w = static_cast<int64_t>(m_region.right) - m_region.left + 1;
    const int64_t h = static_cast<int64_t>(m_region.bottom) - m_region.top + 1;
    // Replaces the spacing given to the constructor: a 400 x 300 region gives 15, a shorter side
    // of 60 gives 4 and one of 1000 gives 32.
    m_nMinSpacing = static_cast<int32_t>(std::clamp<int64_t>(std::min(w, h) / 20, 4, 32));
    const int n =
        SelectSpacedCorners(m_pCandidates.data(), m_nCandidates, m_nMinSpacing, maxCount, out);
    for (int i = 0; i < n; ++i) {
        out[i].x += m_region.left;
        out[i].y += m_region.top;
    }
    return n;
}

}  // namespace stitch
