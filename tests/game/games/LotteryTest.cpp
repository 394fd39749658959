/*
 * Takes the lottery view through picking, sending, waiting for the draw and the result. Most tests
 * hand the lottery data straight to the sub page's Show; the main page test lets it be fetched
 * from what SetNumbers stored. Picks are made by switching pool toggles and calling NextStep, and
 * a finished group is posted to the fake server. Replies arrive on later frames, so tests wait
 * with RunUntil before they check, and countdowns are moved by Advance, which steps the set clock
 * and the frames together.
 */
#include "GamesFixture.h"

using namespace tq_games_test;

class LotteryTest : public GamesFixture {
protected:
    // The base goes first: it sets the clock, the draw time and the server that the page relies on
    // as soon as BuildPage steps a frame.
    void SetUp() override {
        GamesFixture::SetUp();
        BuildPage();
    }
    // The lock is needed because the /game/getNumber route reads numberData_ under the same mutex
    // while answering. It affects later requests only; data already fetched stays as it was.
    void SetNumbers(const json& data) {
        std::lock_guard lock(mutex_);
        numberData_ = data;
    }
    // Makes one group as the server sends it, with the list as JSON text inside a string: {1, 2,
    // 3} becomes "[1,2,3]", without spaces. A winNum given as a string is passed on unchanged,
    // another value is turned into text, and null leaves the field out.
    static json Group(const std::vector<int>& numbers, int state = 0, const json& winNum = nullptr) {
        json g = {{"numbers", json(numbers).dump()}, {"state", state}};
        if (!winNum.is_null()) g["winNum"] = winNum.is_string() ? winNum : json(winNum.dump());
        return g;
    }
    // Takes the number on the ball, 1 to 59, and finds it at index number - 1. The list is empty
    // until the view has been shown, so open it first.
    engine::gui::Toggle* Ball(int number) { return lottery_->AllSelectBall[static_cast<size_t>(number - 1)]; }
    std::string Slot(size_t i) { return lottery_->NowSelectBalls[i]->element()->GetComponentInChildren<engine::gui::Text>(true)->text(); }
    size_t ShownSlots() {
        size_t n = 0;
        for (auto* b : lottery_->NowSelectBalls) n += b->element()->ActiveSelf() ? 1 : 0;
        return n;
    }
    // A row is named after its group's number text, so comparing names checks both which groups
    // are listed and their order.
    std::vector<std::string> RowNames() {
        std::vector<std::string> out;
        for (auto* row : lottery_->MyBallZone->Children()) out.push_back(row->Name());
        return out;
    }
    // Type 0 with no groups leads to the picking step; with a group in the list the same type
    // opens the waiting view.
    void OpenPicking() {
        sub_->Show(2, 0, json{{"type", 0}, {"currentNumber", json::array()}});
        app_.Step(1.0 / 60);
    }
    // Needs five different numbers. With four, the first NextStep would do nothing, the extra
    // number would fill the fifth slot and the second NextStep would only reach step 2, so no
    // group would be sent. The post is still under way on return.
    void PickGroup(const std::vector<int>& five, int extra) {
        for (int n : five) Ball(n)->SetIsOn(true);
        lottery_->NextStep();
        Ball(extra)->SetIsOn(true);
        lottery_->NextStep();
    }
};

TEST_F(LotteryTest, PoolHoldsFiftyNineLabelledBalls) {
    ASSERT_EQ(lottery_->AllSelectBall.size(), 0u) << "wired when first shown";
    OpenPicking();
    ASSERT_EQ(lottery_->AllSelectBall.size(), 59u);
    // The builder leaves the labels blank, so these numbers show that opening the view wrote them.
    EXPECT_EQ(lottery_->AllSelectBall[0]->element()->GetComponentInChildren<engine::gui::Text>(true)->text(), "1");
    EXPECT_EQ(lottery_->AllSelectBall[58]->element()->GetComponentInChildren<engine::gui::Text>(true)->text(), "59");
    EXPECT_EQ(lottery_->TipSelect->text(), "选择5个幸运数字");
    EXPECT_TRUE(lottery_->SelectGo->ActiveSelf());
    EXPECT_FALSE(lottery_->WaitGo->ActiveSelf());
    EXPECT_EQ(lottery_->MoreButtonText->text(), "    再选一组");
}

TEST_F(LotteryTest, SixthToggleSwitchesBackAndOffEmptiesItsSlot) {
    OpenPicking();
    // Numbers take the lowest empty slot in the order they are switched on: 3, 14, 25, 36 and 47
    // go to slots 0 to 4. The checks below rely on this, with 14 in slot 1 and 25 in slot 2.
    for (int n : {3, 14, 25, 36, 47}) Ball(n)->SetIsOn(true);
    EXPECT_TRUE(lottery_->NextSelectBtn->interactable());
    EXPECT_EQ(Slot(4), "47");
    EXPECT_EQ(lottery_->NowSelectBalls[0]->GetComponent<engine::gui::Image>()->sprite(), built_.red_);
    Ball(58)->SetIsOn(true);
    EXPECT_FALSE(Ball(58)->isOn()) << "a sixth number finds no slot";
    EXPECT_EQ(Ball(58)->GetComponent<engine::gui::Image>()->sprite(), built_.white_);

    Ball(14)->SetIsOn(false);
    EXPECT_EQ(Slot(1), "");
    EXPECT_EQ(lottery_->NowSelectBalls[1]->GetComponent<engine::gui::Image>()->sprite(), built_.white_);
    EXPECT_FALSE(lottery_->NextSelectBtn->interactable());
    // Called directly, which bypasses the disabled button, so the check for empty slots has to be
    // in NextStep itself.
    lottery_->NextStep();
    EXPECT_EQ(lottery_->selectStep, 1) << "next waits for every shown slot";
    Ball(9)->SetIsOn(true);
    EXPECT_EQ(Slot(1), "9") << "the lowest empty slot";

    lottery_->SlotClick(2);  // a press on a filled slot gives its number back
    EXPECT_FALSE(Ball(25)->isOn());
    EXPECT_EQ(Slot(2), "");
}

// Checks how many balls are on, not which, so the result does not hang on the random seed. The
// five numbers of step 1 are kept in selectNumber while their toggles are cleared, which is why
// the second count is 1 and not 6.
TEST_F(LotteryTest, RandomPickInStepTwoFillsTheOneSlot) {
    OpenPicking();
    lottery_->RandomSelect();
    int on = 0;
    for (auto* t : lottery_->AllSelectBall) on += t->isOn() ? 1 : 0;
    EXPECT_EQ(on, 5);
    lottery_->NextStep();
    EXPECT_EQ(lottery_->selectStep, 2);
    EXPECT_EQ(lottery_->TipSelect->text(), "选择1个幸运数字");
    EXPECT_EQ(ShownSlots(), 1u);
    EXPECT_EQ(lottery_->selectNumber.size(), 5u);
    lottery_->RandomSelect();
    on = 0;
    for (auto* t : lottery_->AllSelectBall) on += t->isOn() ? 1 : 0;
    EXPECT_EQ(on, 1) << "only the first number found a slot";
    EXPECT_FALSE(Slot(0).empty());
    EXPECT_EQ(lottery_->NowSelectBalls[0]->GetComponent<engine::gui::Image>()->sprite(), built_.blue_);
    EXPECT_TRUE(lottery_->NextSelectBtn->interactable());
}

TEST_F(LotteryTest, SentGroupJoinsTheRowsAndASecondOneWaitsSixtySeconds) {
    game_.IsHideMode = true;  // the video for another group pays at once
    OpenPicking();
    PickGroup({1, 2, 3, 4, 5}, 6);
    ASSERT_TRUE(RunUntil([&] { return lottery_->WaitGo->ActiveSelf(); }));
    EXPECT_EQ(Posts("/game/selectNumber").size(), 1u);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"[1,2,3,4,5,6]"}));
    EXPECT_EQ(lottery_->MoreButtonText->text(), "    再选一组") << "one group: no wait";

    lottery_->MoreOnclick();  // another group after a video
    EXPECT_TRUE(lottery_->SelectGo->ActiveSelf());
    PickGroup({7, 8, 9, 10, 11}, 12);
    // The wait starts with this second group. The set clock stands still until Advance, so 20 s
    // later 60 - 20 = 40 s remain, and a further 40.5 s passes the end.
    ASSERT_TRUE(RunUntil([&] { return RowNames().size() == 2; }));

    // Closed and reopened 20 s later: the wait goes on.
    sub_->BackBtnOnclick();
    Advance(20);
    // Keeps the server's answer equal to the data given to Show, so a fetch by the main page would
    // not bring back an empty list.
    SetNumbers({{"type", 0}, {"currentNumber", {Group({1, 2, 3, 4, 5, 6}), Group({7, 8, 9, 10, 11, 12})}}});
    sub_->Show(2, 0, json{{"type", 0}, {"currentNumber", {Group({1, 2, 3, 4, 5, 6}), Group({7, 8, 9, 10, 11, 12})}}});
    app_.Step(1.0 / 60);
    EXPECT_EQ(lottery_->MoreButtonText->text(), "等待 40 秒后再选");
    EXPECT_FALSE(lottery_->BtnADImage->ActiveSelf());
    lottery_->MoreOnclick();
    EXPECT_TRUE(lottery_->WaitGo->ActiveSelf()) << "the wait's button does nothing";
    EXPECT_FALSE(lottery_->SelectGo->ActiveSelf());
    Advance(40.5);
    EXPECT_EQ(lottery_->MoreButtonText->text(), "    再选一组");
    EXPECT_TRUE(lottery_->BtnADImage->ActiveSelf());
}

TEST_F(LotteryTest, RefusedGroupToastsAndLeavesThePickingStep) {
    // Only the send is refused. Both picking steps still run as usual, and the toast is the
    // server's own message.
    refuseSelect_ = true;
    OpenPicking();
    PickGroup({1, 2, 3, 4, 5}, 6);
    ASSERT_TRUE(RunUntil([&] { return tips_->Shown() == "本期选号次数已用完"; }));
    EXPECT_TRUE(lottery_->selectNumber.empty());
    EXPECT_EQ(lottery_->selectStep, 1) << "no group yet: back to step 1";
    EXPECT_TRUE(lottery_->SelectGo->ActiveSelf());
    EXPECT_FALSE(lottery_->NextSelectBtn->interactable());
    EXPECT_TRUE(RowNames().empty());
}

TEST_F(LotteryTest, DrawCountdownAndTheWayBackAtTheDraw) {
    clock_->SetUtcNowMs(kStartMs + (9 * 3600 + 58 * 60) * 1000LL);  // 19:58:00
    sub_->Show(2, 0, json{{"type", 0}, {"currentNumber", {Group({1, 2, 3, 4, 5, 6})}}});
    Advance(1.0);
    // The draw counts as 20:00:02, two seconds after the configured time: from 19:58:01 that
    // leaves 121 s, or 2 min 1 s. The 121.5 s below then end at 20:00:02.5, just past it.
    EXPECT_EQ(lottery_->CountDown->text(), "开奖倒计时：02分01秒");
    EXPECT_TRUE(lottery_->WaitGo->ActiveSelf());
    EXPECT_EQ(lottery_->LotteryNumber->LineTexts[0]->text(), "?");
    Advance(121.5);
    EXPECT_FALSE(sub_->IsOpen()) << "at the draw the view returns to the main page";
}

TEST_F(LotteryTest, WinClaimsOnOpeningOnceAndTintsTheMatchedBalls) {
    // The first group matches 2, 5 and 6, so balls 1, 4 and 5 (counted from 0) are marked. The
    // second has no winNum and must stay unmarked. The drawn line comes from luckNumbers, whose
    // third entry is 40.
    json drawn = {{"type", 1}, {"currentNumber", {
        {{"numbers", "[1,2,3,4,5,6]"}, {"state", 2}, {"winNum", "[2,5,6]"}, {"luckNumbers", "[2,5,40,41,42,6]"}},
        {{"numbers", "[7,8,9,10,11,12]"}, {"state", 0}}}}};
    sub_->Show(2, 0, drawn);
    ASSERT_TRUE(RunUntil([&] { return lottery_->RewardTipPage->ActiveSelf(); }));
    EXPECT_EQ(lottery_->TipText->text(), "赢得<color=#E0E00E>300</color>金币");
    // 1000 coins from the fixture plus the 300 in the claim's reply, announced in a single
    // message.
    EXPECT_EQ(diamondShown_, (std::vector<int64_t>{1300})) << "the coins rise by gold";
    EXPECT_EQ(lottery_->TitleImage->sprite(), lottery_->RewardSprite[0]);
    EXPECT_EQ(lottery_->Expression->sprite(), lottery_->RewardSprite[3]);
    EXPECT_EQ(lottery_->MoreButtonText->text(), "确定");
    EXPECT_EQ(lottery_->LotteryNumber->LineTexts[2]->text(), "40");
    auto rows = lottery_->MyBallZone->Children();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->GetComponent<LineBall>()->Marked(), (std::vector<bool>{false, true, false, false, true, true}));
    auto* sixth = rows[0]->GetComponent<LineBall>()->LineTexts[5]->element()->Parent()->GetComponent<engine::gui::Image>();
    EXPECT_EQ(sixth->color(), LineBall::WinTint);
    EXPECT_EQ(rows[1]->GetComponent<LineBall>()->Marked(), std::vector<bool>(6, false));

    lottery_->KnowBtnClick();
    EXPECT_FALSE(lottery_->RewardTipPage->ActiveSelf());
    // The data is the same as before the claim, so the client itself has to remember it. Settle
    // runs a fixed number of frames because there is no event to wait for when nothing should be
    // sent.
    sub_->Show(2, 0, drawn);  // seen again in this run: nothing is claimed twice
    Settle();
    EXPECT_EQ(Posts("/game/receiveReward").size(), 1u);
    EXPECT_FALSE(lottery_->RewardTipPage->ActiveSelf());
}

TEST_F(LotteryTest, LostDrawShowsTheGroupsAndTheVideoHint) {
    // Nothing is claimed for a lost draw, so the popup is already up when Show returns and no wait
    // is needed.
    sub_->Show(2, 0, json{{"type", 2}, {"currentNumber", {Group({1, 2, 3, 4, 5, 6})}}});
    EXPECT_TRUE(lottery_->RewardTipPage->ActiveSelf());
    EXPECT_EQ(lottery_->TipText->text(), "看视频多选几组号码，可大大增加中奖概率");
    EXPECT_FALSE(lottery_->RewardLit->ActiveSelf());
    EXPECT_EQ(lottery_->TitleImage->sprite(), lottery_->RewardSprite[2]);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"[1,2,3,4,5,6]"}));
    EXPECT_EQ(lottery_->LotteryNumber->LineTexts[0]->text(), "?") << "no drawn numbers in the reply";
    // The same button that offers another group before the draw closes the view once a result is
    // shown.
    lottery_->MoreOnclick();
    EXPECT_FALSE(sub_->IsOpen()) << "确定 goes back";
}

TEST_F(LotteryTest, BadPeerListsSkipTheirRowOrShowQuestionMarks) {
    struct Case {
        json value;
        bool ok;
    };
    // A list may come as JSON text or as a real array, but each entry must be an integer: one
    // quoted number rejects the whole list, as do text that does not parse, a bare number and an
    // object.
    const Case cases[] = {{"[1,2,3]", true}, {"[1,\"2\"]", false}, {"oops", false}, {7, false}, {json::array({1, 2}), true}, {"{}", false}};
    for (const auto& c : cases) EXPECT_EQ(LotteryCtrl::IntList(c.value, "numbers").has_value(), c.ok) << c.value.dump();

    // A group that cannot be read loses only its own row; the valid one beside it is still listed.
    sub_->Show(2, 0, json{{"type", 0}, {"currentNumber", {Group({1, 2, 3, 4, 5, 6}), {{"numbers", "[1,x]"}}, {{"numbers", ""}}}}});
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"[1,2,3,4,5,6]"}));
    // An unreadable drawn list gives question marks, and so does a drawn result with no groups at
    // all in the next call.
    sub_->Show(2, 0, json{{"type", 2}, {"currentNumber", {{{"numbers", "[1,2,3,4,5,6]"}, {"luckNumbers", "garbage"}}}}});
    EXPECT_EQ(lottery_->LotteryNumber->LineTexts[5]->text(), "?");
    sub_->Show(2, 0, json{{"type", 1}, {"currentNumber", json::array()}});
    EXPECT_EQ(lottery_->LotteryNumber->LineTexts[0]->text(), "?");
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "lottery"));
}

TEST_F(LotteryTest, MainPageButtonFollowsTheDrawState) {
    page_->Show();  // 10:00:00, the draw at 20:00:00 (+2 s)
    // The button works from the fetched data, so the reply has to be in before anything is
    // clicked.
    ASSERT_TRUE(RunUntil([&] { return main_->getNumberData.is_object(); }));
    EXPECT_EQ(main_->LotteryBtnText->text(), "立 即 选 号");
    EXPECT_TRUE(main_->SelectText->ActiveSelf());
    EXPECT_FALSE(main_->NoSelectText->ActiveSelf());
    Advance(1.0);
    // From 10:00:01 to 20:00:02 is 10 h 0 min 1 s.
    EXPECT_EQ(main_->LotteryCountDown->text(), "10:00:01");
    main_->LotteryButtonClick();
    EXPECT_TRUE(lottery_->SelectGo->ActiveSelf());
    sub_->BackBtnOnclick();
    Advance(0.5);

    // At the draw the main page asks again and finds the result.
    SetNumbers({{"type", 2}, {"currentNumber", {Group({1, 2, 3, 4, 5, 6})}}});
    // Counted before time moves, so the wait below can tell a new request from the earlier ones.
    const size_t asked = Posts("/game/getNumber").size();
    // The set clock goes from 10:00:01.5 to 20:00:01.5, and the single frame of 36001 s is longer
    // than the 36000.5 s that were left until the draw.
    clock_->SetUtcNowMs(clock_->UtcNowMs() + 36000 * 1000LL);
    app_.Step(36001);
    ASSERT_TRUE(RunUntil([&] { return Posts("/game/getNumber").size() > asked && main_->LotteryBtnText->text() == "领 取 奖 金"; }));
    EXPECT_TRUE(main_->NoSelectText->ActiveSelf());
    EXPECT_FALSE(main_->SelectText->ActiveSelf());
    // Hiding the page must stop the countdown too, or it would go on running behind a closed page.
    page_->Hide();
    EXPECT_FALSE(main_->LotteryTimer.Active());
}
