// The level result against a real server on loopback with the shipped tables, in hide mode (no
// pages, videos pay at once): the first full red-packet bar pays its free packet once, the
// ledger agrees with the client, and a second claim of the same packet is refused without a
// banner.
#include "tests/integration/StartupHarness.h"

#include "game/quiz/DoubleRewardCtrl.h"
#include "game/quiz/MainPage.h"
#include "game/rewards/TipsPage.h"
#include "server/Game.h"

namespace tq_integration {
namespace {

class ResultFlowTest : public StartupHarness {
protected:
    void Start() {
        StartServer(/*hideMode=*/true, &serverClock_);
        engine::Settings().SetInt("FirstOpen", 1);
        Launch();
        onFrame_ = [this] { serverClock_.Set(kServerStart + GameMs()); };
    }

    // Picks the right title of the current level and waits for the next one.
    bool PassOneLevel() {
        auto* page = MainPage::Instance();
        if (!RunUntil([&] { return page->AnswerBtnActive() && !page->Settling() && !page->WaitingForServer(); }, 10)) return false;
        Frames(70);  // the server takes one report a second
        const int32_t level = UserInfo::NowLevel;
        page->SelectAnswer(page->Item(UserInfo::NowLevelAnswer));
        return RunUntil([&] { return UserInfo::NowLevel == level + 1; }, 10);
    }

    static constexpr int64_t kServerStart = 1'800'000'000'000;
    server::ManualClock serverClock_{kServerStart};
};

TEST_F(ResultFlowTest, TheFirstFullBarPaysItsFreePacketOnceAndASecondClaimIsRefusedWithoutBanner) {
    Start();
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
    engine::LogCapture log;
    int claims = 0;
    for (int n = 0; n < 8 && claims == 0; ++n) {
        ASSERT_TRUE(PassOneLevel()) << "level " << UserInfo::NowLevel;
        Frames(30);
        claims = log.Count(" RedDiamond ");
    }
    ASSERT_EQ(claims, 1) << "the first full bar claims its packet";
    EXPECT_EQ(UserInfo::AdRedCount, 1);
    EXPECT_EQ(UserInfo::RedProgress, 1);
    const int64_t coins = UserInfo::DiamondCnt;

    // The same packet again: the server pays it once.
    game_->UpdateAd(false);
    ASSERT_TRUE(RunUntil([&] { return !TipsPage::Instance()->Shown().empty(); }, 5));
    Frames(30);
    EXPECT_EQ(log.Count(" RedDiamond "), 1);
    EXPECT_FALSE(DoubleRewardCtrl::Instance()->Showing());
    EXPECT_EQ(UserInfo::DiamondCnt, coins);

    const int before = dataInitOverCount_;
    game_->Login();
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ > before; }, 10));
    EXPECT_EQ(UserInfo::DiamondCnt, coins) << "the ledger holds what the client shows";
    EXPECT_EQ(UserInfo::AdRedCount, 1);
}

}  // namespace
}  // namespace tq_integration
