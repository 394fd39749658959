// The mini-games over the hours and days of their rules, against a real server on loopback with
// one manual wall clock (China time): the lucky-number draw at 20:00, a used batch of scratch
// cards renewed by its countdown, a close whose reply is lost, the roulette's daily count and the
// cash-out activity paid on a later day.
#include "tests/game/games/GamesPage.h"
#include "tests/integration/DroppingRelay.h"
#include "tests/integration/GamesFlowHarness.h"

#include <algorithm>

namespace {

using nlohmann::json;

class GamesDayFlowTest : public tq_games_flow::GamesFlowHarness {
protected:
    // Whole seconds of game and wall time in one-second frames (the renewal countdown runs on real
    // time, which is what the frames step).
    void AdvanceSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock_.client->SetUtcNowMs(clock_.client->UtcNowMs() + 1000);
            app_.Step(1.0);
        }
    }
    // The cash-out rows the server holds for the player's sign-ups.
    std::vector<int64_t> ActivityPayouts() {
        std::vector<int64_t> fen;
        for (const auto& w : ServerStore()->Withdrawals(UserInfo::PlayerID, 50))
            if (w.kind == "activity") fen.push_back(w.amountFen);
        std::sort(fen.begin(), fen.end());
        return fen;
    }
    int64_t Balance() {
        auto [balance, ledger] = server_->GetGame().BalanceAndLedger(UserInfo::PlayerID);
        EXPECT_EQ(balance, ledger) << "ledger sum = balance";
        return balance;
    }
};

TEST_F(GamesDayFlowTest, TwoGroupsBeforeTheDrawAWinPaidOnceAfterIt) {
    SetChinaTime(0, 19, 58, 0);
    ASSERT_TRUE(Login());
    LotteryCtrl* lottery = OpenLottery();
    ASSERT_TRUE(lottery->SelectGo->ActiveSelf());
    // The day's draw, set before anyone asks for it: the first group hits all five and the extra.
    const std::vector<int32_t> winning = {3, 14, 15, 26, 35, 9};
    ServerStore()->SetDrawNumbers(ChinaDay(), json(winning).dump());

    PickGroup(*lottery, winning);
    ASSERT_TRUE(RunUntil([&] { return lottery->NowSelectBall.size() == 1; }));
    lottery->MoreOnclick();  // the video (hide mode: paid at once), then the picking view again
    ASSERT_TRUE(lottery->SelectGo->ActiveSelf());
    PickGroup(*lottery, {40, 41, 42, 43, 44, 45});
    ASSERT_TRUE(RunUntil([&] { return lottery->NowSelectBall.size() == 2; }));
    EXPECT_TRUE(lottery->WaitGo->ActiveSelf());

    // 20:00:02: the view goes back by itself and the main page asks for the draw again.
    const int64_t start = UserInfo::DiamondCnt;
    Advance(121.5);
    ASSERT_TRUE(RunUntil([&] { return !page_->sub_->IsOpen(); }, 3)) << "the lottery view returns at 20:00:02";
    ASSERT_TRUE(RunUntil([&] { return page_->main_->getNumberData.value("type", 0) == 1; }));
    EXPECT_EQ(page_->main_->LotteryBtnText->text(), "领 取 奖 金");

    // Opening it claims the win once.
    page_->main_->LotteryButtonClick();
    ASSERT_TRUE(RunUntil([&] { return lottery->RewardTipPage->ActiveSelf(); }));
    Advance(0.5);
    const int64_t won = UserInfo::DiamondCnt - start;
    EXPECT_GT(won, 0);
    EXPECT_EQ(UserInfo::DiamondCnt, Balance()) << "the coins shown are the ledger's";
    lottery->KnowBtnClick();
    page_->sub_->BackBtnOnclick();
    Advance(0.5);
    page_->main_->LotteryButtonClick();  // again: nothing more to claim
    Advance(1);
    EXPECT_EQ(UserInfo::DiamondCnt, start + won);
    ASSERT_TRUE(Login());
    EXPECT_EQ(UserInfo::DiamondCnt, start + won) << "paid once";
    EXPECT_EQ(Balance(), start + won);
}

TEST_F(GamesDayFlowTest, TheCountdownAfterTheTwentiethCardEndsInTwentyNewCards) {
    ASSERT_TRUE(Login());
    OpenPage();
    for (int32_t id = 1; id <= 20; ++id) PlayCard(id, false);
    EXPECT_TRUE(GridIds().empty());
    EXPECT_TRUE(page_->main_->CardOverText->ActiveSelf());
    ASSERT_TRUE(page_->main_->guaguaCountDown.Active());

    AdvanceSeconds(1801);
    ASSERT_TRUE(RunUntil([&] { return GridIds().size() == 20; })) << GridIds().size() << " " << tips_->Shown() << " active " << page_->main_->guaguaCountDown.Active() << " count " << UserInfo::guagualeCount;
    EXPECT_EQ(GridIds(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(page_->main_->guaguaText->text(), GamblingMainPage::OfferText);
    EXPECT_FALSE(page_->main_->CardOverText->ActiveSelf());
    EXPECT_EQ(engine::Settings().GetString("overCardList"), "[]");
    PlayCard(1, false);  // the new batch is the server's too
    ASSERT_TRUE(Login());
    EXPECT_EQ(UserInfo::guagualeCount, 1);
}

TEST_F(GamesDayFlowTest, ARenewalWhileACardIsOpenLosesNothing) {
    ASSERT_TRUE(Login());
    const int64_t start = UserInfo::DiamondCnt;
    OpenPage();
    const int64_t first = PlayCard(1, false);
    AdvanceSeconds(1790);
    ScratchCtrl* s = page_->scratch_;
    page_->main_->CardBtnClick(2);
    ASSERT_TRUE(RunUntil([&] { return s->PrizeReady(); }));
    const int64_t prize = s->RewardAmount;

    // The batch's time runs out under the open card: no renewal while it is open.
    AdvanceSeconds(15);
    EXPECT_EQ(GridIds().size(), 19u) << "the grid waits for the way back";
    // A renewal reaches the server anyway (another device of the player): the open card keeps its prize.
    ASSERT_EQ(server_->GetGame().Handle("/game/update", UserInfo::PlayerID, {{"guaguale", "1"}}).ret, server::kOk);

    s->card1->RevealAll();
    s->card2->RevealAll();
    Advance(3.1);
    s->CloseRewardPanel();
    ASSERT_TRUE(RunUntil([&] { return !s->RewardOpen(); })) << tips_->Shown();
    EXPECT_EQ(UserInfo::DiamondCnt, start + first + prize);
    EXPECT_EQ(Balance(), start + first + prize) << "the open card was paid after the renewal";
    ASSERT_TRUE(RunUntil([&] { return !page_->sub_->IsOpen(); }));
    Advance(0.5);
    EXPECT_FALSE(GridIds().empty());
}

TEST_F(GamesDayFlowTest, ACloseWhoseReplyIsLostIsPaidOnceAndThePanelCloses) {
    ASSERT_TRUE(Login());
    const int64_t start = UserInfo::DiamondCnt;
    tq_integration::DroppingRelay relay(server_->Port());
    Configuration& c = Configuration::Instance();
    c.LocalServerAddr = c.TestServerAddr = c.FormalServerAddr = relay.Url();
    OpenPage();
    ScratchCtrl* s = page_->scratch_;
    page_->main_->CardBtnClick(1);
    ASSERT_TRUE(RunUntil([&] { return s->PrizeReady(); }));
    const int64_t prize = s->RewardAmount;
    s->card1->RevealAll();
    s->card2->RevealAll();
    Advance(3.1);

    relay.SetDropping(true);
    s->CloseRewardPanel();
    ASSERT_TRUE(RunUntil([&] { return dialog_->IsShowing(); })) << "the lost reply offers the retry";
    EXPECT_GE(relay.Dropped(), 1);
    EXPECT_TRUE(s->RewardOpen());
    relay.SetDropping(false);
    dialog_->Enter_Fun();  // the retry button
    ASSERT_TRUE(RunUntil([&] { return !s->RewardOpen(); })) << tips_->Shown() << " dialog " << dialog_->IsShowing() << " " << dialog_->ContentText();
    EXPECT_EQ(UserInfo::DiamondCnt, start + prize);
    EXPECT_EQ(Balance(), start + prize) << "paid once";
    ASSERT_TRUE(RunUntil([&] { return !page_->sub_->IsOpen(); }));
    ASSERT_TRUE(Login());
    EXPECT_EQ(UserInfo::guagualeCount, 1);
}

TEST_F(GamesDayFlowTest, TheServersDailyCountRefusesASpin) {
    ASSERT_TRUE(Login());
    auto lottery = std::make_shared<LotteryConfig>();
    lottery->Need_Phone_Shard = 10;
    lottery->Lottery_Count = RoulettePage::DailySpins;
    ConfigInfo::LotteryConfig = lottery;
    RoulettePage* roulette = tq_games_test::BuildRoulettePage();
    app_.Step(1.0 / 60);
    // The day's spins were used elsewhere: the client still counts none.
    for (int i = 0; i < RoulettePage::DailySpins; ++i)
        ASSERT_EQ(server_->GetGame().Handle("/game/lottery", UserInfo::PlayerID, {}).ret, server::kOk);
    EXPECT_EQ(UserInfo::LastLotteryCount, 0);
    const int64_t coins = UserInfo::DiamondCnt;
    RoulettePage::Active();
    app_.Step(1.0 / 60);
    const float angle = roulette->Roulette->Rotation();

    roulette->GetBtn();
    ASSERT_TRUE(RunUntil([&] { return tips_->Shown() == "今日抽奖次数用完"; })) << tips_->Shown();
    Advance(1);
    EXPECT_FALSE(roulette->Spinning());
    EXPECT_FALSE(roulette->RequestInFlight());
    EXPECT_FLOAT_EQ(roulette->Roulette->Rotation(), angle);
    EXPECT_FALSE(roulette->Getted->ActiveSelf());
    EXPECT_EQ(UserInfo::DiamondCnt, coins);
}

// The activity table of the shipped configuration: 1 元 after a day, 2 元 two days later, 5 元.
class ActivityDayFlowTest : public GamesDayFlowTest {
protected:
    void SetUp() override {
        GamesDayFlowTest::SetUp();
        auto amounts = std::make_shared<AmountConfig>();
        amounts->Items = {{1, 1}, {2, 2}, {5, 3}};
        ConfigInfo::AmountConfig = amounts;
        page = tq_games_test::BuildAmountPage();
        app_.Step(1.0 / 60);
    }
    // Opens the page (as the time-exchange button does) and signs up for what it offers.
    void SignUp(int32_t amount) {
        AmountPage::Active();
        app_.Step(1.0 / 60);
        ASSERT_EQ(page->activityAmount, amount);
        page->JoinActivity();
        ASSERT_TRUE(RunUntil([&] { return !page->JoinInFlight(); }));
        ASSERT_EQ(UserInfo::ActivityAmount, amount) << tips_->Shown();
        EXPECT_EQ(page->EndTextValue(), "报名成功");
        AmountPage::Disable();
        app_.Step(1.0 / 60);
    }
    AmountPage* page = nullptr;
};

TEST_F(ActivityDayFlowTest, ASignUpIsPaidOnceOnALaterDay) {
    ASSERT_TRUE(Login());
    SignUp(1);
    EXPECT_TRUE(ActivityPayouts().empty()) << "not on the day of the sign-up";
    SetChinaTime(1, 9, 0, 0);
    ASSERT_TRUE(Login());
    EXPECT_EQ(ActivityPayouts(), (std::vector<int64_t>{100}));
    ASSERT_TRUE(Login());
    EXPECT_EQ(ActivityPayouts(), (std::vector<int64_t>{100})) << "once";
}

TEST_F(ActivityDayFlowTest, AGameLeftOpenJoinsTheNextActivityAndTheFirstIsStillPaid) {
    ASSERT_TRUE(Login());
    SignUp(1);
    // Three days on without a login; the open game offers the next activity and signs up for it.
    SetChinaTime(3, 11, 0, 0);
    SignUp(2);
    EXPECT_EQ(ActivityPayouts(), (std::vector<int64_t>{100})) << "the first sign-up was paid, not replaced";
    SetChinaTime(4, 9, 0, 0);
    ASSERT_TRUE(Login());
    ASSERT_TRUE(Login());
    EXPECT_EQ(ActivityPayouts(), (std::vector<int64_t>{100, 200}));
}

}  // namespace
