#include "tests/support/TempDir.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/base/App.h"
#include "engine/base/Clock.h"
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"
#include "engine/native/StandIns.h"

using namespace engine::native;
namespace fs = std::filesystem;

namespace {

const char* kLoginClass = "com.example.social.Login";
const char* kAnalyticsClass = "com.example.stats.Analytics";

class LoginTest : public ::testing::Test {
protected:
    LoginTest() {
        login.Register(kLoginClass);
        bridge.AddReceiver("LoginMgr", "OnLoginCode", [this](const std::string& code) { codes.push_back(code); });
        bridge.AddReceiver("LoginMgr", "OnLoginFailed", [this](const std::string& text) { failures.push_back(text); });
    }
    // Init needs an activity object as its argument; the bridge's own current activity serves
    // here.
    void InitWithActivity() {
        bridge.CallStatic(kLoginClass, "Init", bridge.GetStatic(Bridge::kPlayerClass, Bridge::kCurrentActivity));
    }

    engine::App app;
    Bridge bridge{app};
    // Names the receiving object, its method for codes and its method for failures, then a reply
    // delay of 0.5. These names must match the receivers added in the constructor, or the replies
    // reach nobody.
    LoginStandIn login{bridge, {"LoginMgr", "OnLoginCode", "OnLoginFailed", 0.5, 7, ""}};
    std::vector<std::string> codes, failures;
};

TEST_F(LoginTest, CodeArrivesAtTheReceiverAfterTheDelay) {
    InitWithActivity();
    ASSERT_TRUE(login.Initialised());
    EXPECT_EQ(login.Activity()->ClassName(), "android.app.Activity");
    bridge.CallStatic(kLoginClass, "Login");
    // 0.4 is short of the 0.5 delay; the next 0.2 brings the loop to 0.6 and past it.
    app.Advance(0.4);
    EXPECT_TRUE(codes.empty());
    app.Advance(0.2);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].size(), 32u);
    EXPECT_EQ(codes[0], login.LastCode());

    login.SetNextCode("fixed-code");
    // Without a delay, one Step is enough to deliver the reply.
    login.SetDelay(0);
    bridge.CallStatic(kLoginClass, "Login");
    app.Step(0.016);
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[1], "fixed-code");
    bridge.CallStatic(kLoginClass, "Login");
    app.Step(0.016);
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_NE(codes[2], "fixed-code");  // a set code is used once
    // With the fixture's options, two generated codes differ from each other.
    EXPECT_NE(codes[2], codes[0]);
    EXPECT_TRUE(failures.empty());
}

// Each device is its own WeChat account: its codes stay the same across logins and runs, and
// another device's differ.
TEST_F(LoginTest, CodesComeFromTheDevicesAccount) {
    auto codesOf = [this](const std::string& account) {
        std::vector<std::string> got;
        LoginStandIn device{bridge, {"Device", "OnCode", "", 0, 1, account}};
        device.Register("com.example.auth.Device");
        int receiver = bridge.AddReceiver("Device", "OnCode", [&got](const std::string& code) { got.push_back(code); });
        bridge.CallStatic("com.example.auth.Device", "Init", bridge.GetStatic(Bridge::kPlayerClass, Bridge::kCurrentActivity));
        // Stepping after each login delivers its code before the next one is asked for.
        for (int i = 0; i < 2; ++i) {
            bridge.CallStatic("com.example.auth.Device", "Login");
            app.Step(0.016);
        }
        bridge.RemoveReceiver(receiver);
        bridge.UnregisterClass("com.example.auth.Device");
        return got;
    };
    const auto a = codesOf("3f2a9c0d5e6b7a8c9d0e1f2a3b4c5d6e");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].size(), 32u);
    EXPECT_EQ(a[0], a[1]) << "one device, one account";
    EXPECT_EQ(codesOf("3f2a9c0d5e6b7a8c9d0e1f2a3b4c5d6e"), a) << "the same in the next run";
    const auto b = codesOf("0000000000000000aaaaaaaaaaaaaaaa");
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NE(b[0], a[0]) << "a fresh device is another account";
}

TEST_F(LoginTest, FailAndSilentModesSendNoCode) {
    InitWithActivity();
    // Fail reports through the failure receiver, while Silent sends nothing at all, like a reply
    // that never comes.
    struct Case {
        LoginStandIn::Mode mode;
        size_t failures;
    } cases[] = {{LoginStandIn::Mode::Fail, 1}, {LoginStandIn::Mode::Silent, 0}};
    for (const auto& c : cases) {
        // Drops the text left by the previous mode, so the count belongs to this login alone.
        failures.clear();
        login.SetMode(c.mode);
        bridge.CallStatic(kLoginClass, "Login");
        // Well past the 0.5 delay, so an empty list means no reply was sent, not that it is still
        // on its way.
        app.Advance(2);
        EXPECT_TRUE(codes.empty());
        EXPECT_EQ(failures.size(), c.failures);
    }
    // Logins are counted even when they fail or go unanswered.
    EXPECT_EQ(login.LoginCalls(), 2);
}

TEST_F(LoginTest, LoginBeforeInitOrInitWithoutActivityFails) {
    engine::LogCapture log;
    // A string is not a native object, so Init is refused and the login after it counts as coming
    // too early.
    bridge.CallStatic(kLoginClass, "Init", "not an activity");
    EXPECT_FALSE(login.Initialised());
    bridge.CallStatic(kLoginClass, "Login");
    app.Advance(2);
    EXPECT_TRUE(codes.empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Login before Init"));
}

// Gives the analytics tests a temporary folder, a bridge and a fixed time in milliseconds that a
// test can move by changing now.
class AnalyticsTest : public ::testing::Test {
protected:
    tq_test_support::TempDir temp_{"tq-analytics"};
    fs::path dir = fs::path(temp_.Path()) / "user data";  // a folder the stand-in creates, with a space
    int64_t now = 1766431800123;  // 2025-12-22T19:30:00.123Z
    engine::App app;
    Bridge bridge{app};
};

TEST_F(AnalyticsTest, EachEventIsOneJsonLineWithTimeIdAndChannel) {
    // Sets the folder, file name, the method names for init and tracking, and the clock. The clock
    // lambda reads now afresh at each event, so changing the field is enough to move time.
    AnalyticsStandIn analytics({dir.string(), "analytics.jsonl", "StartAnalytics", "Track", [this] { return now; }});
    analytics.Register(bridge, kAnalyticsClass);
    // An event sent before init is still written, but marked as not initialised.
    bridge.CallStatic(kAnalyticsClass, "Track", "before-init", "001");
    // The arguments are the app key, the channel and the switch for logging.
    bridge.CallStatic(kAnalyticsClass, "StartAnalytics", "app-key-123", "001", true);
    EXPECT_TRUE(analytics.Initialised());
    EXPECT_EQ(analytics.Channel(), "001");
    EXPECT_TRUE(analytics.LogEnabled());
    // 1500 ms after 19:30:00.123 gives the 19:30:01.623 expected below.
    now += 1500;
    bridge.CallStatic(kAnalyticsClass, "Track", "app-start", "001");
    bridge.CallStatic(kAnalyticsClass, "Track", "level-answer", "001");

    auto events = AnalyticsStandIn::ReadEvents(analytics.FilePath());
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["event"], "before-init");
    EXPECT_EQ(events[0]["initialised"], false);
    EXPECT_EQ(events[0]["time"], "2025-12-22T19:30:00.123Z");
    EXPECT_EQ(events[1]["event"], "app-start");
    EXPECT_EQ(events[1]["channel"], "001");
    EXPECT_EQ(events[1]["time"], "2025-12-22T19:30:01.623Z");
    EXPECT_EQ(events[1]["initialised"], true);
    EXPECT_EQ(events[2]["event"], "level-answer");

    // the app key is not written
    std::ifstream in(analytics.FilePath());
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("app-key-123"), std::string::npos);
    // Three line ends for three events: the last line is closed too, and no event spreads over
    // several lines.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 3);
}

TEST_F(AnalyticsTest, AnEventWithoutIdIsRejected) {
    AnalyticsStandIn analytics({dir.string(), "a.jsonl", "StartAnalytics", "Track", [this] { return now; }});
    analytics.Register(bridge, kAnalyticsClass);
    engine::LogCapture log;
    bridge.CallStatic(kAnalyticsClass, "Track");
    // The first argument must be a string; a number in its place counts as a missing id.
    bridge.CallStatic(kAnalyticsClass, "Track", 5, "001");
    EXPECT_EQ(log.Count("an event needs its id"), 2);
    EXPECT_TRUE(AnalyticsStandIn::ReadEvents(analytics.FilePath()).empty());
}

TEST_F(AnalyticsTest, DefaultsAreTheDataFolderAndTheWallClock) {
    engine::SetDataDir(dir.string());
    auto clock = std::make_shared<engine::ManualClock>(now);
    // Replaces the wall clock while in scope, so the default time source gives the fixed moment.
    engine::ScopedClock use(clock);
    AnalyticsStandIn analytics({});
    analytics.Register(bridge, kAnalyticsClass);
    // Empty options also leave the tracking method at its default name, Event.
    bridge.CallStatic(kAnalyticsClass, "Event", "x", "002");
    // Changing the folder after the write shows that FilePath is worked out at each call. The
    // event stays where it was written, so it is read below by its old path.
    engine::SetDataDir("");
    EXPECT_EQ(analytics.FilePath(), engine::DataPath("analytics.jsonl"));  // follows the data folder
    auto events = AnalyticsStandIn::ReadEvents((dir / "analytics.jsonl").string());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["time"], "2025-12-22T19:30:00.123Z");
    EXPECT_EQ(events[0]["channel"], "002");
}

TEST(FormatUtcMs, WritesIsoTextWithMilliseconds) {
    EXPECT_EQ(FormatUtcMs(0), "1970-01-01T00:00:00.000Z");
    // Covers the leap day of a century year that is a leap year, with the largest millisecond
    // part.
    EXPECT_EQ(FormatUtcMs(951782400999), "2000-02-29T00:00:00.999Z");
    // Times before 1970 must round down: -1 ms is second -1 plus 999 ms. Rounding toward zero
    // would give second 0 and a negative millisecond part.
    EXPECT_EQ(FormatUtcMs(-1), "1969-12-31T23:59:59.999Z");
}

}  // namespace
