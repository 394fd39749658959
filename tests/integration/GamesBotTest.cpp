// The bot's mini-game trips (--bot-games) against a real server on loopback, ads on: after the
// first level it plays the lottery, three scratch cards, two roulette spins and the cash-out
// sign-up through the player's pointer path, and the server holds what it did; a day later on the
// device it finds the activity over and its banner sends nothing.
#include "tests/integration/StartupHarness.h"

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "game/ads/AdMgr.h"
#include "game/bot/QuizBot.h"
#include "game/games/AmountPage.h"
#include "game/quiz/MainPage.h"
#include "game/ui/BottomCtrl.h"
#include "server/Game.h"

namespace tq_integration {
namespace {

class GamesBotTest : public StartupHarness {
protected:
    // The ad services are statics: this run's videos and splash must not outlive it.
    void SetUp() override { AdMgr::ResetServices(); }
    void TearDown() override {
        AdMgr::ResetServices();
        StartupHarness::TearDown();
    }
    static constexpr int64_t kServerStart = 1'800'000'000'000;  // 2027-01-15 08:00 UTC, 16:00 China time
    server::ManualClock serverClock_{kServerStart};
};

TEST_F(GamesBotTest, TheBotPlaysEveryGameByThePlayersInput) {
    engine::SharedRandom().Seed(3);
    // The device's clock runs with the server's, in China time, until the bot has signed up for the
    // activity; then it moves on a day (the server's stays, and with it the day of what it holds), so
    // that the bot's next visit finds the activity over and the next one announced.
    auto device = std::make_shared<engine::ManualClock>(kServerStart, engine::TimeZone::Fixed(8 * 60));
    engine::ScopedClock deviceClock(device);
    int64_t dayLater = 0;
    StartServer(/*hideMode=*/false, &serverClock_);
    Launch();
    onFrame_ = [this, device, &dayLater] {
        const int64_t now = kServerStart + GameMs();
        if (dayLater == 0 && UserInfo::ActivityAmount > 0 && !UIRoot<AmountPage>::ActiveIs()) dayLater = 24 * 3600 * 1000 + 60'000;
        serverClock_.Set(now);
        device->SetUtcNowMs(now + dayLater);
        if (ads_) ads_->Advance(1.0 / 60);
    };
    engine::LogCapture log;
    QuizBot bot(app_, *gui_, {.levels = 3, .seed = 9, .quitApp = false, .games = true});
    bot.Start();
    ASSERT_TRUE(RunUntil([&] { return bot.Done(); }, 900)) << QuizBot::DescribeScreen();
    ASSERT_EQ(bot.ExitCode(), 0) << bot.Failure();

    for (const char* line : {"bot: to the lottery", "bot: random pick", "bot: another group after a video", "by hand",
                             "bot: to the scratch cards", "area 1 scratched", "bot: multiplied to", "bot: closes the prize panel",
                             "bot: to the roulette", "bot: roulette prize", "bot: to the cash-out activity", "bot: signs up for 1元"})
        EXPECT_TRUE(log.Contains(line)) << "no log line \"" << line << "\"";
    // Both visits to the activity: the offer taken, then the banner of each later state pressed,
    // which sends nothing.
    EXPECT_EQ(log.Count("bot: to the cash-out activity"), 2);
    for (const char* line : {"bot: activity page: offer of 1元", "bot: presses the banner of signed up (报名成功)",
                             "bot: activity: nothing sent, signed up (报名成功)", "bot: activity page: preview (1元活动已结束)",
                             "bot: no sign-up on offer", "bot: presses the banner of preview (1元活动已结束)",
                             "bot: activity: nothing sent, preview (1元活动已结束)"})
        EXPECT_EQ(log.Count(line), 1) << line;
    int signUps = 0;
    for (const auto& line : log.Lines())
        signUps += line.text.find("请求url /game/update ") != std::string::npos && line.text.find("activityAmount:") != std::string::npos;
    EXPECT_EQ(signUps, 1) << "one sign-up sent, none for the banner's presses";
    EXPECT_EQ(AmountPage::Instance()->Msg(), AmountPage::Fill(AmountPage::ActivityMsg, "2", "2")) << "the 2元 activity in 2 days";
    EXPECT_FALSE(AmountPage::Instance()->TimeActive());
    AmountPage::Active();  // the picture of the preview (TQ_SHOTS)
    Frames(2);
    Shot("activity-preview");
    AmountPage::Disable();
    Frames(2);

    // What the server holds.
    server::Game& game = server_->GetGame();
    const server::Reply numbers = game.Handle("/game/getNumber", UserInfo::PlayerID, {});
    ASSERT_EQ(numbers.ret, server::kOk) << numbers.msg;
    EXPECT_EQ(numbers.data["currentNumber"].size(), 2u) << numbers.data.dump();
    const int before = dataInitOverCount_;
    game_->Login();
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ > before; }, 10));
    EXPECT_EQ(UserInfo::guagualeCount, 3);
    EXPECT_EQ(UserInfo::LastLotteryCount, 2);
    EXPECT_GT(UserInfo::ActivityAmount, 0) << "signed up";
    auto [balance, ledger] = game.BalanceAndLedger(UserInfo::PlayerID);
    EXPECT_EQ(balance, ledger);
    EXPECT_EQ(UserInfo::DiamondCnt, balance);
}

// Hide mode: the entertainment tab and the quiz page's two game buttons are hidden, the bot has no
// trip to take and no game request goes out.
TEST_F(GamesBotTest, HideModeHidesEveryGameAndAsksNothing) {
    StartServer(/*hideMode=*/true, &serverClock_);
    Launch();
    onFrame_ = [this] { serverClock_.Set(kServerStart + GameMs()); };
    engine::LogCapture log;
    QuizBot bot(app_, *gui_, {.levels = 2, .seed = 9, .quitApp = false, .games = true});
    bot.Start();
    ASSERT_TRUE(RunUntil([&] { return bot.Done(); }, 600)) << QuizBot::DescribeScreen();
    ASSERT_EQ(bot.ExitCode(), 0) << bot.Failure();

    EXPECT_FALSE(BottomCtrl::Inst->element()->Find("Tabs/Entertainment")->ActiveInHierarchy());
    engine::Element* quiz = MainPage::Instance()->element();
    EXPECT_FALSE(quiz->Find("RightBottom/FreePhone")->ActiveInHierarchy());
    EXPECT_FALSE(quiz->Find("RightBottom/TimeExchange")->ActiveInHierarchy());
    for (const char* trip : {"lottery", "scratch cards", "roulette", "cash-out activity"})
        EXPECT_FALSE(log.Contains(std::string("bot: to the ") + trip)) << "no game trip: " << trip;
    for (const char* path : {"/game/getNumber", "/game/selectNumber", "/game/receiveReward", "/game/beforeGuaGuaLe",
                                    "/game/afterGuaGuaLe", "/game/lottery"})
        EXPECT_FALSE(log.Contains(std::string("请求url ") + path + " ")) << path << " was asked in hide mode";
    for (const auto& line : log.Lines())
        EXPECT_FALSE(line.text.find("请求url /game/update ") != std::string::npos && line.text.find("activityAmount:") != std::string::npos)
            << "a sign-up in hide mode: " << line.text;
}

}  // namespace
}  // namespace tq_integration
