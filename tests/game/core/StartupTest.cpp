// The game manager's money texts, the install-report schedule, the WeChat binding guard and the
// application manager's hot-start rule, with stepped time and a set wall clock.
#include "tests/support/TempDir.h"
#include "engine/base/App.h"
#include "engine/base/Clock.h"
#include "engine/base/DataDir.h"
#include "engine/base/DateTime.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/gui/Image.h"
#include "engine/native/Bridge.h"
#include "engine/native/StandIns.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneRoot.h"
#include "engine/store/SettingsStore.h"
#include "game/core/AppMgr.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/Channel.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "protocol/Protocol.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------- money texts

struct MoneyCase {
    // 10000 coins make 1元; both texts are derived from this one number.
    int64_t coins;
    // Plain digits below 10000 coins. From there on it is whole thousands with a K and the
    // remainder is cut off: 12345 gives 12K, 99999 gives 99K.
    const char* coinText;
    // Coins divided by 10000, cut rather than rounded to two decimals, with trailing zeros
    // dropped: 99999 gives 9.99元, 1005000 gives 100.5元, and 99 coins (0.0099) give 0元.
    const char* cashText;
};

TEST(CalcMoneyTest, CoinAndCashTexts) {
    const MoneyCase cases[] = {
        {0, "0", "0元"},          {9999, "9999", "0.99元"},   {10000, "10K", "1元"},
        {12345, "12K", "1.23元"}, {99999, "99K", "9.99元"},   {1005000, "1005K", "100.5元"},
        {150, "150", "0.01元"},   {99, "99", "0元"},
        // large totals stay plain decimals, never exponent form
        {1000000000, "1000000K", "100000元"}, {5000000000, "5000000K", "500000元"},
    };
    for (const auto& c : cases) {
        auto [coins, cash] = GameMgr::CalcMoney(c.coins);
        EXPECT_EQ(coins, c.coinText) << c.coins;
        EXPECT_EQ(cash, c.cashText) << c.coins;
    }
}

// The overload without an argument takes its amount from UserInfo::DiamondCnt, so its texts must
// match those of the static one for the same 12345 coins.
TEST(CalcMoneyTest, ReadsThePlayersBalance) {
    GameMgr game;
    UserInfo::DiamondCnt = 12345;
    auto [coins, cash] = game.CalcMoney();
    // The balance is static and outlives this test, so it is put back as soon as the texts have
    // been made.
    UserInfo::Reset();
    EXPECT_EQ(coins, "12K");
    EXPECT_EQ(cash, "1.23元");
}

// ---------------------------------------------------------------- loading steps

// A step of the loading bar while the loading runs wakes the loop (the routine's next step
// follows at once); after the loading it neither wakes nor, for a song, moves the bar.
TEST(LoadStepTest, AStepWhileLoadingWakesTheLoopAndNoneAfter) {
    struct Case {
        bool loadOver;
        float expected;
        bool woken;
    };
    // While loading, the finished song adds 0.2 to the bar (0.6 becomes 0.8). Once loadOver is
    // set, the bar stays at 0.6.
    for (const Case c : {Case{false, 0.8f, true}, Case{true, 0.6f, false}}) {
        engine::App app;
        GameMgr game;
        game.loadPregress = 0.6f;
        game.loadOver = c.loadOver;
        // A wake left over from the set-up would make the last check pass for the wrong reason, so
        // each case has its own App and proves that it starts unwoken.
        ASSERT_FALSE(app.Woken());
        game.OnceLoadMusicCmp();
        EXPECT_FLOAT_EQ(game.loadPregress, c.expected) << c.loadOver;
        EXPECT_EQ(app.Woken(), c.woken) << c.loadOver;
    }
}

// ---------------------------------------------------------------- shared set-up

using TempDir = tq_test_support::TempDir;

// A stand-in report endpoint on a loopback port that keeps every body it receives.
class ReportEndpoint {
public:
    // The port is bound before the thread starts, so Base() is valid once the constructor returns.
    // The handler runs on a server thread, while the tests read from their own.
    ReportEndpoint() {
        server_.Post("/report/behavior", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The inner block releases the lock before the reply is filled in. A body is
                // therefore stored before the client can see the answer to it.
                std::lock_guard<std::mutex> lock(mutex_);
                bodies_.push_back(req.body);
                contentTypes_.push_back(req.get_header_value("Content-Type"));
            }
            res.set_content(R"({"ret":200,"msg":"ok","data":null})", "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // Waits for the accept loop, but for no more than 500 × 2 ms, about one second, so a
        // server that fails to start cannot hang the constructor.
        for (int i = 0; i < 500 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~ReportEndpoint() {
        // Stopping makes listen_after_bind() return, which lets the join finish. The thread must
        // be joined here, because destroying a joinable std::thread ends the program.
        server_.stop();
        thread_.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Returns a copy made under the lock, so the caller can walk through it while the server
    // thread goes on adding bodies.
    std::vector<std::string> Bodies() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return bodies_;
    }
    std::vector<std::string> ContentTypes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return contentTypes_;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    // Both lists grow together under one lock, so the same index in each belongs to the same
    // request.
    std::vector<std::string> bodies_, contentTypes_;
};

// Used on both sides: SetUp hands it to HttpHandler for encrypting, and the tests decrypt the
// received fields with it.
constexpr const char* kAesKey = "Tq16CharKeyAbcde";

// Runs GameMgr::Report() against a real loopback server, with a temporary data directory for the
// settings and a wall clock that moves when a test sets it. The code under test keeps its state in
// statics, so that state is reset both before and after each test.
class InstallReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetDataDir(dir_.Path());
        engine::CloseSettings();
        Channel::Reset();
        Configuration::Reset();
        Configuration::UseServer(endpoint_.Base());
        HttpHandler::Reset();
        HttpHandler::AESKey = kAesKey;
        HttpHandler::OaidProvider = [] { return std::string("oaid-1234"); };
        UserInfo::Version = "1.0.0";
        http_ = std::make_unique<engine::net::HttpClient>(app_);
    }
    void TearDown() override {
        // The client goes first, while the App it was built on and the endpoint it may still be
        // talking to are alive.
        http_.reset();
        HttpHandler::Reset();
        Channel::Reset();
        Configuration::Reset();
        UserInfo::Reset();
        engine::CloseSettings();
        engine::SetDataDir("");
    }

    // One launch at that local wall-clock moment: the start-up's Report() and the time for its
    // request to arrive (bounded; a launch that sends nothing just runs the frames).
    void LaunchAt(const engine::DateTime& local) {
        // The given parts are local time and the clock wants UTC: 10:00 with an offset of 480
        // minutes is set as 02:00 UTC.
        clock_->SetUtcNowMs(local.ToUnixMs(kZoneOffset));
        size_t before = endpoint_.Bodies().size();
        game_.Report();
        // The limit is measured on the steady clock, because the manual clock stands still during
        // the wait and would never reach it.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Ends when a new body has arrived, when nothing is in flight, or after five seconds. As
        // the body is stored before the reply goes out, the request itself may still be in flight
        // when the loop ends.
        while (std::chrono::steady_clock::now() < until && endpoint_.Bodies().size() == before && http_->InFlight() > 0) {
            http_->WaitForActivity(5);
            app_.Step(1.0 / 60);
        }
    }

    // The decrypted "eventType" of every report received.
    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        for (const auto& body : endpoint_.Bodies()) {
            auto j = nlohmann::json::parse(body, nullptr, false);
            // A value that cannot be decrypted becomes "?", which keeps one entry per body and
            // makes the comparison with the expected events fail visibly.
            out.push_back(protocol::AesDecrypt(j.value("eventType", ""), kAesKey).value_or("?"));
        }
        return out;
    }

    static constexpr int kZoneOffset = 480;  // the device is in China standard time
    TempDir dir_;
    ReportEndpoint endpoint_;
    std::shared_ptr<engine::ManualClock> clock_ =
        std::make_shared<engine::ManualClock>(0, engine::TimeZone::Fixed(kZoneOffset));
    // Declared before app_ and game_, so the manual clock is in place when they are built and is
    // removed after they are destroyed.
    engine::ScopedClock useClock_{clock_};
    engine::App app_;
    std::unique_ptr<engine::net::HttpClient> http_;
    GameMgr game_;  // not in a scene: only its report is used
};

struct ScheduleCase {
    const char* name;
    std::vector<engine::DateTime> launches;
    // "0" is the report of the first launch and "6" the one of the next calendar day, in the order
    // of sending.
    std::vector<std::string> events;
};

TEST_F(InstallReportTest, FirstLaunchAndNextCalendarDay) {
    using engine::DateTime;
    const ScheduleCase cases[] = {
        // 40 minutes later, but past midnight: the next calendar day.
        {"just after midnight", {DateTime::FromParts(2026, 12, 22, 23, 30), DateTime::FromParts(2026, 12, 23, 0, 10)}, {"0", "6"}},
        // The same day again, then the next day: report 6 once, never twice.
        {"same day, next day, later",
         {DateTime::FromParts(2026, 12, 22, 8, 0), DateTime::FromParts(2026, 12, 22, 20, 0),
          DateTime::FromParts(2026, 12, 23, 9, 0), DateTime::FromParts(2026, 12, 23, 18, 0), DateTime::FromParts(2026, 12, 24, 9, 0)},
         {"0", "6"}},
        // A day skipped: no next-day report at all.
        {"two days later",
         {DateTime::FromParts(2026, 12, 22, 8, 0), DateTime::FromParts(2026, 12, 24, 8, 0), DateTime::FromParts(2026, 12, 25, 8, 0)},
         {"0"}},
        // More than 24 hours but still the next day.
        {"next evening", {DateTime::FromParts(2026, 12, 31, 0, 5), DateTime::FromParts(2027, 1, 1, 23, 55)}, {"0", "6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the stored settings makes every case a fresh install, although the game manager
        // and the endpoint are shared by all of them.
        engine::Settings().DeleteAll();
        // The endpoint still holds the reports of earlier cases, so this case's own begin at this
        // index: the first case sends two, and the second therefore starts at 2.
        size_t before = endpoint_.Bodies().size();
        for (const auto& launch : c.launches) LaunchAt(launch);
        auto all = Events();
        std::vector<std::string> mine(all.begin() + static_cast<long>(before), all.end());
        EXPECT_EQ(mine, c.events);
        EXPECT_EQ(engine::Settings().GetInt("FirstOppo", 0), 1);
        // Two events mean that the next-day report went out, and its flag is stored as 1. When a
        // day was skipped the flag stays unset and the default 0 is read.
        EXPECT_EQ(engine::Settings().GetInt("TomorrowOppo", 0), c.events.size() == 2 ? 1 : 0);
        auto stored = DateTime::ParseIso(engine::Settings().GetString("OppoTime", ""));
        ASSERT_TRUE(stored.has_value());
        // The stored moment is that of the first launch, and later launches leave it alone. The
        // next-day rule depends on this: if each launch moved it, the "two days later" case would
        // send a report 6 on its third launch.
        EXPECT_EQ(stored->local, c.launches.front());
        EXPECT_EQ(stored->offsetMinutes, kZoneOffset);
    }
}

TEST_F(InstallReportTest, BodyCarriesTheEncryptedIdsFirstAndThePlainFieldsAfter) {
    LaunchAt(engine::DateTime::FromParts(2026, 12, 22, 10, 0));
    auto bodies = endpoint_.Bodies();
    // Has to stop the test on failure, since the lines below index the first body and its content
    // type.
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(endpoint_.ContentTypes()[0], "application/json; charset=UTF-8");
    // The ordered variant keeps the keys as they stand in the text. Plain nlohmann::json sorts
    // them by name, which would make the order check below meaningless.
    auto j = nlohmann::ordered_json::parse(bodies[0]);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"oaid", "imei", "androidId", "eventType", "realChannel", "packageName", "version",
                                              "channel", "appClient", "projectId"}));
    EXPECT_EQ(protocol::AesDecrypt(j["oaid"].get<std::string>(), kAesKey).value_or(""), "oaid-1234");
    // The fixture supplies no imei or androidId, and such an id travels as an empty text, not as
    // an encrypted one.
    EXPECT_EQ(j["imei"], "");
    EXPECT_EQ(j["androidId"], "");
    // The channel is sent twice, encrypted as realChannel and in plain text as channel, and both
    // must carry the same value.
    EXPECT_EQ(protocol::AesDecrypt(j["realChannel"].get<std::string>(), kAesKey).value_or(""), "001");
    EXPECT_EQ(protocol::AesDecrypt(j["packageName"].get<std::string>(), kAesKey).value_or(""), "com.vumo.song");
    EXPECT_EQ(j["channel"], "001");
    EXPECT_EQ(j["appClient"], "100001");
    EXPECT_EQ(j["projectId"], "5");
}

TEST_F(InstallReportTest, AnotherChannelSendsNothingAndWritesNoSetting) {
    // After Channel::Reset() the channel is "001", as the body test above shows, and that one does
    // report. TearDown resets this change.
    Channel::ChannelID = "002";
    LaunchAt(engine::DateTime::FromParts(2026, 12, 22, 10, 0));
    // A launch on the next day is tried as well, because that is when report 6 would otherwise be
    // due.
    LaunchAt(engine::DateTime::FromParts(2026, 12, 23, 10, 0));
    EXPECT_EQ(http_->InFlight(), 0u);
    EXPECT_TRUE(endpoint_.Bodies().empty());
    for (const char* key : {"FirstOppo", "OppoTime", "TomorrowOppo"}) EXPECT_FALSE(engine::Settings().HasKey(key)) << key;
}

// ---------------------------------------------------------------- scene managers

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetDataDir(dir_.Path());
        engine::CloseSettings();
        UserInfo::Reset();
    }
    void TearDown() override {
        scenes_.reset();
        wx_.reset();
        bridge_.reset();
        UserInfo::Reset();
        engine::CloseSettings();
        engine::SetDataDir("");
    }
    TempDir dir_;
    // Absences from focus are made by moving this wall clock, while the binding guard and the
    // splash timer are driven through app_.Advance().
    std::shared_ptr<engine::ManualClock> clock_ =
        std::make_shared<engine::ManualClock>(1'800'000'000'000, engine::TimeZone::Fixed(480));
    engine::ScopedClock useClock_{clock_};
    engine::App app_;
    std::unique_ptr<engine::native::Bridge> bridge_ = std::make_unique<engine::native::Bridge>(app_);
    std::unique_ptr<engine::native::LoginStandIn> wx_;
    std::unique_ptr<engine::SceneRoot> scenes_ = std::make_unique<engine::SceneRoot>(app_);
};

TEST_F(ManagerTest, SecondWeChatBindingWithinFiveSecondsToastsAndSendsNothing) {
    wx_ = std::make_unique<engine::native::LoginStandIn>(
        *bridge_, engine::native::LoginStandIn::Settings{SDKMgr::ReceiverName, SDKMgr::LoginCallbackName, "", 1.0, 5, ""});
    wx_->SetMode(engine::native::LoginStandIn::Mode::Silent);  // the player never finishes
    // Must come before the component is added, because creating SDKMgr already calls into this
    // class.
    wx_->Register(SDKMgr::WXClass);
    auto* sdk = engine::Element::Create("SDK")->AddComponent<SDKMgr>();
    EXPECT_TRUE(wx_->Initialised());  // Construct handed the activity to "Init"

    engine::LogCapture log;
    sdk->WXLogin();
    EXPECT_EQ(wx_->LoginCalls(), 1);
    EXPECT_TRUE(sdk->Logining);
    // A repeated call while the guard is up adds a toast, seen here as a log line, and makes no
    // native call.
    sdk->WXLogin();
    EXPECT_EQ(wx_->LoginCalls(), 1);
    EXPECT_EQ(log.Count("绑定微信中，请稍等"), 1);

    app_.Advance(4.9);
    // Refused calls do not restart the five seconds. If this one at 4.9 s did, the guard would
    // still be up at 5.1 s.
    sdk->WXLogin();
    EXPECT_EQ(wx_->LoginCalls(), 1);
    EXPECT_EQ(log.Count("绑定微信中，请稍等"), 2);

    app_.Advance(0.2);  // five seconds after the first call the guard is down
    EXPECT_FALSE(sdk->Logining);
    sdk->WXLogin();
    EXPECT_EQ(wx_->LoginCalls(), 2);
    EXPECT_EQ(log.Count("绑定微信中，请稍等"), 2);
}

TEST_F(ManagerTest, AnalyticsCallsCarryTheChannel) {
    auto* sdk = engine::Element::Create("SDK")->AddComponent<SDKMgr>();
    // Drops whatever calls were made while the component was being created, so that the history
    // holds just the event.
    bridge_->ClearHistory();
    sdk->UpdateUMengEvent("task-click");
    auto calls = bridge_->History();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].className, SDKMgr::UMengClass);
    EXPECT_EQ(calls[0].method, "UpdateEvent");
    ASSERT_EQ(calls[0].args.size(), 2u);
    EXPECT_EQ(calls[0].args[0].AsString(), "task-click");
    EXPECT_EQ(calls[0].args[1].AsString(), Channel::ChannelID);
}

// Focus away for a number of seconds: the hot-start line is logged whenever a timed absence
// ends, the hot-start splash only after 30 seconds, and never after an advertisement.
TEST_F(ManagerTest, HotStartAfterThirtySecondsAwayOnly) {
    auto* root = engine::Element::Create("Main");
    auto* loadPage = engine::Element::Create("LoadPage", root);
    auto* bar = engine::Element::Create("Bar", loadPage)->AddComponent<engine::gui::Image>();
    auto* game = root->AddComponent<GameMgr>();
    game->LoadPage = loadPage;
    game->LoadPregress = bar;
    loadPage->SetActive(false);
    // Set before the start-up message below: in hide mode that message leaves isInit false and
    // focus changes are ignored, as HideModeKeepsFocusHandlingOff shows.
    game->IsHideModeInit = true;  // ads on, settled
    game->IsHideMode = false;
    auto* appMgr = root->AddComponent<AppMgr>();

    struct Case {
        const char* name;
        int64_t awayMs;
        bool duringAd;
        bool logged;
        bool hotStart;
    };
    // The limit is inclusive: 29 s away is too short, and exactly 30 s brings the splash. The last
    // row is twice the limit, so the advertisement alone must be what suppresses it.
    const Case cases[] = {
        {"29 s", 29'000, false, true, false},
        {"30 s", 30'000, false, true, true},
        {"10 min", 600'000, false, true, true},
        {"video of 60 s", 60'000, true, false, false},
    };

    appMgr->OnApplicationFocus(false);  // before start-up ended: ignored
    EXPECT_FALSE(appMgr->isStartTimer);
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    ASSERT_TRUE(appMgr->isInit);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A full bar is the marker for the check below, as a hot start empties it and anything
        // else leaves it at 1.
        bar->SetFillAmount(1);
        engine::LogCapture log;
        if (c.duringAd) appMgr->ADOnShow();
        appMgr->OnApplicationFocus(false);
        appMgr->OnApplicationFocus(false);  // a second loss keeps the first moment
        clock_->AdvanceMs(c.awayMs);
        appMgr->OnApplicationFocus(true);
        EXPECT_EQ(log.Contains(" 满足热开屏条件 记录时间 "), c.logged);
        // The hot start shows the loading screen with an empty bar (the splash's close action,
        // run at once here without an ad service, hides it again).
        EXPECT_EQ(bar->fillAmount() == 0.0f, c.hotStart);
        EXPECT_FALSE(appMgr->isStartTimer);
        // Regaining focus also clears the advertisement flag. Otherwise one advertisement would
        // block the hot start after later absences too.
        EXPECT_FALSE(appMgr->showingAd);
        EXPECT_FALSE(loadPage->ActiveSelf());
        appMgr->OnApplicationFocus(true);  // a gain without a timed absence does nothing
        EXPECT_EQ(log.Count(" 满足热开屏条件 "), c.logged ? 1 : 0);
    }
}

TEST_F(ManagerTest, HideModeKeepsFocusHandlingOff) {
    auto* root = engine::Element::Create("Main");
    auto* game = root->AddComponent<GameMgr>();
    game->IsHideModeInit = true;
    game->IsHideMode = true;
    auto* appMgr = root->AddComponent<AppMgr>();
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    EXPECT_FALSE(appMgr->isInit);
    engine::LogCapture log;
    appMgr->OnApplicationFocus(false);
    // Four times the 30 second limit, so hide mode is the one thing that can keep the hot-start
    // line out of the log.
    clock_->AdvanceMs(120'000);
    appMgr->OnApplicationFocus(true);
    EXPECT_FALSE(log.Contains(" 满足热开屏条件 "));
}

TEST_F(ManagerTest, HotSplashTimerFillsTheBarUntilItIsOver) {
    auto* root = engine::Element::Create("Main");
    auto* loadPage = engine::Element::Create("LoadPage", root);
    auto* bar = engine::Element::Create("Bar", loadPage)->AddComponent<engine::gui::Image>();
    auto* game = root->AddComponent<GameMgr>();
    game->LoadPage = loadPage;
    game->LoadPregress = bar;
    loadPage->SetActive(false);
    game->ShowHotSplash();
    EXPECT_TRUE(loadPage->ActiveSelf());
    EXPECT_EQ(bar->fillAmount(), 0.0f);
    app_.Advance(4.1);
    EXPECT_NEAR(bar->fillAmount(), 0.1f, 1e-5);
    // Closing hides the page and stops the timer but does not empty the bar. It therefore still
    // reads 0.1 after another 4.1 s, where a running timer would have moved it.
    game->HotSplashOver();
    EXPECT_FALSE(loadPage->ActiveSelf());
    EXPECT_FALSE(game->hotTimmer.Active());
    app_.Advance(4.1);
    EXPECT_NEAR(bar->fillAmount(), 0.1f, 1e-5);
}

TEST_F(ManagerTest, CanShowSplashAdIsAStoredSwitch) {
    GameMgr game;
    // A setting that was never stored reads as off.
    EXPECT_FALSE(game.CanShowSplashAd());
    game.SetCanShowSplashAd(true);
    EXPECT_EQ(engine::Settings().GetInt("CanShowSplashAd", -1), 1);
    EXPECT_TRUE(game.CanShowSplashAd());
    // The value 1 means on, not just any non-zero number: 2 reads as off.
    engine::Settings().SetInt("CanShowSplashAd", 2);
    EXPECT_FALSE(game.CanShowSplashAd());
}

}  // namespace
