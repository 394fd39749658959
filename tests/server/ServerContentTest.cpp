// Content, persistence and bad input.
#include "TestServer.h"

#include "engine/crypto/Crypto.h"

using namespace tq_test;

// ---------------------------------------------------------------------------------------------
// Content

TEST_P(ServerFixture, ConfigurationFilesAndPoliciesAreServed) {
    auto music = client_->Get("/game-music/config/music.json");
    ASSERT_TRUE(music);
    EXPECT_EQ(music->status, 200);
    const json levels = json::parse(music->body);
    // At least 72 level records are expected.
    ASSERT_GE(levels.size(), 24u * 3);
    std::set<int> answers;
    for (const auto& rec : levels) {
        ASSERT_TRUE(rec["id"].is_number_integer());
        const int a = rec["answer"];
        answers.insert(a);
        // A set drops duplicates, so a level that offers the same title twice would give a size of
        // 2 and fail.
        std::set<std::string> titles = {rec["1"], rec["2"], rec["3"]};
        EXPECT_EQ(titles.size(), 3u) << rec.dump();
    }
    // Taken over all levels, the right answer appears in each of the three positions and has no
    // value outside 1 to 3.
    EXPECT_EQ(answers, (std::set<int>{1, 2, 3}));
    auto config = client_->Get("/game-music/config/config.json");
    ASSERT_TRUE(config);
    std::string why;
    // The served file goes through the server's own parser, so passing means more than being valid
    // JSON. On failure the parser's reason is printed.
    EXPECT_TRUE(server::ConfigTables::Parse(config->body, &why).has_value()) << why;
    for (const char* page : {"/policy.html", "/service.html"}) {
        auto r = client_->Get(page);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_NE(r->body.find("乐听猜歌"), std::string::npos);
    }
    auto health = client_->Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

TEST_P(ServerFixture, ChineseSongPathServesTheRightMp3) {
    const json levels = json::parse(client_->Get("/game-music/config/music.json")->body);
    const auto& songs = server_->Songs().Songs();
    for (int i : {0, 7, 30}) {
        const json& rec = levels[static_cast<std::size_t>(i)];
        // The answer is the name of the field that holds the right title: with an answer of 2 the
        // title is read from "2".
        const std::string title = rec[std::to_string(rec["answer"].get<int>())];
        // The path joins id, title and extension without a separator. The name is percent-encoded
        // because the titles are Chinese.
        const std::string path = "/music/" + UrlEncode(std::to_string(rec["id"].get<int>()) + title + ".mp3");
        auto r = client_->Get(path.c_str());
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << path;
        EXPECT_EQ(r->get_header_value("Content-Type"), "audio/mpeg");
        // The level record carries the title but not the song's key, so the catalogue is searched
        // by title to learn which file is expected.
        const auto song = std::find_if(songs.begin(), songs.end(), [&](const auto& s) { return s.title == title; });
        ASSERT_NE(song, songs.end());
        // The test files have their song's key in their content, so this tells the right song from
        // another one that is also served with 200.
        EXPECT_EQ(r->body, "ID3-fake-" + song->key);
    }
    // A wrong title for the id, a path outside the catalogue, a traversal attempt.
    const json& rec = levels[0];
    // Picks a different position within 1 to 3: answer 1 gives 2, 2 gives 3 and 3 gives 1. The
    // title is therefore a real one of the same level, but not its answer.
    const int wrong = rec["answer"].get<int>() % 3 + 1;
    const std::string wrongTitle = rec[std::to_string(wrong)];
    for (const std::string& bad : {"/music/" + UrlEncode("1" + wrongTitle + ".mp3"), std::string("/music/xiaoxingxing.mp3"),
                                   std::string("/music/..%2F..%2Fetc%2Fpasswd")}) {
        auto r = client_->Get(bad.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << bad;
    }
}

TEST_P(ServerFixture, InstallReportRoundTripsThroughTheCipher) {
    // The key is taken from the running server, since both sides must encrypt and decrypt with the
    // same one.
    const std::string key = server_->ServerKeys().aesKey;
    auto enc = [&](const std::string& v) { return protocol::AesEncrypt(v, key).value(); };
    json body = InstallReport(key, "oaid-123");
    auto r = client_->Post("/report/behavior", body.dump(), "application/json; charset=UTF-8");
    ASSERT_TRUE(r);
    // The reply is encrypted as well, so it has to be decrypted before it can be read as JSON.
    auto plain = protocol::AesDecrypt(r->body, key);
    ASSERT_TRUE(plain.has_value()) << r->body;
    EXPECT_EQ(json::parse(*plain)["ret"], 200);
    EXPECT_EQ(server_->GetGame().ReportCount(), 1);

    // Plain text where a secret belongs, a bad event and a body that is not JSON are refused.
    json plainOaid = body;
    plainOaid["oaid"] = "oaid-123";
    json badEvent = body;
    // The event is encrypted properly, so it is refused for its value and not for a failed
    // decryption.
    badEvent["eventType"] = enc("3");
    // The last body is valid JSON but an array, which covers the case where parsing succeeds and
    // the fields still cannot be looked up.
    for (const std::string& bad : {plainOaid.dump(), badEvent.dump(), std::string("{not json"), std::string("[]")}) {
        auto res = client_->Post("/report/behavior", bad, "application/json; charset=UTF-8");
        ASSERT_TRUE(res);
        // Refusals are encrypted like successes, so a client can read the reason the same way.
        auto text = protocol::AesDecrypt(res->body, key);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(json::parse(*text)["ret"], 400) << bad;
    }
    // The count still stands at the one good report, so nothing from the four bad ones was stored.
    EXPECT_EQ(server_->GetGame().ReportCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Persistence and bad input

TEST_P(ServerFixture, RestartKeepsEverything) {
    Player p = NewPlayer("restart");
    ASSERT_EQ(Win(p, 1)["ret"], 200);
    ASSERT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "restart"}}, &p)["ret"], 200);
    // Balance and key are read before the stop, so they can be compared with what the new server
    // loads.
    const std::int64_t balance = Balance(p);
    const std::string httpKey = HttpKey();
    // The stop has to come first: it ends the old server, and the new one then has nothing but the
    // data folder to recover the state from.
    StopServer();
    StartServer();
    EXPECT_EQ(HttpKey(), httpKey) << "the keys file is kept";
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 200) << "sessions survive a restart";
    // A blank player with the same code stands for a new client. Its id and progress can come from
    // nowhere but the login reply.
    Player again;
    again.code = "restart";
    ASSERT_EQ(Login(again)["ret"], 200);
    EXPECT_EQ(again.id, p.id);
    EXPECT_EQ(again.login["diamond"], balance);
    EXPECT_EQ(again.login["level"], 1);
    EXPECT_EQ(again.login["signDayNum"], 1);
    EXPECT_TRUE(again.login["wxOpenid"].is_string());
    // Day 2 is the next number to sign, but the test has not moved on to another day, so the
    // refusal shows that the date of the last sign-in was kept too.
    EXPECT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "2"}}, &again)["ret"], 409);
    EXPECT_EQ(Balance(again), balance);
}

TEST_P(ServerFixture, BadInputIsRefusedAndChangesNothing) {
    Player p = NewPlayer("bad-input");
    clock_.Advance(5000);
    const std::string cookie = "SESSION=" + p.session;
    // Adds the player's id and version and then a matching signature. Cases built with it have a
    // valid signature, so what gets them refused is their content or their path.
    auto signedBody = [&](protocol::Fields f) {
        f.emplace_back("playerId", std::to_string(p.id));
        f.emplace_back("v_type", "1.0.0");
        const std::string s = protocol::CalcSign(f, HttpKey());
        return FormBody(f) + "&sign=" + s;
    };
    // The cases fall into groups: bodies that cannot be parsed as a form, well-formed ones with
    // unusable values, one that is too large, and paths or methods that do not exist. The repeated
    // name is appended after signing, since the helper signs the fields it was given.
    struct Case { const char* name; std::string method, path, body, type; int status; };
    const std::vector<Case> cases = {
        {"bad escape", "POST", "/game/levelSync", "isWin=1&level=%zz&sign=x", "application/x-www-form-urlencoded", 400},
        {"piece without =", "POST", "/game/levelSync", "isWin&sign=x", "application/x-www-form-urlencoded", 400},
        {"repeated name", "POST", "/game/levelSync", signedBody({{"isWin", "1"}}) + "&isWin=1", "application/x-www-form-urlencoded", 400},
        {"not a form", "POST", "/game/levelSync", "{\"isWin\":1}", "application/json", 400},
        {"missing fields", "POST", "/game/levelSync", signedBody({{"isWin", "1"}, {"isDouble", "0"}}), "application/x-www-form-urlencoded", 400},
        {"non-numeric", "POST", "/game/levelSync", signedBody({{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "1x"}}), "application/x-www-form-urlencoded", 400},
        {"huge number", "POST", "/game/levelSync", signedBody({{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "99999999999999999999"}}), "application/x-www-form-urlencoded", 400},
        {"flag out of range", "POST", "/game/levelSync", signedBody({{"isWin", "7"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "1"}}), "application/x-www-form-urlencoded", 400},
        {"unknown update", "POST", "/game/update", signedBody({{"colour", "red"}}), "application/x-www-form-urlencoded", 400},
        {"oversized", "POST", "/game/userQuestion", signedBody({{"context", std::string(100 * 1024, 'x')}}), "application/x-www-form-urlencoded", 413},
        {"unknown path", "POST", "/game/giveMeCoins", signedBody({}), "application/x-www-form-urlencoded", 404},
        {"unknown get", "GET", "/admin", "", "", 404},
        {"wrong method get", "GET", "/game/levelSync", "", "", 405},
        {"wrong method post", "POST", "/healthz", "", "", 405},
        {"wrong method put", "PUT", "/login", "x=1", "application/x-www-form-urlencoded", 405},
        {"delete unknown", "DELETE", "/nothing", "", "", 404},
    };
    for (const auto& c : cases) {
        httplib::Headers h = {{"Cookie", cookie}};
        // GET, PUT and DELETE are matched by name and anything else is posted, so a case with a
        // new method needs its own branch here.
        httplib::Result r = c.method == "GET" ? client_->Get(c.path.c_str(), h)
                          : c.method == "PUT" ? client_->Put(c.path.c_str(), h, c.body, c.type.c_str())
                          : c.method == "DELETE" ? client_->Delete(c.path.c_str(), h)
                          : client_->Post(c.path.c_str(), h, c.body, c.type.c_str());
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name;
        // Parsed without exceptions, so a reply that is not JSON fails the next check with its
        // text instead of ending the test.
        json body = json::parse(r->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.name << ": " << r->body;
        EXPECT_NE(body["ret"], 200) << c.name;
        EXPECT_FALSE(body["msg"].get<std::string>().empty()) << c.name;
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());  // a refused body may close the connection
    }
    EXPECT_EQ(Balance(p), 0);
    // Level 1 can be won once, so this success shows that none of the refused posts counted as a
    // win.
    EXPECT_EQ(Win(p, 1)["ret"], 200) << "the server still works and the level was never advanced";
}

TEST_P(ServerFixture, FeedbackIsStoredAndBoundedInLength) {
    Player p = NewPlayer("feedback");
    EXPECT_EQ(Post("/game/userQuestion", {{"context", "歌曲很好听"}}, &p)["ret"], 200);
    // An empty text is refused as a bad request, while the overlong one below gets 409. A text of
    // about 1500 characters is accepted in the multipart test further down.
    EXPECT_EQ(Post("/game/userQuestion", {{"context", ""}}, &p)["ret"], 400);
    EXPECT_EQ(Post("/game/userQuestion", {{"context", std::string(2001, 'a')}}, &p)["ret"], 409);
}

TEST(FormParser, DecodesAndRefusesMalformedPieces) {
    // A plus sign decodes to a space and "%2B" to a real plus, so "%E5%A5%BD+x" becomes "好 x". The
    // value of c is empty but present, and the empty piece between the two ampersands is skipped.
    auto f = server::ParseUrlEncodedForm("a=1&b=%E5%A5%BD+x&c=&&d=%2B");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->at("a"), "1");
    EXPECT_EQ(f->at("b"), "好 x");
    EXPECT_EQ(f->at("c"), "");
    EXPECT_EQ(f->at("d"), "+");
    // In order: no equals sign, an empty name, an escape cut after one digit, a digit that is not
    // hexadecimal, a repeated name, and a percent sign with nothing after it.
    for (const char* bad : {"a", "=1", "a=%2", "a=%g0", "a=1&a=2", "a=%"}) EXPECT_FALSE(server::ParseUrlEncodedForm(bad).has_value()) << bad;
}

TEST(Numbers, StrictIntegersAndYuanTexts) {
    EXPECT_EQ(server::ParseInt("42"), 42);
    EXPECT_EQ(server::ParseInt("-3"), -3);
    // The whole text must be a number: blanks, a leading plus, a decimal point and a hex prefix
    // are refused. The last entry has 20 digits and does not fit in 64 bits, so it must give no
    // value instead of a wrapped one.
    for (const char* bad : {"", " 1", "1 ", "+1", "1.0", "0x10", "abc", "99999999999999999999"})
        EXPECT_FALSE(server::ParseInt(bad).has_value()) << bad;
    // The input counts hundredths of a yuan. Trailing zeros are dropped, so 30 gives "0.3" and 100
    // gives "1" without a point, while 5 keeps its leading zero as "0.05".
    EXPECT_EQ(server::YuanText(30), "0.3");
    EXPECT_EQ(server::YuanText(100), "1");
    EXPECT_EQ(server::YuanText(5), "0.05");
    EXPECT_EQ(server::YuanText(12345), "123.45");
}

TEST_P(ServerFixture, MultipartFormsAreAcceptedLikeUrlEncodedOnes) {
    Player p = NewPlayer("multipart");
    // 1500 letters and five Chinese characters: long, but within what feedback accepts, and with
    // text that is not ASCII.
    protocol::Fields f = {{"context", std::string(3000, 'y').substr(0, 1500) + "很长的反馈"}};
    f.emplace_back("playerId", std::to_string(p.id));
    f.emplace_back("v_type", "1.0.0");
    const std::string sign = protocol::CalcSign(f, HttpKey());
    httplib::MultipartFormDataItems items;
    // An empty file name and content type make each item a plain form field and not an upload.
    for (const auto& [k, v] : f) items.push_back({k, v, "", ""});
    items.push_back({"sign", sign, "", ""});
    auto r = client_->Post("/game/userQuestion", {{"Cookie", "SESSION=" + p.session}}, items);
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["ret"], 200) << r->body;
    // The signature was added last, so this replaces it and nothing else. The second post thus
    // shows that multipart forms have their signature checked too.
    items.back().content = "0";
    r = client_->Post("/game/userQuestion", {{"Cookie", "SESSION=" + p.session}}, items);
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["ret"], 401);
}

TEST_P(ServerFixture, RacingClaimsArePaidOnce) {
    Player p = NewPlayer("race");
    std::vector<std::thread> threads;
    std::atomic<int> paid{0}, refused{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            httplib::Client c("127.0.0.1", server_->Port());
            protocol::Fields f = {{"playerId", std::to_string(p.id)}, {"v_type", "1.0.0"}};
            f.emplace_back("sign", protocol::CalcSign(f, HttpKey()));
            // The order matters: a thread asks for the double after its own packet post has been
            // answered. By then the packet has been claimed by this thread or another, so the
            // first double to arrive can be paid.
            for (const char* path : {"/game/receiveRedPacketPoint", "/game/receiveRedPacketPointDouble"}) {
                auto r = c.Post(path, {{"Cookie", "SESSION=" + p.session}}, FormBody(f), "application/x-www-form-urlencoded");
                if (r && json::parse(r->body)["ret"] == 200) ++paid; else ++refused;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(paid, 2) << "the packet and its double, once each";
    // Eight threads with two posts each make 16; two are paid, which leaves 14.
    EXPECT_EQ(refused, 14);
    // The sum of one packet and one double, so a claim that was paid twice would show here even if
    // its reply had been a refusal.
    EXPECT_EQ(Balance(p), 6000);
}
