// The engine's one process-wide source of random draws. It is ours rather than the C
// library's so that a seed gives the same draws on every platform and in every process.
#pragma once

#include <cstdint>

namespace stitch {

// Largest value EngineRand returns.
constexpr int32_t kEngineRandMax = 2147483647;

// Restarts the sequence; the sequence before the first call is that of seed 1.
void EngineSrand(uint32_t seed);
// The next draw, uniform in 0..kEngineRandMax.
int32_t EngineRand();

}  // namespace stitch
