/*
 * Steps an App by hand with fixed frame times and checks in which frame, and at what time,
 * suspended coroutines resume. StartRoutine runs a body up to its first wait, and later calls to
 * Step or Advance resume it when its wait is over. Routines belong to the running App, so a test
 * creates the App before starting one, and an App that ends destroys what is still suspended.
 * Owners are plain addresses that group routines, timers and tweens for stopping and counting.
 * Shared counters and guard objects record which bodies ran and when their frames were destroyed.
 */
#include "engine/base/Routine.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using engine::App;
using engine::Routine;

namespace {

// Records events as "name@frame", so one list comparison checks both the order and the frame. The
// App is borrowed and must outlive the trace. Before the first Step and during it the frame count
// is 0.
struct Trace {
    App* app;
    std::vector<std::string> events;
    void Mark(const std::string& what) {
        events.push_back(what + "@" + std::to_string(app->GetTime().frameCount));
    }
};

// Waits once on the chosen clock, then stores that same clock's time. Callers preset the result to
// -1, which therefore means "not resumed yet". Both references must stay valid while the routine
// is suspended.
Routine Waits(Trace& t, double seconds, bool realtime, double* resumedAt) {
    co_await (realtime ? engine::WaitSecondsRealtime(seconds) : engine::WaitSeconds(seconds));
    *resumedAt = realtime ? t.app->GetTime().unscaledTime : t.app->GetTime().time;
}

TEST(RoutineTest, RunsToTheFirstWaitWhenStartedThenOnceAFrame) {
    App app;
    Trace t{&app, {}};
    // State is passed as parameters because a coroutine keeps its parameters in its own frame,
    // whereas captures stay in the lambda object and would dangle if that object went first.
    auto body = [](Trace& t) -> Routine {
        t.Mark("start");
        co_await engine::NextFrame();
        t.Mark("a");
        co_await engine::NextFrame();
        t.Mark("b");
    };
    auto h = engine::StartRoutine(body(t), &t);
    // The part before the first wait has already run inside StartRoutine, with no Step needed.
    EXPECT_EQ(t.events, (std::vector<std::string>{"start@0"}));
    EXPECT_TRUE(h.Running());
    app.Step(0.1);
    app.Step(0.1);
    // The routine ended in the second step, so this third one must add no event.
    app.Step(0.1);
    EXPECT_EQ(t.events, (std::vector<std::string>{"start@0", "a@0", "b@1"}));
    EXPECT_FALSE(h.Running());
    EXPECT_EQ(engine::RunningRoutines(), 0);
}

TEST(RoutineTest, ARoutineStartedInsideAFrameWaitsForTheNextOne) {
    App app;
    Trace t{&app, {}};
    auto body = [](Trace& t) -> Routine {
        t.Mark("start");
        co_await engine::NextFrame();
        t.Mark("next");
    };
    // The frame check makes the hook start one routine in frame 2. It runs to its wait at once,
    // and that wait must not be satisfied by the rest of frame 2.
    app.AddHook(engine::Phase::Update, [&] { if (app.GetTime().frameCount == 2) engine::StartRoutine(body(t)); });
    app.Advance(0.5, 0.1);
    EXPECT_EQ(t.events, (std::vector<std::string>{"start@2", "next@3"}));
}

TEST(RoutineTest, WaitingTwoScaledSecondsResumesInTheFirstFrameAtOrAfterTwoSeconds) {
    struct Case { double frame; double expected; };
    // The expected time is the first multiple of the frame time that reaches 2: six frames of 0.3
    // give 1.8, so the seventh resumes at 2.1, and three frames of 0.7 give 2.1 as well.
    const Case cases[] = {{0.5, 2.0}, {1.0 / 60.0, 2.0}, {0.3, 2.1}, {0.7, 2.1}, {0.02, 2.0}};
    for (const auto& c : cases) {
        App app;
        Trace t{&app, {}};
        double resumed = -1;
        engine::StartRoutine(Waits(t, 2.0, false, &resumed));
        double previous = 0;
        // The limit of 5 seconds ends the loop if the routine does not resume.
        while (resumed < 0 && app.GetTime().time < 5) {
            previous = app.GetTime().time;
            app.Step(c.frame);
        }
        // Adding 1/60 up 120 times can land a hair beside 2.0. The tolerance accepts that, but a
        // resume one frame late, at about 2.0167, would fail.
        EXPECT_NEAR(resumed, c.expected, 1e-6) << "frames of " << c.frame;
        EXPECT_LT(previous, 2.0 - 1e-9) << "frames of " << c.frame;  // not a frame later than needed
    }
}

TEST(RoutineTest, ScaledWaitsPauseWithTheTimeScaleRealtimeWaitsDoNot) {
    App app;
    Trace t{&app, {}};
    double scaled = -1, real = -1;
    engine::StartRoutine(Waits(t, 1.0, false, &scaled));
    engine::StartRoutine(Waits(t, 1.0, true, &real));
    app.SetTimeScale(0);
    app.Advance(3.0, 0.1);
    // Still at its preset -1: three real seconds passed, but scaled time did not move.
    EXPECT_LT(scaled, 0);
    EXPECT_NEAR(real, 1.0, 1e-6);
    // At scale 2, half a real second supplies the full scaled second the first routine still
    // needs.
    app.SetTimeScale(2);
    app.Advance(0.5, 0.1);
    EXPECT_NEAR(scaled, 1.0, 1e-6);
}

TEST(RoutineTest, EndOfFrameResumesAfterRenderOfTheSameFrame) {
    App app;
    Trace t{&app, {}};
    app.AddHook(engine::Phase::Render, [&] { t.Mark("render"); });
    auto body = [](Trace& t) -> Routine {
        co_await engine::EndOfFrame();  // started between frames: the end of frame 0
        t.Mark("end1");
        co_await engine::EndOfFrame();  // already at the end: the end of the next frame
        t.Mark("end2");
        // Waiting from the end of frame 1, this resumes in frame 2 ahead of its render, so the
        // EndOfFrame that follows is still reached in frame 2.
        co_await engine::NextFrame();
        t.Mark("next");
        co_await engine::EndOfFrame();
        t.Mark("end3");
    };
    engine::StartRoutine(body(t));
    app.Advance(0.4, 0.1);
    EXPECT_EQ(t.events, (std::vector<std::string>{"render@0", "end1@0", "render@1", "end2@1", "next@2", "render@2",
                                                  "end3@2", "render@3"}));
}

TEST(RoutineTest, WaitUntilChecksEveryFrame) {
    App app;
    bool flag = false;
    int64_t resumedFrame = -1;
    auto body = [](App& app, bool& flag, int64_t& out) -> Routine {
        // The condition refers to the coroutine's own parameters, which stay alive in its frame
        // while it is suspended.
        co_await engine::WaitUntil([&] { return flag; });
        out = app.GetTime().frameCount;
    };
    engine::StartRoutine(body(app, flag, resumedFrame));
    flag = true;  // already true: still resumes no earlier than the next frame
    app.Step(0.1);
    EXPECT_EQ(resumedFrame, 0);

    flag = false;
    resumedFrame = -1;
    engine::StartRoutine(body(app, flag, resumedFrame));
    // Waits are checked before the Update hooks of a frame run, so a flag raised during frame 4 is
    // first seen in frame 5.
    app.AddHook(engine::Phase::Update, [&] { if (app.GetTime().frameCount == 4) flag = true; });
    app.Advance(1.0, 0.1);
    EXPECT_EQ(resumedFrame, 5);

    int count = 0;
    auto whileBody = [](int& count) -> Routine {
        // The condition holds for counts 1 and 2 and fails at 3, which ends the wait. A count that
        // stays at 3 shows it is not evaluated again afterwards.
        co_await engine::WaitWhile([&] { return ++count < 3; });
    };
    auto h = engine::StartRoutine(whileBody(count));
    app.Advance(0.3, 0.1);
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(h.Running());
}

TEST(RoutineTest, StoppingByOwnerDestroysTheFramesOfThatOwnerOnly) {
    App app;
    int a = 0, b = 0;
    auto destroyed = std::make_shared<int>(0);
    // Counts destroyed coroutine frames. The loop below has no exit, so its guard is destroyed
    // only when the frame itself is.
    struct Guard {
        std::shared_ptr<int> count;
        ~Guard() { ++*count; }
    };
    auto loop = [](int& n, std::shared_ptr<int> d) -> Routine {
        Guard g{d};
        for (;;) {
            ++n;
            co_await engine::NextFrame();
        }
    };
    // Only the addresses serve as owner keys; the values are not used.
    int ownerA = 0, ownerB = 0;
    engine::StartRoutine(loop(a, destroyed), &ownerA);
    engine::StartRoutine(loop(a, destroyed), &ownerA);
    engine::StartRoutine(loop(b, destroyed), &ownerB);
    app.Advance(0.2, 0.1);
    // Two routines each count once on start and once in each of two frames: 2 * 3 = 6.
    EXPECT_EQ(a, 6);
    EXPECT_EQ(engine::RunningRoutines(&ownerA), 2);
    engine::StopRoutines(&ownerA);
    EXPECT_EQ(*destroyed, 2);  // locals destroyed right away
    EXPECT_EQ(engine::RunningRoutines(&ownerA), 0);
    EXPECT_EQ(engine::RunningRoutines(&ownerB), 1);
    app.Advance(0.2, 0.1);
    EXPECT_EQ(a, 6);
    // One step on start plus two frames before the stop and two after it: the other owner's
    // routine did not miss a frame.
    EXPECT_EQ(b, 5);
}

TEST(RoutineTest, ARoutineCanStopItselfAndItsSiblings) {
    App app;
    int owner = 0;
    int after = 0, sibling = 0;
    auto stopper = [](int* owner, int& after) -> Routine {
        co_await engine::NextFrame();
        // A coroutine that is running cannot be destroyed under itself, so its own stop takes
        // effect when it next suspends.
        engine::StopRoutines(owner);  // includes this routine
        ++after;                      // the rest of this step still runs...
        co_await engine::NextFrame();
        ++after;                      // ...but it never resumes
    };
    auto counter = [](int& n) -> Routine {
        for (;;) {
            co_await engine::NextFrame();
            ++n;
        }
    };
    // The start order matters: the stopper is resumed first and ends the counter before that can
    // add one.
    engine::StartRoutine(stopper(&owner, after), &owner);
    engine::StartRoutine(counter(sibling), &owner);
    app.Advance(1.0, 0.1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(sibling, 0);  // stopped before its turn in the same frame
    EXPECT_EQ(engine::RunningRoutines(), 0);

    // A handle stays safe to use after its routine ended.
    auto h = engine::StartRoutine(counter(sibling));
    h.Stop();
    h.Stop();
    EXPECT_FALSE(h.Running());
    // A default handle names no routine, and stopping it must do nothing.
    engine::StopRoutine(engine::RoutineHandle{});
}

TEST(RoutineTest, AnExceptionIsLoggedWithTheOwnerAndEndsThatRoutineOnly) {
    App app;
    engine::LogCapture log;
    int other = 0;
    auto thrower = []() -> Routine {
        co_await engine::NextFrame();
        // Thrown after a wait, so the exception surfaces while the App is stepping and not inside
        // StartRoutine.
        throw std::runtime_error("bad song index");
    };
    auto counter = [](int& n) -> Routine {
        for (;;) {
            co_await engine::NextFrame();
            ++n;
        }
    };
    int owner = 0;
    // The third argument is a label that identifies the owner in the log.
    auto h = engine::StartRoutine(thrower(), &owner, "ScorePanel");
    engine::StartRoutine(counter(other), &owner, "ScorePanel");
    app.Advance(0.3, 0.1);
    EXPECT_FALSE(h.Running());
    // The counter shares the owner with the routine that failed, yet it is resumed in all three
    // frames.
    EXPECT_EQ(other, 3);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "ScorePanel"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "bad song index"));
    // A single entry shows that the failed routine was not resumed and logged again.
    EXPECT_EQ(log.Count("bad song index"), 1);
}

// Awaited by a parent below. The failure comes after the wait, so it has to travel back to the
// parent on a later resume. With frames of 0.1 the wait of 0.25 takes three frames.
Routine Child(std::vector<std::string>& e, bool fail) {
    e.push_back("child-start");
    co_await engine::WaitSeconds(0.25);
    if (fail) throw std::runtime_error("child failed");
    e.push_back("child-end");
}

TEST(RoutineTest, AwaitingANestedRoutineRunsItToItsEnd) {
    App app;
    std::vector<std::string> e;
    auto parent = [](std::vector<std::string>& e) -> Routine {
        e.push_back("parent");
        co_await Child(e, false);
        e.push_back("after-child");
        try {
            // The child's exception is rethrown at this co_await, where the parent can catch it
            // like one from an ordinary call.
            co_await Child(e, true);
        } catch (const std::exception& ex) {
            e.push_back(std::string("caught ") + ex.what());
        }
    };
    auto h = engine::StartRoutine(parent(e));
    // Awaiting a child starts it at once, so both run to the child's wait within StartRoutine.
    EXPECT_EQ(e, (std::vector<std::string>{"parent", "child-start"}));
    app.Advance(1.0, 0.1);
    EXPECT_EQ(e, (std::vector<std::string>{"parent", "child-start", "child-end", "after-child", "child-start",
                                           "caught child failed"}));
    EXPECT_FALSE(h.Running());

    // Stopping the parent destroys the child it waits for.
    auto destroyed = std::make_shared<bool>(false);
    struct Guard {
        std::shared_ptr<bool> flag;
        ~Guard() { *flag = true; }
    };
    auto longChild = [](std::shared_ptr<bool> d) -> Routine {
        Guard g{d};
        co_await engine::WaitSeconds(100);
    };
    // This lambda captures longChild by reference, so both lambda objects must live until the
    // routine has ended.
    auto outer = [&](std::shared_ptr<bool> d) -> Routine { co_await longChild(d); };
    auto h2 = engine::StartRoutine(outer(destroyed));
    app.Step(0.1);
    // Destroying the parent's frame also destroys the child it is waiting for, and with it the
    // guard that sets the flag.
    h2.Stop();
    EXPECT_TRUE(*destroyed);
}

TEST(RoutineTest, WithoutAnAppARoutineIsDroppedWithAnError) {
    engine::LogCapture log;
    bool ran = false;
    auto body = [](bool& ran) -> Routine {
        ran = true;
        co_return;
    };
    // No App exists in this test. Calling body only creates a suspended coroutine, so dropping it
    // leaves ran false, and the returned handle tests as false.
    auto h = engine::StartRoutine(body(ran));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(h);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "no running App"));
}

TEST(RoutineTest, RoutinesStillSuspendedWhenTheAppEndsAreDestroyed) {
    auto destroyed = std::make_shared<bool>(false);
    struct Guard {
        std::shared_ptr<bool> flag;
        ~Guard() { *flag = true; }
    };
    {
        // The inner scope ends the App while the routine is 0.1 seconds into a wait of 10, so the
        // guard can only be released by the App's own cleanup.
        App app;
        auto body = [](std::shared_ptr<bool> d) -> Routine {
            Guard g{d};
            co_await engine::WaitSeconds(10);
        };
        engine::StartRoutine(body(destroyed));
        app.Step(0.1);
        EXPECT_FALSE(*destroyed);
    }
    EXPECT_TRUE(*destroyed);
}

}  // namespace

#include "engine/base/Services.h"

namespace {

TEST(ServicesTest, StopEverythingEndsTheOwnersRoutinesTimersAndTweens) {
    App app;
    int owner = 0, other = 0;
    int routineSteps = 0, timerFires = 0, tweenSets = 0, otherFires = 0;
    auto loop = [](int& n) -> Routine {
        for (;;) {
            co_await engine::NextFrame();
            ++n;
        }
    };
    engine::StartRoutine(loop(routineSteps), &owner);
    engine::Every(0.1, [&] { ++timerFires; }, &owner);
    // Lasting 10 seconds, the tween is still under way when everything is stopped.
    engine::TweenFloat(0, 1, 10, [&](float) { ++tweenSets; }, &owner);
    engine::Every(0.1, [&] { ++otherFires; }, &other);
    app.Step(0.1);
    // One step from each of the three kinds in the first frame.
    EXPECT_EQ(routineSteps + timerFires + tweenSets, 3);
    engine::StopEverything(&owner);
    EXPECT_EQ(engine::RunningRoutines(&owner) + engine::ActiveTimers(&owner) + engine::ActiveTweens(&owner), 0);
    app.Advance(0.5, 0.1);
    EXPECT_EQ(routineSteps + timerFires + tweenSets, 3);
    // One fire in the first step and five in the Advance: another owner's timer is left alone.
    EXPECT_EQ(otherFires, 6);
}

}  // namespace

namespace {

TEST(RoutineTest, RoutinesThatEndOrFailBeforeTheirFirstWait) {
    App app;
    engine::LogCapture log;
    int ran = 0;
    auto quick = [](int& n) -> Routine {
        ++n;
        co_return;
    };
    auto h = engine::StartRoutine(quick(ran));
    EXPECT_EQ(ran, 1);
    // A body without any wait is finished by the time StartRoutine returns.
    EXPECT_FALSE(h.Running());

    auto early = []() -> Routine {
        throw std::runtime_error("failed at once");
        // Not reached, but it makes the lambda a coroutine. Without it the exception would leave
        // early() directly, before StartRoutine could catch and log it.
        co_return;
    };
    int owner = 0;
    auto h2 = engine::StartRoutine(early(), &owner);
    EXPECT_FALSE(h2.Running());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "failed at once"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "owner 0x"));  // no name given: the owner's address

    auto badWait = []() -> Routine {
        co_await engine::WaitUntil([]() -> bool { throw std::runtime_error("condition broke"); });
    };
    auto h3 = engine::StartRoutine(badWait(), &owner, "Spinner");
    app.Step(0.1);
    EXPECT_FALSE(h3.Running());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "Spinner"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "condition broke"));
    app.Step(0.1);
    // The second step must not evaluate the broken condition again, because the routine ended with
    // the first failure.
    EXPECT_EQ(log.Count("condition broke"), 1);
}

}  // namespace
