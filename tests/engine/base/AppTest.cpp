/*
 * Drives App with made-up frame lengths and checks its clock, the order and lifetime of phase
 * hooks, quitting, and the services an app owns. Hooks run inside Step, and Advance and Run repeat
 * frames until the time is used up or a hook calls Quit, so the tests watch a frame by recording
 * from hooks into locals captured by reference. An App also makes itself App::Current() while it
 * lives, which the last test follows through nested and out-of-order destruction.
 */
#include "engine/base/App.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using engine::App;
using engine::Phase;

namespace {

TEST(AppTest, ScaledAndRealTimeFrameDeltaAndFrameCount) {
    App app;
    app.Step(0.1);
    app.SetTimeScale(0.5);
    app.Step(0.2);
    // A reference, not a copy: later steps and scale changes are read through it. Scaled time is
    // 0.1 * 1 + 0.2 * 0.5 = 0.2, unscaled time 0.1 + 0.2 = 0.3.
    const auto& t = app.GetTime();
    EXPECT_DOUBLE_EQ(t.deltaTime, 0.1);
    EXPECT_DOUBLE_EQ(t.unscaledDeltaTime, 0.2);
    EXPECT_DOUBLE_EQ(t.time, 0.2);
    EXPECT_DOUBLE_EQ(t.unscaledTime, 0.3);
    EXPECT_EQ(t.frameCount, 2);

    app.SetTimeScale(0);
    app.Step(1.0);
    EXPECT_DOUBLE_EQ(t.time, 0.2);  // paused
    EXPECT_DOUBLE_EQ(t.deltaTime, 0);
    EXPECT_DOUBLE_EQ(t.unscaledTime, 1.3);
    app.SetTimeScale(-3);
    EXPECT_EQ(t.timeScale, 0);  // negative scales clamp to a pause
}

TEST(AppTest, FixedStepsComeFromAnAccumulatorOfScaledTime) {
    struct Case { double scale; std::vector<double> frames; int steps; };
    // A fixed step is 0.02 s of scaled time. Sixty frames of 1/60 s must still make 50 steps,
    // although their rounded sum can land a hair below a multiple of 0.02.
    const Case cases[] = {
        {1, {0.05}, 2},                 // 0.01 left over
        {1, {0.05, 0.01}, 3},           // the leftover completes a step
        {1, {0.019, 0.001}, 1},
        {1, std::vector<double>(50, 0.02), 50},
        {1, std::vector<double>(60, 1.0 / 60.0), 50},
        {2, {0.02}, 2},
        {0, {1.0}, 0},
    };
    for (const auto& c : cases) {
        App app;
        app.SetTimeScale(c.scale);
        int steps = 0;
        double lastFixedTime = 0;
        // Starts true so that the case with scale 0, where no step runs, still passes.
        bool flagged = true;
        app.AddHook(Phase::FixedUpdate, [&] {
            ++steps;
            lastFixedTime = app.GetTime().fixedTime;
            flagged = flagged && app.GetTime().inFixedStep;
        });
        for (double f : c.frames) app.Step(f);
        EXPECT_EQ(steps, c.steps) << "scale " << c.scale << ", " << c.frames.size() << " frames";
        // Inside a step fixedTime already includes that step: the first one sees 0.02, not 0.
        EXPECT_NEAR(lastFixedTime, steps * 0.02, 1e-9);
        EXPECT_TRUE(flagged);
        EXPECT_FALSE(app.GetTime().inFixedStep);
    }
}

TEST(AppTest, PhasesRunInFrameOrderAndByHookOrderWithinAPhase) {
    App app;
    std::vector<std::string> seen;
    // Registered out of frame order, so the expected sequence cannot come from registration.
    const std::pair<Phase, const char*> phases[] = {
        {Phase::EndOfFrame, "end"}, {Phase::Render, "render"}, {Phase::Dispatch, "dispatch"}, {Phase::Http, "http"},
        {Phase::LateUpdate, "late"}, {Phase::Update, "update"}, {Phase::Tweens, "tweens"}, {Phase::Timers, "timers"},
        {Phase::Routines, "routines"}, {Phase::FixedUpdate, "fixed"}, {Phase::Input, "input"}};
    for (auto [p, name] : phases) app.AddHook(p, [&seen, n = std::string(name)] { seen.push_back(n); });
    app.AddHook(Phase::Update, [&] { seen.push_back("update-early"); }, -1);
    app.AddHook(Phase::Update, [&] { seen.push_back("update-late"); }, 5);
    // Has the same default order as "update", so registration decides between these two; -1 sorts
    // before them and 5 after.
    app.AddHook(Phase::Update, [&] { seen.push_back("update-second"); });
    // Exactly one fixed step long, so "fixed" appears once.
    app.Step(0.02);
    const std::vector<std::string> expected = {"input", "fixed", "routines", "timers", "tweens", "update-early", "update",
                                               "update-second", "update-late", "late", "http", "dispatch", "render", "end"};
    EXPECT_EQ(seen, expected);
}

TEST(AppTest, HooksAddedOrRemovedDuringAFrame) {
    App app;
    int added = 0, victim = 0;
    int victimId = 0;
    app.AddHook(Phase::Update, [&] {
        if (app.GetTime().frameCount == 0) app.AddHook(Phase::Update, [&] { ++added; });
        // The id is still 0 when this lambda is built, hence the capture by reference. On the
        // second frame the victim is already gone, so removing it again must do no harm.
        app.RemoveHook(victimId);
    });
    victimId = app.AddHook(Phase::Update, [&] { ++victim; });
    app.Step(0.1);
    EXPECT_EQ(added, 0);  // waits for the next round
    EXPECT_EQ(victim, 0);  // removed before its turn
    app.Step(0.1);
    EXPECT_EQ(added, 1);

    int self = 0;
    int selfId = 0;
    selfId = app.AddHook(Phase::LateUpdate, [&] { ++self; app.RemoveHook(selfId); });
    app.Advance(0.5);
    EXPECT_EQ(self, 1);
}

TEST(AppTest, AdvanceSplitsTimeIntoFramesAndStopsOnQuit) {
    App app;
    std::vector<double> deltas;
    app.AddHook(Phase::Update, [&] { deltas.push_back(app.GetTime().unscaledDeltaTime); });
    // Gives frames of 0.3, 0.3, 0.3 and the remaining 0.1.
    app.Advance(1.0, 0.3);
    ASSERT_EQ(deltas.size(), 4u);
    EXPECT_NEAR(deltas.back(), 0.1, 1e-12);
    EXPECT_NEAR(app.GetTime().unscaledTime, 1.0, 1e-12);

    app.AddHook(Phase::Update, [&] { if (app.GetTime().unscaledTime > 1.5) app.Quit(3); });
    // Starting at 1.0, frames end at 1.25, 1.5 and 1.75. Only the third is past 1.5, so it quits
    // and the other 9.25 s are dropped.
    app.Advance(10.0, 0.25);
    EXPECT_TRUE(app.QuitRequested());
    EXPECT_EQ(app.ExitCode(), 3);
    EXPECT_NEAR(app.GetTime().unscaledTime, 1.75, 1e-9);
}

TEST(AppTest, RunLoopsUntilQuit) {
    App app;
    int frames = 0;
    app.AddHook(Phase::Update, [&] { if (++frames == 3) app.Quit(7); });
    // Runs on the default pacing; the high rate keeps the waits between frames short.
    EXPECT_EQ(app.Run(1000.0), 7);
    EXPECT_EQ(frames, 3);
}

TEST(AppTest, CurrentFrameAndInFrame) {
    App app;
    EXPECT_FALSE(app.InFrame());
    EXPECT_EQ(app.CurrentFrame(), -1);
    int64_t seen = -5;
    bool inFrame = false;
    app.AddHook(Phase::Update, [&] { seen = app.CurrentFrame(); inFrame = app.InFrame(); });
    app.Step(0.1);
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(inFrame);
    // Between frames the number stays that of the frame just finished.
    EXPECT_EQ(app.CurrentFrame(), 0);
    app.Step(0.1);
    EXPECT_EQ(seen, 1);
}

// Counts its live instances, so a test can tell when an App creates and destroys its service. Get
// builds it with the owning App as argument.
struct Counter : App::Service {
    explicit Counter(App& a) : app(a) { ++alive; }
    ~Counter() override { --alive; }
    App& app;
    int value = 0;
    static inline int alive = 0;
};

TEST(AppTest, ServicesAreCreatedOnceAndDieWithTheirApp) {
    {
        App outer;
        EXPECT_EQ(App::Current(), &outer);
        // Find only looks, while Get creates on first use; reading back the 4 shows that the
        // second Get returns the same object.
        EXPECT_EQ(outer.Find<Counter>(), nullptr);
        outer.Get<Counter>().value = 4;
        EXPECT_EQ(outer.Get<Counter>().value, 4);
        EXPECT_EQ(Counter::alive, 1);
        {
            App inner;
            EXPECT_EQ(App::Current(), &inner);
            EXPECT_EQ(inner.Get<Counter>().value, 0);
            EXPECT_EQ(&inner.Get<Counter>().app, &inner);
            EXPECT_EQ(Counter::alive, 2);
        }
        EXPECT_EQ(App::Current(), &outer);
        EXPECT_EQ(Counter::alive, 1);
    }
    EXPECT_EQ(Counter::alive, 0);
    EXPECT_EQ(App::Current(), nullptr);

    // Apps that do not die in reverse order of creation.
    auto first = std::make_unique<App>();
    auto second = std::make_unique<App>();
    // Losing the older app must leave the newer one current, and the newer one's end must not
    // bring back a pointer to the dead one.
    first.reset();
    EXPECT_EQ(App::Current(), second.get());
    second.reset();
    EXPECT_EQ(App::Current(), nullptr);
}

}  // namespace
