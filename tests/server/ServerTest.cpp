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
    p.id = r["data"]["playerId"];
    EXPECT_EQ(cookie.rfind("SESSION=", 0), 0u);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_EQ(p.session.size(), 64u);
    const json& d = r["data"];
    for (const char* k : {"playerId", "diamond", "serverTime", "level", "userLevel", "signDayNum", "hp", "addHpTime",
                          "cashId", "phoneShard", "lastLotteryCount", "lastLotteryDate", "activityAmount", "activityDate",
                          "registerDate", "redEnergy", "doubleDiamond", "adRedCount", "redNum", "guagualeDate", "guagualeCount"})
        EXPECT_TRUE(d.contains(k) && d[k].is_number_integer()) << k << " in " << d.dump();
    for (const char* k : {"nickName", "headUrl"}) EXPECT_TRUE(d.contains(k) && d[k].is_string()) << k;
    for (const char* k : {"taskIds", "receivedCashIds"}) EXPECT_TRUE(d.contains(k) && d[k].is_array()) << k;
    EXPECT_TRUE(d["double"].is_boolean());
    EXPECT_TRUE(d.contains("wxOpenid") && d["wxOpenid"].is_null());
    EXPECT_EQ(d["level"], 0);
    EXPECT_EQ(d["diamond"], 0);
    EXPECT_EQ(d["hp"], 5);
    EXPECT_EQ(d["redEnergy"], 1);
    EXPECT_EQ(d["serverTime"], kStartMs);
    EXPECT_EQ(d["userLevel"], 1);

    // The same device finds the same player; the new session replaces the old one.
    Player again;
    again.code = p.code;
    ASSERT_EQ(Login(again)["ret"], 200);
    EXPECT_EQ(again.id, p.id);
    EXPECT_NE(again.session, p.session);
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 403);
    EXPECT_EQ(Post("/game/getNumber", {}, &again)["ret"], 200);

    Player other = NewPlayer("device-code-2");
    EXPECT_NE(other.id, p.id);
}

TEST_F(ServerFixture, RefusedRequestsChangeNothing) {
    Player a = NewPlayer("alice");
    Player b = NewPlayer("bob");
    const protocol::Fields win = {{"isWin", "1"}, {"isDouble", "0"}, {"hp", "5"}, {"level", "1"}};
    clock_.Advance(5000);

    // A bad signature.
    protocol::Fields f = win;
    f.emplace_back("playerId", std::to_string(a.id));
    f.emplace_back("v_type", "1.0.0");
    f.emplace_back("sign", protocol::CalcSign(f, "0123456789abcdef0123456789abcdef"));
    auto res = client_->Post("/game/levelSync", {{"Cookie", "SESSION=" + a.session}}, FormBody(f), "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    EXPECT_EQ(json::parse(res->body)["ret"], 401);

    // A valid signature over fields that were changed afterwards.
    protocol::Fields g = win;
    g.emplace_back("playerId", std::to_string(a.id));
    g.emplace_back("v_type", "1.0.0");
    g.emplace_back("sign", protocol::CalcSign(g, HttpKey()));
    g[3].second = "2";
    res = client_->Post("/game/levelSync", {{"Cookie", "SESSION=" + a.session}}, FormBody(g), "application/x-www-form-urlencoded");
    EXPECT_EQ(json::parse(res->body)["ret"], 401);

    // No session, an unknown session, and someone else's player id with one's own session.
    Player noSession = a;
    noSession.session.clear();
    EXPECT_EQ(Post("/game/levelSync", win, &noSession)["ret"], 403);
    Player forged = a;
    forged.session = std::string(64, 'a');
    EXPECT_EQ(Post("/game/levelSync", win, &forged)["ret"], 403);
    Player impostor = b;
    impostor.id = a.id;
    json refused = Post("/game/levelSync", win, &impostor);
    EXPECT_EQ(refused["ret"], 403);
    EXPECT_FALSE(refused["msg"].get<std::string>().empty());

    EXPECT_EQ(Balance(a), 0);
    EXPECT_EQ(Balance(b), 0);
    Player check = a;
    ASSERT_EQ(Login(check)["ret"], 200);
    EXPECT_EQ(check.login["level"], 0);
}

TEST_F(ServerFixture, InitInfoHasItsOwnTwoFieldSignature) {
    protocol::Fields f = {{"channel", "001"}, {"version", "1.0.0"}};
    f.emplace_back("sign", protocol::CalcSign(protocol::Fields{{"channel", "001"}, {"version", "1.0.0"}}, HttpKey()));
    auto res = client_->Post("/common/initialize/info", FormBody(f), "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    json r = json::parse(res->body);
    EXPECT_EQ(r["ret"], 200);
    EXPECT_EQ(r["data"]["advertising"], 1);
    f.back().second = "0";
    res = client_->Post("/common/initialize/info", FormBody(f), "application/x-www-form-urlencoded");
    EXPECT_EQ(json::parse(res->body)["ret"], 401);
}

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

class ChannelSwitchServer : public ServerFixture {
    void Configure(server::ServerSettings& s) override {
        nlohmann::json j = {{"advertising", {{"default", 1}, {"channels", {{"002", 0}, {"001", {{"default", 1}, {"versions", {{"2.0.0", 0}}}}}}}}}};
        ASSERT_FALSE(server::ApplySettingsJson(j, &s).has_value());
    }
};

TEST_F(ChannelSwitchServer, SwitchFollowsChannelAndVersion) {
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
    json w = Win(p, 1);
    ASSERT_EQ(w["ret"], 200) << w.dump();
    const std::int64_t coins = w["data"]["diamond"];
    EXPECT_GE(coins, 100);
    EXPECT_LE(coins, 300);
    EXPECT_EQ(w["data"]["diamondTotal"], coins);
    EXPECT_TRUE(w["data"]["double"].get<bool>());

    EXPECT_EQ(Win(p, 1)["ret"], 409) << "the same level cannot be won twice";
    EXPECT_EQ(Win(p, 5)["ret"], 409) << "only the level being played";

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
    EXPECT_EQ(p.login["level"], 1);
    EXPECT_EQ(p.login["hp"], 4);
    EXPECT_EQ(p.login["addHpTime"].get<std::int64_t>(), clock_.NowMs() + 300000 - 0) << "one restore period after the loss";
}

TEST_F(ServerFixture, LivesRunOutAndComeBackWithTime) {
    Player p = NewPlayer("lives");
    for (int i = 0; i < 5; ++i) {
        clock_.Advance(2000);
        ASSERT_EQ(Post("/game/levelSync", {{"isWin", "0"}, {"isDouble", "0"}, {"hp", std::to_string(4 - i)}, {"level", "1"}}, &p)["ret"], 200);
    }
    EXPECT_EQ(Win(p, 1)["ret"], 409) << "no lives left";
    clock_.Advance(300000);
    EXPECT_EQ(Win(p, 1)["ret"], 200) << "one life came back";
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["hp"], 1);
    // A restore report may raise the lives up to the cap, never beyond it.
    EXPECT_EQ(Post("/game/update", {{"hp", "9"}}, &p)["ret"], 400);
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
    EXPECT_EQ(p.login["redEnergy"], 1);
    // A packet that was skipped is gone.
    for (int level = 4; level <= 8; ++level) ASSERT_EQ(Win(p, level)["ret"], 200);  // second bar: 5 songs
    EXPECT_EQ(Post("/game/update", {{"redEnergy", "1"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/update", {{"adType", "0"}, {"redEnergy", "1"}}, &p)["ret"], 409);
    Balance(p);
}

TEST_F(ServerFixture, LevelUpRewardOncePerFigure) {
    Player p = NewPlayer("figure");
    EXPECT_EQ(Post("/game/update", {{"adType", "1"}}, &p)["ret"], 409) << "the first figure pays nothing";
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
    EXPECT_EQ(p.login["taskIds"], json::array({1}));
}

TEST_F(ServerFixture, NovicePacketsOnceEachInOrder) {
    Player p = NewPlayer("novice");
    EXPECT_EQ(Post("/game/receiveRedPacketPointDouble", {}, &p)["ret"], 409);
    json r = Post("/game/receiveRedPacketPoint", {}, &p);
    ASSERT_EQ(r["ret"], 200);
    EXPECT_EQ(r["data"]["diamond"], 3000);
    EXPECT_EQ(Post("/game/receiveRedPacketPoint", {}, &p)["ret"], 409);
    EXPECT_EQ(Post("/game/receiveRedPacketPointDouble", {}, &p)["data"]["diamondTotal"], 6000);
    EXPECT_EQ(Post("/game/receiveRedPacketPointDouble", {}, &p)["ret"], 409);
}

// ---------------------------------------------------------------------------------------------
// Mini-games

TEST_F(ServerFixture, ScratchAmountMustBeTheOfferedOneOrItsVideoMultiple) {
    Player p = NewPlayer("scratch");
    EXPECT_EQ(Post("/game/afterGuaGuaLe", {{"gold", "100"}}, &p)["ret"], 409) << "no card open";
    json before = Post("/game/beforeGuaGuaLe", {}, &p);
    ASSERT_EQ(before["ret"], 200);
    const std::int64_t v = before["data"]["value"];
    ASSERT_GT(v, 0);
    EXPECT_EQ(Post("/game/beforeGuaGuaLe", {}, &p)["data"]["value"], v) << "reopening a card draws nothing new";
    for (std::int64_t bad : {2 * v, v + 1, 5 * v, std::int64_t{0}})
        EXPECT_EQ(Post("/game/afterGuaGuaLe", {{"gold", std::to_string(bad)}}, &p)["ret"], 409) << bad;
    json after = Post("/game/afterGuaGuaLe", {{"gold", std::to_string(3 * v)}}, &p);
    ASSERT_EQ(after["ret"], 200) << after.dump();
    EXPECT_EQ(after["data"]["guagualeDate"], clock_.NowMs());
    EXPECT_EQ(Post("/game/afterGuaGuaLe", {{"gold", std::to_string(3 * v)}}, &p)["ret"], 409);
    EXPECT_EQ(Balance(p), 3 * v);
    // A new batch only when the old one is due.
    EXPECT_EQ(Post("/game/update", {{"guaguale", "1"}}, &p)["ret"], 409);
    clock_.Advance(1800 * 1000LL);
    EXPECT_EQ(Post("/game/update", {{"guaguale", "1"}}, &p)["ret"], 200);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["guagualeCount"], 0);
}

TEST_F(ServerFixture, RouletteStaysWithinTheDailyBudget) {
    Player p = NewPlayer("roulette");
    std::set<int> ids;
    for (int i = 1; i <= 20; ++i) {
        json r = Post("/game/lottery", {}, &p);
        ASSERT_EQ(r["ret"], 200) << r.dump();
        EXPECT_EQ(r["data"]["count"], i);
        ids.insert(r["data"]["lotteryId"].get<int>());
    }
    EXPECT_GT(ids.size(), 2u);
    json over = Post("/game/lottery", {}, &p);
    EXPECT_EQ(over["ret"], 409);
    EXPECT_EQ(over["msg"], "今日抽奖次数用完");
    clock_.Advance(kDayMs);
    EXPECT_EQ(Post("/game/lottery", {}, &p)["data"]["count"], 1);
    Balance(p);
}

class SureWinLottery : public ServerFixture {
    void Configure(server::ServerSettings& s) override {
        s.rules.lotteryPrizes = {{50, 60}, {100, 300}, {500, 1000}, {3000, 5000}, {20000, 50000}, {200000, 1000000}};
    }
};

TEST_F(SureWinLottery, GroupsWithinLimitDrawOnceAndPayOnce) {
    Player p = NewPlayer("lottery");
    json open = Post("/game/getNumber", {}, &p);
    ASSERT_EQ(open["ret"], 200);
    EXPECT_EQ(open["data"]["type"], 0);
    EXPECT_TRUE(open["data"]["currentNumber"].empty());
    for (const char* bad : {"[1,2,3,4,5]", "[1,1,2,3,4,5]", "[0,2,3,4,5,6]", "[1,2,3,4,5,60]", "[1,2,3,4,5,\"6\"]", "1,2,3,4,5,6"})
        EXPECT_NE(Post("/game/selectNumber", {{"number", bad}}, &p)["ret"], 200) << bad;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Post("/game/selectNumber", {{"number", "[1,2,3,4,5," + std::to_string(i + 1) + "]"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/selectNumber", {{"number", "[1,2,3,4,5,6]"}}, &p)["ret"], 409) << "group limit";
    EXPECT_EQ(Post("/game/receiveReward", {}, &p)["ret"], 409) << "not drawn yet";
    ASSERT_EQ(Post("/game/getNumber", {}, &p)["data"]["currentNumber"].size(), 10u);

    clock_.Advance(8 * 3600 * 1000LL + 1000);  // 20:00:01 in China: drawn
    json drawn = Post("/game/getNumber", {}, &p);
    ASSERT_EQ(drawn["data"]["type"], 1) << drawn.dump();
    const auto& groups = drawn["data"]["currentNumber"];
    std::int64_t expected = 0;
    const auto luck = json::parse(groups[0]["luckNumbers"].get<std::string>());
    ASSERT_EQ(luck.size(), 6u);
    for (const auto& g : groups) {
        EXPECT_EQ(g["state"], 2);
        const auto nums = json::parse(g["numbers"].get<std::string>());
        int main = 0;
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 5; ++k) main += nums[i] == luck[k];
        const bool extra = nums[5] == luck[5];
        const std::int64_t table[6][2] = {{50, 60}, {100, 300}, {500, 1000}, {3000, 5000}, {20000, 50000}, {200000, 1000000}};
        expected += table[main][extra ? 1 : 0];
    }
    EXPECT_EQ(Post("/game/selectNumber", {{"number", "[1,2,3,4,5,6]"}}, &p)["ret"], 409) << "results first";
    json gold = Post("/game/receiveReward", {}, &p);
    ASSERT_EQ(gold["ret"], 200);
    EXPECT_EQ(gold["data"]["gold"], expected);
    EXPECT_EQ(Post("/game/receiveReward", {}, &p)["ret"], 409);
    EXPECT_EQ(Balance(p), expected);
    // The next groups go to tomorrow's draw.
    json next = Post("/game/getNumber", {}, &p);
    EXPECT_EQ(next["data"]["type"], 0);
    EXPECT_TRUE(next["data"]["currentNumber"].empty());
}

// ---------------------------------------------------------------------------------------------
// Cash

TEST_F(ServerFixture, WithdrawalNeedsCoinsAndWeChat) {
    Player p = NewPlayer("cash");
    EXPECT_EQ(Post("/game/redWithdraw", {{"redId", "1"}}, &p)["msg"], "请先绑定微信");
    json bind = Post("/wxBind", {{"jsCode", "wechat-code-1"}}, &p);
    ASSERT_EQ(bind["ret"], 200);
    EXPECT_EQ(bind["data"]["redNum"], 0);
    json poor = Post("/game/redWithdraw", {{"redId", "1"}}, &p);
    EXPECT_EQ(poor["ret"], 409);
    EXPECT_EQ(poor["msg"], "金币数量未达到提现要求！");
    ASSERT_EQ(Post("/game/receiveRedPacketPoint", {}, &p)["ret"], 200);  // 3000 coins
    ASSERT_EQ(Post("/game/redWithdraw", {{"redId", "1"}}, &p)["ret"], 200);
    EXPECT_EQ(Balance(p), 0);
    ASSERT_EQ(Post("/game/receiveRedPacketPointDouble", {}, &p)["ret"], 200);  // 3000 more
    EXPECT_EQ(Post("/game/redWithdraw", {{"redId", "1"}}, &p)["ret"], 409) << "the newcomer amount once";
    EXPECT_EQ(Post("/game/redWithdraw", {{"redId", "2"}}, &p)["ret"], 409) << "1 yuan needs 10000 coins";
    EXPECT_EQ(Balance(p), 3000);

    json history = Post("/game/redHistory", {{"code", p.code}}, &p);
    ASSERT_EQ(history["ret"], 200);
    ASSERT_EQ(history["data"].size(), 1u);
    EXPECT_EQ(history["data"][0]["amount"], 30);
    EXPECT_EQ(history["data"][0]["createTime"], clock_.NowMs());
    EXPECT_EQ(Post("/game/redHistory", {{"code", "someone-else"}}, &p)["ret"], 409);
    json coins = Post("/game/diamondHistory", {{"code", p.code}}, &p);
    ASSERT_EQ(coins["data"].size(), 2u);
    EXPECT_EQ(coins["data"][0]["name"], "新人红包");
    EXPECT_EQ(coins["data"][1]["diamond"], 3000);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["redNum"], 1);
    EXPECT_TRUE(p.login["wxOpenid"].is_string());

    // The winners list shows this withdrawal under the device tag, topped up to ten entries.
    json winners = Post("/game/getWinList", {}, &p);
    ASSERT_EQ(winners["data"].size(), 10u);
    EXPECT_EQ(winners["data"][0]["randId"], p.code.substr(0, 8));
    EXPECT_EQ(winners["data"][0]["amount"], "0.3");
}

TEST_F(ServerFixture, OneWeChatAccountBindsOnePlayer) {
    Player a = NewPlayer("wx-a");
    Player b = NewPlayer("wx-b");
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "same-account"}}, &a)["ret"], 200);
    EXPECT_EQ(Post("/wxBind", {{"jsCode", "same-account"}}, &b)["ret"], 409);
    EXPECT_EQ(Post("/wxBind", {{"jsCode", ""}}, &b)["ret"], 400);
}

TEST_F(ServerFixture, CashMissionOnceAtItsRankWithWeChat) {
    Player p = NewPlayer("cashtask");
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "1"}}, &p)["ret"], 409) << "rank 1 < goal 2";
    for (int level = 1; level <= 5; ++level) ASSERT_EQ(Win(p, level)["ret"], 200);  // rank 2 from level 6
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "1"}}, &p)["msg"], "请先绑定微信");
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "wx"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "1"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "1"}}, &p)["ret"], 409);
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "2"}}, &p)["ret"], 409);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["receivedCashIds"], json::array({1}));
    EXPECT_EQ(p.login["redNum"], 1);
}

TEST_F(ServerFixture, ActivitySignUpPaysOnNextDaysLoginAndBindingPaysIt) {
    Player p = NewPlayer("activity");
    EXPECT_EQ(Post("/game/update", {{"activityAmount", "2"}}, &p)["ret"], 409) << "not the offered amount";
    ASSERT_EQ(Post("/game/update", {{"activityAmount", "1"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/update", {{"activityAmount", "1"}}, &p)["ret"], 409) << "already signed up";
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["activityAmount"], 1);
    EXPECT_EQ(p.login["activityDate"], clock_.NowMs());
    clock_.Advance(kDayMs);
    ASSERT_EQ(Login(p)["ret"], 200);  // pays, but WeChat is not bound yet
    EXPECT_EQ(p.login["redNum"], 0);
    json bind = Post("/wxBind", {{"jsCode", "wx-activity"}}, &p);
    ASSERT_EQ(bind["ret"], 200);
    EXPECT_EQ(bind["data"]["redNum"], 1);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["redNum"], 1) << "paid once";
    // Next activity (2 yuan) opens after its wait of 2 days.
    EXPECT_EQ(Post("/game/update", {{"activityAmount", "2"}}, &p)["ret"], 409);
    clock_.Advance(2 * kDayMs);
    EXPECT_EQ(Post("/game/update", {{"activityAmount", "2"}}, &p)["ret"], 200);
}

TEST_F(ServerFixture, LedgerSumEqualsBalanceAfterAMixedSession) {
    Player p = NewPlayer("mixed");
    ASSERT_EQ(Post("/game/receiveRedPacketPoint", {}, &p)["ret"], 200);
    ASSERT_EQ(Post("/game/signDay", {{"isDouble", "1"}, {"signDayNum", "1"}}, &p)["ret"], 200);
    for (int level = 1; level <= 6; ++level) ASSERT_EQ(Win(p, level)["ret"], 200);
    ASSERT_EQ(Win(p, 6, true)["ret"], 200);
    ASSERT_EQ(Post("/game/update", {{"adType", "0"}, {"redEnergy", "1"}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/game/receiveTask", {{"taskId", "1"}, {"isDouble", "0"}}, &p)["ret"], 200);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Post("/game/lottery", {}, &p)["ret"], 200);
    json b = Post("/game/beforeGuaGuaLe", {}, &p);
    ASSERT_EQ(Post("/game/afterGuaGuaLe", {{"gold", std::to_string(b["data"]["value"].get<int>() * 4)}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "mixed"}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/game/redWithdraw", {{"redId", "1"}}, &p)["ret"], 200);
    EXPECT_NE(Post("/game/redWithdraw", {{"redId", "1"}}, &p)["ret"], 200);
    const std::int64_t balance = Balance(p);  // asserts ledger sum == balance
    EXPECT_GT(balance, 0);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["diamond"], balance);
}

// ---------------------------------------------------------------------------------------------
// Content

TEST_F(ServerFixture, ConfigurationFilesAndPoliciesAreServed) {
    auto music = client_->Get("/game-music/config/music.json");
    ASSERT_TRUE(music);
    EXPECT_EQ(music->status, 200);
    const json levels = json::parse(music->body);
    ASSERT_GE(levels.size(), 24u * 3);
    std::set<int> answers;
    for (const auto& rec : levels) {
        ASSERT_TRUE(rec["id"].is_number_integer());
        const int a = rec["answer"];
        answers.insert(a);
        std::set<std::string> titles = {rec["1"], rec["2"], rec["3"]};
        EXPECT_EQ(titles.size(), 3u) << rec.dump();
    }
    EXPECT_EQ(answers, (std::set<int>{1, 2, 3}));
    auto config = client_->Get("/game-music/config/config.json");
    ASSERT_TRUE(config);
    std::string why;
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

TEST_F(ServerFixture, ChineseSongPathServesTheRightMp3) {
    const json levels = json::parse(client_->Get("/game-music/config/music.json")->body);
    const auto& songs = server_->Songs().Songs();
    for (int i : {0, 7, 30}) {
        const json& rec = levels[static_cast<std::size_t>(i)];
        const std::string title = rec[std::to_string(rec["answer"].get<int>())];
        const std::string path = "/music/" + UrlEncode(std::to_string(rec["id"].get<int>()) + title + ".mp3");
        auto r = client_->Get(path.c_str());
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << path;
        EXPECT_EQ(r->get_header_value("Content-Type"), "audio/mpeg");
        const auto song = std::find_if(songs.begin(), songs.end(), [&](const auto& s) { return s.title == title; });
        ASSERT_NE(song, songs.end());
        EXPECT_EQ(r->body, "ID3-fake-" + song->key);
    }
    // A wrong title for the id, a path outside the catalogue, a traversal attempt.
    const json& rec = levels[0];
    const int wrong = rec["answer"].get<int>() % 3 + 1;
    const std::string wrongTitle = rec[std::to_string(wrong)];
    for (const std::string& bad : {"/music/" + UrlEncode("1" + wrongTitle + ".mp3"), std::string("/music/xiaoxingxing.mp3"),
                                   std::string("/music/..%2F..%2Fetc%2Fpasswd")}) {
        auto r = client_->Get(bad.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404) << bad;
    }
}

TEST_F(ServerFixture, InstallReportRoundTripsThroughTheCipher) {
    const std::string key = server_->ServerKeys().aesKey;
    auto enc = [&](const std::string& v) { return protocol::AesEncrypt(v, key).value(); };
    json body = {{"oaid", enc("oaid-123")}, {"imei", ""}, {"androidId", ""}, {"eventType", enc("0")},
                 {"realChannel", enc("001")}, {"packageName", enc("com.vumo.song")}, {"version", "1.0.0"},
                 {"channel", "001"}, {"appClient", "100001"}, {"projectId", "5"}};
    auto r = client_->Post("/report/behavior", body.dump(), "application/json; charset=UTF-8");
    ASSERT_TRUE(r);
    auto plain = protocol::AesDecrypt(r->body, key);
    ASSERT_TRUE(plain.has_value()) << r->body;
    EXPECT_EQ(json::parse(*plain)["ret"], 200);
    EXPECT_EQ(server_->GetGame().ReportCount(), 1);

    // Plain text where a secret belongs, a bad event and a body that is not JSON are refused.
    json plainOaid = body;
    plainOaid["oaid"] = "oaid-123";
    json badEvent = body;
    badEvent["eventType"] = enc("3");
    for (const std::string& bad : {plainOaid.dump(), badEvent.dump(), std::string("{not json"), std::string("[]")}) {
        auto res = client_->Post("/report/behavior", bad, "application/json; charset=UTF-8");
        ASSERT_TRUE(res);
        auto text = protocol::AesDecrypt(res->body, key);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(json::parse(*text)["ret"], 400) << bad;
    }
    EXPECT_EQ(server_->GetGame().ReportCount(), 1);
}

// ---------------------------------------------------------------------------------------------
// Persistence and bad input

TEST_F(ServerFixture, RestartKeepsEverything) {
    Player p = NewPlayer("restart");
    ASSERT_EQ(Win(p, 1)["ret"], 200);
    ASSERT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "1"}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "restart"}}, &p)["ret"], 200);
    const std::int64_t balance = Balance(p);
    const std::string httpKey = HttpKey();
    StopServer();
    StartServer();
    EXPECT_EQ(HttpKey(), httpKey) << "the keys file is kept";
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 200) << "sessions survive a restart";
    Player again;
    again.code = "restart";
    ASSERT_EQ(Login(again)["ret"], 200);
    EXPECT_EQ(again.id, p.id);
    EXPECT_EQ(again.login["diamond"], balance);
    EXPECT_EQ(again.login["level"], 1);
    EXPECT_EQ(again.login["signDayNum"], 1);
    EXPECT_TRUE(again.login["wxOpenid"].is_string());
    EXPECT_EQ(Post("/game/signDay", {{"isDouble", "0"}, {"signDayNum", "2"}}, &again)["ret"], 409);
    EXPECT_EQ(Balance(again), balance);
}

TEST_F(ServerFixture, BadInputIsRefusedAndChangesNothing) {
    Player p = NewPlayer("bad-input");
    clock_.Advance(5000);
    const std::string cookie = "SESSION=" + p.session;
    auto signedBody = [&](protocol::Fields f) {
        f.emplace_back("playerId", std::to_string(p.id));
        f.emplace_back("v_type", "1.0.0");
        const std::string s = protocol::CalcSign(f, HttpKey());
        return FormBody(f) + "&sign=" + s;
    };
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
        httplib::Result r = c.method == "GET" ? client_->Get(c.path.c_str(), h)
                          : c.method == "PUT" ? client_->Put(c.path.c_str(), h, c.body, c.type.c_str())
                          : c.method == "DELETE" ? client_->Delete(c.path.c_str(), h)
                          : client_->Post(c.path.c_str(), h, c.body, c.type.c_str());
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name;
        json body = json::parse(r->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.name << ": " << r->body;
        EXPECT_NE(body["ret"], 200) << c.name;
        EXPECT_FALSE(body["msg"].get<std::string>().empty()) << c.name;
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());  // a refused body may close the connection
    }
    EXPECT_EQ(Balance(p), 0);
    EXPECT_EQ(Win(p, 1)["ret"], 200) << "the server still works and the level was never advanced";
}

TEST_F(ServerFixture, FeedbackIsStoredAndBoundedInLength) {
    Player p = NewPlayer("feedback");
    EXPECT_EQ(Post("/game/userQuestion", {{"context", "歌曲很好听"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/userQuestion", {{"context", ""}}, &p)["ret"], 400);
    EXPECT_EQ(Post("/game/userQuestion", {{"context", std::string(2001, 'a')}}, &p)["ret"], 409);
}

TEST(FormParser, DecodesAndRefusesMalformedPieces) {
    auto f = server::ParseUrlEncodedForm("a=1&b=%E5%A5%BD+x&c=&&d=%2B");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->at("a"), "1");
    EXPECT_EQ(f->at("b"), "好 x");
    EXPECT_EQ(f->at("c"), "");
    EXPECT_EQ(f->at("d"), "+");
    for (const char* bad : {"a", "=1", "a=%2", "a=%g0", "a=1&a=2", "a=%"}) EXPECT_FALSE(server::ParseUrlEncodedForm(bad).has_value()) << bad;
}

TEST(Numbers, StrictIntegersAndYuanTexts) {
    EXPECT_EQ(server::ParseInt("42"), 42);
    EXPECT_EQ(server::ParseInt("-3"), -3);
    for (const char* bad : {"", " 1", "1 ", "+1", "1.0", "0x10", "abc", "99999999999999999999"})
        EXPECT_FALSE(server::ParseInt(bad).has_value()) << bad;
    EXPECT_EQ(server::YuanText(30), "0.3");
    EXPECT_EQ(server::YuanText(100), "1");
    EXPECT_EQ(server::YuanText(5), "0.05");
    EXPECT_EQ(server::YuanText(12345), "123.45");
}

TEST_F(ServerFixture, MultipartFormsAreAcceptedLikeUrlEncodedOnes) {
    Player p = NewPlayer("multipart");
    protocol::Fields f = {{"context", std::string(3000, 'y').substr(0, 1500) + "很长的反馈"}};
    f.emplace_back("playerId", std::to_string(p.id));
    f.emplace_back("v_type", "1.0.0");
    const std::string sign = protocol::CalcSign(f, HttpKey());
    httplib::MultipartFormDataItems items;
    for (const auto& [k, v] : f) items.push_back({k, v, "", ""});
    items.push_back({"sign", sign, "", ""});
    auto r = client_->Post("/game/userQuestion", {{"Cookie", "SESSION=" + p.session}}, items);
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["ret"], 200) << r->body;
    items.back().content = "0";
    r = client_->Post("/game/userQuestion", {{"Cookie", "SESSION=" + p.session}}, items);
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["ret"], 401);
}

TEST_F(ServerFixture, RacingClaimsArePaidOnce) {
    Player p = NewPlayer("race");
    std::vector<std::thread> threads;
    std::atomic<int> paid{0}, refused{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            httplib::Client c("127.0.0.1", server_->Port());
            protocol::Fields f = {{"playerId", std::to_string(p.id)}, {"v_type", "1.0.0"}};
            f.emplace_back("sign", protocol::CalcSign(f, HttpKey()));
            for (const char* path : {"/game/receiveRedPacketPoint", "/game/receiveRedPacketPointDouble"}) {
                auto r = c.Post(path, {{"Cookie", "SESSION=" + p.session}}, FormBody(f), "application/x-www-form-urlencoded");
                if (r && json::parse(r->body)["ret"] == 200) ++paid; else ++refused;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(paid, 2) << "the packet and its double, once each";
    EXPECT_EQ(refused, 14);
    EXPECT_EQ(Balance(p), 6000);
}
