// The pages around a level result on their own: the reward banner, the coin-reward page, the
// red-packet page's close and next-level buttons, the doubled report's reply, and what the
// result page looks like.
#include "tests/game/quiz/ResultScreen.h"

#include "game/core/Utils.h"

namespace quiz_test {
namespace {

class ResultPages : public ResultScreen {};

// Gives the text last set, even if the banner is hidden by now, so visibility has to be checked
// with Showing(). Without a banner or label it is empty.
std::string BannerText() {
    auto* banner = DoubleRewardCtrl::Instance();
    return banner && banner->RewardText ? banner->RewardText->text() : std::string();
}

TEST_F(ResultPages, TheBannerShowsTheAmountForTwoSecondsAndASecondShowStartsThemAgain) {
    struct BannerCase { int32_t type; int64_t number; bool isdouble; const char* text; };
    // Type 2 is money at 10000 units to the yuan, so 12345 reads 1.23. Type 1 shows the number as
    // it is, in coins. Another type, such as 7, leaves the amount blank but keeps the yuan sign.
    const BannerCase cases[] = {
        {2, 12345, false, "获得奖励<Color=#F68A56>+1.23</Color>元"},
        {1, 600, true, "获得翻倍奖励<Color=#F68A56>+600</Color>金币"},
        {7, 600, false, "获得奖励<Color=#F68A56>+</Color>元"},
    };
    for (const BannerCase& c : cases) EXPECT_EQ(DoubleRewardCtrl::Text(c.type, c.number, c.isdouble), c.text);

    auto* banner = DoubleRewardCtrl::Instance();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->Showing());
    banner->Show(2, 12345, false);
    EXPECT_EQ(BannerText(), "获得奖励<Color=#F68A56>+1.23</Color>元");
    // The first show would end at 2.0 s. The second starts at 1.5 s and ends at 3.5 s, so the
    // banner is still up at 3.0 s and gone at 3.6 s.
    Advance(1.5);
    banner->Show(1, 600, true);
    EXPECT_EQ(BannerText(), "获得翻倍奖励<Color=#F68A56>+600</Color>金币");
    Advance(1.5);
    EXPECT_TRUE(banner->Showing()) << "the second show runs its own 2 s";
    Advance(0.6);
    EXPECT_FALSE(banner->Showing());
    banner->Show(2, 1, false);
    banner->ClosePanel();
    EXPECT_FALSE(banner->Showing());
}

// Without a content the page puts the number into its template; with one it shows the content, and
// the 5000 does not appear in the text.
TEST_F(ResultPages, TheRewardPageShowsTheNumberByItsTemplateOrTheContentAndCountsDownToItsCloseButton) {
    SettleAds(true);
    auto* page = RewardJewelPage::Instance();
    ASSERT_NE(page, nullptr);
    RewardJewelPage::Active("", 50);
    ASSERT_TRUE(RewardJewelPage::ActiveIs());
    EXPECT_EQ(page->GetNumberText->text(), "+50金币");
    EXPECT_EQ(page->CountDownText->text(), "3s");
    EXPECT_FALSE(page->CloseBtn->ActiveSelf());
    // The label rounds the time left up: after 1.2 s there are 1.8 s left and it reads "2s", after
    // 2.2 s it reads "1s". By 3.1 s the close button has taken its place.
    Advance(1.2);
    EXPECT_EQ(page->CountDownText->text(), "2s");
    Advance(1.0);
    EXPECT_EQ(page->CountDownText->text(), "1s");
    Advance(0.9);
    EXPECT_TRUE(page->CloseBtn->ActiveSelf());
    EXPECT_FALSE(page->CountDownText->element()->ActiveSelf());
    ASSERT_TRUE(Click(std::string(kJewel) + "CloseBtn")) << lastClickFailure_;
    EXPECT_FALSE(RewardJewelPage::ActiveIs());

    RewardJewelPage::Active("0.5元", 5000);
    EXPECT_EQ(page->GetNumberText->text(), "0.5元");
    EXPECT_EQ(RewardJewelPage::Contetnt, "0.5元");
    // Contetnt is static, so hiding has to clear it or the next show would inherit it.
    page->HidenUI();
    EXPECT_EQ(RewardJewelPage::Contetnt, "") << "the content lasts until the page hides";
}

// SettleAds(true) creates no ad SDK, so the click itself must pay: the callback gets the number
// with the double flag set, and the page closes.
TEST_F(ResultPages, InHideModeTheRewardPagesDoubleIsPaidAtOnceAndItsBannerFollowsTheContent) {
    SettleAds(true);
    std::vector<std::pair<int32_t, bool>> told;
    // The callback is static and refers to a local of this test; ResultScreen::SetUp clears it
    // before the next one.
    RewardJewelPage::DoubleCallBack = [&](int32_t n, bool d) { told.emplace_back(n, d); };
    engine::LogCapture log;
    RewardJewelPage::Active("", 50);
    Run(kClickGap);
    ASSERT_TRUE(Click(std::string(kJewel) + "Card/DoubleBtn")) << lastClickFailure_;
    EXPECT_TRUE(log.Contains("双倍点击"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], std::make_pair(50, true));
    EXPECT_EQ(BannerText(), "获得翻倍奖励<Color=#F68A56>+50</Color>金币");
    EXPECT_FALSE(RewardJewelPage::ActiveIs());

    RewardJewelPage::Active("1.5元", 15000);
    Run(kClickGap);
    ASSERT_TRUE(Click(std::string(kJewel) + "Card/DoubleBtn"));
    // The content decides the banner's type: the first round had none and was told in coins, this
    // one is told in yuan, with 15000 converted by ToCNY.
    EXPECT_EQ(BannerText(), "获得翻倍奖励<Color=#F68A56>+" + Utils::ToCNY(15000) + "</Color>元") << "type 2 with a content";
    EXPECT_EQ(told.size(), 2u);
}

TEST_F(ResultPages, TheRedPacketsCloseButtonComesAfterTwoSecondsAndClosingPostsOnlyTheBar) {
    SettleAds(false);
    StartGame(false);
    // Reaches the RedMax of 5 from SetUp, so PassLevel opens the red packet instead of going
    // straight to the result.
    UserInfo::RedProgress = 5;
    UserInfo::AdRedCount = 1;
    game_->NextAddDiamond = 300;
    game_->PassLevel();
    ASSERT_TRUE(RedPackShown());
    auto* red = LevelRedPackPage::Instance();
    EXPECT_FALSE(red->CloseBtn->ActiveSelf());
    // Checks just before and just after the 2 s mark, at 1.9 s and 2.1 s.
    Advance(1.9);
    EXPECT_FALSE(red->CloseBtn->ActiveSelf());
    Advance(0.2);
    EXPECT_TRUE(red->CloseBtn->ActiveSelf());
    engine::LogCapture log;
    ASSERT_TRUE(Click(std::string(kRedPack) + "CloseBtn")) << lastClickFailure_;
    EXPECT_FALSE(RedPackShown());
    EXPECT_TRUE(ResultShown()) << "the close callback opens the result";
    EXPECT_EQ(Result()->CoinsFlying(), 0) << "no coins after a red packet";
    // Waiting until nothing is in flight as well makes sure the post has been answered before its
    // fields are read.
    ASSERT_TRUE(RunUntil([&] { return Posts().size() == 1 && http_->InFlight() == 0; }));
    const std::string post = Posts()[0];
    EXPECT_EQ(post.find("/game/update?"), 0u) << post;
    // The semicolon ends the value, so a 10 would not match.
    EXPECT_NE(post.find("redEnergy=1;"), std::string::npos) << post;
    EXPECT_EQ(post.find("adType"), std::string::npos) << "closing claims nothing: " << post;
    EXPECT_EQ(Overlay(), sdk::OverlayKind::None);
}

TEST_F(ResultPages, TheRedPacketsNextLevelButtonSkipsTheResult) {
    SettleAds(false);
    StartGame(false);
    UserInfo::RedProgress = 5;
    UserInfo::AdRedCount = 1;
    game_->PassLevel();
    ASSERT_TRUE(RedPackShown());
    Run(kClickGap);
    // Zeroed here because starting the game may already have counted, which leaves the button's
    // own broadcast as the 1 expected below.
    startLevels_ = 0;
    ASSERT_TRUE(Click(std::string(kRedPack) + "Packet/NextBtn")) << lastClickFailure_;
    EXPECT_EQ(startLevels_, 1);
    EXPECT_FALSE(RedPackShown());
    EXPECT_FALSE(ResultShown());
}

// Three replies go through one loop: a total that is text, no total, and a proper 20000. Only the
// last may change the coins.
TEST_F(ResultPages, ADoubledReportWithoutANumericTotalKeepsTheCoinsAndStillShowsTheBanner) {
    const std::pair<const char*, int64_t> replies[] = {
        {R"({"ret": 200, "msg": "", "data": {"diamond": 600, "diamondTotal": "lots"}})", 12345},
        {R"({"ret": 200, "msg": "", "data": {"diamond": 600}})", 12345},
        {R"({"ret": 200, "msg": "", "data": {"diamond": 600, "diamondTotal": 20000}})", 20000},
    };
    size_t next = 0;
    // The server calls this for any post, so the index is capped at 2: after the loop next is 3,
    // and a late post would otherwise read past the array.
    SetReply([&](const std::string&) { return std::string(replies[std::min<size_t>(next, 2)].first); });
    SettleAds(true);
    std::vector<int64_t> totals;
    auto h = engine::Bus().AddListener(Constant::MSG_SetDiamondUI, [&](int64_t t) { totals.push_back(t); });
    for (next = 0; next < 3; ++next) {
        SCOPED_TRACE(replies[next].first);
        // Restores the coins and hides the banner, so that a round cannot pass on what the one
        // before it left.
        UserInfo::DiamondCnt = 12345;
        totals.clear();
        DoubleRewardCtrl::Instance()->ClosePanel();
        Result()->DoubleRecive(true);
        ASSERT_TRUE(RunUntil([&] { return DoubleRewardCtrl::Instance()->Showing(); }, 5));
        EXPECT_EQ(UserInfo::DiamondCnt, replies[next].second);
        // The counter is told of a new total once for the numeric reply and not at all for the
        // others.
        EXPECT_EQ(totals.size(), replies[next].second == 20000 ? 1u : 0u);
        // The same in all three rounds, because it comes from the reply's diamond of 600 (0.06
        // yuan) and not from the total.
        EXPECT_EQ(BannerText(), "获得翻倍奖励<Color=#F68A56>+0.06</Color>元");
    }
    // The listener refers to the local totals, and the bus outlives this test.
    engine::Bus().RemoveListener(h);
}

}  // namespace
}  // namespace quiz_test
