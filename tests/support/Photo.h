// Photos made in memory: 24-bit, blue-green-red, rows from the top down.
#pragma once

#include <cstdint>
#include <vector>

#include "StitchEngine.h"

namespace testhost {

struct Photo {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint8_t> bgr;  // width * height * 3, top row first

    Photo() = default;
    Photo(int64_t w, int64_t h) : width(w), height(h), bgr(static_cast<size_t>(w * h * 3), 0) {}
    uint8_t* At(int64_t x, int64_t y) { return &bgr[static_cast<size_t>((y * width + x) * 3)]; }
    const uint8_t* At(int64_t x, int64_t y) const {
        return &bgr[static_cast<size_t>((y * width + x) * 3)];
    }
};

// A smooth, richly textured picture (sums of blobs and edges) that every offset tells apart.
Photo MakeTexturedPhoto(int64_t width, int64_t height, uint32_t seed);
// The view [x, x + w) x [y, y + h) of a picture (top-down coordinates).
Photo CropView(const Photo& scene, int64_t x, int64_t y, int64_t w, int64_t h);
// Adds uniform noise of +-amplitude and a brightness offset, clamped to 0..255.
void AddNoiseAndBrightness(Photo& photo, int amplitude, int offset, uint32_t seed);

// The photo as a bottom-up 24-bit engine bitmap block allocated with malloc (80-byte header).
DIB* PhotoToDib(const Photo& photo);
// A block of any supported bit count with a zeroed body.
DIB* MakeDib(int64_t width, int64_t height, int bits);
// Reads a 24-bit block back into a top-down photo.
Photo DibToPhoto(const DIB* block);

// The background colour tests stitch on: no test scene reaches it, so every uncovered pixel
// shows.
constexpr uint64_t kBackground = 0xFF00FF;

// Pixels of a 24-bit result inside the crop (stored rows) that show kBackground.
int64_t BackgroundPixels(const DIB* result, const tagRECT& crop);
// Their share of the crop's pixels.
double BackgroundShare(const DIB* result, const tagRECT& crop);

}  // namespace testhost
