/*
 * Runs a TweenScale component through small fixed time steps and reads back the element's scale
 * and the number of completions. MakePop builds the setup most of the tests share and hooks a
 * counter to onComplete. A test then calls Play, or activates the element, advances time with
 * Steps at 0.02 s a step, and checks values just before and just after a phase boundary. The step
 * counts therefore depend on the durations and delays set here, and changing one means recomputing
 * the other.
 */
#include "WidgetTestScene.h"

#include "game/widgets/TweenScale.h"

using engine::Vector3;

namespace {

class TweenScaleTest : public widget_test::WidgetScene {
protected:
    // The three scales differ, so the x value tells the phase: 0 is the start, 1.2 the end of the
    // forward tween and 1 the final scale set after the delay.
    TweenScale* MakePop(TweenerType runer, float delay) {
        engine::Element* e = Make("Badge");
        auto* t = e->AddComponent<TweenScale>();
        t->StartScale = {0, 0, 1};
        t->EndScale = {1.2f, 1.2f, 1};
        t->TweenEndScale = {1, 1, 1};
        t->Duration = 0.5f;
        t->TweenEndScaleDelay = delay;
        t->runer = runer;
        t->onComplete.AddListener([this] { ++completed; });
        return t;
    }
    int completed = 0;
};

TEST_F(TweenScaleTest, NormalReachesTheEndThenTheFinalScaleAfterTheDelayAndCompletesOnce) {
    TweenScale* t = MakePop(TweenerType::Normal, 0.1f);
    t->Play();
    engine::Element* e = t->element();
    EXPECT_EQ(e->LocalScale(), Vector3(0, 0, 1)) << "a run starts at StartScale";
    EXPECT_EQ(t->Traget, e) << "the target defaults to the own element";
    Steps(12);
    EXPECT_GT(e->LocalScale().x, 0.0f);
    EXPECT_LT(e->LocalScale().x, 1.2f);
    Steps(13);  // 0.5 s
    EXPECT_EQ(e->LocalScale(), Vector3(1.2f, 1.2f, 1));
    EXPECT_EQ(completed, 0);
    Steps(4);  // 0.58 s: the delay is still running
    EXPECT_EQ(e->LocalScale(), Vector3(1.2f, 1.2f, 1));
    EXPECT_EQ(completed, 0);
    Steps(2);  // 0.62 s
    EXPECT_EQ(e->LocalScale(), Vector3(1, 1, 1));
    EXPECT_EQ(completed, 1);
    Steps(100);
    EXPECT_EQ(completed, 1) << "the kept tweens do not fire again by themselves";

    t->Play();  // the tweens are kept and restarted
    EXPECT_EQ(e->LocalScale(), Vector3(0, 0, 1));
    // 31 steps are 0.62 s, just past the 0.5 s tween plus the 0.1 s delay, so the count goes from
    // 1 to 2.
    Steps(31);
    EXPECT_EQ(completed, 2);
}

TEST_F(TweenScaleTest, WithoutDelayTheFinalScaleAndCompletionFollowTheForwardTweenAtOnce) {
    TweenScale* t = MakePop(TweenerType::Normal, 0);
    t->Play();
    // 24 steps are 0.48 s, one step short of the duration. The 25th ends the tween, and the final
    // scale and the completion land in that same step.
    Steps(24);
    EXPECT_EQ(completed, 0);
    Steps(1);
    EXPECT_EQ(t->element()->LocalScale(), Vector3(1, 1, 1));
    EXPECT_EQ(completed, 1);
}

struct RunCase {
    TweenerType runer;
    int completionsAfter3s;
    // Counted from Play with the delay included: Normal takes 0.5 + 0.1 s, Once goes forward and
    // back for 0.5 + 0.5 + 0.1 s.
    double firstCompletion;  // seconds, or < 0
};

class TweenScaleRunTest : public TweenScaleTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(TweenScaleRunTest, OnlyNormalAndOnceFinish) {
    const RunCase c = GetParam();
    TweenScale* t = MakePop(c.runer, 0.1f);
    t->Play();
    double finishedAt = -1;
    // 150 steps make 3 s. Stepping one at a time dates the first completion to a single step,
    // hence the tolerance of just over 0.02 s below.
    for (int i = 1; i <= 150; ++i) {
        Steps(1);
        if (completed > 0 && finishedAt < 0) finishedAt = i * kStep;
    }
    EXPECT_EQ(completed, c.completionsAfter3s);
    if (c.firstCompletion < 0) EXPECT_LT(finishedAt, 0);
    else EXPECT_NEAR(finishedAt, c.firstCompletion, 0.021);
    if (c.runer == TweenerType::Yoyo || c.runer == TweenerType::Loop) {
        // Still moving: 3 s is 6 tweens, so the scale stands at a turning point; a quarter later it is between.
        Steps(6);
        EXPECT_GT(t->element()->LocalScale().x, 0.0f);
        EXPECT_LT(t->element()->LocalScale().x, 1.2f);
    }
}

INSTANTIATE_TEST_SUITE_P(Runners, TweenScaleRunTest,
                         ::testing::Values(RunCase{TweenerType::Normal, 1, 0.6}, RunCase{TweenerType::Once, 1, 1.1},
                                           RunCase{TweenerType::Loop, 0, -1}, RunCase{TweenerType::Yoyo, 0, -1}));

TEST_F(TweenScaleTest, OnceEndsBackAtTheStartBeforeTheFinalScale) {
    TweenScale* t = MakePop(TweenerType::Once, 0.1f);
    t->TweenEndScale = {0.5f, 0.5f, 1};
    t->Play();
    // Stops at 1.0 s, after the way back but before the delay ends at 1.1 s; the six steps below
    // then reach 1.12 s.
    Steps(50);  // forward and back
    EXPECT_EQ(t->element()->LocalScale(), Vector3(0, 0, 1));
    Steps(6);
    EXPECT_EQ(t->element()->LocalScale(), Vector3(0.5f, 0.5f, 1));
}

TEST_F(TweenScaleTest, StartsByItselfOnActivationAndPausesWhileInactive) {
    engine::Element* e = Make("Badge");
    e->SetActive(false);
    // Added while the element is inactive, so the scales and StartWay are in place before
    // activation starts the run.
    auto* t = e->AddComponent<TweenScale>();
    t->StartScale = {0, 0, 1};
    t->EndScale = {1, 1, 1};
    t->StartWay = TweenerStartWay::Activation;
    t->onComplete.AddListener([this] { ++completed; });
    Steps(5);
    EXPECT_FALSE(t->To().Playing()) << "made paused, not started while inactive";
    e->SetActive(true);
    EXPECT_EQ(e->LocalScale(), Vector3(0, 0, 1));
    Steps(10);
    const float mid = e->LocalScale().x;
    EXPECT_GT(mid, 0.0f);
    e->SetActive(false);
    Steps(30);
    EXPECT_EQ(e->LocalScale().x, mid) << "paused while inactive";
    EXPECT_EQ(completed, 0);
    e->SetActive(true);  // starts over from the beginning
    Steps(31);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenScaleTest, DestroyingTheWidgetDiscardsItsTweens) {
    TweenScale* t = MakePop(TweenerType::Yoyo, 0);
    // Play and Back each contribute one tween, which gives the count of 2 below.
    t->Play();
    t->Back();
    Steps(3);
    EXPECT_EQ(engine::ActiveTweens(t), 2);
    engine::Element* e = t->element();
    engine::DestroyImmediate(e);
    EXPECT_EQ(engine::ActiveTweens(t), 0);
    Steps(3);  // nothing runs on the freed widget
}

}  // namespace
