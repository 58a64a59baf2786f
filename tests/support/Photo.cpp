/*
 * Makes and alters top-down test photos and converts them to and from bottom-up bitmap blocks
 * whose pixels start 80 bytes in. PhotoToDib fills a block from MakeDib with the rows flipped, and
 * DibToPhoto flips them back, so a round trip keeps the pixels. The background counters read a
 * result block in place, in stored row order. Blocks come from calloc and belong to the caller,
 * who releases them with free.
 */
#include "Photo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "Rect.h"

using namespace stitch;

namespace testhost {

Photo MakeTexturedPhoto(int64_t width, int64_t height, uint32_t seed) {
    Photo p(width, height);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Blob {
        double x, y, r, b, g, red;
    };
    // Blob count grows with the area so that every region has structure.
    const int64_t blobs = std::max<int64_t>(24, width * height / 900);
    std::vector<Blob> list;
    list.reserve(static_cast<size_t>(blobs));
    for (int64_t i = 0; i < blobs; ++i) {
        // Braced initialisers are evaluated left to right, so the draws happen in a fixed order
        // and a seed repeats its picture.
        list.push_back({u(rng) * width, u(rng) * height, 3.0 + u(rng) * 14.0, u(rng) * 255.0,
                        u(rng) * 255.0, u(rng) * 255.0});
    }
    // Blending is done in doubles and rounded once at the end, so overlapping blobs do not pile up
    // rounding errors.
    std::vector<double> acc(static_cast<size_t>(width * height * 3), 0.0);
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            double* a = &acc[static_cast<size_t>((y * width + x) * 3)];
            a[0] = 60.0 + 40.0 * std::sin(x * 0.05 + y * 0.021);
            a[1] = 70.0 + 40.0 * std::sin(y * 0.043 - x * 0.017);
            a[2] = 80.0 + 40.0 * std::cos((x + y) * 0.031);
        }
    }
    for (const Blob& b : list) {
        // The window ends three radii out, where the weight is exp(-9), about 0.00012: less than a
        // twentieth of a grey level even for a difference of 255.
        const int64_t x0 = std::max<int64_t>(0, static_cast<int64_t>(b.x - 3 * b.r));
        const int64_t x1 = std::min<int64_t>(width - 1, static_cast<int64_t>(b.x + 3 * b.r));
        const int64_t y0 = std::max<int64_t>(0, static_cast<int64_t>(b.y - 3 * b.r));
        const int64_t y1 = std::min<int64_t>(height - 1, static_cast<int64_t>(b.y + 3 * b.r));
        for (int64_t y = y0; y <= y1; ++y) {
            for (int64_t x = x0; x <= x1; ++x) {
                const double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.r * b.r);
                const double w = std::exp(-d2);
                double* a = &acc[static_cast<size_t>((y * width + x) * 3)];
                // Moves the pixel towards the blob's colour, so later blobs cover earlier ones and
                // values stay within 0 to 255. A 60 under a blob of 200 at weight 0.5 becomes 130.
                a[0] += (b.b - a[0]) * w;
                a[1] += (b.g - a[1]) * w;
                a[2] += (b.red - a[2]) * w;
            }
        }
    }
    for (size_t i = 0; i < acc.size(); ++i) {
        p.bgr[i] = static_cast<uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
    }
    return p;
}

Photo CropView(const Photo& scene, int64_t x, int64_t y, int64_t w, int64_t h) {
    Photo v(w, h);
    // Rows are copied whole without clipping, so the view must lie inside the scene.
    for (int64_t r = 0; r < h; ++r) {
        std::memcpy(v.At(0, r), scene.At(x, y + r), static_cast<size_t>(w * 3));
    }
    return v;
}

void AddNoiseAndBrightness(Photo& photo, int amplitude, int offset, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> n(-amplitude, amplitude);
    // The sum is formed in int before clamping, so 250 + 10 + 5 ends at 255 instead of wrapping to
    // 9. Each channel byte draws its own noise.
    for (uint8_t& b : photo.bgr) b = static_cast<uint8_t>(std::clamp(b + offset + n(rng), 0, 255));
}

DIB* MakeDib(int64_t width, int64_t height, int bits) {
    const int64_t palette = DibPaletteEntries(bits);
    auto* block = static_cast<uint8_t*>(std::calloc(1, DibBlockSize(width, height, bits)));
    const DibInfoHeader h = DibHeader(width, height, bits, 72);
    std::memcpy(block, &h, sizeof h);
    for (int64_t i = 0; i < palette; ++i) {
        // Two entries become black and white; in a larger palette entry i is grey level i. The
        // fourth byte stays zero from calloc.
        const uint8_t v = static_cast<uint8_t>(palette == 2 ? i * 255 : i);
        uint8_t* e = block + 80 + i * 4;
        e[0] = e[1] = e[2] = v;
    }
    return reinterpret_cast<DIB*>(block);
}

DIB* PhotoToDib(const Photo& photo) {
    DIB* block = MakeDib(photo.width, photo.height, 24);
    auto* bits = reinterpret_cast<uint8_t*>(block) + 80;
    const int64_t stride = DibStride(photo.width, 24);
    for (int64_t y = 0; y < photo.height; ++y) {
        // Top row 0 goes to stored row height - 1. Only width * 3 bytes are copied, so any padding
        // up to the stride stays zero.
        std::memcpy(bits + (photo.height - 1 - y) * stride, photo.At(0, y),
                    static_cast<size_t>(photo.width * 3));
    }
    return block;
}

// The block must be 24-bit: the header's size is used, but its bit count is not checked.
Photo DibToPhoto(const DIB* block) {
    DibInfoHeader h;
    std::memcpy(&h, block, sizeof h);
    Photo p(h.width, h.height);
    const auto* bits = reinterpret_cast<const uint8_t*>(block) + 80;
    const int64_t stride = DibStride(h.width, 24);
    for (int64_t y = 0; y < h.height; ++y) {
        std::memcpy(p.At(0, y), bits + (h.height - 1 - y) * stride,
                    static_cast<size_t>(h.width * 3));
    }
    return p;
}

int64_t BackgroundPixels(const DIB* result, const tagRECT& crop) {
    DibInfoHeader h;
    std::memcpy(&h, result, sizeof h);
    const auto* bits = reinterpret_cast<const uint8_t*>(result) + 80;
    const int64_t stride = DibStride(h.width, 24);
    int64_t background = 0;
    // The crop is already in stored rows, so y is not flipped here; right and bottom are
    // exclusive.
    for (int64_t y = crop.top; y < crop.bottom; ++y) {
        for (int64_t x = crop.left; x < crop.right; ++x) {
            const uint8_t* p = bits + y * stride + 3 * x;
            // The lowest byte of kBackground is compared with the first stored byte, so a match
            // reads 255, 0, 255. All three must be equal, and the result adds 0 or 1.
            background += p[0] == (kBackground & 0xFF) && p[1] == (kBackground >> 8 & 0xFF) &&
                          p[2] == (kBackground >> 16 & 0xFF);
        }
    }
    return background;
}

double BackgroundShare(const DIB* result, const tagRECT& crop) {
    // The divisor is at least 1, so a crop of zero area gives a share of 0 instead of 0 / 0.
    return static_cast<double>(BackgroundPixels(result, crop)) /
           static_cast<double>(
               std::max<int64_t>(stitch::RectWidth(crop) * stitch::RectHeight(crop), 1));
}

}  // namespace testhost
