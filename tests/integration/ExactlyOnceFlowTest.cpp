// A reply lost after the server did the work, then the retry dialog's confirm: the resend is
// answered with the first reply, and nothing is paid or taken twice.
#include "game/rewards/AgreementPage.h"
#include "DroppingRelay.h"
#include "StartupHarness.h"

#include "engine/gui/Selectable.h"
#include "game/bot/QuizBot.h"
#include "game/rewards/AgreementPage.h"
#include "game/rewards/FloatPage.h"

#include <optional>

using namespace tq_integration;
using nlohmann::json;

class ExactlyOnceFlow : public StartupHarness {
protected:
    void SetUp() override {
        // Level reports are sent by hand here, faster than a person could answer.
        configure_ = [](server::ServerSettings& s) { s.rules.minLevelMillis = 0; };
        StartServer(/*hideMode=*/true);
        Launch();
        ConsentAndLoad();
        ASSERT_FALSE(HasFatalFailure());
        relay_ = std::make_unique<DroppingRelay>(server_->Port());
        // Only the game server's posts go through the relay; songs and files keep coming directly.
        Configuration& c = Configuration::Instance();
        c.LocalServerAddr = c.TestServerAddr = c.FormalServerAddr = relay_->Url();
    }
    void TearDown() override {
        relay_.reset();
        StartupHarness::TearDown();
    }

    // Sends a request whose reply is lost, then presses the dialog's retry button once the
    // network is back; answers what the game's callback was given.
    std::optional<json> LoseThenRetry(const std::function<void(HttpHandler::DataCallback)>& send) {
        relay_->SetDropping(true);
        std::optional<json> got;
        int calls = 0;
        send([&](const json& data) {
            got = data;
            ++calls;
        });
        EXPECT_TRUE(RunUntil([&] { return FloatPage::Inst->IsShowing(); })) << "the lost reply offers the retry";
        EXPECT_EQ(FloatPage::Inst->ContentText(), "无法连接服务器，请检查网络");
        EXPECT_GE(relay_->Dropped(), 1) << "the server answered and the answer was lost";
        EXPECT_FALSE(got.has_value());
        relay_->SetDropping(false);
        gui_->ClickElement(FloatPage::Inst->Btn_Enter->element());
        EXPECT_TRUE(RunUntil([&] { return got.has_value(); }));
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(FloatPage::Inst->IsShowing());
        return got;
    }

    std::int64_t Balance() {
        auto [balance, ledger] = server_->GetGame().BalanceAndLedger(UserInfo::PlayerID);
        EXPECT_EQ(balance, ledger) << "ledger sum = balance";
        return balance;
    }

    // A fresh login record through the relay (nothing dropped).
    json LoginRecord() {
        std::optional<json> record;
        HttpHandler::Login([&](const json& data) { record = data; });
        EXPECT_TRUE(RunUntil([&] { return record.has_value(); }));
        return record.value_or(json());
    }

    std::unique_ptr<DroppingRelay> relay_;
};

TEST_F(ExactlyOnceFlow, ALevelWinWhoseReplyIsLostPaysOnceAndShowsTheFirstResult) {
    const std::int64_t before = Balance();
    auto win = LoseThenRetry([](HttpHandler::DataCallback cb) { HttpHandler::LevelSync(true, 1, false, std::move(cb)); });
    ASSERT_TRUE(win);
    const std::int64_t coins = (*win)["diamond"];
    EXPECT_GE(coins, 100);
    EXPECT_EQ(Balance(), before + coins) << "paid once";
    EXPECT_EQ((*win)["diamondTotal"], before + coins) << "the first reply's result";
    EXPECT_EQ(LoginRecord()["level"], 1) << "one level passed";
}

TEST_F(ExactlyOnceFlow, ALevelLossWhoseReplyIsLostTakesOneLife) {
    const std::int64_t lives = LoginRecord()["hp"];
    auto loss = LoseThenRetry([](HttpHandler::DataCallback cb) { HttpHandler::LevelSync(false, 1, false, std::move(cb)); });
    ASSERT_TRUE(loss);
    EXPECT_EQ((*loss)["diamond"], 0);
    EXPECT_EQ(LoginRecord()["hp"], lives - 1) << "one life, not two";
}

TEST_F(ExactlyOnceFlow, ACoinClaimWhoseReplyIsLostPaysOnce) {
    const std::int64_t before = Balance();
    auto claim = LoseThenRetry([](HttpHandler::DataCallback cb) { HttpHandler::ReceiveRedPacketPoint(std::move(cb), [] {}); });
    ASSERT_TRUE(claim);
    EXPECT_EQ((*claim)["diamond"], 3000);
    EXPECT_EQ((*claim)["diamondTotal"], before + 3000);
    EXPECT_EQ(Balance(), before + 3000);
}

TEST_F(ExactlyOnceFlow, ASignInWhoseReplyIsLostIsPaidOnceAndNotRefused) {
    const std::int64_t before = Balance();
    auto sign = LoseThenRetry([](HttpHandler::DataCallback cb) { HttpHandler::ReceiveSignReward(0, 1, std::move(cb)); });
    ASSERT_TRUE(sign) << "a resent sign-in is not refused as the second of the day";
    EXPECT_EQ((*sign)["signDay"], 1);
    const std::int64_t reward = (*sign)["diamond"];
    EXPECT_GT(reward, 0);
    EXPECT_EQ(Balance(), before + reward);
    EXPECT_EQ(LoginRecord()["signDayNum"], 1);
}

// The bot reports a passed level once the replies still on their way are in, so that the coins it
// reports are the level's on a slow network too; a reply that never comes holds it 5 s at most.
TEST_F(ExactlyOnceFlow, ABotsPassedLevelWaitsForTheRepliesOnTheirWay) {
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "the reply comes" : "the reply never comes");
        QuizBot bot(app_, *gui_, {.levels = 1, .seed = 1, .wrongShare = 0, .aidShare = 0, .quitApp = false, .trips = false});
        bot.Start();
        const int level = UserInfo::NowLevel;
        ASSERT_TRUE(RunUntil([&] { return UserInfo::NowLevel != level; }, 60)) << QuizBot::DescribeScreen();
        relay_->SetHolding(true);
        bool answered = false;
        HttpHandler::Login([&](const json&) { answered = true; });
        const double heldAt = app_.GetTime().time;
        EXPECT_FALSE(RunUntil([&] { return bot.Done(); }, 3)) << "the level's line waits for the login's reply";
        if (released) {
            relay_->SetHolding(false);
            EXPECT_TRUE(RunUntil([&] { return bot.Done() && answered; }, 2));
        } else {
            EXPECT_TRUE(RunUntil([&] { return bot.Done(); }, 4)) << "at most 5 s";
            EXPECT_FALSE(answered);
            EXPECT_LT(app_.GetTime().time - heldAt, 6.5);
            relay_->SetHolding(false);
            EXPECT_TRUE(RunUntil([&] { return answered; }, 5));
        }
        EXPECT_EQ(bot.ExitCode(), 0) << bot.Failure();
        bot.Stop();
    }
}
