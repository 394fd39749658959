// The real-time loop's pacing, on a clock the test moves: frames cost what a hook charges, sleeps
// and waits move the clock by what they were asked (or less, when a waiter wakes early).
#include "engine/base/App.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using engine::App;
using engine::Phase;

namespace {

constexpr double kFrame = 1.0 / 60.0;

struct PacedLoop {
    App app;
    double now = 100.0;  // any start: the loop must only use differences
    std::vector<double> sleeps;
    std::vector<double> waits;
    std::vector<double> deltas;
    std::function<double(int64_t)> frameCost = [](int64_t) { return 0.004; };
    int frames = 0;

    explicit PacedLoop(int frameCount) : frames(frameCount) {
        app.AddHook(Phase::Render, [this] {
            deltas.push_back(app.GetTime().unscaledDeltaTime);
            now += frameCost(app.CurrentFrame());
            if (static_cast<int>(deltas.size()) >= frames) app.Quit(7);
        });
    }
    int Run() {
        App::Pacing pacing;
        pacing.now = [this] { return now; };
        pacing.sleep = [this](double s) {
            EXPECT_GT(s, 0);
            sleeps.push_back(s);
            now += s;
        };
        return app.Run(60.0, pacing);
    }
    // A waiter that reports outside work ready after `after` seconds on the frames listed, and
    // otherwise waits out its whole time.
    void AddWaiter(std::vector<int64_t> readyFrames, double after) {
        app.AddFrameWaiter([this, readyFrames, after](double s) {
            waits.push_back(s);
            const int64_t frame = app.GetTime().frameCount - 1;
            for (int64_t f : readyFrames)
                if (f == frame && after < s) {
                    now += after;
                    return true;
                }
            now += s;
            return false;
        });
    }
};

TEST(AppPacingTest, IdleFramesArePacedToTheFrameRateBySleeping) {
    PacedLoop loop(6);
    EXPECT_EQ(loop.Run(), 7);
    ASSERT_EQ(loop.deltas.size(), 6u);
    EXPECT_DOUBLE_EQ(loop.deltas[0], 0);
    for (size_t i = 1; i < loop.deltas.size(); ++i) EXPECT_NEAR(loop.deltas[i], kFrame, 1e-9) << "frame " << i;
    ASSERT_EQ(loop.sleeps.size(), 5u);  // none after the frame that quit
    for (double s : loop.sleeps) EXPECT_NEAR(s, kFrame - 0.004, 1e-9);
}

TEST(AppPacingTest, AWaiterWithWorkReadyStartsTheNextFrameAtOnce) {
    PacedLoop loop(5);
    loop.AddWaiter({1, 2}, 0.002);  // replies arrive 2 ms after frames 1 and 2
    loop.Run();
    ASSERT_EQ(loop.deltas.size(), 5u);
    EXPECT_NEAR(loop.deltas[1], kFrame, 1e-9);        // frame 0 waited its whole time
    EXPECT_NEAR(loop.deltas[2], 0.004 + 0.002, 1e-9);  // woken by the reply
    EXPECT_NEAR(loop.deltas[3], 0.004 + 0.002, 1e-9);
    EXPECT_NEAR(loop.deltas[4], kFrame, 1e-9);  // back to the steady rate
    for (double w : loop.waits) EXPECT_NEAR(w, kFrame - 0.004, 1e-9);
    EXPECT_TRUE(loop.sleeps.empty());  // the waiter took the whole rest of every idle frame
}

TEST(AppPacingTest, AWaiterWithNothingToWaitOnLeavesTheRestToTheSleep) {
    PacedLoop loop(4);
    std::vector<double> asked;
    loop.app.AddFrameWaiter([&](double s) {
        asked.push_back(s);
        loop.now += 0.001;  // a look at the sockets, then nothing in flight
        return false;
    });
    loop.Run();
    ASSERT_EQ(asked.size(), 3u);
    ASSERT_EQ(loop.sleeps.size(), 3u);
    for (double s : loop.sleeps) EXPECT_NEAR(s, kFrame - 0.004 - 0.001, 1e-9);
    for (size_t i = 1; i < loop.deltas.size(); ++i) EXPECT_NEAR(loop.deltas[i], kFrame, 1e-9);
}

TEST(AppPacingTest, SlowFramesNeitherWaitNorSleepAndLongStallsAreCut) {
    PacedLoop loop(4);
    loop.frameCost = [](int64_t f) { return f == 1 ? 2.0 : 0.03; };
    loop.AddWaiter({}, 0);
    loop.Run();
    EXPECT_TRUE(loop.waits.empty());
    EXPECT_TRUE(loop.sleeps.empty());
    ASSERT_EQ(loop.deltas.size(), 4u);
    EXPECT_NEAR(loop.deltas[1], 0.03, 1e-9);
    EXPECT_NEAR(loop.deltas[2], 0.25, 1e-9);  // a 2 s stall is not replayed
    EXPECT_NEAR(loop.deltas[3], 0.03, 1e-9);
}

TEST(AppPacingTest, OnlyTheNewestWaiterIsUsedAndARemovedOneIsNot) {
    PacedLoop loop(3);
    int older = 0, newer = 0;
    loop.app.AddFrameWaiter([&](double) { ++older; return false; });
    int id = loop.app.AddFrameWaiter([&](double) { ++newer; return false; });
    loop.Run();
    EXPECT_EQ(older, 0);
    EXPECT_EQ(newer, 2);

    PacedLoop again(3);
    int kept = 0, removed = 0;
    again.app.AddFrameWaiter([&](double) { ++kept; return false; });
    id = again.app.AddFrameWaiter([&](double) { ++removed; return false; });
    again.app.RemoveFrameWaiter(id);
    again.Run();
    EXPECT_EQ(kept, 2);
    EXPECT_EQ(removed, 0);
}

// Work handed over by another thread during a frame (a decoded clip): the next frame starts at
// once instead of after the frame's wait.
TEST(AppPacingTest, AWakeFromAnotherThreadDuringAFrameSkipsTheWaitAfterIt) {
    PacedLoop loop(4);
    loop.AddWaiter({}, 0);
    loop.app.AddHook(Phase::Update, [&] {
        if (loop.app.CurrentFrame() != 1) return;
        std::thread worker([&] { loop.app.Wake(); });
        worker.join();
    });
    loop.Run();
    ASSERT_EQ(loop.deltas.size(), 4u);
    EXPECT_NEAR(loop.deltas[1], kFrame, 1e-9);
    EXPECT_NEAR(loop.deltas[2], 0.004, 1e-9) << "frame 2 starts as soon as frame 1 is over";
    EXPECT_NEAR(loop.deltas[3], kFrame, 1e-9) << "the wake is used up: frame 2 waits again";
    EXPECT_EQ(loop.waits.size(), 2u);  // after frames 0 and 2
    EXPECT_TRUE(loop.sleeps.empty());
}

// A wake while the newest waiter waits reaches that waiter's wake function (HttpClient's cuts
// curl's poll short), and only that one.
TEST(AppPacingTest, AWakeWhileWaitingCallsTheNewestWaitersWakeFunction) {
    PacedLoop loop(3);
    int olderWakes = 0, newerWakes = 0;
    loop.app.AddFrameWaiter([](double) { return false; }, [&] { ++olderWakes; });
    loop.app.AddFrameWaiter(
        [&](double s) {
            if (loop.app.GetTime().frameCount - 1 != 0) {
                loop.now += s;
                return false;
            }
            std::thread worker([&] { loop.app.Wake(); });  // arrives during the wait
            worker.join();
            EXPECT_TRUE(loop.app.Woken());
            loop.now += 0.001;
            return newerWakes > 0;
        },
        [&] { ++newerWakes; });
    loop.Run();
    EXPECT_EQ(newerWakes, 1);
    EXPECT_EQ(olderWakes, 0);
    ASSERT_EQ(loop.deltas.size(), 3u);
    EXPECT_NEAR(loop.deltas[1], 0.004 + 0.001, 1e-9);
    EXPECT_FALSE(loop.app.Woken());  // cleared when frame 1 started
}

}  // namespace
