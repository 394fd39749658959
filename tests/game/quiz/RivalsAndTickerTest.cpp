// Rivals of the 5-second countdown, the player's figure and the winners' ticker on the game's
// own scene: stepped time, the shared random source seeded.
#include "tests/game/quiz/QuizScreen.h"

#include "game/core/Utils.h"
#include "game/quiz/PlayerFigure.h"

using quiz_test::QuizScreen;

namespace {

// Checks where rivals and the player's figure run, stack, jump and hide on a started quiz scene.
// The tests reach the rivals through the one pool RandomAvatarMgr holds, start moves either with
// StartSelect or directly with ItemMove, and step time with Advance so that arrivals fall before
// the checks. Chance is pinned by seeding the shared source or by setting a rival's jump
// probability to 0 or 1.
class RivalsTest : public QuizScreen {
protected:
    RandomAvatarMgr& Rivals() { return *RandomAvatarMgr::Instance(); }
    // Counts living rivals by the button they chose. Alive is tested as well because an idle pool
    // member still has some SelectBtn value and would otherwise be counted.
    int AliveAt(int btn) {
        int n = 0;
        for (auto* r : Rivals().randomAvatarCollection)
            if (r->Alive && r->SelectBtn == btn) ++n;
        return n;
    }
    // Draws until StartSelect picked `n` rivals (the draw comes first from the shared source).
    void StartWith(int n) {
        for (uint64_t seed = 1; seed < 500; ++seed) {
            engine::SharedRandom().Seed(seed);
            if (engine::SharedRandom().Range(3, 6) != n) continue;
            // The probe above used up the first value of this seed, so the source is rewound for
            // StartSelect to draw the same n.
            engine::SharedRandom().Seed(seed);
            for (auto* r : Rivals().randomAvatarCollection) r->randomJumpPro = 0;  // no jumps: count the first runs
            Rivals().StartSelect(true);
            return;
        }
        // A fatal failure returns from this helper, not from the test that called it, so the
        // caller goes on with no rivals started.
        FAIL() << "no seed draws " << n;
    }
};

TEST_F(RivalsTest, MoreRivalsGatherAtTheRightAnswer) {
    game_->RandomAvatarCount = 5;  // the scene's pool is 4: make one of 5 for this case
    struct Case {
        int n, atRight, elsewhere;
    };
    UserInfo::NowLevel = 0;  // answer 2: button index 1
    StartGame();
    auto* source = Rivals().randomAvatarCollection.front()->element();
    // The fifth rival is a copy of the first one's element under the same parent. Its Rtf is
    // pointed at the copy so that moves and the ActiveSelf count below concern the new element.
    engine::Element* extra = engine::Instantiate(source, source->Parent());
    auto* fifth = extra->GetComponent<RandomAvatarItem>();
    fifth->Rtf = extra;
    Rivals().randomAvatarCollection.push_back(fifth);
    // The right answer gets half of the draw rounded up and the other two buttons share the rest:
    // 3 gives 2 and 1, 4 gives 2 and 2, 5 gives 3 and 2.
    for (const Case& c : {Case{3, 2, 1}, Case{4, 2, 2}, Case{5, 3, 2}}) {
        // Clears the previous round, so the living and shown counts below belong to this draw
        // alone.
        Rivals().HideAllAvatar();
        StartWith(c.n);
        Advance(0.6);
        EXPECT_EQ(AliveAt(1), c.atRight) << c.n;
        EXPECT_EQ(AliveAt(0) + AliveAt(2), c.elsewhere) << c.n;
        int shown = 0;
        for (auto* r : Rivals().randomAvatarCollection) shown += r->Rtf->ActiveSelf() ? 1 : 0;
        EXPECT_EQ(shown, c.n);
    }
}

TEST_F(RivalsTest, ADrawLargerThanThePoolSendsThePool) {
    StartGame();
    // The case means something while the pool is smaller than the draw of 5, so a changed scene
    // stops the test here.
    ASSERT_EQ(Rivals().randomAvatarCollection.size(), 4u);
    StartWith(5);
    int alive = 0;
    for (auto* r : Rivals().randomAvatarCollection) alive += r->Alive ? 1 : 0;
    EXPECT_EQ(alive, 4);
}

TEST_F(RivalsTest, ThreeArrivalsOnTheLeftStackNewestInFront) {
    StartGame();
    auto& pool = Rivals().randomAvatarCollection;
    for (int i = 0; i < 3; ++i) {
        pool[i]->Rtf->SetActive(true);
        pool[i]->ItemMove(1, true, false);
        Advance(0.55);  // each arrives before the next sets off
    }
    Advance(0.3);  // the re-stacking moves
    EXPECT_EQ(Rivals().GroupOf(1, true).size(), 3u);
    // Each later arrival pushes the earlier ones 15 units inwards and makes them 0.1 smaller. The
    // first has two arrivals after it: -150 + 30 = -120, and 1.0 - 0.2 = 0.8.
    const float xs[] = {-120, -135, -150};  // first arrival behind, newest in front
    const float scales[] = {0.8f, 0.9f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pool[i]->Rtf->AnchoredPosition().x, xs[i], 1e-3) << i;
        EXPECT_NEAR(pool[i]->Rtf->AnchoredPosition().y, -175, 1e-3) << i;
        EXPECT_NEAR(pool[i]->Rtf->LocalScale().x, scales[i], 1e-3) << i;
    }
}

TEST_F(RivalsTest, AJumpSwitchesSideAndButtonOnce) {
    StartGame();
    RandomAvatarItem* r = Rivals().randomAvatarCollection[0];
    // A probability of 1 makes the jump certain, so the test needs no seed.
    r->randomJumpPro = 1;
    r->Rtf->SetActive(true);
    r->ItemMove(0, true, true);
    Advance(0.55);
    // IsJumped is already set on arrival, while the jump itself is still to come; it marks the
    // jump as used up, not as finished.
    EXPECT_TRUE(r->IsJumped);
    // Leaves up to 1.5 s for the wait before the jump and 0.55 s for the second run.
    Advance(1.5 + 0.55);
    EXPECT_NE(r->SelectBtn, 0);
    EXPECT_FALSE(r->IsLeft) << "a jump goes to the other side";
    // The rival must also leave the group it came from, or that stack would keep a place for it.
    EXPECT_TRUE(Rivals().GroupOf(0, true).empty());
    const int btn = r->SelectBtn;
    Advance(3);
    EXPECT_EQ(r->SelectBtn, btn) << "no second jump";
}

TEST_F(RivalsTest, HidingCancelsRunsAndJumps) {
    StartGame();
    RandomAvatarItem* r = Rivals().randomAvatarCollection[0];
    r->randomJumpPro = 1;
    r->Rtf->SetActive(true);
    r->ItemMove(2, false, true);
    Advance(0.55);
    // Hides the rival between its arrival and its jump, when the jump is pending.
    Rivals().HideAllAvatar();
    const engine::Vector2 at = r->Rtf->AnchoredPosition();
    // Longer than the 2.05 s the jump test allows for wait and run, so a surviving jump would have
    // moved the rival by now.
    Advance(2.5);
    EXPECT_EQ(r->Rtf->AnchoredPosition(), at) << "a hidden rival makes no pending jump";
    EXPECT_FALSE(r->_isMoving);
    EXPECT_FALSE(r->Rtf->ActiveSelf());
}

TEST_F(RivalsTest, OtherButtonsTable) {
    using P = std::pair<int32_t, int32_t>;
    // Answers count from 1 and buttons from 0: answer 2 is button 1, which leaves buttons 0 and 2.
    // Answers outside 1 to 3 give the pair {0, 0}.
    const std::pair<int, P> cases[] = {{1, {1, 2}}, {2, {0, 2}}, {3, {0, 1}}, {0, {0, 0}}, {4, {0, 0}}, {-1, {0, 0}}};
    for (const auto& [answer, expected] : cases) EXPECT_EQ(RandomAvatarMgr::GetAntherAnswer(answer), expected) << answer;
}

TEST_F(RivalsTest, TheFigureJumpsBelowThePickedCardAndReturnsWhenHidden) {
    UserInfo::NowLevel = 2;
    StartGame();
    PlayerFigure* figure = page_->PlayerFigure;
    ASSERT_NE(figure, nullptr);
    // Read before the click, since the jump changes the anchored position and the last check needs
    // the starting one.
    const engine::Vector2 home = figure->sourcePos;
    ASSERT_TRUE(ClickCard(3)) << lastClickFailure_;
    Advance(0.45);
    // The comparison is exact, so the figure must have landed by 0.45 s, at y = -462.
    EXPECT_EQ(figure->rTF->AnchoredPosition(), engine::Vector2(0, -430 - 32));
    Advance(1.2);  // settled and revealed
    EXPECT_FALSE(figure->rTF->ActiveSelf());
    EXPECT_EQ(figure->rTF->AnchoredPosition(), home);
}

// ---------------------------------------------------------------- the ticker

class TickerTest : public QuizScreen {
protected:
    RunTipPage& Ticker() { return *RunTipPage::Inst; }
    static nlohmann::json Entry(const std::string& id, const std::string& amount) { return {{"randId", id}, {"amount", amount}}; }
    // The ticker knows its own device by the first eight characters of the device MD5, so an entry
    // with this id counts as the player's own.
    std::string OwnTag() { return Utils::GetDeviceMD5().substr(0, 8); }
};

TEST_F(TickerTest, ThreeWinnersScrollRepecaTimesPlusOnePassesThenHide) {
    StartGame(/*hideMode=*/false);
    Ticker().ItemWidth = 600;
    Ticker().Space = 50;
    Ticker().Width = 750;
    Ticker().SingleTime = 1;
    Ticker().RepecaTimes = 1;
    // Three items, the two gaps between them and the strip's width: 3 * 600 + 2 * 50 + 750 = 2650,
    // to the left.
    EXPECT_FLOAT_EQ(Ticker().EndX(3), -2650);
    Ticker().SetTips(nlohmann::json::array({Entry("a1b2c3d4", "0.3"), Entry("e5f6a7b8", "20"), Entry("c9d0e1f2", "1.5")}));
    ASSERT_EQ(Ticker().Tips().Count(), 3);
    EXPECT_EQ(Ticker().Tips().GetItem(1)->Tip(), "恭喜ID:e5f6a7b8玩家成功提现20元");
    EXPECT_TRUE(Ticker().Running());
    // Sampled each 0.05 s frame: the last frame before the end shows the pass one frame short of -2650.
    float furthest = 0;
    // Three items at SingleTime 1 make a pass of 3 s. 62 frames of 0.05 s are 3.1 s, which ends
    // just inside the second pass.
    for (int i = 0; i < 62; ++i) {
        app_.Step(0.05);
        furthest = std::min(furthest, Ticker().Runner->AnchoredPosition().x);
    }
    // One frame covers 2650 * 0.05 / 3, about 44 units, so the furthest sample must lie at or
    // beyond about -2605.
    EXPECT_LE(furthest, -2650 * (1 - 0.05 / 3) + 0.5) << "the pass runs towards -2650";
    EXPECT_GE(furthest, -2650 - 1e-3) << "and not beyond";
    EXPECT_TRUE(Ticker().Running()) << "the second pass runs";
    // At 0.1 s into a 3 s pass an even scroll stands near -88, well short of the -265 limit.
    EXPECT_GT(Ticker().Runner->AnchoredPosition().x, -2650 * 0.1) << "from the start again";
    // Brings the total to 6.2 s, past the two 3 s passes that RepecaTimes 1 asks for.
    Advance(3.1, 0.05);
    EXPECT_FALSE(Ticker().Running()) << "two passes, then hidden";
}

TEST_F(TickerTest, TheOwnDeviceIsSkippedAndBadEntriesAreLeftOut) {
    StartGame(false);
    // Of the four entries one is the device's own, one has a number for an id and one has no id,
    // so the last alone becomes a tip.
    Ticker().SetTips(nlohmann::json::array({Entry(OwnTag(), "5"), nlohmann::json{{"randId", 12}, {"amount", "1"}},
                                            nlohmann::json{{"amount", "1"}}, Entry("deadbeef", "2")}));
    ASSERT_EQ(Ticker().Tips().Count(), 1);
    EXPECT_EQ(Ticker().Tips().GetItem(0)->Tip(), "恭喜ID:deadbeef玩家成功提现2元");
    EXPECT_TRUE(Ticker().Running());
}

TEST_F(TickerTest, OnlyTheOwnEntryShowsAnEmptyStripAndNoArrayShowsNothing) {
    StartGame(false);
    Ticker().SetTips(nlohmann::json::object({{"randId", "x"}}));
    EXPECT_FALSE(Ticker().Running());
    Ticker().SetTips(nlohmann::json::array());
    EXPECT_FALSE(Ticker().Running());
    // The array is not empty but its one entry is filtered out. Unlike the empty array above, this
    // still starts the strip, so it comes last, after the checks that nothing runs.
    Ticker().SetTips(nlohmann::json::array({Entry(OwnTag(), "5")}));
    EXPECT_EQ(Ticker().Tips().Count(), 0);
    EXPECT_TRUE(Ticker().Running()) << "the strip shows, with nothing new in it";
}

TEST_F(TickerTest, TheListReplaysAfterNoticeTimeWithoutAskingAgain) {
    StartGame(false);
    ConfigInfo::Notice_Time = 1;
    Ticker().SingleTime = 1;
    // Zero repeats leave a single pass, which for one item lasts 1 s.
    Ticker().RepecaTimes = 0;
    Ticker().SetTips(nlohmann::json::array({Entry("deadbeef", "2")}));
    Advance(1.2, 0.1);
    ASSERT_FALSE(Ticker().Running());
    Ticker().Tips().GetItem(0)->SetTip("");  // the replay writes the text again
    // Together with the 1.2 s above this makes 60.2 s, just past the one minute of Notice_Time and
    // still within the replay's 1 s pass.
    Advance(59, 0.5);
    EXPECT_TRUE(Ticker().Running()) << "shown again a minute later";
    EXPECT_EQ(Ticker().Tips().GetItem(0)->Tip(), "恭喜ID:deadbeef玩家成功提现2元");
}

TEST_F(TickerTest, ANonPositiveNoticeTimeDoesNotReplay) {
    StartGame(false);
    ConfigInfo::Notice_Time = 0;
    Ticker().SingleTime = 1;
    Ticker().RepecaTimes = 0;
    Ticker().SetTips(nlohmann::json::array({Entry("deadbeef", "2")}));
    Advance(5, 0.1);
    EXPECT_FALSE(Ticker().Running());
    // A stopped strip alone would not rule out a replay still waiting, so the ticker must hold no
    // timer either.
    EXPECT_EQ(engine::ActiveTimers(&Ticker()), 0);
}

TEST_F(TickerTest, HideModeAsksNothing) {
    StartGame(/*hideMode=*/true);
    Advance(5, 0.1);  // ShowRunTip fires 2–4 s after the start
    EXPECT_FALSE(Ticker().Running());
    EXPECT_EQ(Ticker().Tips().Count(), 0);
}

}  // namespace
