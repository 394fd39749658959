/*
 * Drives a four-picture sequence with fixed steps of 0.02 s and records at which step each event
 * arrives. MakeAni wires two images and three listeners to one component, and Run advances the
 * step counter that those listeners write down. The tests then compare the recorded steps with
 * numbers worked out from the period. The counter must move only through Run, since a direct Steps
 * call would leave the recorded numbers behind.
 */
#include "WidgetTestScene.h"

#include "engine/gui/Image.h"
#include "game/widgets/FrameAni.h"

#include <string>
#include <vector>

namespace {

class FrameAniTest : public widget_test::WidgetScene {
protected:
    void SetUp() override {
        WidgetScene::SetUp();
        for (int i = 0; i < 4; ++i) frames[i].name = "frame_" + std::to_string(i);
    }

    FrameAni* MakeAni(bool loop) {
        engine::Element* e = Make("Coin");
        image = e->AddComponent<engine::gui::Image>();
        mirror = Make("Reflection", e)->AddComponent<engine::gui::Image>();
        auto* a = e->AddComponent<FrameAni>();
        a->Target = image;
        a->Target2 = mirror;
        // The component is given pointers into the fixture's array, so a test can tell which
        // picture is shown by comparing addresses with `&frames[i]`.
        for (auto& f : frames) a->Frames.push_back(&f);
        a->AniTime = 1;
        a->Loop = loop;
        a->onFrameChenged.AddListener([this](int32_t i) { shown.push_back({i, frame}); });
        a->onAniEnd.AddListener([this] { ends.push_back(frame); });
        a->onCurrLoopEnd.AddListener([this] { loopEnds.push_back(frame); });
        return a;
    }
    // Runs `n` frames, counting them.
    void Run(int n) {
        for (int i = 0; i < n; ++i) {
            // Counted up before the step runs, so a listener called inside the first step records
            // 1. Whatever happens before Run is recorded as 0.
            ++frame;
            Steps(1);
        }
    }

    struct Shown {
        int32_t index;
        int frame;  // the fixed step (1-based) in which it was shown
        // Needed by the vector comparisons in the tests, which compare index and step together.
        bool operator==(const Shown&) const = default;
    };
    engine::gfx::Sprite frames[4];
    engine::gui::Image* image = nullptr;
    engine::gui::Image* mirror = nullptr;
    std::vector<Shown> shown;
    std::vector<int> ends, loopEnds;
    int frame = 0;
};

// 1 s over 4 frames is 0.25 s a frame: the 13th step of 0.02 s is the first at or past it, and
// the time since the last frame starts again from 0 at each change.
TEST_F(FrameAniTest, LoopingShowsEveryFrameInTurnAndStartsOverAtFrameZero) {
    FrameAni* a = MakeAni(true);
    a->Play();
    EXPECT_FLOAT_EQ(a->FrameSpeed(), 0.25f);
    Run(13 * 5);
    // Play shows picture 0 at once, hence step 0. Twelve steps make 0.24 s, short of 0.25, and the
    // 13th makes 0.26, so changes fall on multiples of 13. Were the surplus 0.01 s carried over,
    // later changes would come sooner.
    const std::vector<Shown> expected{{0, 0}, {1, 13}, {2, 26}, {3, 39}, {0, 52}, {1, 65}};
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(loopEnds, std::vector<int>{52}) << "one loop end at the wrap to frame 0";
    EXPECT_TRUE(ends.empty()) << "a looping sequence never ends";
    EXPECT_TRUE(a->Playing());
    EXPECT_EQ(image->sprite(), &frames[1]);
    EXPECT_EQ(mirror->sprite(), &frames[1]) << "both targets show the frame";
}

TEST_F(FrameAniTest, WithoutLoopTheEndIsToldOnceAndTheLastFrameStays) {
    FrameAni* a = MakeAni(false);
    a->Play();
    Run(13 * 4);
    // The last picture appears at step 39 and is held for a full period, so the end is told at 39
    // + 13 = 52. The end of the loop is told at the same step.
    EXPECT_EQ(ends, std::vector<int>{52});
    EXPECT_EQ(loopEnds, std::vector<int>{52});
    EXPECT_FALSE(a->Playing()) << "the sequence stops after its last frame";
    Run(13 * 10);
    EXPECT_EQ(ends.size(), 1u) << "no end event at every further frame period";
    EXPECT_EQ(loopEnds.size(), 1u);
    // Pictures 0 to 3 are shown once each; the end itself adds no change event.
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_EQ(image->sprite(), &frames[3]);

    a->Play();  // and it can be played again
    Run(13 * 4);
    EXPECT_EQ(ends.size(), 2u);
}

TEST_F(FrameAniTest, FrameSpeedIsFixedAtFirstUse) {
    FrameAni* a = MakeAni(true);
    a->Play();
    Run(13);
    // The period was worked out as 1 / 4 = 0.25 s when the sequence started. The new time would
    // give 4 / 4 = 1 s, but picture 2 still comes 13 steps later, at step 26.
    a->AniTime = 4;  // would be 1 s a frame
    Run(13);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2], (Shown{2, 26}));
    EXPECT_FLOAT_EQ(a->FrameSpeed(), 0.25f);
}

TEST_F(FrameAniTest, AniTimeZeroCountsAsOneSecond) {
    FrameAni* a = MakeAni(true);
    // Set before the period is first asked for, since it keeps its first value from then on. Zero
    // is taken as 1, which gives 1 / 4 = 0.25.
    a->AniTime = 0;
    EXPECT_FLOAT_EQ(a->FrameSpeed(), 0.25f);
}

TEST_F(FrameAniTest, SettingFramesByHand) {
    FrameAni* a = MakeAni(false);
    EXPECT_EQ(a->FrameLength(), 4);
    EXPECT_EQ(a->LastFrame(), 3);
    a->SetCurrFrame(2);
    EXPECT_EQ(image->sprite(), &frames[2]);
    a->SetCurrFrame(-1);  // means "no change"
    EXPECT_EQ(a->CurrIndedx, 2);
    a->SetCurrFrame(9);  // beyond the list: nothing shown, no event
    EXPECT_EQ(image->sprite(), &frames[2]);
    a->SetStart();
    EXPECT_EQ(image->sprite(), &frames[0]);
    // Only the two calls that really showed a picture left an event, both at step 0 because no
    // step has run. The -1 and the 9 left none.
    EXPECT_EQ(shown, (std::vector<Shown>{{2, 0}, {0, 0}}));
    EXPECT_FALSE(a->Playing()) << "showing a frame does not start the sequence";

    auto* empty = Make("Empty")->AddComponent<FrameAni>();
    // The last index is the length minus one, so an empty list gives 0 - 1 = -1.
    EXPECT_EQ(empty->LastFrame(), -1);
    empty->ChangeSprite();  // no list: nothing
    EXPECT_EQ(empty->CurrIndedx, 0);
}

TEST_F(FrameAniTest, StartsByItselfAtTheFirstFrameAndShowsTheCurrentFrameWithoutAnEvent) {
    engine::Element* e = Make("Coin");
    auto* img = e->AddComponent<engine::gui::Image>();
    auto* a = e->AddComponent<FrameAni>();
    a->Target = img;
    for (auto& f : frames) a->Frames.push_back(&f);
    // Set before the start step, which shows this index as it stands and does not reset it to 0.
    a->CurrIndedx = 2;
    int events = 0;
    a->onFrameChenged.AddListener([&](int32_t) { ++events; });
    Steps(1);
    EXPECT_EQ(img->sprite(), &frames[2]) << "the start step shows the current frame";
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(a->Playing()) << "StartWay None waits for a call";

    engine::Element* e2 = Make("Coin2");
    auto* b = e2->AddComponent<FrameAni>();
    for (auto& f : frames) b->Frames.push_back(&f);
    // This component has no target image, so the sequence must be able to start without one.
    b->StartWay = TweenerStartWay::FirstFrame;
    Steps(1);
    EXPECT_TRUE(b->Playing());
    EXPECT_EQ(b->CurrIndedx, 0);
}

}  // namespace
