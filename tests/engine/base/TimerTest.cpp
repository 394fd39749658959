/*
 * Runs timers against an App stepped with fixed frame times and compares the times, frames and
 * counts of their callbacks. A timer adds up scaled or real frame time and fires once its duration
 * is reached; a repeating one carries the remainder into its next round. Timers created during a
 * frame begin counting in the next one. Handles and owner addresses cancel them, even from inside
 * a callback.
 */
#include "engine/base/Timer.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using engine::App;
using engine::TimeMode;

namespace {

// Rounds to milliseconds so that summed frame times compare equal to literals: 0.30000000000000004
// becomes 0.3.
std::vector<double> Rounded(const std::vector<double>& v) {
    std::vector<double> out;
    for (double x : v) out.push_back(std::round(x * 1000) / 1000);
    return out;
}

TEST(TimerTest, ARepeatingHalfSecondTimerFiresAtHalfSecondSteps) {
    for (double frame : {0.1, 0.05, 1.0 / 60.0, 0.25}) {
        App app;
        std::vector<double> fired;
        engine::Every(0.5, [&] { fired.push_back(app.GetTime().time); });
        // Going slightly past 1.5 keeps the third fire clear of rounding, while the fourth would
        // be due at 2.0.
        app.Advance(1.6, frame);
        EXPECT_EQ(Rounded(fired), (std::vector<double>{0.5, 1.0, 1.5})) << "frames of " << frame;
    }
}

TEST(TimerTest, ScaledTimersHoldWhileTheTimeScaleIsZeroRealTimeTimersGoOn) {
    App app;
    int scaled = 0, real = 0;
    engine::Every(0.5, [&] { ++scaled; });
    engine::Every(0.5, [&] { ++real; }, nullptr, TimeMode::Realtime);
    app.Advance(0.6, 0.1);
    EXPECT_EQ(scaled, 1);
    EXPECT_EQ(real, 1);
    app.SetTimeScale(0);
    app.Advance(2.0, 0.1);
    EXPECT_EQ(scaled, 1);
    // 2.6 real seconds have passed, which covers the fires at 0.5, 1.0, 1.5, 2.0 and 2.5.
    EXPECT_EQ(real, 5);
    app.SetTimeScale(1);
    // The scaled timer kept the 0.1 it had gathered before the pause, so 0.4 more completes its
    // second round.
    app.Advance(0.4, 0.1);
    EXPECT_EQ(scaled, 2);
}

TEST(TimerTest, OneShotFiresOnceInTheFirstFrameThatReachesItsDuration) {
    App app;
    std::vector<double> fired;
    auto h = engine::After(0.35, [&] { fired.push_back(app.GetTime().time); });
    EXPECT_TRUE(h.Active());
    app.Advance(2.0, 0.1);
    // 0.35 falls between two frames, so the timer fires in the frame that reaches 0.4.
    EXPECT_EQ(Rounded(fired), (std::vector<double>{0.4}));
    EXPECT_FALSE(h.Active());
    EXPECT_EQ(engine::ActiveTimers(), 0);
}

TEST(TimerTest, ALongFrameFiresARepeatingTimerForEveryIntervalItCovers) {
    App app;
    int fires = 0;
    std::vector<double> ticks;
    engine::StartTimer(0.5, [&] { ++fires; }, {.repeat = true, .onTick = [&](double e) { ticks.push_back(e); }});
    app.Step(1.2);
    // 1.2 seconds cover the rounds ending at 0.5 and 1.0. The tick comes once per frame, not once
    // per round.
    EXPECT_EQ(fires, 2);
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_NEAR(ticks[0], 0.2, 1e-9);  // the remainder carries into the next round
    // 0.2 carried over plus 0.3 completes the third round with nothing left.
    app.Step(0.3);
    EXPECT_EQ(fires, 3);
    EXPECT_NEAR(ticks.back(), 0.0, 1e-9);
}

TEST(TimerTest, TicksReportTheElapsedTimeOfTheRound) {
    App app;
    std::vector<double> ticks;
    bool done = false;
    engine::StartTimer(0.3, [&] { done = true; }, {.onTick = [&](double e) { ticks.push_back(e); }});
    app.Advance(0.5, 0.1);
    EXPECT_TRUE(done);
    // The frame that ends the timer still reports a tick; the two frames after it do not.
    EXPECT_EQ(Rounded(ticks), (std::vector<double>{0.1, 0.2, 0.3}));
}

TEST(TimerTest, CancelThroughTheHandleIsSafeAfterTheTimerEnded) {
    App app;
    int a = 0, b = 0;
    auto ha = engine::Every(0.1, [&] { ++a; });
    auto hb = engine::After(0.1, [&] { ++b; });
    app.Advance(0.35, 0.1);
    EXPECT_EQ(b, 1);
    hb.Cancel();  // ended already: nothing happens
    hb.Cancel();
    ha.Cancel();
    const int seen = a;
    app.Advance(1.0, 0.1);
    EXPECT_EQ(a, seen);
    EXPECT_FALSE(ha.Active());
    engine::TimerHandle{}.Cancel();
    // A handle that matches no running timer is ignored as well.
    engine::CancelTimer(engine::TimerHandle{12345});
}

TEST(TimerTest, CancelFromInsideItsOwnCallbackStopsARepeatingTimer) {
    App app;
    int fires = 0;
    engine::TimerHandle h;
    // The callback captures h by reference. It first runs in a later Step, by which time h has
    // been assigned.
    h = engine::Every(0.1, [&] { if (++fires == 2) h.Cancel(); });
    app.Step(1.0);  // ten rounds in one frame, cancelled after the second
    app.Advance(1.0, 0.1);
    EXPECT_EQ(fires, 2);
}

TEST(TimerTest, ATimerCreatedInsideATimerCallbackStartsInTheNextFrame) {
    App app;
    std::vector<int64_t> frames;
    engine::After(0.1, [&] {
        frames.push_back(app.GetTime().frameCount);
        // Zero seconds: due at once, but it may only count from the next frame on.
        engine::After(0, [&] { frames.push_back(app.GetTime().frameCount); });
        engine::After(0.1, [&] { frames.push_back(app.GetTime().frameCount); });
    });
    app.Advance(1.0, 0.1);
    // The outer timer fires in frame 0. Frame 1 then adds a full 0.1, so both inner timers are due
    // there, in the order they were created.
    EXPECT_EQ(frames, (std::vector<int64_t>{0, 1, 1}));
}

TEST(TimerTest, ATimerCreatedEarlierInTheSameFrameStartsInTheNextFrameToo) {
    App app;
    std::vector<double> fired;
    app.AddHook(engine::Phase::Routines, [&] {
        // Had frame 1 counted towards the timer, it would fire at 0.3 instead.
        if (app.GetTime().frameCount == 1) engine::After(0.2, [&] { fired.push_back(app.GetTime().time); });
    });
    app.Advance(1.0, 0.1);
    // Created during frame 1 (time 0.2): the frames after it count, so it fires at 0.4.
    EXPECT_EQ(Rounded(fired), (std::vector<double>{0.4}));
}

TEST(TimerTest, CancelTimersStopsEveryTimerOfThatOwner) {
    App app;
    int mine = 0, other = 0;
    int owner = 0, stranger = 0;
    engine::Every(0.1, [&] { ++mine; }, &owner);
    engine::After(0.3, [&] { ++mine; }, &owner, TimeMode::Realtime);
    engine::Every(0.1, [&] { ++other; }, &stranger);
    EXPECT_EQ(engine::ActiveTimers(&owner), 2);
    app.Step(0.1);
    // Cancelling by owner covers both clocks: the real-time timer, due at 0.3, is removed before
    // it fires.
    engine::CancelTimers(&owner);
    EXPECT_EQ(engine::ActiveTimers(&owner), 0);
    app.Advance(0.5, 0.1);
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(other, 6);
}

TEST(TimerTest, AThrowingCallbackIsLoggedAndOtherTimersRun) {
    App app;
    engine::LogCapture log;
    int fine = 0;
    // Started ahead of the other timer, so its exception must be caught per callback for the
    // second one to run.
    engine::After(0.1, [] { throw std::runtime_error("boom"); });
    engine::After(0.1, [&] { ++fine; });
    app.Advance(0.3, 0.1);
    EXPECT_EQ(fine, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "boom"));
}

}  // namespace
