#pragma once

#include <cstdint>
#include <vector>

#include "ByteCount.h"

// A packed 24-bit test picture (blue, green, red; rows padded to 4 bytes) whose spare row
// bytes carry a marker, so that writes past a row's pixels show.
struct TestPicture {
    static constexpr std::uint8_t kSpare = 0xA5;

    TestPicture(std::int32_t w, std::int32_t h)
        : width(w),
          height(h),
          stride(static_cast<std::int32_t>(lomo::PackedRowBytes(w))),
          bytes(static_cast<std::size_t>(stride) * h, kSpare) {}

    // Every pixel from a function of its position giving {blue, green, red}.
    template <typename Fn>
    static TestPicture Make(std::int32_t w, std::int32_t h, Fn fn) {
        TestPicture p(w, h);
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                const auto bgr = fn(x, y);
                std::uint8_t* px = p.at(x, y);
                px[0] = bgr[0];
                px[1] = bgr[1];
                px[2] = bgr[2];
            }
        }
        return p;
    }

    // A deterministic pseudo-random picture.
    static TestPicture Noise(std::int32_t w, std::int32_t h, std::uint32_t seed = 1) {
        TestPicture p(w, h);
        std::uint32_t s = seed;
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < 3 * w; ++x) {
                s = s * 1664525u + 1013904223u;
                p.data()[static_cast<std::size_t>(y) * p.stride + x] =
                    static_cast<std::uint8_t>(s >> 24);
            }
        }
        return p;
    }

    std::uint8_t* data() { return bytes.data(); }
    std::uint8_t* at(std::int32_t x, std::int32_t y) {
        return bytes.data() + static_cast<std::size_t>(y) * stride + 3 * x;
    }

    bool sparesIntact() const {
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 3 * width; x < stride; ++x) {
                if (bytes[static_cast<std::size_t>(y) * stride + x] != kSpare) return false;
            }
        }
        return true;
    }

    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;
    std::vector<std::uint8_t> bytes;
};

inline std::vector<std::uint8_t> Bgr(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
    return {b, g, r};
}
