/*
 * Draws from engine::Random with fixed seeds and checks repeatability, the ends of both Range
 * overloads, and seeding from the clock. Integer draws are half-open, float draws may reach both
 * ends. The last test uses the process-wide generator, so it reseeds before each draw it compares.
 */
#include "engine/base/Random.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

TEST(RandomTest, TheSameSeedGivesTheSameSequence) {
    engine::Random a(42), b(42), c(43);
    std::vector<int> va, vb, vc;
    for (int i = 0; i < 20; ++i) {
        va.push_back(a.Range(0, 1000));
        vb.push_back(b.Range(0, 1000));
        vc.push_back(c.Range(0, 1000));
    }
    EXPECT_EQ(va, vb);
    EXPECT_NE(va, vc);
    a.Seed(7);
    b.Seed(7);
    // Floats come from the same seeded state as integers, so equal seeds must agree here too.
    EXPECT_EQ(a.Range(0.f, 1.f), b.Range(0.f, 1.f));
}

TEST(RandomTest, IntegersIncludeTheLowerBoundAndExcludeTheUpperOne) {
    engine::Random r(1);
    struct Case { int min, max; };
    for (const Case c : {Case{1, 4}, Case{-3, 2}, Case{0, 2}, Case{5, 6}}) {
        std::map<int, int> seen;
        for (int i = 0; i < 2000; ++i) ++seen[r.Range(c.min, c.max)];
        // With 2000 draws each value turns up: {-3, 2} must yield the five values -3 to 1.
        EXPECT_EQ(static_cast<int>(seen.size()), c.max - c.min) << c.min << ".." << c.max;
        EXPECT_EQ(seen.begin()->first, c.min);
        EXPECT_EQ(seen.rbegin()->first, c.max - 1);
    }
    // An empty or reversed range returns the lower bound.
    EXPECT_EQ(r.Range(5, 5), 5);
    EXPECT_EQ(r.Range(5, 3), 5);
    // The extreme bounds do not overflow.
    for (int i = 0; i < 100; ++i) {
        // The span here is 4294967295, too large for an int.
        const int v = r.Range(INT32_MIN, INT32_MAX);
        EXPECT_LT(v, INT32_MAX);
    }
}

TEST(RandomTest, FloatsStayWithinBothBounds) {
    engine::Random r(3);
    double sum = 0;
    float lo = 10, hi = -10;
    for (int i = 0; i < 20000; ++i) {
        const float v = r.Range(-2.f, 2.f);
        ASSERT_GE(v, -2.f);
        ASSERT_LE(v, 2.f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        sum += v;
    }
    // The mean of 20000 uniform draws deviates by about 0.008, so 0.05 is a wide margin.
    EXPECT_NEAR(sum / 20000, 0.0, 0.05);
    EXPECT_LT(lo, -1.99f);
    EXPECT_GT(hi, 1.99f);
    EXPECT_EQ(r.Range(1.5f, 1.5f), 1.5f);
    const float v = r.Value();
    EXPECT_TRUE(v >= 0.f && v <= 1.f);
}

TEST(RandomTest, FreshGeneratorsFromTheClockDiffer) {
    std::set<std::vector<int>> sequences;
    for (int k = 0; k < 5; ++k) {
        auto r = engine::Random::FromClock();
        std::vector<int> s;
        // Eight draws from a range of 2^30 make a chance match practically impossible.
        for (int i = 0; i < 8; ++i) s.push_back(r.Range(0, 1 << 30));
        sequences.insert(s);
    }
    EXPECT_EQ(sequences.size(), 5u);
}

TEST(RandomTest, TheSharedSourceIsOneSeedableGenerator) {
    engine::SharedRandom().Seed(99);
    const int a = engine::SharedRandom().Range(0, 1 << 30);
    engine::SharedRandom().Seed(99);
    EXPECT_EQ(engine::SharedRandom().Range(0, 1 << 30), a);
    EXPECT_EQ(&engine::SharedRandom(), &engine::SharedRandom());
}

}  // namespace
