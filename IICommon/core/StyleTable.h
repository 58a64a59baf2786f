#pragma once

#include <cstdint>

namespace lomo {

// Grid points per axis of the fixed colour look; levels 16 i, with 16 standing for 256.
inline constexpr int kStyleGridPoints = 17;
inline constexpr int kStyleTableSize = kStyleGridPoints * kStyleGridPoints * kStyleGridPoints;

// Planes 0, 1, 2 give the output blue, green and red of the grid point (r, g, b) at
// index r * 289 + g * 17 + b (red the slowest axis).
extern const std::uint8_t kStyleTable[3][kStyleTableSize];

}  // namespace lomo
