/*
 * Checks over HTTP what the server pays, what it refuses and what it remembers about a player. A
 * login fills a Player with an id and a session, later posts are signed and sent in that player's
 * name, and the verdict is the ret field of the JSON body. In these tests 200 accepts, 400 rejects
 * a value, 401 a signature, 403 a session and 409 a claim the rules do not allow now. Rewards
 * depend on earlier steps, so levels are won in sequence before a claim, and time passes by moving
 * clock_. A later login reads the stored state back.
 */
#include "TestServer.h"

#include "engine/crypto/Crypto.h"

using namespace tq_test;

// ---------------------------------------------------------------------------------------------
// Login and trust

TEST_F(ServerFixture, LoginCreatesThenFindsThePlayerWithEveryKeyTyped) {
    Player p;
    p.code = "device-code-1";
    std::string cookie;
    json r = Post("/login", {{"channel", "unknow"}, {"channelId", "001"}, {"code", p.code}}, &p, &cookie);
    ASSERT_EQ(r["ret"], 200) << r.dump();
    // This login is posted directly to get at the raw cookie, so the id has to be copied by hand.
    // The session is already in p, filled in by Post.
    p.id = r["data"]["playerId"];
    EXPECT_EQ(cookie.rfind("SESSION=", 0), 0u);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_EQ(p.session.size(), 64u);
    const json& d = r["data"];
    // The number must be a JSON integer, so "0" as a string would fail. The contains test has to
    // come first: d is const, and operator[] on a const json must not be given a missing key.
    for (const char* k : {"playerId", "diamond", "serverTime", "level", "userLevel", "signDayNum", "hp", "addHpTime",
                          "cashId", "phoneShard", "lastLotteryCount", "lastLotteryDate", "activityAmount", "activityDate",
                          "registerDate", "redEnergy", "doubleDiamond", "adRedCount", "redNum", "guagualeDate", "guagualeCount"})
        EXPECT_TRUE(d.contains(k) && d[k].is_number_integer()) << k << " in " << d.dump();
    for (const char* k : {"nickName", "headUrl"}) EXPECT_TRUE(d.contains(k) && d[k].is_string()) << k;
    for (const char* k : {"taskIds", "receivedCashIds"}) EXPECT_TRUE(d.contains(k) && d[k].is_array()) << k;
    EXPECT_TRUE(d["double"].is_boolean());
    // Before WeChat is bound the key is still sent, with null as its value. Neither leaving it out
    // nor sending an empty string would pass.
    EXPECT_TRUE(d.contains("wxOpenid") && d["wxOpenid"].is_null());
    EXPECT_EQ(d["level"], 0);
    EXPECT_EQ(d["diamond"], 0);
    EXPECT_EQ(d["hp"], 5);
    EXPECT_EQ(d["redEnergy"], 1);
    // Exact equality is possible because the server reads the test's clock, which has not been
    // moved yet.
    EXPECT_EQ(d["serverTime"], kStartMs);
    EXPECT_EQ(d["userLevel"], 1);

    // The same device finds the same player; the new session replaces the old one.
    Player again;
    again.code = p.code;
    ASSERT_EQ(Login(again)["ret"], 200);
    EXPECT_EQ(again.id, p.id);
    EXPECT_NE(again.session, p.session);
    // p still holds the session of the first login. Its id is right and its signature valid, so
    // the 403 comes from the replaced session alone.
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 403);
    EXPECT_EQ(Post("/game/getNumber", {}, &again)["ret"], 200);

    Player other = NewPlayer("device-code-2");
    EXPECT_NE(other.id, p.id);
}

TEST_F(ServerFixture, RefusedRequestsChangeNothing) {
    Player a = NewPlayer("alice");
    Player b = NewPlayer("bob");
    const protocol::Fields win = {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "1"}};
    // Lets enough time pass for a win to be acceptable. After only 500 ms a win gets 409 for being
    // too fast, which would hide the refusals meant here.
    clock_.Advance(5000);

    // A bad signature.
    protocol::Fields f = win;
    f.emplace_back("playerId", std::to_string(a.id));
    f.emplace_back("v_type", "1.0.0");
    // The session and the player id are genuine and only the key differs, so 401 can come from
    // nothing but the signature. The sign is computed before it is appended and therefore does not
    // cover itself.
    f.emplace_back("sign", protocol::CalcSign(f, "0123456789abcdef0123456789abcdef"));
    auto res = client_->Post("/game/levelSync", {{"Cookie", "SESSION=" + a.session}}, FormBody(f), "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body)["ret"], 401);

    // A valid signature over fields that were changed afterwards.
    protocol::Fields g = win;
    g.emplace_back("playerId", std::to_string(a.id));
    g.emplace_back("v_type", "1.0.0");
    g.emplace_back("sign", protocol::CalcSign(g, HttpKey()));
    // Index 3 is the level, after isWin, isDouble and hp. The sign was made over level 1 while the
    // form now says level 2, so the server's own calculation gives another result.
    g[3].second = "2";
    res = client_->Post("/game/levelSync", {{"Cookie", "SESSION=" + a.session}}, FormBody(g), "application/x-www-form-urlencoded");
    EXPECT_EQ(json::parse(res->body)["ret"], 401);

    // No session, an unknown session, and someone else's player id with one's own session.
    Player noSession = a;
    noSession.session.clear();
    EXPECT_EQ(Post("/game/levelSync", win, &noSession)["ret"], 403);
    Player forged = a;
    // Has the 64 characters of a real session, so it is refused for being unknown and not for its
    // length.
    forged.session = std::string(64, 'a');
    EXPECT_EQ(Post("/game/levelSync", win, &forged)["ret"], 403);
    // Keeps bob's valid session and claims alice's id. The request is signed correctly, which
    // shows that the session must belong to the player named in the form.
    Player impostor = b;
    impostor.id = a.id;
    json refused = Post("/game/levelSync", win, &impostor);
    EXPECT_EQ(refused["ret"], 403);
    EXPECT_FALSE(refused["msg"].get<std::string>().empty());

    EXPECT_EQ(Balance(a), 0);
    EXPECT_EQ(Balance(b), 0);
    // Login writes a new id, session and reply into its argument, so a copy is used. Level 0
    // proves that none of the refused wins was recorded.
    Player check = a;
    ASSERT_EQ(Login(check)["ret"], 200);
    EXPECT_EQ(check.login["level"], 0);
}

TEST_F(ServerFixture, InitInfoHasItsOwnTwoFieldSignature) {
    protocol::Fields f = {{"channel", "001"}, {"version", "1.0.0"}};
    // Only channel and version are signed. There is no playerId, v_type or session, because this
    // request is answered before any login.
    f.emplace_back("sign", protocol::CalcSign(protocol::Fields{{"channel", "001"}, {"version", "1.0.0"}}, HttpKey()));
    auto res = client_->Post("/common/initialize/info", FormBody(f), "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    json r = json::parse(res->body);
    EXPECT_EQ(r["ret"], 200);
    EXPECT_EQ(r["data"]["advertising"], 1);
    // The last field is the sign, so the fields stay the same and only the signature is spoiled.
    f.back().second = "0";
    res = client_->Post("/common/initialize/info", FormBody(f), "application/x-www-form-urlencoded");
    EXPECT_EQ(json::parse(res->body)["ret"], 401);
}

// Turns hide mode on while channel 001 is explicitly set to 1. Without that entry the test could
// not tell whether hide mode overrides a channel's own setting; 002 has no entry and covers the
// default.
class HideModeServer : public ServerFixture {
    void Configure(server::ServerSettings& s) override {
        s.hideMode = true;
        s.rules.advertisingChannels["001"] = 1;
    }
};

TEST_F(HideModeServer, AnswersAdvertisingZeroForEveryChannel) {
    for (const char* ch : {"001", "002"}) {
        protocol::Fields f = {{"channel", ch}, {"version", "1.0.0"}};
        f.emplace_back("sign", protocol::CalcSign(f, HttpKey()));
        auto res = client_->Post("/common/initialize/info", FormBody(f), "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        EXPECT_EQ(json::parse(res->body)["data"]["advertising"], 0) << ch;
    }
}

// Uses both forms a channel entry can take: a plain number for 002, and for 001 an object with a
// default and exceptions by version. ApplySettingsJson returns a value when it rejects the
// settings, so an empty result means they were accepted.
class ChannelSwitchServer : public ServerFixture {
    void Configure(server::ServerSettings& s) override {
        nlohmann::json j = {{"advertising", {{"default", 1}, {"channels", {{"002", 0}, {"001", {{"default", 1}, {"versions", {{"2.0.0", 0}}}}}}}}}};
        ASSERT_FALSE(server::ApplySettingsJson(j, &s).has_value());
    }
};

TEST_F(ChannelSwitchServer, SwitchFollowsChannelAndVersion) {
    // The version exception wins over the channel's default, and that over the general one. For
    // 001, version 1.0.0 gives 1 and 2.0.0 gives 0. Channel 003 has no entry and gets the general
    // 1 even at 2.0.0, so the exception of 001 does not spread to others.
    const struct { const char* channel; const char* version; int want; } cases[] = {
        {"001", "1.0.0", 1}, {"001", "2.0.0", 0}, {"002", "1.0.0", 0}, {"003", "2.0.0", 1}};
    for (const auto& c : cases) {
        protocol::Fields f = {{"channel", c.channel}, {"version", c.version}};
        f.emplace_back("sign", protocol::CalcSign(f, HttpKey()));
        auto res = client_->Post("/common/initialize/info", FormBody(f), "application/x-www-form-urlencoded");
        ASSERT_TRUE(res);
        EXPECT_EQ(json::parse(res->body)["data"]["advertising"], c.want) << c.channel << " " << c.version;
    }
}

// ---------------------------------------------------------------------------------------------
// Levels

TEST_F(ServerFixture, LevelWinPaysOnceAndItsDoubleOnce) {
    Player p = NewPlayer("levels");
    clock_.Advance(500);
    EXPECT_EQ(Post("/game/levelSync", {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "1"}}, &p)["ret"], 409)
        << "a win faster than a human can answer";
    // The refused early attempt did not use up level 1, which is still paid here.
    json w = Win(p, 1);
    ASSERT_EQ(w["ret"], 200) << w.dump();
    const std::int64_t coins = w["data"]["diamond"];
    EXPECT_GE(coins, 100);
    EXPECT_LE(coins, 300);
    EXPECT_EQ(w["data"]["diamondTotal"], coins);
    EXPECT_TRUE(w["data"]["double"].get<bool>());

    EXPECT_EQ(Win(p, 1)["ret"], 409) << "the same level cannot be won twice";
    EXPECT_EQ(Win(p, 5)["ret"], 409) << "only the level being played";

    // The double refers to the level just won, not to the next one. It pays the same amount again
    // instead of drawing a new one: a win of 180 gives 180 more and a total of 360.
    json d = Win(p, 1, true);
    ASSERT_EQ(d["ret"], 200) << d.dump();
    EXPECT_EQ(d["data"]["diamond"], coins);
    EXPECT_EQ(d["data"]["diamondTotal"], 2 * coins);
    EXPECT_EQ(Win(p, 1, true)["ret"], 409);
    EXPECT_EQ(Balance(p), 2 * coins);

    // A wrong answer costs a life and pays nothing; the next level is 2.
    clock_.Advance(2000);
    json wrong = Post("/game/levelSync", {{"isWin", "0"}, {"isDouble", "0"}, {"hp", "4"}, {"level", "2"}}, &p);
    ASSERT_EQ(wrong["ret"], 200);
    EXPECT_EQ(wrong["data"]["diamond"], 0);
    ASSERT_EQ(Login(p)["ret"], 200);
    // The lost level 2 does not count, so the last completed level is still 1.
    EXPECT_EQ(p.login["level"], 1);
    EXPECT_EQ(p.login["hp"], 4);
    // addHpTime is a moment on the server's clock in milliseconds, not a remaining time.
    EXPECT_EQ(p.login["addHpTime"].get<std::int64_t>(), clock_.NowMs() + 300000 - 0) << "one restore period after the loss";
}

TEST_F(ServerFixture, LivesRunOutAndComeBackWithTime) {
    Player p = NewPlayer("lives");
    for (int i = 0; i < 5; ++i) {
        clock_.Advance(2000);
        // Reports 4, 3, 2, 1 and 0 lives. Losing does not advance the level, so all five attempts
        // are at level 1.
        ASSERT_EQ(Post("/game/levelSync", {{"isWin", "0"}, {"isDouble", "0"}, {"hp", std::to_string(4 - i)}, {"level", "1"}}, &p)["ret"], 200);
    }
    EXPECT_EQ(Win(p, 1)["ret"], 409) << "no lives left";
    clock_.Advance(300000);
    EXPECT_EQ(Win(p, 1)["ret"], 200) << "one life came back";
    ASSERT_EQ(Login(p)["ret"], 200);
    // One restore period gave back one life, and the win did not spend it.
    EXPECT_EQ(p.login["hp"], 1);
    // A restore report may raise the lives up to the cap, never beyond it.
    EXPECT_EQ(Post("/game/update", {{"hp", "9"}}, &p)["ret"], 400);
    // The reported number is taken over as it is: the lives go from 1 to 4 although no restore
    // period has passed.
    EXPECT_EQ(Post("/game/update", {{"hp", "4"}}, &p)["ret"], 200);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["hp"], 4);
}

TEST_F(ServerFixture, RedPacketIsEarnedByAFullBarAndPaidOnce) {
    Player p = NewPlayer("red");
    EXPECT_EQ(Post("/game/update", {{"adType", "0"}, {"redEnergy", "1"}}, &p)["ret"], 409) << "nothing earned yet";
    for (int level = 1; level <= 3; ++level) ASSERT_EQ(Win(p, level)["ret"], 200);  // first bar: 3 songs
    json r = Post("/game/update", {{"adType", "0"}, {"redEnergy", "1"}}, &p);
    ASSERT_EQ(r["ret"], 200) << r.dump();
    const std::int64_t amount = r["data"]["redDiamond"];
    EXPECT_GE(amount, 3000);
    EXPECT_LE(amount, 5000);
    EXPECT_EQ(Post("/game/update", {{"adType", "0"}, {"redEnergy", "1"}}, &p)["ret"], 409);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["adRedCount"], 1);
    // Claiming empties the bar; 1 is also the value a new player starts with.
    EXPECT_EQ(p.login["redEnergy"], 1);
    // A packet that was skipped is gone.
    for (int level = 4; level <= 8; ++level) ASSERT_EQ(Win(p, level)["ret"], 200);  // second bar: 5 songs
    // Without adType the update resets the bar and pays nothing. The claim that follows is refused
    // although five songs were won for it.
    EXPECT_EQ(Post("/game/update", {{"redEnergy", "1"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/update", {{"adType", "0"}, {"redEnergy", "1"}}, &p)["ret"], 409);
    Balance(p);
}

TEST_F(ServerFixture, LevelUpRewardOncePerFigure) {
    Player p = NewPlayer("figure");
    EXPECT_EQ(Post("/game/update", {{"adType", "1"}}, &p)["ret"], 409) << "the first figure pays nothing";
    // Five wins reach the next figure. Its reward is a fixed 2000, unlike the red packet, whose
    // amount lies in a range.
    for (int level = 1; level <= 5; ++level) ASSERT_EQ(Win(p, level)["ret"], 200);
    json r = Post("/game/update", {{"adType", "1"}}, &p);
    ASSERT_EQ(r["ret"], 200) << r.dump();
    EXPECT_EQ(r["data"]["redDiamond"], 2000);
    EXPECT_EQ(Post("/game/update", {{"adType", "1"}}, &p)["ret"], 409);
}

// ---------------------------------------------------------------------------------------------
// Daily rewards

TEST_F(ServerFixture, SignInOncePerServerDayInCycleOrder) {
    Player p = NewPlayer("sign");
    EXPECT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "2"}}, &p)["ret"], 409) << "out of order";
    json r = Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, &p);
    ASSERT_EQ(r["ret"], 200) << r.dump();
    EXPECT_EQ(r["data"]["diamond"], 100);
    EXPECT_EQ(r["data"]["signDay"], 1);
    EXPECT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "2"}}, &p)["ret"], 409) << "second sign-in today";
    // The day turns at 00:00 UTC (20 hours later).
    clock_.Advance(20 * 3600 * 1000LL);
    // Twenty hours are enough because the calendar day counts, not 24 hours since the last
    // sign-in. The doubled sign-in is sent at once, without a plain claim before it, and its 400
    // added to the first day's 100 makes 500.
    json d = Post("/game/signDay", {{"isDouble", "1"}, {"signDayNum", "2"}}, &p);
    ASSERT_EQ(d["ret"], 200) << d.dump();
    EXPECT_EQ(d["data"]["diamond"], 400);
    EXPECT_EQ(d["data"]["diamondTotal"], 500);
    EXPECT_EQ(Balance(p), 500);
}

TEST_F(ServerFixture, SignInCycleStartsAgainAfterItsLastDay) {
    Player p = NewPlayer("cycle");
    for (int day = 1; day <= 7; ++day) {
        ASSERT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", std::to_string(day)}}, &p)["ret"], 200) << day;
        // Also runs after day 7, so the claim for day 1 below falls on an eighth day and is not
        // refused as a second sign-in.
        clock_.Advance(kDayMs);
    }
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["signDayNum"], 0);
    EXPECT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, &p)["ret"], 200);
}

TEST_F(ServerFixture, MissionPaidOnceWhenReachedAndDoubledOnce) {
    Player p = NewPlayer("tasks");
    EXPECT_EQ(Post("/game/receiveTask", {{"taskId", "1"}, {"isDouble", "0"}}, &p)["ret"], 409) << "goal not reached";
    for (int level = 1; level <= 5; ++level) ASSERT_EQ(Win(p, level)["ret"], 200);
    // The goal is reached by now, so this refusal is due to the missing plain claim.
    EXPECT_EQ(Post("/game/receiveTask", {{"taskId", "1"}, {"isDouble", "1"}}, &p)["ret"], 409) << "double before claim";
    json r = Post("/game/receiveTask", {{"taskId", "1"}, {"isDouble", "0"}}, &p);
    ASSERT_EQ(r["ret"], 200) << r.dump();
    EXPECT_EQ(r["data"]["diamond"], 200);
    EXPECT_EQ(r["data"]["taskIds"], json::array({1}));
    EXPECT_EQ(Post("/game/receiveTask", {{"taskId", "1"}, {"isDouble", "0"}}, &p)["ret"], 409);
    EXPECT_EQ(Post("/game/receiveTask", {{"taskId", "1"}, {"isDouble", "1"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/receiveTask", {{"taskId", "1"}, {"isDouble", "1"}}, &p)["ret"], 409);
    EXPECT_EQ(Post("/game/receiveTask", {{"taskId", "99"}, {"isDouble", "0"}}, &p)["ret"], 409);
    ASSERT_EQ(Login(p)["ret"], 200);
    // Doubling adds no second entry: the mission is listed once although it was paid twice.
    EXPECT_EQ(p.login["taskIds"], json::array({1}));
}

TEST_F(ServerFixture, NovicePacketsOnceEachInOrder) {
    Player p = NewPlayer("novice");
    EXPECT_EQ(Post("/game/receiveRedPacketPointDouble", {}, &p)["ret"], 409);
    json r = Post("/game/receiveRedPacketPoint", {}, &p);
    ASSERT_EQ(r["ret"], 200);
    EXPECT_EQ(r["data"]["diamond"], 3000);
    EXPECT_EQ(Post("/game/receiveRedPacketPoint", {}, &p)["ret"], 409);
    // The double adds another 3000 to the 3000 already paid.
    EXPECT_EQ(Post("/game/receiveRedPacketPointDouble", {}, &p)["data"]["diamondTotal"], 6000);
    EXPECT_EQ(Post("/game/receiveRedPacketPointDouble", {}, &p)["ret"], 409);
}
