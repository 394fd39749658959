#pragma once
// Random numbers. SharedRandom() is the one generator of the game (seed it in tests);
// Random::FromClock() makes a separate generator seeded from the clock.
//
//   engine::SharedRandom().Seed(42);
//   int i = engine::SharedRandom().Range(0, 10);        // 0..9: the upper bound is excluded
//   float f = engine::SharedRandom().Range(0.f, 1.f);   // both bounds included
#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(uint64_t seed = 5489u) : engine_(seed) {}
    static Random FromClock();

    void Seed(uint64_t seed) { engine_.seed(seed); }
    // An integer in [min, max); min when max <= min.
    int32_t Range(int32_t min, int32_t max);
    // A float in [min, max], both ends included.
    float Range(float min, float max);
    // A float in [0, 1], both ends included.
    float Value() { return Range(0.f, 1.f); }
    std::mt19937_64& Engine() { return engine_; }

private:
    std::mt19937_64 engine_;
};

Random& SharedRandom();

}  // namespace engine
