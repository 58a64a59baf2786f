#include "EngineRandom.h"

namespace stitch {

namespace {

// A 64-bit linear congruential generator; the high bits are the well-mixed ones.
constexpr uint64_t kMultiplier = 6364136223846793005ULL;
constexpr uint64_t kIncrement = 1442695040888963407ULL;

uint64_t StateFromSeed(uint32_t seed) {
    return seed * kMultiplier + kIncrement;
}

uint64_t g_state = StateFromSeed(1);

}  // namespace

void EngineSrand(uint32_t seed) {
    g_state = StateFromSeed(seed);
}

int32_t EngineRand() {
    g_state = g_state * kMultiplier + kIncrement;
    return static_cast<int32_t>(g_state >> 33);
}

}  // namespace stitch
