// The bot's mini-game trips (--bot-games) against a real server on loopback, ads on: after the
// first level it plays the lottery, three scratch cards, two roulette spins and the cash-out
// sign-up through the player's pointer path, and the server holds what it did.
#include "tests/integration/StartupHarness.h"

#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "game/bot/QuizBot.h"
#include "game/quiz/MainPage.h"
#include "game/ui/BottomCtrl.h"
#include "server/Game.h"

namespace tq_integration {
namespace {

class GamesBotTest : public StartupHarness {
protected:
    static constexpr int64_t kServerStart = 1'800'000'000'000;  // 2027-01-15 08:00 UTC, 16:00 China time
    server::ManualClock serverClock_{kServerStart};
};

TEST_F(GamesBotTest, TheBotPlaysEveryGameByThePlayersInput) {
    engine::SharedRandom().Seed(3);
    StartServer(/*hideMode=*/false, &serverClock_);
    Launch();
    onFrame_ = [this] {
        serverClock_.Set(kServerStart + static_cast<int64_t>(app_.GetTime().unscaledTime * 1000));
        if (ads_) ads_->Advance(1.0 / 60);
    };
    engine::LogCapture log;
    QuizBot bot(app_, *gui_, {.levels = 2, .seed = 9, .quitApp = false, .games = true});
    bot.Start();
    ASSERT_TRUE(RunUntil([&] { return bot.Done(); }, 900)) << QuizBot::DescribeScreen();
    ASSERT_EQ(bot.ExitCode(), 0) << bot.Failure();

    for (const char* line : {"bot: to the lottery", "bot: random pick", "bot: another group after a video", "by hand",
                             "bot: to the scratch cards", "area 1 scratched", "bot: multiplied to", "bot: closes the prize panel",
                             "bot: to the roulette", "bot: roulette prize", "bot: to the cash-out activity", "bot: signs up for"})
        EXPECT_TRUE(log.Contains(line)) << "no log line \"" << line << "\"";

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
    onFrame_ = [this] { serverClock_.Set(kServerStart + static_cast<int64_t>(app_.GetTime().unscaledTime * 1000)); };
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
