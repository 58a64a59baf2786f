// The engine's own pseudo-random generator: the additive feedback generator of the C
// library's rand(), so that a seed gives one sequence on every machine, in rand()'s range
// 0 to 2^31 - 1.
#pragma once

#include <cstdint>

namespace mosaic {

class TessaraRandom {
  public:
    static constexpr int32_t kMax = 2147483647;

    explicit TessaraRandom(uint32_t seed = 0) { seed_(seed); }

    void seed_(uint32_t seed) {
        // Seed 0 starts as 1, as the C library's does.
        int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
        m_state[0] = static_cast<uint32_t>(word);
        for (int i = 1; i < 31; ++i) {
            // 16807 * word mod (2^31 - 1) without overflow (Schrage).
            const int32_t hi = word / 127773;
            const int32_t lo = word % 127773;
            word = 16807 * lo - 2836 * hi;
            if (word < 0) word += 2147483647;
            m_state[i] = static_cast<uint32_t>(word);
        }
        m_front = 3;
        m_rear = 0;
        for (int i = 0; i < 310; ++i) next();
    }

    int32_t next() {
        m_state[m_front] += m_state[m_rear];
        const auto result = static_cast<int32_t>(m_state[m_front] >> 1);
        m_front = m_front + 1 == 31 ? 0 : m_front + 1;
        m_rear = m_rear + 1 == 31 ? 0 : m_rear + 1;
        return result;
    }

  private:
    uint32_t m_state[31] = {};
    int m_front = 3;
    int m_rear = 0;
};

}  // namespace mosaic
