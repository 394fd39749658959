/*
 * Tests the scratch cards of the entertainment page against the fixture's fake server, from the
 * grid to the reported prize. A press in the grid (main_) opens the sub-page (sub_) with the card
 * (scratch_), which waits for its prize, takes the progress of two areas, opens the prize panel
 * and reports the amount on closing. The closing then moves on the state the grid is drawn from:
 * the stored overCardList and the count and date in UserInfo. Tests that need a batch already
 * begun set these three before ShowPage, because showing the page reads them. The last tests cover
 * the slides, the rule panels, the icon layout and the time to the next draw.
 */
#include "GamesFixture.h"

#include "game/games/ScratchCardTable.h"

#include <set>

using namespace tq_games_test;

// Builds the page in code but leaves it hidden, so that each test can put its stored list, count
// and date in place before ShowPage makes the page read them.
class ScratchCardTest : public GamesFixture {
protected:
    void SetUp() override {
        GamesFixture::SetUp();
        BuildPage();
    }
    // Opens the entertainment page (the tab bar's call).
    void ShowPage() {
        page_->Show();
        app_.Step(1.0 / 60);
    }
};

TEST_F(ScratchCardTest, FreshBatchShowsTwentyCardsAndTheOffer) {
    ShowPage();
    EXPECT_EQ(GridIds(), Range(1, 20));
    EXPECT_EQ(main_->guaguaText->text(), "免费刮卡20张，赢取万元现金奖");
    EXPECT_FALSE(main_->CardOverText->ActiveSelf());
    // Showing a fresh batch also writes the list, so an empty batch is stored as an empty JSON
    // array and not as a missing value.
    EXPECT_EQ(engine::Settings().GetString("overCardList"), "[]");
    EXPECT_FALSE(sub_->element()->ActiveSelf()) << "the sub-page starts hidden";
}

TEST_F(ScratchCardTest, ScratchedCardsLeaveTheGridAndACountdownRuns) {
    engine::Settings().SetString("overCardList", "[1,2,3]");
    UserInfo::guagualeCount = 3;
    // A batch lasts 1800 s. With 600 s gone 20:00 are left, and one second later the text reads
    // 19:59.
    UserInfo::guagualeDate = engine::DateTime::Now().AddSeconds(-600);  // 20 min left of 30
    ShowPage();
    EXPECT_EQ(GridIds(), Range(4, 20));
    Advance(1.0);
    EXPECT_EQ(main_->guaguaText->text(), " <color=#98110B>19:59</color> 后刷新新的刮刮卡");
}

TEST_F(ScratchCardTest, LastCardShowsTheEndTextAndAnEmptyGrid) {
    // The list and the count say the same thing twice, so they are set together: twenty ids and a
    // count of 20. The date is only a minute old, which keeps the batch from being renewed.
    engine::Settings().SetString("overCardList", nlohmann::json(Range(1, 20)).dump());
    UserInfo::guagualeCount = 20;
    UserInfo::guagualeDate = engine::DateTime::Now().AddSeconds(-60);
    ShowPage();
    EXPECT_TRUE(GridIds().empty());
    EXPECT_TRUE(main_->CardOverText->ActiveSelf());
}

TEST_F(ScratchCardTest, GridKeepsItsButtonsWhenCardsGoAndComeBack) {
    ShowPage();
    ASSERT_EQ(main_->Buttons().size(), 20u);
    auto* first = main_->Buttons().front();
    main_->overCardId = {2, 5, 9};
    main_->CreateCards(false);
    // Twenty less three leaves 17 buttons. They are relabelled in order, so the second button,
    // which was card 2, now stands for card 3, and the pointer to the first one stays valid.
    EXPECT_EQ(GridIds(), (std::vector<int32_t>{1, 3, 4, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(main_->Buttons().front(), first) << "surplus buttons go from the end, the others are reused";
    EXPECT_EQ(main_->Buttons()[1]->element()->Name(), "3");
    main_->CreateCards(true);
    EXPECT_EQ(GridIds(), Range(1, 20));
    // The reused buttons still open their (new) card.
    main_->Buttons()[1]->Button_->Press();
    EXPECT_TRUE(RunUntil([&] { return scratch_->PrizeReady(); }));
    EXPECT_EQ(scratch_->cardId, 2);
}

TEST_F(ScratchCardTest, BadStoredListsKeepTheirValidIds) {
    struct Case {
        const char* stored;
        std::vector<int32_t> kept;
    };
    // What is kept: whole numbers from 1 to 20, in stored order, each once. In the third row 0 and
    // 21 are out of range, the second 3 is a duplicate, "4" is a text, 2.5 no whole number and -1
    // negative, which leaves 3 and 5. Text that is no JSON, or JSON that is no array, gives an
    // empty list instead of an error.
    const Case cases[] = {
        {"[1,2,3]", {1, 2, 3}},
        {"[20,1]", {20, 1}},
        {"[0,21,3,3,\"4\",2.5,-1,5]", {3, 5}},
        {"{\"a\":1}", {}},
        {"not json", {}},
        {"7", {}},
        {"[[1],null,true,19]", {19}},
    };
    for (const Case& c : cases) EXPECT_EQ(GamblingMainPage::ParseOverCardList(c.stored), c.kept) << c.stored;

    // The same rules through the page itself: showing it reads the damaged list, logs a warning
    // and stores the cleaned one.
    engine::Settings().SetString("overCardList", "[0,21,3,3,\"x\"]");
    UserInfo::guagualeCount = 1;
    UserInfo::guagualeDate = engine::DateTime::Now();
    ShowPage();
    EXPECT_EQ(engine::Settings().GetString("overCardList"), "[3]") << "rewritten at the next save";
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Warning, "overCardList"));
}

TEST_F(ScratchCardTest, CardTableAndItsFallbackRow) {
    EXPECT_EQ(ScratchCardTable::Get(1).Title, "三元现金");
    EXPECT_EQ(ScratchCardTable::Get(9).Item, "小蛮腰");
    EXPECT_EQ(ScratchCardTable::Get(20).Title, "100000金币");
    // The ids just outside 1 to 20 and a negative one get a placeholder row, so a wrong id shows
    // an odd title instead of reading past the table.
    for (int id : {0, 21, -3}) {
        EXPECT_EQ(ScratchCardTable::Get(id).Title, "不存在的id 刮刮乐");
        EXPECT_EQ(ScratchCardTable::Get(id).Item, "美术没做");
    }
}

TEST_F(ScratchCardTest, OpeningShowsTheCardAndKeepsTheAreasInertUntilThePrize) {
    ShowPage();
    // The scratch page is one object reused for every card, so values of the last card have to be
    // cleared on opening, before the new prize arrives.
    scratch_->RewardAmount = 999;  // what an earlier card left
    main_->CardBtnClick(2);
    EXPECT_TRUE(scratch_->element()->ActiveSelf());
    EXPECT_EQ(scratch_->RewardAmount, 0) << "nothing of the last card shows or is reported";
    EXPECT_FALSE(scratch_->card1->interactable);
    EXPECT_EQ(scratch_->TitelText->text(), "2000金币");
    // No frame has passed since the click, so the prize is still unknown: title, picture and hint
    // come from the card's own row. Sprite 1 is the coin title, sprite 0 the cash title.
    EXPECT_EQ(scratch_->TitelImage->sprite(), scratch_->TitelSprites[1]);
    EXPECT_EQ(scratch_->ContextText->text(), "集齐3个汽车即可赢大奖");
    // Progress that comes in before the prize is dropped, even a full one; otherwise the panel
    // could open with an amount of 0.
    scratch_->CardProgress(1, 1.0f);
    EXPECT_FALSE(scratch_->card1Over) << "no scratching before the prize";
    ASSERT_TRUE(RunUntil([&] { return scratch_->PrizeReady(); }));
    EXPECT_TRUE(scratch_->card1->interactable);
    EXPECT_EQ(scratch_->RewardAmount, 2000);
    EXPECT_EQ(scratch_->MoreReward->text(), "2000金币");
}

TEST_F(ScratchCardTest, CashCardTitleAndPrizeInYuan) {
    prizeType_ = 2;
    // Cash comes in ten-thousandths of a yuan: 12300 / 10000 = 1.23.
    prizeValue_ = 12300;
    ShowPage();
    OpenCard(1);
    EXPECT_EQ(scratch_->TitelImage->sprite(), scratch_->TitelSprites[0]);
    EXPECT_EQ(scratch_->MoreReward->text(), "1.23元现金");
    ScratchBoth();
    EXPECT_EQ(scratch_->RewardPanelText->text(), "+1.23元");
    EXPECT_EQ(scratch_->RewardPanelText->color(), (engine::Color{0.73f, 0.41f, 0.03f, 1}));
}

TEST_F(ScratchCardTest, RefusedPrizeToastsAndGoesBack) {
    refusePrize_ = true;
    ShowPage();
    main_->CardBtnClick(1);
    // The sub-page counts as closed as soon as it starts back, while its elements stay visible
    // until the slide is over; that is why the checks below wait half a second.
    ASSERT_TRUE(RunUntil([&] { return !sub_->IsOpen(); }));
    EXPECT_EQ(tips_->Shown(), "本轮刮刮卡已刮完，请等待刷新");
    Advance(0.5);
    EXPECT_FALSE(scratch_->element()->ActiveSelf());
    EXPECT_FALSE(sub_->element()->ActiveSelf());
}

TEST_F(ScratchCardTest, PanelOpensOnlyWhenBothAreasPassSeventyPercent) {
    ShowPage();
    OpenCard(1);
    scratch_->CardProgress(1, 1.0f);
    // The limit is 0.7 and includes it: 0.69 leaves the area open, 0.7 below completes it. Both
    // areas must have passed before the panel opens.
    scratch_->CardProgress(2, 0.69f);
    EXPECT_TRUE(scratch_->card1Over);
    EXPECT_FALSE(scratch_->card2Over);
    EXPECT_FALSE(scratch_->RewardPnelRtf->ActiveSelf());
    scratch_->CardProgress(3, 1.0f);  // no such area
    EXPECT_FALSE(scratch_->RewardOpen());

    scratch_->CardProgress(2, 0.7f);
    EXPECT_NEAR(scratch_->card2->progress(), 1.0f, 1e-4f) << "a passed area is revealed whole";
    EXPECT_TRUE(scratch_->RewardPnelRtf->ActiveSelf());
    EXPECT_EQ(scratch_->RewardPanelText->text(), "+2000金币");
    EXPECT_EQ(scratch_->CloseRewardCountDownText->text(), "3s");
    EXPECT_FALSE(scratch_->CloseBtnGo->ActiveSelf());
    // The countdown runs three seconds: after 1.2 s it shows 2s. The next look comes at 1.3 s and
    // would read 3s if the second opening had restarted it, and at 3.1 s the close button takes
    // its place.
    Advance(1.2);
    EXPECT_EQ(scratch_->CloseRewardCountDownText->text(), "2s");
    scratch_->CardProgress(2, 1.0f);
    scratch_->OpenReward();  // a second opening does not restart the countdown
    Advance(0.1);
    EXPECT_EQ(scratch_->CloseRewardCountDownText->text(), "2s");
    Advance(1.8);
    EXPECT_TRUE(scratch_->CloseBtnGo->ActiveSelf());
    EXPECT_FALSE(scratch_->CloseRewardCountDownText->element()->ActiveSelf());
}

TEST_F(ScratchCardTest, RevealReentryOpensThePanelOnce) {
    ShowPage();
    OpenCard(1);
    // The reveal reports its progress at once: the areas must be marked before it.
    scratch_->card1->RevealAll();
    EXPECT_TRUE(scratch_->card1Over);
    scratch_->card2->RevealAll();
    EXPECT_TRUE(scratch_->RewardOpen());
    Advance(3.1);
    EXPECT_TRUE(scratch_->CloseBtnGo->ActiveSelf()) << "a single countdown ran to its end";
}

TEST_F(ScratchCardTest, MultiplierIsThreeOrFourOnceAndTheCloseReportsIt) {
    game_.IsHideMode = true;  // the video pays at once
    std::set<int64_t> seen;
    // Twelve seeds are enough for both multipliers to turn up, and since the seeds are fixed the
    // outcome is the same on every run. The base prize is 2000, so the amounts are 6000 and 8000.
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        engine::SharedRandom().Seed(seed);
        ShowPage();
        OpenCard(1);
        ScratchBoth();
        scratch_->ShowADDouble();
        scratch_->ShowADDouble();  // a second press multiplies nothing
        ASSERT_TRUE(scratch_->Multiplied());
        const int64_t amount = scratch_->RewardAmount;
        EXPECT_TRUE(amount == 6000 || amount == 8000) << amount;
        seen.insert(amount);
        EXPECT_EQ(scratch_->RewardPanelText->text(), "翻倍奖励");
        EXPECT_EQ(scratch_->DoubleRewardText->text(), "+" + std::to_string(amount) + "金币");
        EXPECT_FALSE(scratch_->DoubleRewardBtn->ActiveSelf());
        // The close button appears only after the three seconds, so the test closes the panel when
        // a player could.
        Advance(3.1);
        scratch_->CloseRewardPanel();
        ASSERT_TRUE(RunUntil([&] { return !scratch_->RewardOpen(); }));
        EXPECT_EQ(Posts("/game/afterGuaGuaLe").back().gold, std::to_string(amount));
        // The display gets the stored coins plus the prize, while DiamondCnt itself is not raised
        // by the close; that is why the sum can be written with its present value.
        EXPECT_EQ(diamondShown_.back(), UserInfo::DiamondCnt + amount);
        Advance(0.5);
        UserInfo::guagualeCount = 0;  // next round a fresh card 1
        engine::Settings().SetString("overCardList", "");
    }
    EXPECT_EQ(seen, (std::set<int64_t>{6000, 8000})) << "both multipliers occur, ×2 never";
}

TEST_F(ScratchCardTest, CloseCountsTheCardAndGoesBackToTheGrid) {
    ShowPage();
    OpenCard(5);
    ScratchBoth();
    Advance(3.1);
    scratch_->CloseRewardPanel();
    // The second call comes before any frame has run, so the first request is still open; the
    // single post checked below proves that it was held back.
    scratch_->CloseRewardPanel();  // in flight: nothing more goes out
    ASSERT_TRUE(RunUntil([&] { return !scratch_->RewardOpen(); }));
    Advance(0.5);
    EXPECT_EQ(Posts("/game/afterGuaGuaLe").size(), 1u);
    EXPECT_EQ(Posts("/game/afterGuaGuaLe")[0].gold, "2000");
    EXPECT_EQ(diamondShown_, (std::vector<int64_t>{3000}));
    EXPECT_EQ(UserInfo::guagualeCount, 1);
    // The test clock is more than three seconds past its start by now, so a date of start + 1 s
    // cannot be the local time; the batch counts from this date, not from the moment of the close.
    EXPECT_EQ(UserInfo::guagualeDate, Utils::TimeStampToDateTime(kStartMs + 1000));
    EXPECT_EQ(engine::Settings().GetString("overCardList"), "[5]");
    EXPECT_FALSE(sub_->element()->ActiveSelf());
    EXPECT_FALSE(scratch_->element()->ActiveSelf());
    EXPECT_EQ(GridIds().size(), 19u);
    EXPECT_EQ(main_->guaguaText->text().find(" <color=#98110B>"), 0u) << "the batch now counts down";
    scratch_->ShowADDouble();
    EXPECT_FALSE(scratch_->Multiplied()) << "nothing multiplies after the close";
}

TEST_F(ScratchCardTest, RefusedCloseKeepsThePanelAndTheCard) {
    refuseClose_ = true;
    ShowPage();
    OpenCard(1);
    ScratchBoth();
    Advance(3.1);
    // A refused close must change nothing: panel open, card not counted, no coins shown. The flag
    // has to fall as well, or the second try below would send nothing.
    scratch_->CloseRewardPanel();
    ASSERT_TRUE(RunUntil([&] { return tips_->Shown() == "请先刮开卡片"; }));
    EXPECT_TRUE(scratch_->RewardPnelRtf->ActiveSelf());
    EXPECT_TRUE(sub_->IsOpen());
    EXPECT_EQ(UserInfo::guagualeCount, 0);
    EXPECT_TRUE(diamondShown_.empty());
    refuseClose_ = false;
    scratch_->CloseRewardPanel();  // the player tries again
    ASSERT_TRUE(RunUntil([&] { return !scratch_->RewardOpen(); }));
    EXPECT_EQ(UserInfo::guagualeCount, 1);
}

TEST_F(ScratchCardTest, ThirdCardAsksForAVideoFourthDoesNot) {
    ShowPage();
    struct Case {
        int32_t count;
        bool opensAtOnce;
    };
    // The count is of cards already scratched, so the third card is the one opened at 2 and the
    // fifth at 4; these two wait for a video and leave the sub-page shut.
    for (Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, true}, Case{4, false}}) {
        UserInfo::guagualeCount = c.count;
        main_->CardBtnClick(7);
        EXPECT_EQ(sub_->IsOpen(), c.opensAtOnce) << "after " << c.count << " cards";
        if (sub_->IsOpen()) {
            // Lets the prize answer arrive before going back, so that it cannot land in the next
            // case.
            Settle();
            sub_->BackBtnOnclick();
            Advance(0.3);
        }
    }
    game_.IsHideMode = true;
    UserInfo::guagualeCount = 2;
    main_->CardBtnClick(7);
    EXPECT_TRUE(sub_->IsOpen()) << "hide mode: card 3 needs no video";
}

TEST_F(ScratchCardTest, RenewalAfterTheBatchTimeAndItsRefusal) {
    engine::Settings().SetString("overCardList", "[1,2]");
    UserInfo::guagualeCount = 2;
    // Exactly 1800 s ago: the limit itself already counts as over and showing the page asks for a
    // renewal.
    UserInfo::guagualeDate = engine::DateTime::Now().AddSeconds(-1800);
    refuseRenew_ = true;
    ShowPage();
    ASSERT_TRUE(RunUntil([&] { return tips_->Shown() == "刮刮卡还未刷新，请稍后再来"; }));
    EXPECT_EQ(UserInfo::guagualeCount, 2) << "a refused renewal keeps the batch";
    EXPECT_EQ(engine::Settings().GetString("overCardList"), "[1,2]");

    refuseRenew_ = false;
    // The refusal left the count and the list alone, so the same check finds the batch still
    // overdue and asks again.
    main_->InitData();
    ASSERT_TRUE(RunUntil([&] { return UserInfo::guagualeCount == 0; }));
    EXPECT_EQ(GridIds(), Range(1, 20));
    EXPECT_EQ(main_->guaguaText->text(), "免费刮卡20张，赢取万元现金奖");
}

TEST_F(ScratchCardTest, CountdownEndingUnderAnOpenCardRenewsOnTheWayBack) {
    engine::Settings().SetString("overCardList", "[1]");
    UserInfo::guagualeCount = 1;
    UserInfo::guagualeDate = engine::DateTime::Now().AddSeconds(-1795);  // 5 s left
    ShowPage();
    OpenCard(2);
    ScratchBoth();
    Advance(6);
    Settle();
    // The countdown has run out by now, 6 s against the 5 left, but renewing would empty the list
    // while the open card has yet to be counted in it.
    EXPECT_TRUE(Posts("/game/update").empty()) << "no renewal while a card is open";
    EXPECT_EQ(GridIds().size(), 19u);
    scratch_->CloseRewardPanel();
    ASSERT_TRUE(RunUntil([&] { return !scratch_->RewardOpen(); }));
    // The close moved the batch time on, so the way back counts down again instead.
    EXPECT_EQ(UserInfo::guagualeCount, 2);
    EXPECT_TRUE(main_->guaguaCountDown.Active());
}

TEST_F(ScratchCardTest, CountdownRestartsAfterThePageWasHidden) {
    engine::Settings().SetString("overCardList", "[1]");
    UserInfo::guagualeCount = 1;
    UserInfo::guagualeDate = engine::DateTime::Now().AddSeconds(-100);
    ShowPage();
    EXPECT_TRUE(main_->guaguaCountDown.Active());
    page_->Hide();
    EXPECT_FALSE(main_->guaguaCountDown.Active());
    // Both halves matter: the countdown is stopped, and its handle is empty, so the next showing
    // finds nothing that looks like a running countdown.
    EXPECT_FALSE(static_cast<bool>(main_->guaguaCountDown)) << "a cancelled countdown is cleared too";
    ShowPage();
    EXPECT_TRUE(main_->guaguaCountDown.Active());
    Advance(1.0);
    // 1800 - 100 = 1700 s is 28:20, less the second just passed.
    EXPECT_EQ(main_->guaguaText->text(), " <color=#98110B>28:19</color> 后刷新新的刮刮卡");
}

TEST_F(ScratchCardTest, SlidesAndALateBackSlideCannotHideANewCard) {
    ShowPage();
    OpenCard(1);
    Advance(0.3);
    EXPECT_NEAR(sub_->SelfPageRtf->AnchoredPosition().x, 0.0f, 0.01f);
    // The main page moves 150 to the left beneath the incoming sub-page; the sub-page itself ends
    // at 0.
    EXPECT_NEAR(sub_->MainPageRtf->AnchoredPosition().x, -150.0f, 0.01f);
    sub_->BackBtnOnclick();
    Advance(0.1);
    // The back slide hides the sub-page at its end. Opening a card in the meantime has to take
    // that ending away, or card 2 would vanish a moment after it appeared.
    main_->CardBtnClick(2);  // opened again before the back slide ended
    Advance(0.4);
    EXPECT_TRUE(sub_->element()->ActiveSelf());
    EXPECT_TRUE(scratch_->element()->ActiveSelf());
    EXPECT_NEAR(sub_->SelfPageRtf->AnchoredPosition().x, 0.0f, 0.01f);
    EXPECT_EQ(scratch_->cardId, 2);
}

TEST_F(ScratchCardTest, RulePanels) {
    ShowPage();
    sub_->ShowRulePage(0);
    EXPECT_TRUE(sub_->GuagualeRule->ActiveSelf());
    // Both rule panels share a parent that is switched on and off with them. A panel that is
    // active itself stays unseen while that parent is off, so the two are checked together.
    EXPECT_TRUE(sub_->GuagualeRule->Parent()->ActiveSelf());
    EXPECT_FALSE(sub_->LotteryRule->ActiveSelf());
    sub_->HideRulePage();
    EXPECT_FALSE(sub_->GuagualeRule->Parent()->ActiveSelf());
    // Opening the second panel must also switch off the first, since hiding closes the parent and
    // need not reset its children.
    sub_->ShowRulePage(1);
    EXPECT_TRUE(sub_->LotteryRule->ActiveSelf());
    EXPECT_FALSE(sub_->GuagualeRule->ActiveSelf());
}

TEST_F(ScratchCardTest, IconLayoutNeverShowsThreePrizeIcons) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        engine::SharedRandom().Seed(seed);
        // The forty seeds go through the ids 1 to 20 twice: seed 1 gives id 2, seed 20 gives id 1.
        const int32_t id = static_cast<int32_t>(seed % 20) + 1;
        images_->ResetImage(id);
        const auto& layout = images_->Layout();
        ASSERT_EQ(layout.size(), 6u);
        int prize = 0;
        std::set<const engine::gfx::Sprite*> others;
        for (auto* s : layout) {
            if (s == images_->RewardSprite[id - 1]) ++prize;
            else {
                // Each prize item has a second icon numbered 19 above its id, so 24 for id 5. It
                // must stay out of the layout, as it shows the same item as the prize icon.
                EXPECT_NE(ScratchImageCtrl::SpriteNumber(s), id + 19) << "the other icon of the prize item";
                others.insert(s);
            }
        }
        EXPECT_LE(prize, 2);
        // A set drops duplicates, so its size equals the number of non-prize icons only if no two
        // of them are alike. With two prize icons that is four.
        EXPECT_EQ(others.size(), 6u - prize) << "the other icons are all different";
        EXPECT_EQ(images_->Images[0]->sprite(), layout[0]);
    }
}

TEST_F(ScratchCardTest, DrawTimeCountsToTodayOrTomorrow) {
    // 10:00:00 China time now.
    EXPECT_EQ(GambingPage::CalcLotteryCountSec({20, 0, 2}), 10 * 3600 + 2);
    EXPECT_EQ(GambingPage::CalcLotteryCountSec({9, 0, 2}), 23 * 3600 + 2);
    EXPECT_EQ(GambingPage::CalcLotteryCountSec({10, 0, 0}), 24 * 3600) << "exactly now counts to tomorrow";
    // A list with fewer than hour, minute and second gives 0 instead of reading missing parts.
    EXPECT_EQ(GambingPage::CalcLotteryCountSec({10}), 0);
}
