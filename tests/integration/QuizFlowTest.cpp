// The quiz screen against a real server on loopback: the bot plays through the player's pointer
// path, picks are judged and reported, the server's ledger decides the coins. The server's rule
// clock moves with game time (it refuses reports less than a second apart).
#include "game/rewards/AgreementPage.h"
#include "tests/integration/DroppingRelay.h"
#include "tests/integration/StartupHarness.h"

#include "game/audio/RequestMusic.h"
#include "game/bot/QuizBot.h"
#include "game/quiz/MainPage.h"
#include "game/rewards/AgreementPage.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/TipsPage.h"
#include "engine/gui/Selectable.h"
#include "server/Game.h"

namespace tq_integration {
namespace {

// Each test starts the game through Start, directly or by way of ReadyToPick or PlayWithBot, acts
// on the quiz screen, then compares the client's static UserInfo with the server, read either by a
// new login or straight from its ledger.
class QuizFlowTest : public StartupHarness {
protected:
    // `returning`: a player who gave the consent on an earlier launch.
    void Start(bool hideMode, bool returning = false) {
        // The server gets a pointer to the fixture's clock, so the Set calls made in onFrame_
        // change the time its rules see.
        StartServer(hideMode, &serverClock_);
        // Stored before Launch, because in hide mode a start without this flag stops at the
        // agreement page and loads nothing.
        if (returning) engine::Settings().SetInt("FirstOpen", 1);
        Launch();
        onFrame_ = [this] {
            // Server time follows frames, not the wall clock: a GameMs() of 2000 makes it
            // 1'800'000'002'000, however fast the test really runs.
            serverClock_.Set(kServerStart + GameMs());
            if (ads_) ads_->Advance(1.0 / 60);
        };
    }

    // The state the server holds, as a fresh login reports it.
    struct Server {
        int32_t level, lives, red;
        int64_t coins;
    };
    // The login writes its answer into UserInfo, the same statics the client plays with, so a
    // caller must copy the client's values before calling this.
    Server Relogin() {
        // Waiting for a count above this one keeps announcements from earlier logins from ending
        // the wait.
        const int before = dataInitOverCount_;
        game_->Login();
        // EXPECT rather than ASSERT, since ASSERT's bare return does not compile in a function
        // that returns a value. After a timeout the function still returns whatever UserInfo
        // holds.
        EXPECT_TRUE(RunUntil([&] { return dataInitOverCount_ > before; }, 10));
        return {UserInfo::NowLevel, UserInfo::NowBlood, UserInfo::RedProgress, UserInfo::DiamondCnt};
    }

    void PlayWithBot(bool hideMode, uint64_t seed) {
        // No stored consent here, so the bot begins as a first-time player and has to get past the
        // agreement itself.
        Start(hideMode);
        QuizBot bot(app_, *gui_, {.levels = 12, .seed = seed, .quitApp = false});
        bot.Start();
        // Done also becomes true when the bot gives up, so the exit code is checked separately. A
        // failed ASSERT leaves only this helper, which is enough because the tests do nothing
        // after it.
        ASSERT_TRUE(RunUntil([&] { return bot.Done(); }, 600)) << QuizBot::DescribeScreen();
        ASSERT_EQ(bot.ExitCode(), 0) << bot.Failure();
        EXPECT_EQ(bot.Passed(), 12);
        int wrong = 0;
        for (const auto& a : bot.Attempts()) {
            EXPECT_EQ(a.pickedRight, a.judgedRight) << "level " << a.level << " card " << a.card << " " << a.title;
            wrong += a.judgedRight ? 0 : 1;
        }
        // The last reply (a report, or a double whose video was still running) has arrived.
        ASSERT_TRUE(RunUntil([&] {
            // ads_ can be null, which counts as no video. Both conditions must hold in the same
            // frame, as a closing video may still have a request to send.
            const bool video = ads_ && ads_->Overlay().kind != engine::native::ads::OverlayKind::None;
            return !video && http_->InFlight() == 0;
        }, 60));
        Frames(90);
        // A copy taken before Relogin overwrites these fields; without it the comparisons below
        // would set the server's values against themselves.
        const auto client = Server{UserInfo::NowLevel, UserInfo::NowBlood, UserInfo::RedProgress, UserInfo::DiamondCnt};
        // Twelve levels passed from level 1 leave the player on 13.
        EXPECT_EQ(client.level, 13);
        const Server server = Relogin();
        EXPECT_EQ(server.level, client.level);
        EXPECT_EQ(server.lives, client.lives);
        EXPECT_EQ(server.coins, client.coins) << "the coins are the server's ledger";
        EXPECT_EQ(server.red, client.red);
        EXPECT_EQ(MainPage::Instance()->DiamondCount(), GameMgr::CalcMoney(server.coins).first);
        engine::log::Info("bot run: {} attempts, {} wrong", bot.Attempts().size(), wrong);
    }

    // A returning player on the quiz screen with the answers open and the first song's wait over.
    MainPage& ReadyToPick() {
        Start(/*hideMode=*/true, /*returning=*/true);
        EXPECT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
        auto* page = MainPage::Instance();
        EXPECT_TRUE(RunUntil([&] { return page->AnswerBtnActive(); }, 2));
        Frames(120);
        return *page;
    }
    // The game server's posts go through the relay from now on; songs keep coming directly.
    static void ThroughRelay(const DroppingRelay& relay) {
        Configuration& c = Configuration::Instance();
        // All three addresses are set, so the posts reach the relay whichever of them the client
        // uses.
        c.LocalServerAddr = c.TestServerAddr = c.FormalServerAddr = relay.Url();
    }
    bool Tap(MainPage& page, int card) {
        // Cards count from 1 and children from 0, so card 1 is GetChild(0).
        return static_cast<bool>(gui_->Events().ClickElement(page.element()->Find("AnswerArea/AnswerList")->GetChild(card - 1)));
    }
    // Reads the server object in process, without a request or a login, so UserInfo stays as the
    // client left it. Each call also checks that the balance equals the ledger.
    int64_t Ledger() {
        auto [balance, ledger] = server_->GetGame().BalanceAndLedger(UserInfo::PlayerID);
        EXPECT_EQ(balance, ledger);
        return balance;
    }

    static constexpr int64_t kServerStart = 1'800'000'000'000;
    server::ManualClock serverClock_{kServerStart};
};

TEST_F(QuizFlowTest, TheBotPlaysTwelveLevelsInHideMode) { PlayWithBot(/*hideMode=*/true, 11); }

TEST_F(QuizFlowTest, TheBotPlaysTwelveLevelsWithAdsOn) { PlayWithBot(/*hideMode=*/false, 12); }

TEST_F(QuizFlowTest, FreshHideModeStartAsksConsentThenPlaysTheFirstSongAfterThreeSeconds) {
    Start(/*hideMode=*/true);
    ASSERT_TRUE(RunUntil([&] { return AgreementPage::Instance() && AgreementPage::Instance()->IsShowing(); }, 10));
    gui_->ClickElement(AgreementPage::Instance()->AgreeBtn->element());
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
    auto* page = MainPage::Instance();
    ASSERT_TRUE(RunUntil([&] { return page->AnswerBtnActive(); }, 2));
    auto* music = RequestMusic::Instance();
    ASSERT_TRUE(RunUntil([&] { return music->IsMusicPlaying(); }, 10));
    // Counted from the data announcement, not from the consent click; the small tolerance absorbs
    // rounding in the summed frame times.
    EXPECT_GE(app_.GetTime().time - dataInitOverAt_, 3.0 - 1e-6);
}

TEST_F(QuizFlowTest, ARefusedRightPickBringsTheSameLevelBack) {
    MainPage* page = &ReadyToPick();
    const int32_t level = UserInfo::NowLevel;
    const int32_t lives = UserInfo::NowBlood;
    const int64_t coins = UserInfo::DiamondCnt;
    // A tampered level: the server refuses the report as out of step.
    UserInfo::NowLevel = level + 5;
    // Only the level number was changed, so NowLevelAnswer still names the right card and the
    // refusal comes from the level alone.
    page->SelectAnswer(page->Item(UserInfo::NowLevelAnswer));
    ASSERT_TRUE(RunUntil([&] { return page->RefusedReports() == 1; }, 5));
    EXPECT_EQ(TipsPage::Instance()->Shown(), "关卡进度不一致，请重新进入游戏");
    Frames(2);
    EXPECT_TRUE(page->AnswerBtnActive()) << "the answers come back";
    EXPECT_FALSE(page->WaitingForServer());
    for (int id = 1; id <= 3; ++id) {
        EXPECT_TRUE(page->Item(id)->BtnInteractabele());
        EXPECT_FALSE(page->Item(id)->WrongActive());
    }
    EXPECT_EQ(UserInfo::NowBlood, lives);
    EXPECT_EQ(UserInfo::DiamondCnt, coins);
    // NowLevel is static and not part of the fixture, so the test undoes its own change.
    UserInfo::NowLevel = level;
}

TEST_F(QuizFlowTest, AWrongPickCostsOneLifeOnBothSides) {
    MainPage* page = &ReadyToPick();
    const int32_t lives = UserInfo::NowBlood;
    // A right answer of 1 gives card 2; 2 or 3 gives card 1.
    const int wrong = UserInfo::NowLevelAnswer == 1 ? 2 : 1;
    ASSERT_TRUE(gui_->Events().ClickElement(page->element()->Find("AnswerArea/AnswerList")->GetChild(wrong - 1)));
    // The lives condition matters: just after the click the answers may still be active and
    // nothing settling, which would end the wait too early.
    ASSERT_TRUE(RunUntil([&] { return !page->Settling() && page->AnswerBtnActive() && UserInfo::NowBlood < lives; }, 5));
    EXPECT_EQ(UserInfo::NowBlood, lives - 1);
    Frames(60);
    // Read before Relogin replaces it; a wrong pick must leave the level the same on both sides.
    const int32_t level = UserInfo::NowLevel;
    const Server server = Relogin();
    EXPECT_EQ(server.lives, lives - 1);
    EXPECT_EQ(server.level, level);
}

TEST_F(QuizFlowTest, ARightPickTakesTheServersCoinsAndGoesOn) {
    MainPage& page = ReadyToPick();
    const int32_t level = UserInfo::NowLevel;
    const int64_t before = Ledger();
    ASSERT_TRUE(Tap(page, UserInfo::NowLevelAnswer));
    ASSERT_TRUE(RunUntil([&] { return UserInfo::NowLevel == level + 1; }, 5));
    EXPECT_EQ(UserInfo::DiamondCnt, Ledger()) << "the coins are the server's";
    EXPECT_GT(UserInfo::DiamondCnt, before);
    // The gain must be exactly the announced amount, so coins added by both the client and the
    // server would fail here.
    EXPECT_EQ(UserInfo::DiamondCnt, before + game_->NextAddDiamond);
    EXPECT_EQ(page.DiamondCount(), GameMgr::CalcMoney(UserInfo::DiamondCnt).first);
    ASSERT_TRUE(RunUntil([&] { return page.AnswerBtnActive() && RequestMusic::Instance()->IsMusicPlaying(); }, 10))
        << "the next song";
}

TEST_F(QuizFlowTest, ALostRightPickReplyIsResentAndPaidOnce) {
    MainPage& page = ReadyToPick();
    DroppingRelay relay(server_->Port());
    ThroughRelay(relay);
    const int32_t level = UserInfo::NowLevel;
    const int64_t before = Ledger();
    relay.SetDropping(true);
    ASSERT_TRUE(Tap(page, UserInfo::NowLevelAnswer));
    ASSERT_TRUE(RunUntil([&] { return FloatPage::Inst->IsShowing(); }, 10)) << "the lost reply offers the retry";
    EXPECT_GE(relay.Dropped(), 1);
    EXPECT_TRUE(page.WaitingForServer());
    // Dropping ends before the retry is pressed, so the reply to the resend can get through.
    relay.SetDropping(false);
    gui_->ClickElement(FloatPage::Inst->Btn_Enter->element());
    ASSERT_TRUE(RunUntil([&] { return UserInfo::NowLevel == level + 1; }, 5));
    EXPECT_EQ(page.RefusedReports(), 0) << "the resend is answered, not refused";
    // With 100 coins before and a reward of 50, a single payment gives 50 here, while paying the
    // resend again would give 100.
    const int64_t paid = Ledger() - before;
    EXPECT_EQ(paid, game_->NextAddDiamond) << "paid once";
    EXPECT_EQ(UserInfo::DiamondCnt, before + paid);
    Frames(60);
    // A report counted twice would show as level + 2.
    EXPECT_EQ(Relogin().level, level + 1) << "one level up";
}

TEST_F(QuizFlowTest, ALostWrongPickReplyIsResentAndTakesOneLife) {
    MainPage& page = ReadyToPick();
    DroppingRelay relay(server_->Port());
    ThroughRelay(relay);
    const int32_t lives = UserInfo::NowBlood;
    relay.SetDropping(true);
    ASSERT_TRUE(Tap(page, UserInfo::NowLevelAnswer == 1 ? 2 : 1));
    ASSERT_TRUE(RunUntil([&] { return FloatPage::Inst->IsShowing(); }, 10));
    relay.SetDropping(false);
    gui_->ClickElement(FloatPage::Inst->Btn_Enter->element());
    Frames(60);
    EXPECT_EQ(page.RefusedReports(), 0);
    EXPECT_EQ(UserInfo::NowBlood, lives - 1);
    // Starting from 5 lives, the server must report 4; charging the resend again would leave 3,
    // even if the client showed 4.
    EXPECT_EQ(Relogin().lives, lives - 1) << "one life, not two";
}

}  // namespace
}  // namespace tq_integration
