// The My tab against a real server on loopback, played by the bot through the player's pointer
// path: it binds WeChat with the withdraw button, opens both histories and the settings with their
// policy links and feedback, tries the second amount and withdraws the first once; in hide mode it
// only sees the id and the settings. The server's rule clock moves with game time; the policy
// links are recorded, not opened.
#include "tests/integration/StartupHarness.h"

#include "game/ads/AdMgr.h"
#include "game/bot/QuizBot.h"
#include "game/rewards/CNYListPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/FeedBackPageCtrl.h"
#include "game/rewards/TipsPage.h"
#include "game/rewards/WalletPage.h"
#include "game/ui/BottomCtrl.h"
#include "engine/native/Browser.h"
#include "server/Game.h"
#include "server/SqliteStore.h"


namespace tq_integration {
namespace {

class WalletFlowTest : public StartupHarness {
protected:
    // The ad services are statics: an earlier test's state must not hold back this run's videos.
    void SetUp() override {
        AdMgr::ResetServices();
        engine::native::SetUrlOpener(opener_);
    }
    void TearDown() override {
        AdMgr::ResetServices();
        engine::native::SetUrlOpener(nullptr);
        StartupHarness::TearDown();
    }
    void Start(bool hideMode) {
        StartServer(hideMode, &serverClock_);
        engine::Settings().SetInt(CNYPage::kLastTimeKey, 0);  // the start-up countdown is over
        Launch();
        onFrame_ = [this] {
            serverClock_.Set(kServerStart + GameMs());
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
    // The screen once the last change is drawn (TQ_SHOTS).
    void Shot(const std::string& name) {
        Frames(2);
        StartupHarness::Shot(name);
    }
    std::pair<int64_t, int64_t> Ledger() { return server_->GetGame().BalanceAndLedger(UserInfo::PlayerID); }
    // The first log line that holds `text` (the count of lines when none does).
    size_t LineOf(const std::string& text) {
        const auto lines = log_.Lines();
        size_t at = 0;
        while (at < lines.size() && lines[at].text.find(text) == std::string::npos) ++at;
        return at;
    }
    int Feedbacks() { return server::SqliteStore(dir_.Path() + "/server").FeedbackCount(UserInfo::PlayerID); }
    // The settings panel's entries, as the bot takes them on its first visit: both policy pages
    // opened, the feedback page closed once, sent empty (it stays, nothing goes out) and with a text
    // that the server keeps.
    void ExpectTheSettingsToured() {
        for (const char* step : {"bot: my tab → 隐私政策", "bot: my tab → 用户协议", "bot: my tab → 意见反馈 → close",
                                 "bot: my tab → 意见反馈 → 提交 with nothing written", "bot: my tab → the page stays",
                                 "bot: my tab → 意见反馈 → 提交 \"希望多一些经典老歌\"", "bot: my tab → 提交成功，感谢反馈"})
            EXPECT_EQ(log_.Count(step), 1) << step;
        EXPECT_EQ(log_.Count("bot: my tab → 意见反馈"), 5) << "the entry twice, and the page's three presses";
        // The agreement of the first launch may have opened a link too.
        const auto opened = opener_->Opened();
        ASSERT_EQ(opened.size(), 2u + log_.Count("bot: agreement → 《"));
        EXPECT_EQ(opened[opened.size() - 2], AgreementPage::WebPage("/policy.html"));
        EXPECT_EQ(opened.back(), AgreementPage::WebPage("/service.html"));
        EXPECT_EQ(log_.Count("请求url /game/userQuestion"), 1) << "the empty text was not sent";
        EXPECT_EQ(Feedbacks(), 1);
        EXPECT_FALSE(FeedBackPageCtrl::Instance()->IsShowing());
    }

    engine::LogCapture log_;
    std::shared_ptr<engine::native::RecordingUrlOpener> opener_ = std::make_shared<engine::native::RecordingUrlOpener>();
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
    EXPECT_EQ(log_.Count("请求url /game/redWithdraw"), 1) << "the second amount's press sent nothing";
    for (const char* step : {"bot: my tab → choose 1元", "bot: my tab → 立即提现 with 1元", "bot: my tab → 1元: 金币数量未达到提现要求！",
                             "bot: my tab → choose 0.3元"})
        EXPECT_EQ(log_.Count(step), 1) << step;
    EXPECT_LT(LineOf("bot: my tab → choose 0.3元"), LineOf("bot: my tab → 提现成功，请在微信查看"));
    EXPECT_EQ(CNYPage::Instance()->id, 0);
    ExpectTheSettingsToured();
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
    EXPECT_EQ(log_.Count("bot: my tab → choose"), 0) << "the cover takes the amounts";
    ExpectTheSettingsToured();
    EXPECT_TRUE(CNYPage::Instance()->SetHidePanelActive());
    BottomCtrl::Inst->MyClick();
    ASSERT_TRUE(RunUntil([] { return CNYPage::ActiveIs(); }, 3));
    Shot("my-hide-mode");
}

}  // namespace
}  // namespace tq_integration
