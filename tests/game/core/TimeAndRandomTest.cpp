/*
 * Checks the Utils helpers for time stamps, day differences and random draws. The conversions run
 * under a manual clock in a named zone, installed for one scope, which separates the conversion
 * fixed at eight hours ahead of UTC from the one that follows the device. The random tests use the
 * shared generator and check properties of the result, such as membership and size, in place of
 * one exact sequence.
 */
#include "game/core/Utils.h"

#include "engine/base/Clock.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <algorithm>

using engine::DateTime;

namespace {
std::shared_ptr<engine::ManualClock> ClockInZone(const char* zone) {
    auto tz = engine::TimeZone::Named(zone);
    // ASSERT cannot be used in a function that returns a value, so an unknown zone is recorded as
    // a failure and the clock falls back to UTC.
    EXPECT_TRUE(tz.has_value()) << zone;
    return std::make_shared<engine::ManualClock>(1'766'400'000'000, tz.value_or(engine::TimeZone::Utc()));
}
}  // namespace

TEST(UtilsTime, FixedZoneConversionIgnoresTheDeviceZone) {
    for (const char* zone : {"UTC", "America/New_York", "Asia/Tokyo"}) {
        engine::ScopedClock use(ClockInZone(zone));
        EXPECT_EQ(Utils::ToDateTime(0), DateTime::FromParts(1970, 1, 1, 8, 0, 0)) << zone;
        // One day and 1.5 s after the epoch, which keeps the milliseconds: 2 January,
        // 08:00:01.500.
        EXPECT_EQ(Utils::ToDateTime(86'400'000 + 1500), DateTime::FromParts(1970, 1, 2, 8, 0, 1, 500)) << zone;
    }
}

TEST(UtilsTime, DeviceZoneConversionUsesTheZoneOfTheEpoch) {
    {
        engine::ScopedClock use(ClockInZone("America/New_York"));
        EXPECT_EQ(Utils::TimeStampToDateTime(0), DateTime::FromParts(1969, 12, 31, 19, 0, 0));
        // The offset at the epoch applies to every stamp, summer time or not.
        EXPECT_EQ(Utils::TimeStampToDateTime(3'600'000), DateTime::FromParts(1969, 12, 31, 20, 0, 0));
    }
    engine::ScopedClock use(ClockInZone("Asia/Shanghai"));
    EXPECT_EQ(Utils::TimeStampToDateTime(0), DateTime::FromParts(1970, 1, 1, 8, 0, 0));
}

TEST(UtilsTime, WholeDaysTruncateTowardZero) {
    DateTime base = DateTime::FromParts(2026, 12, 22, 12, 0, 0);
    EXPECT_EQ(Utils::TimeOverOneDay(base.AddHours(23), base), 0);
    EXPECT_EQ(Utils::TimeOverOneDay(base.AddHours(23).AddMinutes(59), base), 0);
    EXPECT_EQ(Utils::TimeOverOneDay(base.AddHours(25), base), 1);
    // Minus 25 hours gives -1, where rounding down would give -2.
    EXPECT_EQ(Utils::TimeOverOneDay(base.AddHours(-25), base), -1);
    EXPECT_FALSE(Utils::TimeStampOverOneDay(0, 86'399'999));
    // A full day counts as over; one millisecond less does not.
    EXPECT_TRUE(Utils::TimeStampOverOneDay(0, 86'400'000));
}

TEST(UtilsRandom, DistinctDrawsWithExclusions) {
    engine::SharedRandom().Seed(7);
    for (int round = 0; round < 20; ++round) {
        // The upper bound is exclusive: three numbers from 1 up to 4 can only be 1, 2 and 3, in
        // any order.
        auto all = Utils::CreatRandomNumber(3, 1, 4);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, (std::vector<int32_t>{1, 2, 3}));
        std::vector<int32_t> without2 = {2};
        auto two = Utils::CreatRandomNumber(2, 1, 4, &without2);
        std::sort(two.begin(), two.end());
        EXPECT_EQ(two, (std::vector<int32_t>{1, 3}));
    }
}

TEST(UtilsRandom, TooFewAdmissibleNumbersFailFast) {
    engine::LogCapture log;
    std::vector<int32_t> without = {1, 2};
    auto drawn = Utils::CreatRandomNumber(3, 1, 4, &without);
    // With 1 and 2 excluded, 3 is all that is left. The caller gets this shorter list and an error
    // in the log, so it must not rely on the requested count.
    EXPECT_EQ(drawn, (std::vector<int32_t>{3}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "CreatRandomNumber"));
}

TEST(UtilsRandom, ShuffleKeepsTheFirstElementLast) {
    std::vector<std::string> input = {"a", "b", "c", "d"};
    bool sawOtherOrder = false;
    for (int round = 0; round < 50; ++round) {
        auto out = Utils::RandomSort(input);
        ASSERT_EQ(out.size(), 4u);
        EXPECT_EQ(out.back(), "a");
        // Sorting a copy shows that no element was lost or doubled.
        auto sorted = out;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b", "c", "d"}));
        // Plain reversal would also put "a" last, so at least one round has to give a different
        // order to prove a shuffle.
        if (out != std::vector<std::string>{"d", "c", "b", "a"}) sawOtherOrder = true;
    }
    EXPECT_TRUE(sawOtherOrder);
    EXPECT_EQ(input.front(), "a") << "the input is left as it was";
    EXPECT_TRUE(Utils::RandomSort(std::vector<int>{}).empty());
}

TEST(UtilsRandom, ProbabilityBounds) {
    engine::SharedRandom().Seed(3);
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(Utils::RandomProbability(1.0f));
        EXPECT_FALSE(Utils::RandomProbability(-0.1f));
    }
}
