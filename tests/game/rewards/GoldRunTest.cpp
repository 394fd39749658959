// The coin flight: landings, completion after the delay, real-time runs and the pool.
#include "engine/base/App.h"
#include "engine/scene/Element.h"
#include "engine/scene/SceneRoot.h"
#include "game/rewards/UI_GoldRun.h"

#include <gtest/gtest.h>

namespace {

// Drives the flight with fixed frames of 0.02 s. The scene root is built on the app, so app_ is
// declared first and destroyed last.
class GoldRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* root = engine::Element::Create("GoldRun");
        auto* coin = engine::Element::Create("Coin", root);
        run_ = root->AddComponent<UI_GoldRun>();
        run_->Template = coin;
        // With these values coins leave at about 0, 0.1 and 0.2 s and land at about 0.5, 0.6 and
        // 0.7 s; completion follows 0.3 s later, at about 1.0 s.
        run_->Duration = 0.5f;
        run_->WaitTime = 0.1f;
        run_->Delay = 0.3f;
        run_->Count = 3;
        app_.Step(0.02);
    }
    void Step(double seconds) {
        // The small tolerance keeps rounding in the summed time from adding a frame: 0.1 s is five
        // frames.
        for (double t = 0; t < seconds - 1e-9; t += 0.02) app_.Step(0.02);
    }
    engine::App app_;
    engine::SceneRoot scenes_{app_};
    UI_GoldRun* run_ = nullptr;
};

TEST_F(GoldRunTest, EachCoinLandsOnceAndTheRunCompletesAfterTheDelay) {
    std::vector<int> landed;
    int done = 0;
    run_->Register().SetPos({0, 0, 0}, {100, 200, 0}).SetItemOnCompoleted([&](int i) { landed.push_back(i); }).Play([&] { ++done; });
    Step(0.1);
    EXPECT_GT(run_->Flying(), 0);
    Step(0.7);  // last launch at about 0.2 s, flights of 0.5 s
    EXPECT_EQ(landed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(run_->Flying(), 0) << "every coin went back to the pool once";
    EXPECT_EQ(done, 0) << "the delay of 0.3 s runs after the last landing";
    Step(0.3);
    EXPECT_EQ(done, 1);
}

TEST_F(GoldRunTest, WithoutDelayTheRunCompletesInTheStepOfTheLastLanding) {
    int landed = 0, doneAt = -1;
    // doneAt copies the landing count at completion: 1 means the landing was reported first, 0 the
    // reverse order, and -1 no completion.
    run_->Register().SetCount(1).SetEndDelay(0).SetItemOnCompoleted([&](int) { ++landed; }).Play([&] { doneAt = landed; });
    Step(0.6);
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(doneAt, 1);
}

TEST_F(GoldRunTest, NoCoinsCompleteAtOnceAfterTheDelay) {
    for (int count : {0, -2}) {
        int done = 0;
        run_->Register().SetCount(count).Play([&] { ++done; });
        // 0.28 s is 14 frames, just short of the 0.3 s delay; the two frames after it reach 0.32
        // s. A negative count behaves like zero.
        Step(0.28);
        EXPECT_EQ(done, 0) << count;
        Step(0.04);
        EXPECT_EQ(done, 1) << count;
    }
}

TEST_F(GoldRunTest, ARealTimeRunGoesOnWhileTheGameIsPaused) {
    int done = 0;
    app_.SetTimeScale(0);
    run_->Register().SetUpdateing(true).Play([&] { ++done; });
    Step(1.2);
    EXPECT_EQ(done, 1);
    int scaled = 0;
    // The time scale is still 0, and this run does not inherit the real-time setting of the one
    // before.
    run_->Register().Play([&] { ++scaled; });
    Step(1.2);
    EXPECT_EQ(scaled, 0) << "a game-time run waits for the game";
}

TEST_F(GoldRunTest, ReleaseReturnsTheCoinsInFlight) {
    // No wait between launches, so both coins are in the air after 0.1 s.
    auto& b = run_->Register().SetCount(2).SetWaitTime(0);
    b.Play(nullptr);
    Step(0.1);
    EXPECT_EQ(run_->Flying(), 2);
    b.Release();
    EXPECT_EQ(run_->Flying(), 0);
    b.Release();  // twice: nothing more to return
    EXPECT_EQ(run_->Flying(), 0);
    // Runs on past the 0.5 s flight, so anything left of the released run would still come due
    // inside the test.
    Step(1);
}

}  // namespace
