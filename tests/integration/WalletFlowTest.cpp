// The My tab against a real server on loopback, played by the bot through the player's pointer
// path: it binds WeChat with the withdraw button, opens both histories and the settings, and
// withdraws the first amount once; in hide mode it only sees the id and the settings. The
// server's rule clock moves with game time.
#include "tests/integration/StartupHarness.h"

#include "game/ads/AdMgr.h"
#include "game/bot/QuizBot.h"
#include "game/rewards/CNYListPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/TipsPage.h"
#include "game/rewards/WalletPage.h"
#include "game/ui/BottomCtrl.h"
#include "server/Game.h"

#include <cstdlib>

namespace tq_integration {
namespace {

class WalletFlowTest : public StartupHarness {
protected:
    // The ad services are statics: an earlier test's state must not hold back this run's videos.
    void SetUp() override { AdMgr::ResetServices(); }
    void TearDown() override {
        AdMgr::ResetServices();
        StartupHarness::TearDown();
    }
    void Start(bool hideMode) {
        StartServer(hideMode, &serverClock_);
        engine::Settings().SetInt(CNYPage::kLastTimeKey, 0);  // the start-up countdown is over
        Launch();
        onFrame_ = [this] {
            serverClock_.Set(kServerStart + static_cast<int64_t>(app_.GetTime().unscaledTime * 1000));
            if (ads_) ads_->Advance(1.0 / 60);
        };
    }
    void PlayWithBot(uint64_t seed) {
        QuizBot bot(app_, *gui_, {.levels = 2, .seed = seed, .quitApp = false});
        bot.Start();
        ASSERT_TRUE(RunUntil([&] { return bot.Done(); }, 600)) << QuizBot::DescribeScreen();
        ASSERT_EQ(bot.ExitCode(), 0) << bot.Failure();
        ASSERT_TRUE(RunUntil([&] { return http_->InFlight() == 0; }, 30));
        Frames(30);
    }
    // The screen as the player sees it, saved as <name>.png when TQ_SHOTS names a folder.
    void Shot(const std::string& name) {
        Frames(2);
        if (const char* dir = std::getenv("TQ_SHOTS"); dir && *dir) {
            std::string error;
            EXPECT_TRUE(graphics_->renderer->SavePNG(std::string(dir) + "/" + name + ".png", &error)) << error;
        }
    }
    std::pair<int64_t, int64_t> Ledger() { return server_->GetGame().BalanceAndLedger(UserInfo::PlayerID); }

    engine::LogCapture log_;
    static constexpr int64_t kServerStart = 1'800'000'000'000;
    server::ManualClock serverClock_{kServerStart};
};

TEST_F(WalletFlowTest, TheBotBindsWeChatLooksIntoEverythingAndWithdrawsOnce) {
    Start(/*hideMode=*/false);
    PlayWithBot(21);
    for (const char* step : {"bot: my tab → press 我的", "bot: my tab → open 设置", "bot: my tab → WeChat bound",
                             "bot: my tab → open 提现记录", "bot: my tab → open 金币明细", "bot: my tab → 提现成功，请在微信查看",
                             "bot: my tab → press 猜歌", "bot: my tab → back on the quiz"})
        EXPECT_EQ(log_.Count(step), 1) << step;
    EXPECT_EQ(log_.Count("请求url /game/redWithdraw"), 1);
    ASSERT_TRUE(UserInfo::WXOpenid.has_value());
    EXPECT_EQ(UserInfo::RedNum, 1);
    const auto [balance, ledger] = Ledger();
    EXPECT_EQ(balance, ledger) << "the ledger sums to the balance";
    EXPECT_EQ(UserInfo::DiamondCnt, balance) << "the coins shown are the server's";

    // The withdrawal history now lists the 0.30 paid; a second withdrawal is refused by the server.
    auto* page = CNYPage::Instance();
    BottomCtrl::Inst->MyClick();
    ASSERT_TRUE(RunUntil([] { return CNYPage::ActiveIs(); }, 3));
    Frames(300);  // the level's reward banner is gone
    Shot("my-enabled");
    page->OpenSetPanel();
    Shot("my-settings");
    page->CloseSetPanel();
    page->ToWallet_Btn_Fun();
    ASSERT_TRUE(RunUntil([] { return WalletPage::Instance()->WalletItemCollection().Count() > 0; }, 5));
    Shot("my-coin-history");
    WalletPage::Instance()->Close_Btn_Fun();
    page->ToCNYList_Btn_Fun();
    ASSERT_TRUE(RunUntil([] {
        auto& rows = CNYListPage::Instance()->CNYListCollection();
        return rows.Count() > 0 && rows.GetItem(0)->Number() == "0.30";
    }, 5));
    Shot("my-cash-history");
    CNYListPage::Instance()->Close_Btn_Fun();
    UserInfo::DiamondCnt = 1'000'000;  // what the device believes does not matter
    page->ToCNY_Btn_Fun();
    ASSERT_TRUE(RunUntil([&] { return !page->WithdrawInFlight(); }, 5));
    EXPECT_EQ(TipsPage::Instance()->Shown(), "新人专享金额只能提现一次");
    EXPECT_EQ(Ledger().first, balance) << "the refusal moved nothing";

    // A new run of the countdown (as on a fresh install) disables the button again.
    page->lastTime = CNYPage::kCountdownSeconds;
    page->timer = 0;
    Frames(1);
    EXPECT_EQ(page->CnybtnText(), "15:00 后 ");
    EXPECT_FALSE(page->CNYBtnInteractable());
    Shot("my-counting-down");
}

TEST_F(WalletFlowTest, InHideModeTheBotOnlySeesTheIdAndTheSettingsAndNothingIsSent) {
    Start(/*hideMode=*/true);
    PlayWithBot(22);
    EXPECT_EQ(log_.Count("bot: my tab → press 我的"), 1);
    EXPECT_EQ(log_.Count("bot: my tab → open 设置"), 1);
    EXPECT_EQ(log_.Count("bot: my tab → back on the quiz"), 1);
    EXPECT_EQ(log_.Count("bot: my tab → open 提现记录"), 0);
    EXPECT_EQ(log_.Count("请求url /wxBind"), 0) << "no binding";
    EXPECT_EQ(log_.Count("请求url /game/redWithdraw"), 0) << "no withdrawal";
    EXPECT_TRUE(CNYPage::Instance()->SetHidePanelActive());
    BottomCtrl::Inst->MyClick();
    ASSERT_TRUE(RunUntil([] { return CNYPage::ActiveIs(); }, 3));
    Shot("my-hide-mode");
}

}  // namespace
}  // namespace tq_integration
