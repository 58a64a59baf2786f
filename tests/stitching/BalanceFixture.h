// Photos of one textured scene loaded into a handle, for the exposure and colour stages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "Photo.h"
#include "StitchEngine.h"
#include "StitchOptions.h"

using namespace stitch;

namespace balance {

// Squeezes a picture into [low, low + span * 255] so that offsets and gains do not clip.
inline testhost::Photo Squeezed(testhost::Photo photo, int low, double span) {
    for (uint8_t& b : photo.bgr) b = static_cast<uint8_t>(low + static_cast<int>(b * span));
    return photo;
}

// A picture of one grey level per side: left of `split` grey `left`, from it on `right`.
inline testhost::Photo Halves(int64_t w, int64_t h, int64_t split, uint8_t left, uint8_t right) {
    testhost::Photo p(w, h);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            uint8_t* px = p.At(x, y);
            px[0] = px[1] = px[2] = x < split ? left : right;
        }
    }
    return p;
}

// A handle of the given style whose photos are loaded (pyramids built) through a test host.
class LoadedSet {
  public:
    LoadedSet(int style, const std::vector<testhost::Photo>& photos) {
        m_table = m_host.Table();
        m_handle = StitchCreate(style, 0, 0, &m_table);
        std::vector<tagPOINT> sizes;
        testhost::NameTable names;
        for (size_t i = 0; i < photos.size(); ++i) {
            const std::string name = "/views/v" + std::to_string(i) + ".jpg";
            m_host.AddPhoto(name, photos[i]);
            names.Add(name);
            sizes.push_back({photos[i].width, photos[i].height});
        }
        m_code = m_handle ? StitchSetImages(m_handle, names.Count(), names.Data(), sizes.data())
                          : kStitchInvalid;
        m_host.ClearReports();
    }
    ~LoadedSet() { StitchDestroy(m_handle); }
    LoadedSet(const LoadedSet&) = delete;
    LoadedSet& operator=(const LoadedSet&) = delete;

    bool Ok() const { return m_code == kStitchOk; }
    CStitchOptions* Handle() { return m_handle; }
    testhost::EngineHost& Host() { return m_host; }
    CStitchElement& At(int64_t col, int64_t row) {
        return m_handle->grid.elements[m_handle->grid.cols * row + col];
    }
    // Lays the photos out as cols x rows (grid style).
    void SetGrid(int64_t cols, int64_t rows) {
        m_handle->grid.cols = cols;
        m_handle->grid.rows = rows;
        m_handle->grid.count = cols * rows;
    }

  private:
    testhost::EngineHost m_host;
    StitchCallbacks m_table{};
    StitchHandle m_handle = nullptr;
    int64_t m_code = kStitchInvalid;
};

}  // namespace balance
