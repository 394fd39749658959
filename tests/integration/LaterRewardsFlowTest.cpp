// Rewards and feedback after the start-up chain, against a real server on loopback: a level-up
// claim whose reply is lost after the server paid is retried through the message dialog and paid
// once; feedback from the feedback page is in the server's store word for word, and a blank text
// sends nothing. The server's rule clock moves with game time; the ad SDK runs on its manual clock.
#include "DroppingRelay.h"
#include "StartupHarness.h"

#include "engine/gui/InputField.h"
#include "engine/gui/Selectable.h"
#include "game/ads/AdMgr.h"
#include "game/quiz/LevelRedPackPage.h"
#include "game/bot/QuizBot.h"
#include "game/quiz/MainPage.h"
#include "game/rewards/AgreementPage.h"
#include "game/rewards/NoviceRedPage.h"
#include "game/rewards/FeedBackPageCtrl.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/NewManPage.h"
#include "game/rewards/SignPage.h"
#include "game/rewards/TipsPage.h"
#include "server/Game.h"

#include <sqlite3.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

using namespace tq_integration;

namespace {

// One column of what the server stored for a player, read straight from its database.
std::vector<std::string> StoreColumn(const std::string& serverDir, const char* sql, std::int64_t playerId) {
    // The result is the first column of each row, in query order. The SQL must take the player id
    // as its one parameter, ?1.
    const std::string path = serverDir + "/tunequiz.db";
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    // Read-only mode without the create flag makes a missing file an error. A default open would
    // create an empty database there and hide a wrong path. SQLite can hand back a handle even
    // when the open fails, so it is closed on this path too.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    sqlite3_stmt* s = nullptr;
    // A failed prepare leaves the statement null. The step below then yields no row, and the
    // caller gets an empty list with the failure already recorded.
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_bind_int64(s, 1, playerId);
    while (sqlite3_step(s) == SQLITE_ROW) out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    // The statement must be finalized before the connection: sqlite3_close refuses with a busy
    // error while a statement is still open.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// Starts each test with a launched client past the consent step and a server whose database can be
// read back, so a text can be followed from the input field to the stored row.
class FeedbackFlow : public StartupHarness {
protected:
    void SetUp() override {
        StartServer(/*hideMode=*/true);
        Launch();
        ConsentAndLoad();
        // A failed ASSERT inside a helper returns from that helper alone, so the set-up has to ask
        // for it here before it goes on.
        ASSERT_FALSE(HasFatalFailure());
        page_ = FeedBackPageCtrl::Instance();
        ASSERT_NE(page_, nullptr);
    }

    // Returns all the player's texts in the order they were stored. Comparing the whole list with
    // one expected text also catches a second copy.
    std::vector<std::string> StoredFeedback() {
        return StoreColumn(dir_.Path() + "/server", "SELECT text FROM feedback WHERE player_id = ?1 ORDER BY id", UserInfo::PlayerID);
    }

    // Opens the page and fills the field, but does not post. It returns void because ASSERT macros
    // need that, and a failure here does not stop the calling test by itself.
    void Type(const std::string& text) {
        page_->ShowPage();
        Frames(2);
        ASSERT_TRUE(page_->IsShowing());
        page_->InputField->SetText(text);
    }

    FeedBackPageCtrl* page_ = nullptr;
};

TEST_F(FeedbackFlow, SentFeedbackIsStoredOnTheServerWordForWord) {
    // Multi-byte characters and a line break are in the text on purpose: the exact comparison
    // below would show a byte or newline changed on the way.
    const std::string text = "第12关的歌曲播放到一半就停了。\n希望能多加一些老歌！";
    Type(text);
    gui_->ClickElement(page_->PostBtn->element());
    EXPECT_FALSE(page_->IsShowing()) << "the page closes while the text is on its way";
    ASSERT_TRUE(RunUntil([&] { return TipsPage::Instance()->Shown() == FeedBackPageCtrl::ThanksText; }, 5))
        << "the thanks come with the server's reply";
    EXPECT_FALSE(page_->Posting());
    EXPECT_EQ(StoredFeedback(), std::vector<std::string>{text}) << "stored once, as typed";
}

TEST_F(FeedbackFlow, BlankFeedbackSendsNothingAndKeepsThePage) {
    // The text is not empty, only blank, so a plain check for an empty string would let it
    // through.
    Type(" \n\t ");
    gui_->ClickElement(page_->PostBtn->element());
    // A post that is never made gives no signal to wait for, so the test lets 60 frames pass
    // before it checks that nothing happened.
    Frames(60);
    EXPECT_TRUE(page_->IsShowing());
    EXPECT_FALSE(page_->Posting());
    EXPECT_EQ(TipsPage::Instance()->Shown(), "");
    EXPECT_TRUE(StoredFeedback().empty());
}

}  // namespace

namespace {

// A returning player (consent given, the novice packets behind it) with ads on.
class ReturningPlayerFlow : public StartupHarness {
protected:
    void SetUp() override {
        AdMgr::ResetServices();
        // PassOnServer sends its next report as soon as the last reply is in, so no minimum time
        // per level may apply here.
        configure_ = [](server::ServerSettings& s) { s.rules.minLevelMillis = 0; };  // levels reported by hand
        configureAds_ = [](engine::native::ads::AdSdk::Settings& a) { a.rewardCountdownSeconds = 2; };
        StartServer(/*hideMode=*/false, &serverClock_);
        MarkReturningDevice();
        Launch();
        onFrame_ = [this] {
            // The time is computed from the start value, not added up frame by frame: at 2500 ms
            // of game time the server reads 1,800,000,002,500. It is set before the check on ads_,
            // so it also moves in frames without an ad SDK.
            serverClock_.Set(kServerStart + GameMs());
            if (!ads_) return;
            ads_->Advance(1.0 / 60);
            // The player watches each video to its end, then closes it.
            using engine::native::ads::OverlayKind;
            const auto& overlay = ads_->Overlay();
            // A reward video can show its close button before it has finished, so that kind also
            // waits for the end. Splash ads are left alone.
            if (overlay.kind != OverlayKind::None && overlay.kind != OverlayKind::Splash && overlay.close.visible &&
                (overlay.kind != OverlayKind::RewardVideo || overlay.finished))
                ads_->PressClose();
        };
        ASSERT_TRUE(RunUntil([] { return SignPage::IsPanelOpen(); }, 30)) << "the sign-in opens at once on a later launch";
        SignPage::ins->ReceiveReward(engine::meta::Args{std::any(int32_t{0})});
        ASSERT_TRUE(RunUntil([] { return !SignPage::IsPanelOpen(); }, 10));
        // The later database queries select by this id, so the login must have delivered one by
        // now.
        ASSERT_GT(UserInfo::PlayerID, 0);
    }
    void TearDown() override {
        // The relay forwards to the server's port, so it goes before the base class takes the rest
        // down.
        relay_.reset();
        AdMgr::ResetServices();
        StartupHarness::TearDown();
    }

    // One passed level reported straight to the server.
    void PassOnServer() {
        std::optional<nlohmann::json> reply;
        // The counter goes up before the call: the first report is level 1, and ReachLevel(5)
        // sends 1, 2, 3, 4 and 5 in turn, each after the reply to the one before.
        HttpHandler::LevelSync(true, ++reported_, false, [&](const nlohmann::json& data) { reply = data; });
        ASSERT_TRUE(RunUntil([&] { return reply.has_value(); }, 5)) << "level " << reported_;
    }
    // The failure check ends the loop after a lost reply. Without it each remaining level would
    // wait out its own 5 seconds.
    void ReachLevel(int32_t last) {
        while (reported_ < last && !HasFatalFailure()) PassOnServer();
    }
    int32_t reported_ = 0;

    // Red packets the server holds for the player (earned, neither taken nor forfeited).
    int PendingRedPackets() {
        auto rows = StoreColumn(dir_.Path() + "/server", "SELECT red_pending FROM players WHERE id = ?1", UserInfo::PlayerID);
        // A missing player row gives -1, which differs from a player with no packets. A loop that
        // runs while the count is 0 therefore stops, and the check after it fails.
        return rows.empty() ? -1 : std::stoi(rows[0]);
    }

    // Only the game server's posts go through the relay; songs and files keep coming directly.
    void UseRelay() {
        relay_ = std::make_unique<DroppingRelay>(server_->Port());
        Configuration& c = Configuration::Instance();
        // All three addresses are replaced, so it does not matter which of them the configuration
        // picks.
        c.LocalServerAddr = c.TestServerAddr = c.FormalServerAddr = relay_->Url();
    }

    std::int64_t Balance() {
        auto [balance, ledger] = server_->GetGame().BalanceAndLedger(UserInfo::PlayerID);
        EXPECT_EQ(balance, ledger) << "ledger sum = balance";
        return balance;
    }

    static constexpr int64_t kServerStart = 1'800'000'000'000;
    server::ManualClock serverClock_{kServerStart};
    std::unique_ptr<DroppingRelay> relay_;
};

TEST_F(ReturningPlayerFlow, ALevelUpClaimWhoseReplyIsLostIsRetriedFromTheDialogAndPaidOnce) {
    ReachLevel(5);
    UseRelay();
    // Taken after the levels are reported, so the differences below hold the claim alone.
    const std::int64_t before = Balance();
    int closed = 0;
    NewManPage::CloseCallBack = [&] { ++closed; };
    NewManPage::Active(2000);
    ASSERT_TRUE(RunUntil([] { return NewManPage::ActiveIs(); }, 2));
    NewManPage* page = NewManPage::Instance();
    ASSERT_NE(page->GetRewardObj, nullptr);
    ASSERT_TRUE(page->GetRewardObj->ActiveInHierarchy()) << "a reward to take";

    // Dropping starts only once the page is open with its reward, so the claim is what loses its
    // reply.
    relay_->SetDropping(true);
    gui_->ClickElement(page->GetRewardObj);
    ASSERT_TRUE(RunUntil([] { return FloatPage::Inst && FloatPage::Inst->IsShowing(); }, 30)) << "the lost reply offers the retry";
    EXPECT_EQ(FloatPage::Inst->ContentText(), "无法连接服务器，请检查网络");
    EXPECT_GE(relay_->Dropped(), 1) << "the server answered and the answer was lost";
    EXPECT_EQ(closed, 0) << "the page waits for its claim";
    EXPECT_TRUE(page->Claiming());
    // The amount is measured on the server's ledger while the client still waits. The checks after
    // the retry compare with it, so a second payment would show as before + 2 * paid.
    const std::int64_t paid = Balance() - before;
    EXPECT_GT(paid, 0) << "the server paid before the reply was lost";

    // The relay must let replies through again before the button is pressed, or the resend would
    // be lost as well.
    relay_->SetDropping(false);
    gui_->ClickElement(FloatPage::Inst->Btn_Enter->element());
    ASSERT_TRUE(RunUntil([&] { return closed == 1; }, 10));
    // The wait above ends at the first callback. These extra frames give a wrong second one time
    // to arrive.
    Frames(30);
    EXPECT_EQ(closed, 1) << "the page hands on once";
    EXPECT_FALSE(NewManPage::ActiveIs());
    EXPECT_EQ(Balance(), before + paid) << "the resend is answered with the first reply: paid once";
    EXPECT_EQ(UserInfo::DiamondCnt, before + paid) << "the client shows what the ledger holds";

    // The same reward asked for again is refused and pays nothing.
    std::optional<std::string> refused;
    // The success callback is empty on purpose: if the server paid, refused would stay unset and
    // the wait below would fail.
    HttpHandler::PostRequest("/game/update", {{"adType", "1"}}, [](const nlohmann::json&) {},
                             [&](const std::string& msg) { refused = msg; });
    ASSERT_TRUE(RunUntil([&] { return refused.has_value(); }, 5));
    EXPECT_EQ(*refused, "暂无可领取的升级奖励");
    EXPECT_EQ(Balance(), before + paid);
}

TEST_F(ReturningPlayerFlow, AClosedRedPacketIsForfeitAndALaterClaimOfItIsRefused) {
    while (PendingRedPackets() == 0 && reported_ < 30 && !HasFatalFailure()) PassOnServer();
    // The loop asks the server after each level instead of assuming how many fill the bar; 30
    // levels is its upper limit.
    ASSERT_EQ(PendingRedPackets(), 1) << "a full bar earned a packet";
    const std::int64_t before = Balance();
    int claimed = 0, closed = 0;
    LevelRedPackPage::CloseCallBack = [&] { ++closed; };
    LevelRedPackPage::CallBack = [&] { ++claimed; };
    LevelRedPackPage::Active();
    ASSERT_TRUE(RunUntil([] { return LevelRedPackPage::ActiveIs(); }, 2));
    LevelRedPackPage* page = LevelRedPackPage::Instance();
    // The close button appears only after a delay, so the wait allows that delay plus one second.
    ASSERT_TRUE(RunUntil([&] { return page->CloseBtn->ActiveInHierarchy(); }, LevelRedPackPage::kCloseDelay + 1));
    gui_->ClickElement(page->CloseBtn);
    // The page may report its closing before the server has answered. Waiting for no open request
    // keeps the database read below from coming too early.
    ASSERT_TRUE(RunUntil([&] { return closed == 1 && http_->InFlight() == 0; }, 5));
    EXPECT_EQ(claimed, 0);
    EXPECT_EQ(PendingRedPackets(), 0) << "closing forfeits the packet";

    std::optional<std::string> refused;
    bool paid = false;
    HttpHandler::PostRequest("/game/update", {{"adType", "0"}}, [&](const nlohmann::json&) { paid = true; },
                             [&](const std::string& msg) { refused = msg; });
    // Either answer ends the wait, so a wrongly paid claim fails at the checks below and not by
    // running out of time.
    ASSERT_TRUE(RunUntil([&] { return refused.has_value() || paid; }, 5));
    EXPECT_FALSE(paid);
    EXPECT_EQ(refused.value_or(""), "没有可领取的红包");
    EXPECT_EQ(Balance(), before) << "nothing paid";
}

// A player whose first launch went the whole way (novice packets, sign-in, consent, a level),
// launched again on the same device: the same UTC day, or the next one.
class RelaunchFlow : public StartupHarness {
protected:
    void SetUp() override {
        AdMgr::ResetServices();
        configureAds_ = [](engine::native::ads::AdSdk::Settings& a) {
            a.rewardCountdownSeconds = 2;
            a.fullCountdownSeconds = 1;
        };
        StartServer(/*hideMode=*/false, &serverClock_);
        onFrame_ = [this] {
            // The offset is 0 during the first launch. A test that raises it moves the server's
            // date from the next frame on, while game time runs on unbroken.
            serverClock_.Set(kServerStart + dayOffsetMs_ + GameMs());
            if (ads_) ads_->Advance(1.0 / 60);
        };
        Launch();
        // The bot plays the first launch through one level with no wrong answers. It must not quit
        // the app, which the test still needs afterwards.
        QuizBot bot(app_, *gui_, {.levels = 1, .seed = 3, .wrongShare = 0, .aidShare = 0, .quitApp = false});
        bot.Start();
        ASSERT_TRUE(RunUntil([&] { return bot.Done(); }, 200)) << QuizBot::DescribeScreen();
        ASSERT_EQ(bot.ExitCode(), 0) << bot.Failure();
        // The bot can be done while a request is still open. The sign-in day is read from the
        // database next, so the requests have to finish first.
        ASSERT_TRUE(RunUntil([&] { return http_->InFlight() == 0; }, 10));
        ASSERT_EQ(engine::Settings().GetInt("FirstOpen", 0), 1);
        firstSignDay_ = std::stoi(SignDayOnServer());
        ASSERT_EQ(firstSignDay_, 1) << "day 1 taken on the first launch";
    }
    void TearDown() override {
        AdMgr::ResetServices();
        StartupHarness::TearDown();
    }

    // The ad services keep their state for a run: a new run starts them afresh.
    void RelaunchPlayer() {
        QuitClient();
        // The reset belongs between the two runs: the old client has quit, and the new one has not
        // yet set up its services.
        AdMgr::ResetServices();
        Relaunch();
    }

    std::string SignDayOnServer() {
        auto rows = StoreColumn(dir_.Path() + "/server", "SELECT sign_day FROM players WHERE id = ?1", UserInfo::PlayerID);
        return rows.empty() ? "-1" : rows[0];
    }
    std::int64_t Balance() {
        auto [balance, ledger] = server_->GetGame().BalanceAndLedger(UserInfo::PlayerID);
        EXPECT_EQ(balance, ledger) << "ledger sum = balance";
        return balance;
    }
    bool NoStartPage() {
        // A page that was never created has a null instance and counts as not showing.
        return !SignPage::IsPanelOpen() && !(NoviceRedPage::Instance() && NoviceRedPage::Instance()->IsShowing()) &&
               !(AgreementPage::Instance() && AgreementPage::Instance()->IsShowing());
    }
    // The relaunched player answers the current level right and reaches the next one.
    bool PassOneLevel() {
        auto* page = MainPage::Instance();
        if (!page || !RunUntil([&] { return page->AnswerBtnActive() && !page->Settling() && !page->WaitingForServer(); }, 15)) return false;
        // At 60 frames a second this is about 1.17 seconds, just over the server's limit.
        Frames(70);  // the server takes one report a second
        // Read just before the answer, because success means exactly one level more: from level 2
        // the wait is for level 3.
        const int32_t level = UserInfo::NowLevel;
        page->SelectAnswer(page->Item(UserInfo::NowLevelAnswer));
        return RunUntil([&] { return UserInfo::NowLevel == level + 1; }, 10);
    }

    // A start at 08:00 leaves 16 hours to UTC midnight, so the same-day test cannot slip into the
    // next day.
    static constexpr int64_t kServerStart = 1'800'000'000'000;  // 2027-01-15 08:00 UTC
    server::ManualClock serverClock_{kServerStart};
    int64_t dayOffsetMs_ = 0;
    int firstSignDay_ = 0;
};

TEST_F(RelaunchFlow, TheSameUtcDayShowsNoStartPageAndPlays) {
    RelaunchPlayer();
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 30));
    // As nothing should open, there is no event to wait for; 300 frames are about 5 seconds.
    Frames(300);  // the chain had its time to open anything
    EXPECT_TRUE(NoStartPage()) << QuizBot::DescribeScreen();
    EXPECT_EQ(SignDayOnServer(), "1") << "nothing signed again";
    EXPECT_TRUE(PassOneLevel()) << QuizBot::DescribeScreen();
}

TEST_F(RelaunchFlow, TheNextUtcDayOffersSignInDayTwoAndPaysItOnce) {
    // Set before the relaunch, so the new run starts on the next UTC day, at 08:00 plus the game
    // time already played.
    dayOffsetMs_ = 24LL * 3600 * 1000;
    RelaunchPlayer();
    ASSERT_TRUE(RunUntil([] { return SignPage::IsPanelOpen(); }, 30)) << QuizBot::DescribeScreen();
    EXPECT_FALSE(NoviceRedPage::Instance() && NoviceRedPage::Instance()->IsShowing()) << "the novice packets are behind the player";
    const std::int64_t before = Balance();
    // The table counts from 0, so index 1 is day 2. Reading the reward from the server's own table
    // keeps the test valid when the amounts change.
    const std::int64_t dayTwo = server_->GetGame().Tables().signs.at(1).reward;
    SignPage::ins->ReceiveReward(engine::meta::Args{std::any(int32_t{0})});
    ASSERT_TRUE(RunUntil([&] {
        // The frame hook of this fixture advances ads but does not close them, so the polled
        // condition itself closes a full-screen video once its button shows.
        const auto& overlay = ads_->Overlay();
        if (overlay.kind == engine::native::ads::OverlayKind::FullVideo && overlay.close.visible) ads_->PressClose();
        return !SignPage::IsPanelOpen() && http_->InFlight() == 0;
    }, 20));
    EXPECT_EQ(SignDayOnServer(), "2");
    EXPECT_EQ(Balance(), before + dayTwo) << "day 2 paid once";
    EXPECT_TRUE(SignPage::TodayReceive());

    std::optional<std::string> refused;
    // The server's date has not moved since the claim, so the same day number is refused and the
    // balance must stay as it was.
    HttpHandler::PostRequest("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "2"}}, [](const nlohmann::json&) {},
                             [&](const std::string& msg) { refused = msg; });
    ASSERT_TRUE(RunUntil([&] { return refused.has_value(); }, 5));
    EXPECT_EQ(*refused, "今天已经签到过了，明天再来吧");
    EXPECT_EQ(Balance(), before + dayTwo);
}

}  // namespace
