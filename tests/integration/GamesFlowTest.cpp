// The mini-games against a real tunequiz server on a loopback port, one manual wall clock (China
// time) for client and server: three scratch cards paid, a restart, the card after; lottery
// groups up to the server's limit.
#include "tests/integration/GamesFlowHarness.h"

namespace {

class GamesFlowTest : public tq_games_flow::GamesFlowHarness {};

TEST_F(GamesFlowTest, ThreeCardsArePaidOnceAndARestartShowsTheRest) {
    ASSERT_TRUE(Login());
    const int64_t start = UserInfo::DiamondCnt;
    OpenPage();
    ASSERT_EQ(GridIds().size(), 20u);

    int64_t sum = 0;
    sum += PlayCard(1, false);
    sum += PlayCard(2, false);
    sum += PlayCard(3, true);  // the third card after a video, with the multiplier
    EXPECT_EQ(engine::Settings().GetString("overCardList"), "[1,2,3]");
    EXPECT_EQ(UserInfo::DiamondCnt, start + sum) << "the coin display adds what was reported";
    EXPECT_EQ(GridIds().size(), 17u);

    // The server's balance is the same.
    ASSERT_TRUE(Login());
    EXPECT_EQ(UserInfo::DiamondCnt, start + sum);
    EXPECT_EQ(UserInfo::guagualeCount, 3);

    // A client restart: the stored list and the server's count give the same 17 cards; card 4
    // of the batch is free.
    OpenPage();
    EXPECT_EQ(GridIds(), (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    page_->main_->CardBtnClick(4);
    EXPECT_TRUE(page_->sub_->IsOpen());
}

TEST_F(GamesFlowTest, AMultipliedPrizeIsThreeOrFourTimesWhatTheServerDecided) {
    ASSERT_TRUE(Login());
    const int64_t start = UserInfo::DiamondCnt;
    OpenPage();
    ScratchCtrl* s = page_->scratch_;
    page_->main_->CardBtnClick(1);
    ASSERT_TRUE(RunUntil([&] { return s->PrizeReady(); }));
    const int64_t decided = s->RewardAmount;
    ASSERT_GT(decided, 0);
    s->card1->RevealAll();
    s->card2->RevealAll();
    s->ShowADDouble();
    EXPECT_TRUE(s->RewardAmount == 3 * decided || s->RewardAmount == 4 * decided) << s->RewardAmount;
    const int64_t paid = s->RewardAmount;
    Advance(3.1);
    s->CloseRewardPanel();
    ASSERT_TRUE(RunUntil([&] { return !s->RewardOpen(); }));
    ASSERT_TRUE(Login());
    EXPECT_EQ(UserInfo::DiamondCnt, start + paid) << "the server accepted the multiplied amount";
}

TEST_F(GamesFlowTest, LotteryGroupsUpToTheServersLimit) {
    ASSERT_TRUE(Login());
    LotteryCtrl* lottery = OpenLottery();
    ASSERT_TRUE(lottery->SelectGo->ActiveSelf());
    auto pick = [&](int first) { PickGroup(*lottery, {first, first + 1, first + 2, first + 3, first + 4, first + 5}); };
    for (int group = 1; group <= 10; ++group) {
        if (group > 1) {
            lottery->MoreOnclick();  // hide mode: the video pays at once
            ASSERT_TRUE(lottery->SelectGo->ActiveSelf()) << "group " << group;
        }
        pick(group);
        ASSERT_TRUE(RunUntil([&] { return lottery->NowSelectBall.size() == static_cast<size_t>(group); })) << "group " << group;
        Advance(61);  // the wait between groups
    }
    lottery->MoreOnclick();
    pick(11);
    ASSERT_TRUE(RunUntil([&] { return tips_->Shown() == "本期选号次数已用完"; })) << "an 11th group is refused";
    EXPECT_EQ(lottery->NowSelectBall.size(), 10u);
    EXPECT_TRUE(lottery->WaitGo->ActiveSelf()) << "the refusal shows the groups again";

    // The server holds the ten groups.
    nlohmann::json data;
    HttpHandler::GetNumber([&](const nlohmann::json& d) { data = d; });
    ASSERT_TRUE(RunUntil([&] { return data.is_object(); }));
    EXPECT_EQ(data["type"], 0);
    EXPECT_EQ(data["currentNumber"].size(), 10u);
}

}  // namespace
