// The server against hostile or stale input: numbers that do not fit, old sessions.
#include "RawConnection.h"
#include "TestServer.h"

#include "engine/base/Log.h"

using namespace tq_test;

TEST_F(ServerFixture, LuckyNumbersThatDoNotFitAreRefusedBeforeNarrowing) {
    Player p = NewPlayer("wide-numbers");
    // 4294967297 = 2^32 + 1 would become 1 in 32 bits; the others wrap or overflow likewise.
    for (const char* bad : {"[4294967297,2,3,4,5,6]", "[1,2,3,4,5,4294967297]", "[1,2,3,4,5,-4294967295]",
                            "[1,2,3,4,5,18446744073709551615]", "[1,2,3,4,5,9223372036854775807]"}) {
        // In the low 32 bits -4294967295 is also 1, while 2^64 - 1 and 2^63 - 1 both become -1.
        // The range check therefore has to see the full value, since a narrowed 1 would look like
        // an ordinary number.
        json r = Post("/game/selectNumber", {{"number", bad}}, &p);
        EXPECT_EQ(r["ret"], 409) << bad;
        EXPECT_EQ(r["msg"], "号码超出范围") << bad;
    }
    json open = Post("/game/getNumber", {}, &p);
    ASSERT_EQ(open["ret"], 200);
    EXPECT_TRUE(open["data"]["currentNumber"].empty()) << "nothing was stored";
    // A fitting list is accepted afterwards, so the refused attempts did not use up the player's
    // choice.
    EXPECT_EQ(Post("/game/selectNumber", {{"number", "[1,2,3,4,5,59]"}}, &p)["ret"], 200);
}

TEST_F(ServerFixture, SessionsExpireAfterTheSettingAndALoginRenewsThem) {
    Player p = NewPlayer("old-session");
    // One second short of 30 days. The 2 s added below make it 30 days and 1 s, and the successful
    // request in between must not extend the session, or the 403 would not come.
    clock_.Advance(30 * kDayMs - 1000);
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 200) << "still within 30 days";
    clock_.Advance(2000);
    json stale = Post("/game/getNumber", {}, &p);
    EXPECT_EQ(stale["ret"], 403);
    EXPECT_EQ(stale["msg"], "登录已失效，请重新进入游戏");
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 200);
}

// Overrides the fixture's settings hook, so the tests on this class run against a server whose
// sessions last 2 days instead of the default.
class ShortSessionServer : public ServerFixture {
    void Configure(server::ServerSettings& s) override { s.rules.sessionDays = 2; }
};

TEST_F(ShortSessionServer, SessionAgeIsASetting) {
    Player p = NewPlayer("short-session");
    // One millisecond past the two days is enough to be refused.
    clock_.Advance(2 * kDayMs + 1);
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 403);
}

// ---------------------------------------------------------------------------------------------
// Slow, idle and pipelined connections

namespace {

// Milliseconds a fresh client needs for an answer from "/healthz".
double HealthMillis(int port) {
    // A new client per call makes the measured time include connecting, which is where a server
    // with all its workers held would stall.
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(2, 0);
    const auto start = std::chrono::steady_clock::now();
    auto r = c.Get("/healthz");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A failed or non-200 answer counts as 1e9 ms, so the caller's upper bound fails without a
    // separate error check.
    return r && r->status == 200 ? ms : 1e9;
}

}  // namespace

TEST_F(ServerFixture, HealthAnswersWhileHundredsOfSlowAndIdleConnectionsAreOpen) {
    // 500 idle and 64 trickling connections make 564, and both ends live in this process: 1128
    // descriptors before the server's own files.
    ASSERT_TRUE(AllowOpenFiles(4096)) << "this test holds about 1200 sockets";
    std::vector<RawConnection> idle, trickling;
    for (int i = 0; i < 500; ++i) idle.emplace_back(server_->Port());
    for (int i = 0; i < 64; ++i) trickling.emplace_back(server_->Port());
    for (const auto& c : idle) ASSERT_TRUE(c.Connected());
    const std::string request = "POST /game/getNumber HTTP/1.1\r\nHost: x\r\n";
    // A byte every 2 s on each trickling connection; "/healthz" answers at once all along. A
    // loopback answer within 100 ms shows that no slow connection holds the workers.
    for (std::size_t round = 0; round < 3; ++round) {
        // Round 0 sends "P", round 1 "O" and round 2 "S", so not even the request line is finished
        // while the health check runs.
        for (auto& c : trickling) c.Send(request.substr(round, 1));
        EXPECT_LT(HealthMillis(server_->Port()), 100.0) << "round " << round;
        if (round < 2) std::this_thread::sleep_for(std::chrono::seconds(2));
    }
}

// Sets the header, body and idle limits to 300 ms, so that closing can be observed well inside the
// 3000 ms the tests are ready to wait.
class ShortDeadlineServer : public ServerFixture {
    void Configure(server::ServerSettings& s) override {
        s.headerDeadlineMillis = 300;
        s.bodyDeadlineMillis = 300;
        s.idleMillis = 300;
    }
};

TEST_F(ShortDeadlineServer, HeadersAndBodyMustArriveWithinTheirDeadlines) {
    struct Case {
        const char* name;
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"nothing sent", ""},
        {"headers unfinished", "POST /game/getNumber HTTP/1.1\r\nHost: x\r\n"},
        {"body unfinished", "POST /game/getNumber HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nplayerId=1"},
    };
    for (const auto& c : cases) {
        RawConnection conn(server_->Port());
        // The first case sends nothing: the open connection alone must run into the deadline, so
        // the result of an empty send does not matter.
        ASSERT_TRUE(conn.Send(c.sent) || c.sent.empty());
        bool closed = false;
        // The flag tells a close by the server from a read that merely ran out of its 3000 ms; the
        // returned text alone could not show the difference.
        const std::string answer = conn.ReadUntilClosed(3000, &closed);
        EXPECT_TRUE(closed) << c.name << ": the server ends the connection after its deadline";
        // Another answer before the close is allowed, as long as an unfinished request is not
        // treated as a successful one.
        EXPECT_EQ(answer.find("200 OK"), std::string::npos) << c.name;
    }
    // A kept-alive connection is closed once it has waited its idle time.
    RawConnection kept(server_->Port());
    // HTTP/1.1 keeps a connection open unless told otherwise and no "Connection: close" is sent,
    // so the close seen below comes from the idle limit.
    ASSERT_TRUE(kept.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    bool closed = false;
    EXPECT_EQ(CountOf(kept.ReadUntilClosed(3000, &closed), "HTTP/1.1 200 OK"), 1);
    EXPECT_TRUE(closed);
}

TEST_F(ServerFixture, PipelinedRequestsAreAllAnsweredInTheirOrder) {
    Player p = NewPlayer("pipeline");
    for (int count : {2, 10}) {
        SCOPED_TRACE(count);
        std::string batch;
        for (int i = 0; i < count; ++i) {
            // Alternately a known and an unknown path, so that the order of the answers shows.
            const bool health = i % 2 == 0;
            // The last request alone asks for the close. Sent earlier it would end the connection
            // before the rest were answered; left out, the read below would have to wait for a
            // time-out.
            batch += std::string("GET ") + (health ? "/healthz" : "/nowhere") + " HTTP/1.1\r\nHost: x\r\nCookie: SESSION=" +
                     p.session + "\r\n" + (i + 1 == count ? "Connection: close\r\n" : "") + "\r\n";
        }
        RawConnection conn(server_->Port());
        ASSERT_TRUE(conn.Send(batch));
        const std::string answers = conn.ReadUntilClosed(3000);
        std::vector<std::string> statuses;
        // "HTTP/1.1 " is 9 characters long, so the three after it are the status: "HTTP/1.1 404
        // ..." gives "404".
        for (auto at = answers.find("HTTP/1.1 "); at != std::string::npos; at = answers.find("HTTP/1.1 ", at + 1))
            statuses.push_back(answers.substr(at + 9, 3));
        // Has to be fatal, because the loop below indexes statuses up to count - 1.
        ASSERT_EQ(statuses.size(), static_cast<std::size_t>(count)) << answers;
        for (int i = 0; i < count; ++i) EXPECT_EQ(statuses[static_cast<std::size_t>(i)], i % 2 == 0 ? "200" : "404") << i;
    }
}

TEST_F(ServerFixture, RequestLogShowsOnlyKnownMethodsAndPathsAndNoTokens) {
    Player p = NewPlayer("log-forger");
    engine::LogCapture capture;
    // A long first request (past 4 KiB) with the session token, pipelined with a second one.
    std::string words;
    // 1900 characters of three bytes each are 5700 bytes, past the 4 KiB even before form
    // encoding.
    for (int i = 0; i < 1900; ++i) words += "好";
    protocol::Fields f = {{"context", words}, {"playerId", std::to_string(p.id)}, {"v_type", "1.0.0"}};
    // The signature is computed before the field is appended, so "sign" is not part of its own
    // input.
    f.emplace_back("sign", protocol::CalcSign(f, HttpKey()));
    const std::string body = FormBody(f);
    // The length must match the body exactly. Too large a value would swallow the start of the
    // next pipelined request, and too small a one would leave body bytes to be parsed as a request
    // line.
    std::string batch = "POST /game/userQuestion HTTP/1.1\r\nHost: x\r\nCookie: SESSION=" + p.session +
                        "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body;
    // The token itself is the path here, so a log that copied unknown paths would disclose it.
    batch += "GET /" + p.session + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // Decoded, %0a is a line feed: logged as it stands, this path would add a line that looks like
    // a successful login of player 1.
    batch += "GET /%0aPOST%20/login%20player=1%20ret=200 HTTP/1.1\r\nHost: x\r\n\r\n";
    // The same with CR LF, but below a known prefix, so that part of the path may be logged and
    // the rest may not.
    batch += "GET /music/%0d%0aforged.mp3 HTTP/1.1\r\nHost: x\r\n\r\n";
    // An unknown method on a known path. It comes last and closes the connection, which ends the
    // read below.
    batch += "BREW /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    RawConnection conn(server_->Port());
    ASSERT_TRUE(conn.Send(batch));
    // Five requests were pipelined: one POST, three GETs and the BREW.
    EXPECT_EQ(CountOf(conn.ReadUntilClosed(3000), "HTTP/1.1 "), 5);
    RawConnection garbage(server_->Port());
    ASSERT_TRUE(garbage.Send("\x01\x02 nonsense\r\n\r\n"));
    EXPECT_NE(garbage.ReadUntilClosed(3000).find("HTTP/1.1 400"), std::string::npos);

    EXPECT_TRUE(capture.Contains("POST /game/userQuestion player=" + std::to_string(p.id) + " ret=200"));
    // The two are the token path and the imitated login line. Both become "(unknown)", and neither
    // is credited to a player.
    EXPECT_EQ(capture.Count("GET (unknown) player=- ret=404"), 2);
    EXPECT_TRUE(capture.Contains("GET /music/(unknown) player=- ret=404"));
    EXPECT_TRUE(capture.Contains("? /healthz player=- ret=405"));
    for (const auto& line : capture.Lines()) {
        // Looking for the first 16 characters also catches a token that was logged in shortened
        // form.
        EXPECT_EQ(line.text.find(p.session.substr(0, 16)), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find('\r'), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("forged"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("POST /login"), std::string::npos) << line.text;
    }
}

// ---------------------------------------------------------------------------------------------
// Install reports and data files

namespace {

// Sends one install report with its device fields encrypted and the answer decrypted. Without an
// answer, or with one that does not decrypt, it gives a null json, whose "ret" equals no status,
// so the caller's check fails.
json Report(ServerFixture& f, httplib::Client& client, const std::string& aesKey, const std::string& oaid, const std::string& event = "0",
            const std::string& version = "1.0.0") {
    (void)f;
    auto enc = [&](const std::string& v) { return protocol::AesEncrypt(v, aesKey).value(); };
    json body = {{"oaid", enc(oaid)}, {"imei", enc("")}, {"androidId", enc("")}, {"eventType", enc(event)},
                 {"realChannel", enc("001")}, {"packageName", enc("com.vumo.song")}, {"version", version},
                 {"channel", "001"}, {"appClient", "100001"}, {"projectId", "5"}};
    auto r = client.Post("/report/behavior", body.dump(), "application/json; charset=UTF-8");
    if (!r) return json();
    auto plain = protocol::AesDecrypt(r->body, aesKey);
    // With exceptions switched off, a text that is not JSON gives a discarded value instead of
    // throwing.
    return plain ? json::parse(*plain, nullptr, false) : json();
}

// Adds up the files whose names begin with "tunequiz.db", so companion files of the store count
// too; rfind with position 0 is a prefix test.
std::uintmax_t StoreBytes(const std::string& dir) {
    std::uintmax_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("tunequiz.db", 0) == 0) total += e.file_size();
    return total;
}

}  // namespace

TEST_F(ServerFixture, InstallReportsAreBoundedOncePerDeviceAndEventAndRateLimited) {
    const std::string key = server_->ServerKeys().aesKey;
    ASSERT_EQ(Report(*this, *client_, key, "device-a")["ret"], 200);
    EXPECT_EQ(Report(*this, *client_, key, "device-a")["ret"], 200) << "a repeat is answered as stored";
    EXPECT_EQ(Report(*this, *client_, key, "device-a", "6")["ret"], 200) << "another event of the device";
    // Three accepted reports leave two rows: device-a with event 0, whose repeat adds nothing, and
    // device-a with event 6.
    EXPECT_EQ(server_->GetGame().ReportCount(), 2);
    // Fields past their bounds are refused.
    EXPECT_EQ(Report(*this, *client_, key, std::string(257, 'o'))["ret"], 400);
    EXPECT_EQ(Report(*this, *client_, key, "device-b", "0", std::string(33, 'v'))["ret"], 400);
    // Still two, so the refused reports left nothing behind.
    EXPECT_EQ(server_->GetGame().ReportCount(), 2);

    // A flood of reports of made-up devices: the rate limit holds the store's growth.
    // Measured with the server stopped, when the journal is folded into the data file.
    StopServer();
    const std::uintmax_t before = StoreBytes(settings_.dataDir);
    StartServer();
    int limited = 0;
    for (int i = 0; i < 1000; ++i) {
        // The running number makes each device new, so the reports are not absorbed as repeats.
        // The longest name, "flood-999" plus 240 letters, has 249 characters and stays below the
        // 257 refused above.
        json r = Report(*this, *client_, key, "flood-" + std::to_string(i) + std::string(240, 'f'));
        if (r["ret"] == 429) {
            ++limited;
            EXPECT_EQ(r["msg"], "上报过于频繁，请稍后再试");
        }
    }
    // The test's clock is not advanced in the loop, so all 1000 reports fall into one minute: 120
    // are stored and 880 refused.
    EXPECT_EQ(limited, 1000 - 120) << "120 new reports a minute (counted afresh by the restart)";
    StopServer();
    // Spread over the 120 stored reports, the limit allows about 8300 bytes for each.
    EXPECT_LT(StoreBytes(settings_.dataDir), before + 1'000'000);
    StartServer();
    clock_.Advance(60'000);
    EXPECT_EQ(Report(*this, *client_, key, "next-minute")["ret"], 200);
}

TEST_F(ServerFixture, DataFilesAreForTheServersUserOnly) {
    Player p = NewPlayer("file-modes");
    ASSERT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, &p)["ret"], 200);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(settings_.dataDir)) {
        const auto perms = std::filesystem::status(e.path()).permissions();
        // The mask covers the permission bits of group and others: 0600 leaves none, while 0640
        // leaves 0040 and fails.
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all), std::filesystem::perms::none)
            << e.path();
        ++files;
    }
    // Without this count an empty directory would pass, as the loop would check nothing.
    EXPECT_GE(files, 2) << "the store and the keys";
}
