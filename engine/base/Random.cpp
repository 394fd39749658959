#include "engine/base/Random.h"

#include <atomic>
#include <chrono>

namespace engine {

Random Random::FromClock() {
    static std::atomic<uint64_t> counter{0};
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    // Two generators made in the same tick still differ.
    std::seed_seq seq{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32), static_cast<uint32_t>(counter.fetch_add(1))};
    std::mt19937_64 e(seq);
    return Random(e());
}

int32_t Random::Range(int32_t min, int32_t max) {
    if (max <= min) return min;
    std::uniform_int_distribution<int64_t> d(min, static_cast<int64_t>(max) - 1);
    return static_cast<int32_t>(d(engine_));
}

float Random::Range(float min, float max) {
    // 2^24 + 1 evenly spaced steps from 0 to 1 inclusive: a float can hold each one exactly.
    constexpr uint32_t kSteps = 1u << 24;
    std::uniform_int_distribution<uint32_t> d(0, kSteps);
    const float u = static_cast<float>(d(engine_)) / static_cast<float>(kSteps);
    if (u >= 1.f) return max;
    return min + (max - min) * u;
}

Random& SharedRandom() {
    static Random r;
    return r;
}

}  // namespace engine
