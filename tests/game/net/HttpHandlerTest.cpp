/*
 * Sends the game's requests to the fixture's server, or to a fake one where a broken reply is
 * needed, and checks the form sent, the callback run and what the player sees. A test starts a
 * request, steps frames with RunUntil until a callback, toast or dialog reports the outcome, then
 * compares. Sent forms are mostly read back from the captured log, so a LogCapture has to exist
 * before the request whose line is wanted. HttpHandler keeps session, keys and request counter in
 * statics, which is why tests that need a player log in first.
 */
#include "ClientFixture.h"
#include "tests/support/FakeServer.h"

#include "engine/base/Log.h"
#include "game/core/Utils.h"
#include "protocol/Protocol.h"

#include <httplib.h>

#include <mutex>
#include <regex>
#include <thread>

using namespace tq_client_test;
using nlohmann::json;

namespace {

// The parameter text of the request log line of the newest reply to `path`.
std::string LoggedParams(const engine::LogCapture& log, const std::string& path) {
    // Later matches overwrite earlier ones, which makes the newest win. No match gives "", which
    // callers use as "no reply yet".
    std::string found;
    for (auto& line : log.Lines()) {
        // The text on both sides of the path makes the match exact: "/game/receiveRedPacketPoint"
        // does not match a line for "/game/receiveRedPacketPointDouble".
        auto at = line.text.find(" 请求url " + path + " 参数： ");
        if (at == std::string::npos) continue;
        auto start = line.text.find(" 参数： ", at) + std::string(" 参数： ").size();
        auto end = line.text.find(" 服务器返回 ", start);
        // The space after the last field stays in the result, as in "playerId:7 v_type:1.0.0 ", so
        // expected texts end in a space too. Without the end marker the rest of the line is taken,
        // since substr clamps the length.
        found = line.text.substr(start, end - start);
    }
    return found;
}

using tq_test_support::FakeServer;

}  // namespace

// Runs without the fixture, so it sets the static key itself and clears it again. Names a, b give
// "1&2&" and then the key, although b is listed first. An empty value still leaves its ampersand:
// channel "A" and x "" give "A&&" before the key.
TEST(HttpHandlerSign, ValuesInNameOrderEachFollowedByAnAmpersand) {
    HttpHandler::httpKey = "0123456789abcdef0123456789abcdef";
    FieldDic fields = {{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(HttpHandler::CalcSign(fields), protocol::DigestText("1&2&0123456789abcdef0123456789abcdef"));
    FieldDic empty = {{"x", ""}, {"channel", "A"}};
    EXPECT_EQ(HttpHandler::CalcSign(empty), protocol::DigestText("A&&0123456789abcdef0123456789abcdef"));
    HttpHandler::httpKey.clear();
}

TEST_F(ClientFixture, LoginFirstWithoutPlayerIdThenEveryPostCarriesIt) {
    engine::LogCapture log;
    ASSERT_TRUE(Login());
    std::string loginParams = LoggedParams(log, "/login");
    // rfind from position 0 is a prefix test: these three fields must open the form in this order.
    EXPECT_EQ(loginParams.rfind("channel:unknow channelId:001 code:", 0), 0u) << loginParams;
    EXPECT_EQ(loginParams.find("playerId:"), std::string::npos);
    EXPECT_NE(loginParams.find("v_type:1.0.0 "), std::string::npos);
    EXPECT_GT(UserInfo::PlayerID, 0);
    EXPECT_FALSE(HttpHandler::SESSION.empty()) << "the login sets the session cookie";

    bool got = false;
    // 99 is an arbitrary id that must not turn up in the logged form below.
    HttpHandler::RequestWinList(99, [&](const json& data) {
        got = true;
        EXPECT_TRUE(data.is_array());
    });
    ASSERT_TRUE(RunUntil([&] { return got; }));
    EXPECT_EQ(LoggedParams(log, "/game/getWinList"),
              "playerId:" + std::to_string(UserInfo::PlayerID) + " v_type:1.0.0 ")
        << "the id argument is not sent";
}

TEST_F(ClientFixture, AWrongSessionIsRefusedWithTheServersMessage) {
    ASSERT_TRUE(Login());
    // Replaced after a good login, so the cookie is what makes the next request fail. The refusal
    // arrives as a toast, and the success callback must stay unused.
    HttpHandler::SESSION = "not-the-session";
    bool called = false;
    HttpHandler::RequestRoulette([&](const json&) { called = true; });
    ASSERT_TRUE(RunUntil([&] { return !tips_->Shown().empty(); }));
    EXPECT_FALSE(called);
}

TEST_F(ClientFixture, EveryOperationReachesTheServerAndReadsItsReply) {
    ASSERT_TRUE(Login());
    int answered = 0;
    auto expectKeys = [&](std::vector<std::string> keys) {
        // keys is copied because the parameter is gone when the reply arrives; answered is held by
        // reference so that all callbacks add to one count.
        return [&answered, keys](const json& data) {
            for (auto& k : keys) EXPECT_TRUE(data.contains(k)) << k << " in " << data.dump();
            ++answered;
        };
    };
    auto countOnly = [&](const json&) { ++answered; };

    HttpHandler::ReceiveSignReward(0, 1, expectKeys({"diamondTotal", "diamond", "signDay"}));
    HttpHandler::RequestRoulette(expectKeys({"lotteryId", "num", "count"}));
    HttpHandler::GetNumber(expectKeys({"type", "currentNumber"}));
    HttpHandler::BeforeGuaGuaLe(expectKeys({"type", "value"}));
    HttpHandler::ReceiveRedPacketPoint(expectKeys({"diamondTotal", "diamond"}), [] { ADD_FAILURE() << "refused"; });
    HttpHandler::CashHistory([&](const json& data) { EXPECT_TRUE(data.is_array()); ++answered; });
    HttpHandler::RewardHistory([&](const json& data) { EXPECT_TRUE(data.is_array()); ++answered; });
    HttpHandler::UserFeedBack("歌曲很好听", countOnly);
    // The eight requests are in flight together and may be answered in any order, so the count is
    // awaited. A refused one does not count; the wait then times out and the toast text tells why.
    ASSERT_TRUE(RunUntil([&] { return answered == 8; })) << answered << " of 8; toast: " << tips_->Shown();

    // The doubled novice packet only after the plain one.
    answered = 0;
    HttpHandler::ReceiveRedPacketPointDouble(expectKeys({"diamondTotal", "diamond"}), [] { ADD_FAILURE() << "refused"; });
    ASSERT_TRUE(RunUntil([&] { return answered == 1; })) << "toast: " << tips_->Shown();

    // A level-up reward that was not earned is refused with the server's reason.
    HttpHandler::UpdateNewcomerReward([&](const json&) { ADD_FAILURE() << "paid without a new rank"; });
    // Works because no toast is up by now; one left from an earlier step would end the wait at
    // once.
    ASSERT_TRUE(RunUntil([&] { return !tips_->Shown().empty(); }));
}

TEST_F(ClientFixture, RefusalShowsTheMessageOrRunsTheErrorAction) {
    ASSERT_TRUE(Login());
    bool first = false;
    HttpHandler::ReceiveSignReward(0, 1, [&](const json&) { first = true; });
    ASSERT_TRUE(RunUntil([&] { return first; }));

    bool second = false;
    // The same day is signed twice: the first call was paid, so this one must be refused even
    // though it names day 2.
    HttpHandler::ReceiveSignReward(0, 2, [&](const json&) { second = true; });
    ASSERT_TRUE(RunUntil([&] { return !tips_->Shown().empty(); }));
    EXPECT_FALSE(second);
    EXPECT_EQ(tips_->Shown(), "今天已经签到过了，明天再来吧");

    app_.Advance(2.5);  // the toast goes away
    ASSERT_TRUE(tips_->Shown().empty());
    bool paid = false, refused = false;
    // The doubled packet is asked for without the plain one before it, which the server refuses.
    // Here the caller passes an error action, unlike the sign-in above.
    HttpHandler::ReceiveRedPacketPointDouble([&](const json&) { paid = true; }, [&] { refused = true; });
    ASSERT_TRUE(RunUntil([&] { return refused; }));
    EXPECT_FALSE(paid);
    // One more frame, so that a toast raised along with the error action would have time to
    // appear.
    app_.Step(1.0 / 60);
    EXPECT_TRUE(tips_->Shown().empty()) << "an error action replaces the toast";
}

TEST_F(ClientFixture, LostServerAsksToRetryAndResendsTheSameForm) {
    ASSERT_TRUE(Login());
    engine::LogCapture log;
    int port = port_;
    StopServer();

    bool got = false;
    HttpHandler::RequestRoulette([&](const json&) { got = true; });
    // Read right after sending, so it is this request's number: the one in the log line, and the
    // one a retry must keep.
    const int counter = HttpHandler::id;
    ASSERT_TRUE(RunUntil([&] { return floatPage_->IsShowing(); }));
    EXPECT_EQ(floatPage_->ContentText(), "无法连接服务器，请检查网络");
    EXPECT_FALSE(floatPage_->Cancel->ActiveSelf()) << "no cancel action is offered";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "---> id:" + std::to_string(counter) + " 请求url /game/lottery 未接收到数据，检查网络 "));
    EXPECT_FALSE(got);

    // A port other than 0 makes StartServer skip HttpHandler::Reset, so the session cookie and the
    // counter survive the restart. The waiting request can then be sent again to the same address.
    StartServer(port);  // the same data folder: the session is still known
    floatPage_->Enter_Fun();
    EXPECT_FALSE(floatPage_->IsShowing());
    ASSERT_TRUE(RunUntil([&] { return got; })) << tips_->Shown();
    EXPECT_EQ(HttpHandler::id, counter) << "a retry is the same request, not a new one";
}

// Two kinds of bad reply, both with HTTP success: the first is not JSON at all, the second is JSON
// without "ret". Each must bring up the retry dialog and neither may reach the callback.
TEST_F(ClientFixture, RepliesThatAreNotTheEnvelopeOfferARetry) {
    FakeServer fake;
    int calls = 0;
    fake.http.Post("/game/lottery", [&](const httplib::Request&, httplib::Response& res) {
        ++calls;
        res.set_content(calls == 1 ? "<html>busy</html>" : R"({"msg": "no ret here"})", "text/html");
    });
    // Only the game's address changes; the fixture's server keeps running unused. No login is
    // needed, since the fake checks neither session nor signature.
    Configuration::UseServer(fake.Start());

    engine::LogCapture log;
    bool got = false;
    HttpHandler::RequestRoulette([&](const json&) { got = true; });
    ASSERT_TRUE(RunUntil([&] { return floatPage_->IsShowing(); }));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "without a valid envelope"));
    floatPage_->Enter_Fun();
    // Both conditions matter: calls reaches 2 on the server's side before the game has read the
    // reply, and the dialog was closed by Enter_Fun.
    ASSERT_TRUE(RunUntil([&] { return calls == 2 && floatPage_->IsShowing(); }));
    EXPECT_FALSE(got);
}

TEST_F(ClientFixture, TheConfigurationFilesOfTheServerParse) {
    // RequestJson hands over the plain body without an envelope, so an empty string can mean "not
    // arrived yet" for both files.
    std::string music, config;
    HttpHandler::RequestJson(HttpHandler::ResServerUrl + "/config/music.json", engine::net::Method::Get,
                             [&](const std::string& body) { music = body; });
    HttpHandler::RequestJson(HttpHandler::ResServerUrl + "/config/config.json", engine::net::Method::Get,
                             [&](const std::string& body) { config = body; });
    ASSERT_TRUE(RunUntil([&] { return !music.empty() && !config.empty(); }));
    std::string error;
    ASSERT_TRUE(ConfigInfo::SetMusicConfig(music, &error)) << error;
    ASSERT_TRUE(ConfigInfo::SetStaticConfig(config, &error)) << error;
    EXPECT_GE(ConfigInfo::MusicConfigList.size(), 24u);
    EXPECT_EQ(ConfigInfo::SignConfigs.size(), 7u);
    EXPECT_NE(ConfigInfo::GetRedPocketCfg(1), nullptr);
    // TearDown does not reset ConfigInfo, so the loaded tables are dropped here.
    ConfigInfo::Reset();
}

TEST_F(ClientFixture, AMissingConfigurationFileAsksToRetry) {
    std::string body;
    // Port 1 on loopback is used as an address where nothing listens, so the connection fails
    // without stopping the fixture's server.
    HttpHandler::RequestJson("http://127.0.0.1:1/config/music.json", engine::net::Method::Get,
                             [&](const std::string& b) { body = b; });
    ASSERT_TRUE(RunUntil([&] { return floatPage_->IsShowing(); }));
    EXPECT_EQ(floatPage_->ContentText(), "配置表请求失败，请检查网络");
    EXPECT_TRUE(body.empty());
}

TEST_F(ClientFixture, StartUpSwitchComesWithItsOwnSignature) {
    // -1 marks "no answer yet"; the wait would end at once if it started at a value the server can
    // send.
    int advertising = -1;
    HttpHandler::GetAdvertising([&](int32_t a) { advertising = a; });
    ASSERT_TRUE(RunUntil([&] { return advertising != -1; }));
    EXPECT_EQ(advertising, 1);
    // StartServer has reset the handler and no login came before, so any counted request would
    // show here as 1 or more.
    EXPECT_EQ(HttpHandler::id, 0) << "the switch request does not count";
}

TEST_F(ClientFixture, TheInstallReportRoundTripsThroughTheCipher) {
    engine::LogCapture log;
    // A fixed id in place of the device's, so that the log line can be compared exactly.
    HttpHandler::OaidProvider = [] { return std::string("oaid-123"); };
    HttpHandler::ReportOppo(0);
    const std::string prefix = "---> 上报OPPO 返回 ";
    // ReportOppo is given no callback, so the log line with the decrypted reply is the sign that
    // it finished.
    ASSERT_TRUE(RunUntil([&] { return log.Contains(prefix); }));
    EXPECT_TRUE(log.Contains(" ---> 获取oaid  :oaid-123"));
    std::string reply;
    for (auto& line : log.Lines())
        if (line.text.rfind(prefix, 0) == 0) reply = line.text.substr(prefix.size());
    // The server decrypted and accepted the report, and its encrypted answer decrypts here.
    json envelope = json::parse(reply, nullptr, false);
    // Parsing with exceptions off turns bad text into a discarded value, so a failed decryption
    // fails here and prints the reply. A missing "ret" reads as 0 below and fails as well.
    ASSERT_TRUE(envelope.is_object()) << reply;
    EXPECT_EQ(envelope.value("ret", 0), 200) << reply;
}

TEST_F(ClientFixture, TheWeChatCodeNeverReachesTheLog) {
    ASSERT_TRUE(Login());
    engine::LogCapture log;
    bool done = false;
    HttpHandler::WXBingding("secret-code-42", [&](const json&) { done = true; });
    // Success or refusal will do, because the masking must hold in both cases.
    ASSERT_TRUE(RunUntil([&] { return done || !tips_->Shown().empty(); }));
    EXPECT_FALSE(log.Contains("secret-code-42"));
    EXPECT_TRUE(log.Contains("jsCode:***"));
}

TEST_F(ClientFixture, ABrokenConfigurationFileIsFetchedAgainOnRetry) {
    FakeServer fake;
    int calls = 0;
    // The first body is cut off in the middle of a value. The second is valid JSON but has none of
    // the tables, so parsing alone is not enough to accept a file.
    fake.http.Get("/game-music/config/config.json", [&](const httplib::Request&, httplib::Response& res) {
        ++calls;
        res.set_content(calls == 1 ? "{\"hp\": " : "{}", "application/json");
    });
    // Configuration files are fetched from ResServerUrl, not from the address UseServer sets, so
    // this is the one to redirect.
    HttpHandler::ResServerUrl = fake.Start() + "/game-music";

    engine::LogCapture log;
    bool next = false;
    HttpHandler::GetStaticConfig([&] { next = true; });
    ASSERT_TRUE(RunUntil([&] { return floatPage_->IsShowing(); }));
    EXPECT_EQ(floatPage_->ContentText(), "配置表请求失败，请检查网络");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "config.json could not be read"));
    floatPage_->Enter_Fun();
    ASSERT_TRUE(RunUntil([&] { return calls == 2 && floatPage_->IsShowing(); })) << "fetched again, still broken";
    EXPECT_FALSE(next) << "start-up does not go on with a broken file";
}

TEST_F(ClientFixture, EveryOperationSendsItsFieldsInOrder) {
    ASSERT_TRUE(Login());
    // These two values are not passed as arguments: they come back as "hp:4" in LevelSync and
    // UpdateHp, and as "redEnergy:3" in the update calls that send it.
    UserInfo::NowBlood = 4;
    UserInfo::RedProgress = 3;
    // The automatic fields follow the caller's own, so a case with no fields of its own must log
    // exactly this text.
    const std::string tail = "playerId:" + std::to_string(UserInfo::PlayerID) + " v_type:1.0.0 ";
    const std::string code = Utils::GetDeviceMD5();
    struct Case {
        std::string path;
        std::function<void()> send;
        std::string params;  // the caller's fields, before the automatic ones
    };
    auto none = [](const json&) {};
    // Order is part of the check and need not follow the arguments: LevelSync(true, 1, false)
    // sends isWin, isDouble, hp and then level. Flags go out as 1 or 0, and the list of numbers as
    // one bracketed text.
    std::vector<Case> cases = {
        {"/game/levelSync", [&] { HttpHandler::LevelSync(true, 1, false, none); }, "isWin:1 isDouble:0 hp:4 level:1 "},
        {"/game/signDay", [&] { HttpHandler::ReceiveSignReward(1, 3, none); }, "isDouble:1 signDayNum:3 "},
        {"/game/receiveTask", [&] { HttpHandler::ReceiveDailyTask(7, true, none); }, "taskId:7 isDouble:1 "},
        {"/game/receiveCashTask", [&] { HttpHandler::ReceiveCashTask(2, none); }, "cashId:2 "},
        {"/game/redWithdraw", [&] { HttpHandler::RedWithdraw(5, none); }, "redId:5 "},
        {"/game/redHistory", [&] { HttpHandler::CashHistory(none); }, "code:" + code + " "},
        {"/game/diamondHistory", [&] { HttpHandler::RewardHistory(none); }, "code:" + code + " "},
        {"/game/getWinList", [&] { HttpHandler::RequestWinList(3, none); }, ""},
        {"/game/lottery", [&] { HttpHandler::RequestRoulette(none); }, ""},
        {"/game/getNumber", [&] { HttpHandler::GetNumber(none); }, ""},
        {"/game/selectNumber", [&] { HttpHandler::SelectNumber({1, 2, 3, 4, 5, 6}, none); }, "number:[1,2,3,4,5,6] "},
        {"/game/receiveReward", [&] { HttpHandler::ReceiveLotteryReward(none); }, ""},
        {"/game/beforeGuaGuaLe", [&] { HttpHandler::BeforeGuaGuaLe(none); }, ""},
        {"/game/afterGuaGuaLe", [&] { HttpHandler::AfterGuaGuaLe(500, none); }, "gold:500 "},
        {"/game/receiveRedPacketPoint", [&] { HttpHandler::ReceiveRedPacketPoint(none, [] {}); }, ""},
        {"/game/receiveRedPacketPointDouble", [&] { HttpHandler::ReceiveRedPacketPointDouble(none, [] {}); }, ""},
        {"/game/userQuestion", [&] { HttpHandler::UserFeedBack("好", none); }, "context:好 "},
        {"/game/update", [&] { HttpHandler::UpdateRedPacketClaim(none); }, "adType:0 redEnergy:3 "},
        {"/game/update", [&] { HttpHandler::UpdateNewcomerReward(none); }, "adType:1 "},
        {"/game/update", [&] { HttpHandler::UpdateRedEnergy(); }, "redEnergy:3 "},
        {"/game/update", [&] { HttpHandler::UpdateHp(); }, "hp:4 "},
        {"/game/update", [&] { HttpHandler::UpdateActivityAmount(10, none); }, "activityAmount:10 "},
        {"/game/update", [&] { HttpHandler::UpdateNewScratchCards(none); }, "guaguale:1 "},
        {"/wxBind", [&] { HttpHandler::WXBingding("c", none); }, "jsCode:*** "},
    };
    for (auto& c : cases) {
        // A fresh capture for each case: six cases share /game/update, and with one common log the
        // wait would end at once on the previous case's line.
        engine::LogCapture log;
        c.send();
        // A refusal is good enough, since the form is logged with whatever the server replied. The
        // automatic fields keep the text from being empty once a reply is in.
        ASSERT_TRUE(RunUntil([&] { return !LoggedParams(log, c.path).empty(); })) << c.path;
        EXPECT_EQ(LoggedParams(log, c.path), c.params + tail) << c.path;
        app_.Advance(2.5);  // let a refusal's toast go
    }
}

TEST_F(ClientFixture, EveryRequestCarriesItsOwnKeyAndTheRetryResendsIt) {
    FakeServer fake;
    std::vector<std::string> keys;
    std::vector<std::string> bodies;
    // The handler runs on the fake server's threads while the test reads the lists at the end, so
    // both sides lock.
    std::mutex mutex;
    fake.http.Post("/game/lottery", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        keys.push_back(req.get_header_value("Idempotency-Key"));
        bodies.push_back(req.body);
        // The first answer is lost (not an envelope); the others are answered.
        res.set_content(keys.size() == 1 ? "<html>busy</html>" : R"({"ret": 200, "msg": "成功", "data": {}})", "application/json");
    });
    Configuration::UseServer(fake.Start());

    int got = 0;
    // One callback serves both presses: got becomes 1 through the retry of the first request and 2
    // through the second request.
    HttpHandler::RequestRoulette([&](const json&) { ++got; });
    ASSERT_TRUE(RunUntil([&] { return floatPage_->IsShowing(); }));
    floatPage_->Enter_Fun();
    ASSERT_TRUE(RunUntil([&] { return got == 1; }));
    HttpHandler::RequestRoulette([&](const json&) { ++got; });
    ASSERT_TRUE(RunUntil([&] { return got == 2; }));

    std::lock_guard lock(mutex);
    // Three posts for two presses: the lost one, its retry and the new request, in that order.
    ASSERT_EQ(keys.size(), 3u);
    // regex_match needs the whole key to fit: exactly 32 lowercase hex digits, which is 128 bits.
    const std::regex hex128("[0-9a-f]{32}");
    for (const auto& k : keys) EXPECT_TRUE(std::regex_match(k, hex128)) << k;
    // An unchanged key lets a server recognise a repeat of a request whose answer was lost,
    // instead of carrying it out as a second one.
    EXPECT_EQ(keys[1], keys[0]) << "the retry is the same request";
    EXPECT_EQ(bodies[1], bodies[0]) << "the same form, fields and signature";
    EXPECT_NE(keys[2], keys[0]) << "a new request, a new key";
}
