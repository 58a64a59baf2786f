// Warped photo pairs in memory for the seam and blending tests: a scene rendered into
// two overlapping placements, an engine handle with a private temporary folder and a
// row of element records.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "EngineHost.h"
#include "EngineState.h"
#include "Image.h"
#include "Mask.h"
#include "SeamBlender.h"
#include "StitchOptions.h"
#include "TempDir.h"

using namespace stitch;

namespace seamtest {

using Bgr = std::array<uint8_t, 3>;
// Colour and coverage at a panorama pixel.
using PixelFn = std::function<Bgr(int64_t x, int64_t y)>;
using CoverFn = std::function<bool(int64_t x, int64_t y)>;

// A textured scene with values in 20..219, so that offsets of +-30 stay in range.
inline Bgr Scene(int64_t x, int64_t y) {
    Bgr v{};
    for (int c = 0; c < 3; ++c) {
        uint32_t h = static_cast<uint32_t>(x * 73856093) ^ static_cast<uint32_t>(y * 19349663) ^
                     static_cast<uint32_t>((c + 1) * 83492791);
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        v[c] = static_cast<uint8_t>(20 + h % 200);
    }
    return v;
}

inline Bgr Shifted(Bgr v, int delta) {
    for (auto& c : v) c = static_cast<uint8_t>(c + delta);
    return v;
}

// A warped photo: a 24-bit image and its coverage mask, placed on the panorama.
class Warped {
  public:
    Warped(const tagRECT& place, const PixelFn& colour, const CoverFn& cover = {})
        : m_place(place),
          m_image(place.right - place.left, place.bottom - place.top, 24),
          m_mask(place.right - place.left, place.bottom - place.top) {
        m_image.Lock();
        for (int64_t y = 0; y < Height(); ++y) {
            for (int64_t x = 0; x < Width(); ++x) {
                const int64_t px = place.left + x, py = place.top + y;
                const Bgr v = colour(px, py);
                std::memcpy(At(x, y), v.data(), 3);
                m_mask.SetBit(y, x, !cover || cover(px, py));
            }
        }
    }
    ~Warped() { m_image.Unlock(); }

    int64_t Width() const { return m_place.right - m_place.left; }
    int64_t Height() const { return m_place.bottom - m_place.top; }
    const tagRECT& Place() const { return m_place; }
    CImage* Image() { return &m_image; }
    CMask* Mask() { return &m_mask; }
    uint8_t* At(int64_t x, int64_t y) { return m_image.Row(y) + 3 * x; }
    // The pixel at a panorama position.
    Bgr Pano(int64_t px, int64_t py) {
        const uint8_t* p = At(px - m_place.left, py - m_place.top);
        return {p[0], p[1], p[2]};
    }
    bool CoversPano(int64_t px, int64_t py) const {
        return m_mask.GetBit(py - m_place.top, px - m_place.left);
    }
    // The pixels as bytes, to tell whether anything changed.
    std::vector<uint8_t> Snapshot() {
        std::vector<uint8_t> bytes;
        for (int64_t y = 0; y < Height(); ++y) bytes.insert(bytes.end(), At(0, y), At(Width(), y));
        bytes.insert(bytes.end(), m_mask.Bits(), m_mask.Bits() + m_mask.Size());
        return bytes;
    }

  private:
    tagRECT m_place;
    CImage m_image;
    CMask m_mask;
};

// A handle whose temporary files go to a private folder, with a row of two photos
// (element (0, 0) owns the seam of the pair), and a host that records progress.
class SeamFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine().callbacks = host.Table();
        std::strncpy(opts.tempPath, dir.Path().c_str(), sizeof opts.tempPath - 1);
        opts.finestLevel = 2;
        opts.coarsestLevel = 4;
        SetGrid(kStyleRow, 2, 1);
    }
    // After the photos of derived fixtures are gone, which the host's slots must free.
    ~SeamFixture() override { Engine().callbacks = StitchCallbacks{}; }

    void SetGrid(int32_t style, int64_t cols, int64_t rows) {
        delete[] opts.grid.elements;
        opts.grid.elements = new CStitchElement[static_cast<size_t>(cols * rows)];
        opts.grid.style = style;
        opts.grid.cols = cols;
        opts.grid.rows = rows;
        opts.grid.count = cols * rows;
        opts.elementCapacity = cols * rows;
    }
    CStitchElement* Owner() { return opts.Element(0, 0); }
    CProgress Progress() { return CProgress(&cancel); }

    // Blends B over A along their overlap, as the composers do.
    int64_t BlendPair(Warped& a, Warped& b, bool horizontal, CSeamBlender** out = nullptr) {
        blender = std::make_unique<CSeamBlender>(a.Image(), a.Mask(), b.Image(), b.Mask(), &opts);
        if (out) *out = blender.get();
        tagRECT overlap{};
        const tagRECT pa = a.Place(), pb = b.Place();
        overlap = {std::max(pa.left, pb.left), std::max(pa.top, pb.top),
                   std::min(pa.right, pb.right), std::min(pa.bottom, pb.bottom)};
        return blender->Blend(overlap, pa, pb, Owner(), horizontal, 0, 100, Progress());
    }

    testhost::EngineHost host;
    testhost::TempDir dir;
    CStitchOptions opts;
    uint8_t cancel = 0;
    std::unique_ptr<CSeamBlender> blender;
};

// Placements of a left-right pair (B starts `offset` columns into A) and of an
// upper-lower pair in the engine's sense (B starts `offset` rows into A).
inline tagRECT PlaceA(int64_t w, int64_t h) {
    return {0, 0, w, h};
}
inline tagRECT PlaceB(bool horizontal, int64_t w, int64_t h, int64_t offset) {
    return horizontal ? tagRECT{offset, 0, offset + w, h} : tagRECT{0, offset, w, offset + h};
}

// Every point of the seam path in order, as (row, column or -1).
inline std::vector<std::pair<int64_t, int64_t>> SeamPoints(const uint16_t* path) {
    std::vector<std::pair<int64_t, int64_t>> points;
    for (int64_t i = 2; i < path[0]; ++i) {
        const int64_t row = int64_t{path[1]} - (i - 2);
        points.emplace_back(row, path[i] == kSeamNoPoint ? -1 : int64_t{path[i]});
    }
    return points;
}

}  // namespace seamtest
