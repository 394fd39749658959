/*
 * Checks the easing curves on their own first, then tweens driven by an App stepped with fixed
 * frame times. A tween turns elapsed time into progress, bends it with its ease and hands the
 * value to a setter; the tests record those calls. Options are chained onto the tween right after
 * it is created, before the next Step applies them. A finished tween is discarded unless auto-kill
 * is off. Because a tween calls its setter during Step, captured variables must outlive it.
 */
#include "engine/base/Tween.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using engine::App;
using engine::Ease;

namespace {

// Written out by hand, so a curve added to Ease must be added here too or the checks below will
// skip it.
constexpr Ease kAllEases[] = {
    Ease::Linear,    Ease::InSine,     Ease::OutSine,     Ease::InOutSine,  Ease::InQuad,    Ease::OutQuad,
    Ease::InOutQuad, Ease::InCubic,    Ease::OutCubic,    Ease::InOutCubic, Ease::InQuart,   Ease::OutQuart,
    Ease::InOutQuart, Ease::InQuint,   Ease::OutQuint,    Ease::InOutQuint, Ease::InExpo,    Ease::OutExpo,
    Ease::InOutExpo, Ease::InCirc,     Ease::OutCirc,     Ease::InOutCirc,  Ease::InBack,    Ease::OutBack,
    Ease::InOutBack, Ease::InElastic,  Ease::OutElastic,  Ease::InOutElastic, Ease::InBounce, Ease::OutBounce,
    Ease::InOutBounce};

TEST(EaseTest, EveryCurveStartsAtZeroEndsAtOneAndHasItsName) {
    for (Ease e : kAllEases) {
        // Compared exactly, since a tween relies on progress 0 and 1 mapping to its precise start
        // and end values.
        EXPECT_EQ(engine::Evaluate(e, 0.f), 0.f) << engine::ToString(e);
        EXPECT_EQ(engine::Evaluate(e, 1.f), 1.f) << engine::ToString(e);
        // Close to the ends the curves are continuous (no jump at t = 0 or t = 1).
        EXPECT_NEAR(engine::Evaluate(e, 0.001f), 0.f, 0.05f) << engine::ToString(e);
        // The steep circular curves set the tolerance: InCirc at 0.999 is 1 - sqrt(1 - 0.998001),
        // about 0.955.
        EXPECT_NEAR(engine::Evaluate(e, 0.999f), 1.f, 0.05f) << engine::ToString(e);
        EXPECT_EQ(engine::EaseFromName(engine::ToString(e)), e);
    }
    // An unknown name gives an empty optional, not a default curve.
    EXPECT_FALSE(engine::EaseFromName("OutWobble").has_value());
}

TEST(EaseTest, KnownValuesOfTheCurves) {
    struct Case { Ease e; float t; float value; };
    // The values follow from the formulas: InOutQuad is 2 * 0.25 * 0.25 = 0.125 at a quarter and
    // mirrors to 0.875 at three quarters. InCirc at 0.6 is 1 - sqrt(1 - 0.36) = 0.2, and InBounce
    // at 0.5 is 1 minus OutBounce at 0.5.
    const Case cases[] = {
        {Ease::Linear, 0.25f, 0.25f},       {Ease::InQuad, 0.5f, 0.25f},       {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},   {Ease::InOutQuad, 0.75f, 0.875f},  {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},     {Ease::InQuart, 0.5f, 0.0625f},    {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::OutQuint, 0.5f, 0.96875f},   {Ease::InOutSine, 0.5f, 0.5f},     {Ease::OutSine, 0.5f, 0.70710677f},
        {Ease::InExpo, 0.5f, 0.03125f},     {Ease::OutExpo, 0.5f, 0.96875f},   {Ease::InCirc, 0.6f, 0.2f},
        {Ease::OutBounce, 0.5f, 0.765625f}, {Ease::InBounce, 0.5f, 0.234375f}, {Ease::InOutBounce, 0.5f, 0.5f},
        {Ease::InOutElastic, 0.5f, 0.5f},   {Ease::InOutCubic, 0.5f, 0.5f},    {Ease::InOutBack, 0.5f, 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(engine::Evaluate(c.e, c.t), c.value, 1e-5f) << engine::ToString(c.e) << " at " << c.t;
    // Back overshoots past the end before settling; InBack dips below the start.
    float peak = 0;
    // Samples the inside of the curve, because the ends are exactly 0 and 1 and would hide the
    // overshoot.
    for (int i = 1; i < 100; ++i) peak = std::max(peak, engine::Evaluate(Ease::OutBack, i / 100.f));
    EXPECT_GT(peak, 1.05f);
    EXPECT_LT(engine::Evaluate(Ease::InBack, 0.3f), 0.f);
    // At 0.1 the standard elastic curve gives 1 + 0.5 * sin(30 degrees) = 1.25.
    EXPECT_GT(engine::Evaluate(Ease::OutElastic, 0.1f), 1.f);
}

TEST(TweenTest, OutBackReachesExactlyItsEndValueAndCompletesOnce) {
    App app;
    float value = 0;
    int completed = 0;
    std::vector<float> seen;
    auto t = engine::TweenFloat(0.1f, 0.7f, 0.5, [&](float v) { value = v; seen.push_back(v); })
                 .SetEase(Ease::OutBack)
                 .OnComplete([&] { ++completed; });
    app.Advance(1.0, 1.0 / 60.0);
    // An exact comparison: the last setter call must deliver 0.7f itself, without a rounding error
    // from interpolation.
    EXPECT_EQ(value, 0.7f);
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(t.Active());  // discarded when done
    EXPECT_GT(*std::max_element(seen.begin(), seen.end()), 0.7f);  // it did overshoot on the way
    EXPECT_EQ(engine::ActiveTweens(), 0);
}

TEST(TweenTest, LinearValuesFollowTheFrameTimeAfterTheDelay) {
    App app;
    std::vector<float> seen;
    int updates = 0;
    engine::TweenFloat(0, 10, 1.0, [&](float v) { seen.push_back(v); }).SetDelay(0.5).OnUpdate([&] { ++updates; });
    // Seven frames: two use up the delay, four move the value by 2.5 each, and the last finds the
    // tween gone. Setter and OnUpdate run in the middle four only.
    app.Advance(1.75, 0.25);
    // Delay 0.5 s, then 0.25 s steps over a 1 s tween.
    EXPECT_EQ(seen, (std::vector<float>{2.5f, 5.f, 7.5f, 10.f}));
    EXPECT_EQ(updates, 4);

    // A delay that ends inside a frame hands the rest of that frame to the tween.
    seen.clear();
    engine::TweenFloat(0, 10, 1.0, [&](float v) { seen.push_back(v); }).SetDelay(0.1);
    // 0.1 of this frame finishes the delay and the remaining 0.15 moves the value to 1.5.
    app.Step(0.25);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NEAR(seen[0], 1.5f, 1e-5f);
}

TEST(TweenTest, VectorTweensDriveTheirSetters) {
    App app;
    engine::Vector2 pos;
    engine::Vector3 scale;
    engine::TweenVector2({0, 0}, {100, -50}, 1.0, [&](engine::Vector2 v) { pos = v; });
    engine::TweenTo(engine::Vector3{1, 1, 1}, engine::Vector3{2, 3, 4}, 0.5, [&](engine::Vector3 v) { scale = v; });
    app.Step(0.25);
    EXPECT_NEAR(pos.x, 25, 1e-4);
    EXPECT_NEAR(pos.y, -12.5, 1e-4);
    // A quarter second is half of this tween's duration, so y is halfway from 1 to 3.
    EXPECT_NEAR(scale.y, 2, 1e-4);
    app.Advance(1.0, 0.25);
    EXPECT_EQ(pos, (engine::Vector2{100, -50}));
    EXPECT_EQ(scale, (engine::Vector3{2, 3, 4}));
}

TEST(TweenTest, ScaledTweensPauseWithTheTimeScaleRealTimeOnesDoNot) {
    App app;
    float a = 0, b = 0;
    engine::TweenFloat(0, 1, 1.0, [&](float v) { a = v; });
    engine::TweenFloat(0, 1, 1.0, [&](float v) { b = v; }).SetRealtime();
    app.SetTimeScale(0);
    app.Advance(0.5, 0.1);
    // Scaled time stood still for all five frames, so the value has not left its start.
    EXPECT_EQ(a, 0);
    EXPECT_NEAR(b, 0.5f, 1e-5f);
}

TEST(TweenTest, KeptTweensCanBePlayedBackwardsAndRestarted) {
    App app;
    float v = -1;
    int completes = 0, rewinds = 0;
    auto t = engine::TweenFloat(0, 8, 1.0, [&](float x) { v = x; })
                 .SetAutoKill(false)
                 .OnComplete([&] { ++completes; })
                 .OnRewind([&] { ++rewinds; });
    app.Advance(1.5, 0.25);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(t.Active());
    EXPECT_FALSE(t.Playing());

    t.PlayBackwards();
    EXPECT_TRUE(t.IsBackwards());
    // Playing backwards continues from the end: 0.25 of the 1 second duration takes 8 down to 6.
    app.Step(0.25);
    EXPECT_EQ(v, 6);
    app.Advance(1.0, 0.25);
    EXPECT_EQ(v, 0);
    // Arriving back at the start reports a rewind, not a second completion, and the spare frame
    // does not report it twice.
    EXPECT_EQ(rewinds, 1);
    EXPECT_EQ(completes, 1);

    t.Restart();
    EXPECT_EQ(v, 0);
    // Restart also turns the direction forward again, or the value would stay at 0.
    app.Step(0.5);
    EXPECT_EQ(v, 4);
    t.Pause();
    app.Advance(1.0, 0.25);
    EXPECT_EQ(v, 4);
    // Play resumes from the paused halfway point, so two frames reach 8 and the completion count
    // goes up.
    t.Play();
    app.Advance(1.0, 0.25);
    EXPECT_EQ(v, 8);
    EXPECT_EQ(completes, 2);

    t.Kill();
    EXPECT_FALSE(t.Active());
    t.Restart();  // nothing happens on a killed tween
    app.Step(0.25);
    EXPECT_EQ(v, 8);
}

TEST(TweenTest, CompleteAndKillWithCompletion) {
    App app;
    float v = 0;
    int done = 0;
    auto t = engine::TweenFloat(0, 5, 10.0, [&](float x) { v = x; }).OnComplete([&] { ++done; });
    app.Step(0.1);
    // Jumps to the end value, runs OnComplete and discards the tween, although barely 0.1 of its
    // 10 seconds have passed.
    t.Complete();
    EXPECT_EQ(v, 5);
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(t.Active());

    float w = 0;
    int wDone = 0;
    int owner = 0;
    engine::TweenFloat(0, 3, 10.0, [&](float x) { w = x; }, &owner).OnComplete([&] { ++wDone; });
    float x = 0;
    engine::TweenFloat(0, 3, 10.0, [&](float y) { x = y; }, &owner);
    EXPECT_EQ(engine::ActiveTweens(&owner), 2);
    // The second argument asks for completion first: both tweens write their end value, and the
    // callback runs where one is set.
    engine::KillTweens(&owner, true);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(wDone, 1);
    EXPECT_EQ(engine::ActiveTweens(&owner), 0);

    float z = 0;
    engine::TweenFloat(0, 3, 1.0, [&](float y) { z = y; }, &owner);
    app.Step(0.5);
    // By default killing writes no end value and leaves the last one in place.
    engine::KillTweens(&owner);
    app.Step(1.0);
    EXPECT_NEAR(z, 1.5f, 1e-5f);  // stopped where it was
}

TEST(TweenTest, LoopsRestartAndYoyo) {
    App app;
    std::vector<float> seen;
    int done = 0;
    engine::TweenFloat(0, 4, 1.0, [&](float v) { seen.push_back(v); }).SetLoops(2, engine::LoopType::Yoyo).OnComplete([&] { ++done; });
    app.Advance(3.0, 0.5);
    // Two loops mean two passes in total, one up and one down, so the tween ends on its start
    // value. OnComplete waits for the last pass.
    EXPECT_EQ(seen, (std::vector<float>{2, 4, 2, 0}));
    EXPECT_EQ(done, 1);

    seen.clear();
    done = 0;
    engine::TweenFloat(0, 4, 1.0, [&](float v) { seen.push_back(v); }).SetLoops(2, engine::LoopType::Restart).OnComplete([&] { ++done; });
    app.Advance(3.0, 0.5);
    // At 1.0 seconds the first pass is over and the second begins, so that frame reports the start
    // value 0. The end value 4 appears only after the last pass.
    EXPECT_EQ(seen, (std::vector<float>{2, 0, 2, 4}));
    EXPECT_EQ(done, 1);
}

TEST(TweenTest, ATweenStartsInTheFrameAfterItWasCreated) {
    App app;
    std::vector<int64_t> frames;
    engine::TweenFloat(0, 1, 0.2, [&](float) { frames.push_back(app.GetTime().frameCount); }).OnComplete([&] {
        // The added 100 tells the second tween's frames apart. It is created in frame 1, so its
        // first value comes in frame 2, giving 102.
        engine::TweenFloat(0, 1, 0.1, [&](float) { frames.push_back(100 + app.GetTime().frameCount); });
    });
    app.Advance(0.5, 0.1);
    EXPECT_EQ(frames, (std::vector<int64_t>{0, 1, 102}));
}

TEST(TweenTest, CallbacksThatKillTweensDuringTheUpdate) {
    App app;
    float a = 0, b = 0;
    engine::Tween second;
    engine::TweenFloat(0, 1, 1.0, [&](float v) {
        a = v;
        // Empty when the first tween is created, but assigned before the first Step. Killing it
        // again in later frames has no effect.
        second.Kill();
    });
    second = engine::TweenFloat(0, 1, 1.0, [&](float v) { b = v; });
    app.Advance(1.0, 0.1);
    EXPECT_EQ(a, 1);
    // The first tween is updated before the second and kills it within the same frame, so the
    // second setter does not run even once.
    EXPECT_EQ(b, 0);

    engine::LogCapture log;
    auto bad = engine::TweenFloat(0, 1, 1.0, [](float) { throw std::runtime_error("setter broke"); });
    app.Step(0.1);
    // A setter that throws ends its own tween, and the exception is logged instead of leaving
    // Step.
    EXPECT_FALSE(bad.Active());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "setter broke"));
}

TEST(TweenTest, AZeroDurationTweenJumpsToItsEnd) {
    App app;
    float v = 0;
    int done = 0;
    engine::TweenFloat(0, 9, 0, [&](float x) { v = x; }).OnComplete([&] { ++done; });
    // No division by the duration is possible here: even the shortest frame must deliver the end
    // value and complete.
    app.Step(0.01);
    EXPECT_EQ(v, 9);
    EXPECT_EQ(done, 1);
}

}  // namespace

namespace {

TEST(TweenTest, FromTheCurrentValueReadsItWhenTheTweenStarts) {
    App app;
    engine::Vector2 pos{10, 10};
    int reads = 0;
    auto get = [&] { ++reads; return pos; };
    auto set = [&](engine::Vector2 v) { pos = v; };
    engine::TweenVector2To(get, set, {20, 30}, 1.0).SetDelay(0.5);
    pos = {0, 0};  // moved before the tween really starts
    app.Advance(0.5, 0.25);
    // The delay is used up exactly, but no time is left for the tween itself, so the start value
    // has not been read yet.
    EXPECT_EQ(reads, 0);
    app.Step(0.5);
    EXPECT_EQ(reads, 1);
    // Halfway from {0, 0} to {20, 30}. A start value read at creation, {10, 10}, would give 15 and
    // 20 instead.
    EXPECT_NEAR(pos.x, 10, 1e-4);
    EXPECT_NEAR(pos.y, 15, 1e-4);
    app.Advance(1.0, 0.25);
    EXPECT_EQ(pos, (engine::Vector2{20, 30}));
    EXPECT_EQ(reads, 1);

    float f = 4;
    engine::TweenFloatTo([&] { return f; }, [&](float v) { f = v; }, 0, 0.4);
    app.Step(0.1);
    // One quarter of the way from 4 down to 0.
    EXPECT_NEAR(f, 3, 1e-5);
    engine::Vector3 s{1, 1, 1};
    engine::TweenVector3To([&] { return s; }, [&](engine::Vector3 v) { s = v; }, {3, 3, 3}, 0.2).SetEase(Ease::OutBounce);
    app.Advance(0.5, 0.1);
    // The bounce has to settle on the exact end value.
    EXPECT_EQ(s, (engine::Vector3{3, 3, 3}));
}

}  // namespace
