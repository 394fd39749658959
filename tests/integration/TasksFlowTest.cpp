// The task tab against a real server on loopback, with the client's and the server's clocks
// stepped together: missions and their double after five levels, the cash mission of a bound
// player, replies lost on the way, hide mode, and the bot's trips there.
#include "DroppingRelay.h"
#include "StartupHarness.h"

#include "engine/gui/Selectable.h"
#include "game/bot/QuizBot.h"
#include "game/quiz/RewardJewelPage.h"
#include "game/ads/AdMgr.h"
#include "game/rewards/CashMessionPage.h"
#include "game/rewards/DayMession.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/NewManPage.h"
#include "game/rewards/UI_Mession.h"
#include "game/ui/Bindings.h"
#include "game/ui/BottomCtrl.h"
#include "server/Game.h"

#include <sqlite3.h>

#include <regex>

namespace tq_integration {
namespace {

using nlohmann::json;
using engine::native::ads::OverlayKind;

constexpr int64_t kServerStart = 1'767'000'000'000;

class TasksFlowTest : public StartupHarness {
protected:
    void TearDown() override {
        AdMgr::ResetServices();
        StartupHarness::TearDown();
    }
    void Start(bool hideMode) {
        AdMgr::ResetServices();
        StartServer(hideMode, &serverClock_);
        Launch();
        onFrame_ = [this] {
            serverClock_.Set(kServerStart + GameMs());
            if (ads_) {
                ads_->Advance(1.0 / 60);
                // The SDK answers from its own thread: waiting for it each frame makes a run repeatable.
                ads_->WaitIdle();
            }
            if (closeVideos_ && ads_) {
                auto o = ads_->Overlay();
                if (o.kind != OverlayKind::None && o.finished && o.close.visible) ads_->PressAt(o.close.rect.center());
            }
        };
    }

    // The bot plays `levels` levels (and its trips); the test goes on from the quiz screen.
    std::vector<std::string> Play(int levels, uint64_t seed) {
        engine::LogCapture capture;
        QuizBot bot(app_, *gui_, {.levels = levels, .seed = seed, .quitApp = false});
        bot.Start();
        EXPECT_TRUE(RunUntil([&] { return bot.Done(); }, 900)) << QuizBot::DescribeScreen();
        EXPECT_EQ(bot.ExitCode(), 0) << bot.Failure();
        bot.Stop();
        // Let the last replies and videos end.
        closeVideos_ = true;
        EXPECT_TRUE(RunUntil([&] { return ads_->Overlay().kind == OverlayKind::None && http_->InFlight() == 0; }, 60));
        // The last level may have opened the level-up page over everything: closed as a player would.
        if (NewManPage::ActiveIs()) {
            engine::Element* close = NewManPage::Instance()->Child()->Find("CloseBtn");
            EXPECT_TRUE(RunUntil([&] { return close && close->ActiveInHierarchy(); }, 10));
            Tap(close, "the level-up page's close button");
            EXPECT_TRUE(RunUntil([] { return !NewManPage::ActiveIs(); }, 5));
        }
        std::vector<std::string> steps;
        const std::regex timing(R"( \d+\.\ds$)");
        for (const auto& line : capture.Lines())
            if (auto at = line.text.find("bot: "); at != std::string::npos)
                steps.push_back(std::regex_replace(line.text.substr(at), timing, ""));
        return steps;
    }

    bool Press(const std::string& path) {
        Frames(40);  // a button takes one press each half second
        auto r = gui_->ClickElement(path);
        EXPECT_TRUE(r.ok) << path << ": " << r.reason;
        return r.ok;
    }

    engine::Element* MissionButton(int id) {
        for (const auto& item : DayMession::Instance()->DayMessionCollection().Items())
            if (item->ID == id && item->ItemModelView) return item->ItemModelView->element()->Find("RewardBtn");
        return nullptr;
    }
    engine::Element* CashButton(int id) {
        auto* page = CashMessionPage::Instance();
        if (!page->pool) return nullptr;
        for (const auto& row : page->pool->Lives)
            if (row->Id == id && row->Btn_Recive) return row->Btn_Recive->element();
        return nullptr;
    }
    void Tap(engine::Element* e, const char* what) {
        ASSERT_NE(e, nullptr) << what;
        Frames(40);
        auto r = gui_->ClickElement(e);
        ASSERT_TRUE(r.ok) << what << ": " << r.reason;
    }

    // Ledger rows of the player by reason.
    int LedgerRows(const std::string& reason) {
        sqlite3* db = nullptr;
        const std::string path = dir_.Path() + "/server/tunequiz.db";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            ADD_FAILURE() << "cannot open " << path;
            return -1;
        }
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ledger WHERE player_id = ? AND reason = ?", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, UserInfo::PlayerID);
        sqlite3_bind_text(s, 2, reason.c_str(), -1, SQLITE_TRANSIENT);
        const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
        sqlite3_finalize(s);
        sqlite3_close(db);
        return n;
    }
    int64_t Balance() {
        auto [balance, ledger] = server_->GetGame().BalanceAndLedger(UserInfo::PlayerID);
        EXPECT_EQ(balance, ledger) << "ledger sum = balance";
        return balance;
    }
    // The cash the server paid this player, in fen, as the cash history shows it.
    int64_t CashFen() {
        std::optional<json> rows;
        HttpHandler::CashHistory([&](const json& data) { rows = data; });
        EXPECT_TRUE(RunUntil([&] { return rows.has_value(); }));
        int64_t fen = 0;
        for (const auto& r : rows.value_or(json::array())) fen += r.value("amount", int64_t{0});
        return fen;
    }
    void Bind() {
        if (UserInfo::WXOpenid && !UserInfo::WXOpenid->empty()) return;
        SDKMgr::Instance()->WXLogin();
        ASSERT_TRUE(RunUntil([] { return UserInfo::WXOpenid && !UserInfo::WXOpenid->empty(); }, 20)) << "bound";
    }
    void OpenTasks() {
        if (BottomCtrl::NowPage != PageEnum::Task) {
            ASSERT_TRUE(Press("Main/BottomCtrl/Tabs/Task"));
        }
        ASSERT_TRUE(RunUntil([] { return UIRoot<DayMession>::ActiveIs(); }, 3));
        Frames(30);
        Shot("integration_task_tab");
    }
    // Presses mission 1 on the task tab; the video that follows is watched to its end.
    void PressMissionOne() {
        OpenTasks();
        Tap(MissionButton(1), "mission 1");
    }

    server::ManualClock serverClock_{kServerStart};
    bool closeVideos_ = false;
};

// One player for all of it (the bot's five levels with their videos are the slow part): the
// mission and its double, then the cash mission after the binding, each claim's reply lost once.
TEST_F(TasksFlowTest, MissionOneItsDoubleAndCashMissionOneArePaidOnceThoughTheirRepliesAreLost) {
    Start(false);
    const auto steps = Play(5, 11);
    ASSERT_GE(UserInfo::NowLevel, 6);
    // The bot's trip to the cash missions alone, from the quiz page's button and back by the page's
    // own close button.
    auto taken = [&](const std::string& step) { return std::count(steps.begin(), steps.end(), step); };
    EXPECT_EQ(taken("bot: to the cash missions alone"), 1);
    EXPECT_EQ(taken("bot: cash missions alone → press 提现任务"), 1);
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                            [](const std::string& s) { return s.rfind("bot: cash missions alone → 5 missions, ", 0) == 0; }),
              1);
    EXPECT_EQ(taken("bot: cash missions alone → close"), 1);
    EXPECT_EQ(taken("bot: cash missions alone → back on the quiz"), 1);
    EXPECT_FALSE(CashMessionPage::ActiveIs());
    Bind();
    DroppingRelay relay(server_->Port());
    Configuration& c = Configuration::Instance();
    c.LocalServerAddr = c.TestServerAddr = c.FormalServerAddr = relay.Url();
    auto loseThenRetry = [&](const std::function<void()>& claim, const std::function<bool()>& paid) {
        relay.SetDropping(true);
        claim();
        ASSERT_TRUE(RunUntil([] { return FloatPage::Inst->IsShowing(); }, 40)) << QuizBot::DescribeScreen();
        EXPECT_EQ(FloatPage::Inst->ContentText(), "无法连接服务器，请检查网络");
        EXPECT_GE(relay.Dropped(), 1);
        relay.SetDropping(false);
        Tap(FloatPage::Inst->Btn_Enter->element(), "the retry");
        ASSERT_TRUE(RunUntil(paid, 20));
    };
    const int64_t before = Balance();
    const int64_t fen = CashFen();

    loseThenRetry([&] { PressMissionOne(); }, [] { return RewardJewelPage::ActiveIs(); });
    Shot("integration_reward_popup");
    EXPECT_EQ(Balance(), before + 200) << "the mission paid once";
    Tap(RewardJewelPage::Instance()->DoubleBtn, "the double");
    ASSERT_TRUE(RunUntil([&] { return !RewardJewelPage::ActiveIs() && http_->InFlight() == 0 && LedgerRows("task_double") == 1; }, 40));
    EXPECT_EQ(LedgerRows("task"), 1);
    EXPECT_EQ(LedgerRows("task_double"), 1);
    EXPECT_EQ(Balance(), before + 400);
    Frames(5);
    EXPECT_EQ(UserInfo::DiamondCnt, Balance()) << "the coins shown are the server's";
    EXPECT_EQ(UI_Mession::Instance()->CashNumber->text(), UI_Mession::CoinText(Balance()));

    const bool paidByTheBot =
        std::find(UserInfo::ReceivedCashIds.begin(), UserInfo::ReceivedCashIds.end(), 1) != UserInfo::ReceivedCashIds.end();
    ASSERT_TRUE(Press("Main/TabPages/UI_Mession/child/Tabs/CashTab"));
    ASSERT_TRUE(RunUntil([] { return CashMessionPage::ActiveIs(); }, 3));
    EXPECT_FALSE(CashMessionPage::Instance()->CloseBtn->ActiveInHierarchy()) << "in the task tab the page has no close button of its own";
    if (!paidByTheBot) {
        loseThenRetry([&] { Tap(CashButton(1), "cash mission 1"); }, [] { return !CashMessionPage::Instance()->Alive; });
        EXPECT_EQ(CashFen(), fen + 30) << "0.30 yuan, once";
    } else {
        EXPECT_EQ(fen, 30) << "the bot's trip was paid 0.30 yuan, once";
    }
    EXPECT_NE(std::find(UserInfo::ReceivedCashIds.begin(), UserInfo::ReceivedCashIds.end(), 1), UserInfo::ReceivedCashIds.end());
    c.LocalServerAddr = c.TestServerAddr = c.FormalServerAddr = "http://127.0.0.1:" + std::to_string(server_->Port());
}

TEST_F(TasksFlowTest, HideModeNeverSendsAClaim) {
    engine::LogCapture capture;
    Start(true);
    const auto steps = Play(3, 5);
    EXPECT_EQ(capture.Count("请求url /game/receiveTask"), 0);
    EXPECT_EQ(capture.Count("请求url /game/receiveCashTask"), 0);
    for (const auto& s : steps) {
        EXPECT_EQ(s.find("task tab"), std::string::npos) << s;
        EXPECT_EQ(s.find("cash missions alone"), std::string::npos) << s;
    }
    EXPECT_FALSE(BottomCtrl::Inst->TaskBtnActive());
    UIRoot<UI_Mession>::Active();
    CashMessionPage::Active();
    Frames(2);
    EXPECT_FALSE(UIRoot<UI_Mession>::ActiveIs());
    EXPECT_FALSE(CashMessionPage::ActiveIs());
}

// The levels from the first on, with coins counted from the first level's, without the ad
// overlays: the start-up pop-ups of a second run in one process differ (the novice red packet's
// state of the first run outlives the scene), and with them which videos are ready when.
std::vector<std::string> FromTheFirstLevel(const std::vector<std::string>& steps) {
    auto first = std::find_if(steps.begin(), steps.end(), [](const std::string& s) { return s.rfind("bot: level 1 ", 0) == 0; });
    std::vector<std::string> out;
    const std::regex coins(R"( coins (\d+))");
    const std::regex countdown(R"(\d+:\d\d 后)");  // the cash page's clock started with the run's start-up
    int64_t base = -1;
    for (auto it = first; it != steps.end(); ++it) {
        if (it->rfind("bot: closes the ad", 0) == 0) continue;
        std::smatch m;
        std::string line = *it;
        if (std::regex_search(line, m, coins)) {
            const int64_t n = std::stoll(m[1].str());
            if (base < 0) base = n;
            line = std::regex_replace(line, coins, " coins +" + std::to_string(n - base));
        }
        out.push_back(std::regex_replace(line, countdown, "m:ss 后"));
    }
    return out;
}

TEST_F(TasksFlowTest, OneSeedPlaysTheSameStepsAndShowsTheLedgersCoins) {
    std::vector<std::string> runs[2];
    for (int run = 0; run < 2; ++run) {
        Start(false);
        runs[run] = FromTheFirstLevel(Play(5, 5));
        EXPECT_EQ(UserInfo::DiamondCnt, Balance()) << "run " << run << ": the coins shown are the server's";
        if (run == 0) {
            TasksFlowTest::TearDown();
            std::filesystem::remove_all(dir_.Path() + "/server");
            std::filesystem::remove_all(dir_.Path() + "/client");
        }
    }
    ASSERT_FALSE(runs[0].empty());
    // The last level's result page may or may not be seen before the bot stops: each run is
    // compared through its last trip, and by the last level's line (its coins included).
    auto lastLevel = [](const std::vector<std::string>& run) {
        auto it = std::find_if(run.rbegin(), run.rend(), [](const std::string& s) { return s.rfind("bot: level ", 0) == 0; });
        return it == run.rend() ? std::string() : *it;
    };
    auto throughTheLastTrip = [](std::vector<std::string> run) {
        auto it = std::find_if(run.rbegin(), run.rend(), [](const std::string& s) { return s.rfind("bot: back from the ", 0) == 0; });
        run.erase(it.base(), run.end());
        return run;
    };
    EXPECT_EQ(throughTheLastTrip(runs[0]), throughTheLastTrip(runs[1]));
    EXPECT_EQ(lastLevel(runs[0]), lastLevel(runs[1]));
    EXPECT_NE(lastLevel(runs[0]), "");
    EXPECT_NE(std::find_if(runs[0].begin(), runs[0].end(), [](const std::string& s) { return s.find("to the task tab") != std::string::npos; }),
              runs[0].end())
        << "the bot went to the task tab";
}

}  // namespace
}  // namespace tq_integration
