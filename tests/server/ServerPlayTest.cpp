// Mini-games and cash.
#include "TestServer.h"

#include "engine/crypto/Crypto.h"

using namespace tq_test;

// ---------------------------------------------------------------------------------------------
// Mini-games

TEST_F(ServerFixture, ScratchAmountMustBeTheOfferedOneOrItsVideoMultiple) {
    Player p = NewPlayer("scratch");
    EXPECT_EQ(Post("/game/afterGuaGuaLe", {{"gold", "100"}}, &p)["ret"], 409) << "no card open";
    json before = Post("/game/beforeGuaGuaLe", {}, &p);
    ASSERT_EQ(before["ret"], 200);
    // Kept at 64 bits, since every amount posted below is worked out from this offer.
    const std::int64_t v = before["data"]["value"];
    ASSERT_GT(v, 0);
    EXPECT_EQ(Post("/game/beforeGuaGuaLe", {}, &p)["data"]["value"], v) << "reopening a card draws nothing new";
    // With an offer of 100 these are 200, 101, 500 and 0, all refused. The amounts taken are 300
    // below and four times the offer in the mixed session. A refusal must leave the card open, or
    // the good claim after the loop would fail too.
    for (std::int64_t bad : {2 * v, v + 1, 5 * v, std::int64_t{0}})
        EXPECT_EQ(Post("/game/afterGuaGuaLe", {{"gold", std::to_string(bad)}}, &p)["ret"], 409) << bad;
    json after = Post("/game/afterGuaGuaLe", {{"gold", std::to_string(3 * v)}}, &p);
    ASSERT_EQ(after["ret"], 200) << after.dump();
    // Exact equality needs a clock that stands still between the request and the check.
    EXPECT_EQ(after["data"]["guagualeDate"], clock_.NowMs());
    // The claim used the card up, so the same amount is refused now. The balance then shows a
    // single payment: 300 for an offer of 100, not 600.
    EXPECT_EQ(Post("/game/afterGuaGuaLe", {{"gold", std::to_string(3 * v)}}, &p)["ret"], 409);
    EXPECT_EQ(Balance(p), 3 * v);
    // A new batch only when the old one is due.
    EXPECT_EQ(Post("/game/update", {{"guaguale", "1"}}, &p)["ret"], 409);
    // 1800 * 1000 is 1,800,000 ms, half an hour, which is enough for the request just refused to
    // pass.
    clock_.Advance(1800 * 1000LL);
    EXPECT_EQ(Post("/game/update", {{"guaguale", "1"}}, &p)["ret"], 200);
    // A fresh login is needed before p.login is read, because what it held dates from before the
    // update.
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["guagualeCount"], 0);
}

// Twenty spins are answered with a running count, the twenty-first is refused, and a day later the
// count starts again at 1. Each spin must succeed before the next, or the counts that follow would
// mean nothing.
TEST_F(ServerFixture, RouletteStaysWithinTheDailyBudget) {
    Player p = NewPlayer("roulette");
    // A set drops repeats, so its size is the number of different prizes seen. More than two in
    // twenty spins shows that the wheel does not keep stopping at the same place.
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
    // A whole day forward lands on the next date whatever the hour was, so the test does not
    // depend on its starting time.
    clock_.Advance(kDayMs);
    EXPECT_EQ(Post("/game/lottery", {}, &p)["data"]["count"], 1);
    // Called for the check inside it, that the ledger adds up to the balance; the sum itself
    // depends on the dice and is not compared.
    Balance(p);
}

// Gives every possible result a prize above zero, so a drawn group has something to collect
// whatever numbers come up and the test need not know the draw beforehand.
class SureWinLottery : public ServerFixture {
    void Configure(server::ServerSettings& s) override {
        // The row is the number of main matches, 0 to 5, and the column is 0 or 1 for the extra
        // number missed or hit: two matches with the extra pay 1000. The table in the test below
        // repeats these values and must change with them.
        s.rules.lotteryPrizes = {{50, 60}, {100, 300}, {500, 1000}, {3000, 5000}, {20000, 50000}, {200000, 1000000}};
    }
};

TEST_F(SureWinLottery, GroupsWithinLimitDrawOnceAndPayOnce) {
    Player p = NewPlayer("lottery");
    json open = Post("/game/getNumber", {}, &p);
    ASSERT_EQ(open["ret"], 200);
    EXPECT_EQ(open["data"]["type"], 0);
    EXPECT_TRUE(open["data"]["currentNumber"].empty());
    // In turn: one number short, a repeated main number, a zero, an extra number of 60, a string
    // among the numbers, and no brackets. Just "not 200" is asked for, so the test does not fix
    // which error code each one gets.
    for (const char* bad : {"[1,2,3,4,5]", "[1,1,2,3,4,5]", "[0,2,3,4,5,6]", "[1,2,3,4,5,60]", "[1,2,3,4,5,\"6\"]", "1,2,3,4,5,6"})
        EXPECT_NE(Post("/game/selectNumber", {{"number", bad}}, &p)["ret"], 200) << bad;
    // The extra number runs from 1 to 10 beside the same five main ones. The first group,
    // [1,2,3,4,5,1], shows that the extra may equal a main number, though the main ones may not
    // repeat among themselves.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(Post("/game/selectNumber", {{"number", "[1,2,3,4,5," + std::to_string(i + 1) + "]"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/selectNumber", {{"number", "[1,2,3,4,5,6]"}}, &p)["ret"], 409) << "group limit";
    EXPECT_EQ(Post("/game/receiveReward", {}, &p)["ret"], 409) << "not drawn yet";
    ASSERT_EQ(Post("/game/getNumber", {}, &p)["data"]["currentNumber"].size(), 10u);

    // The step is 28,801,000 ms, eight hours and a second, so the choices above were made at noon,
    // well before the draw.
    clock_.Advance(8 * 3600 * 1000LL + 1000);  // 20:00:01 in China: drawn
    json drawn = Post("/game/getNumber", {}, &p);
    ASSERT_EQ(drawn["data"]["type"], 1) << drawn.dump();
    const auto& groups = drawn["data"]["currentNumber"];
    std::int64_t expected = 0;
    // The numbers arrive as a string that holds JSON, hence the second parse. The first group's
    // draw serves for all ten, since they belong to the same day.
    const auto luck = json::parse(groups[0]["luckNumbers"].get<std::string>());
    ASSERT_EQ(luck.size(), 6u);
    for (const auto& g : groups) {
        EXPECT_EQ(g["state"], 2);
        const auto nums = json::parse(g["numbers"].get<std::string>());
        int main = 0;
        // Order does not matter: each chosen number is compared with all five drawn ones. The
        // chosen five differ from each other, so main cannot pass 5 and stays a valid row of the
        // table.
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 5; ++k) main += nums[i] == luck[k];
        // The sixth number counts only against the sixth. If 3,1,20,30,40 and 7 were drawn, the
        // group 1,2,3,4,5 and 7 has two main matches and the extra, which is 1000.
        const bool extra = nums[5] == luck[5];
        const std::int64_t table[6][2] = {{50, 60}, {100, 300}, {500, 1000}, {3000, 5000}, {20000, 50000}, {200000, 1000000}};
        expected += table[main][extra ? 1 : 0];
    }
    // A drawn but uncollected result blocks new choices; the reward has to be received first.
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
    // The player has neither WeChat nor coins here, and the message names WeChat, so that check
    // comes first. Once bound, the same request fails for its coins instead.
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
    // These coins would cover the newcomer amount again, so the next refusal can only come from
    // its being allowed once.
    ASSERT_EQ(Post("/game/receiveRedPacketPointDouble", {}, &p)["ret"], 200);  // 3000 more
    EXPECT_EQ(Post("/game/redWithdraw", {{"redId", "1"}}, &p)["ret"], 409) << "the newcomer amount once";
    EXPECT_EQ(Post("/game/redWithdraw", {{"redId", "2"}}, &p)["ret"], 409) << "1 yuan needs 10000 coins";
    // Neither refused withdrawal took any coins.
    EXPECT_EQ(Balance(p), 3000);

    json history = Post("/game/redHistory", {{"code", p.code}}, &p);
    ASSERT_EQ(history["ret"], 200);
    ASSERT_EQ(history["data"].size(), 1u);
    // The winners list below shows this same withdrawal as "0.3", so the amount here is in
    // hundredths of a yuan.
    EXPECT_EQ(history["data"][0]["amount"], 30);
    EXPECT_EQ(history["data"][0]["createTime"], clock_.NowMs());
    EXPECT_EQ(Post("/game/redHistory", {{"code", "someone-else"}}, &p)["ret"], 409);
    json coins = Post("/game/diamondHistory", {{"code", p.code}}, &p);
    // Two entries, the packet and its doubling: the 3000 coins spent on the withdrawal are not
    // listed among them.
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
    // An empty code is a bad form and gets 400, while an account already taken is a conflict and
    // gets 409.
    EXPECT_EQ(Post("/wxBind", {{"jsCode", ""}}, &b)["ret"], 400);
}

TEST_F(ServerFixture, CashMissionOnceAtItsRankWithWeChat) {
    Player p = NewPlayer("cashtask");
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "1"}}, &p)["ret"], 409) << "rank 1 < goal 2";
    for (int level = 1; level <= 5; ++level) ASSERT_EQ(Win(p, level)["ret"], 200);  // rank 2 from level 6
    // The rank is now high enough, so the refusal moves on to the missing WeChat binding.
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "1"}}, &p)["msg"], "请先绑定微信");
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "wx"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "1"}}, &p)["ret"], 200);
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "1"}}, &p)["ret"], 409);
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "2"}}, &p)["ret"], 409);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["receivedCashIds"], json::array({1}));
    // A paid mission counts in redNum just as a withdrawal does.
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
    // The payment belongs to the first login of a later day, so the clock has to move before
    // logging in.
    clock_.Advance(kDayMs);
    ASSERT_EQ(Login(p)["ret"], 200);  // pays, but WeChat is not bound yet
    EXPECT_EQ(p.login["redNum"], 0);
    json bind = Post("/wxBind", {{"jsCode", "wx-activity"}}, &p);
    ASSERT_EQ(bind["ret"], 200);
    // Binding pays what the login could not, and its own reply already carries the new count.
    EXPECT_EQ(bind["data"]["redNum"], 1);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["redNum"], 1) << "paid once";
    // Next activity (2 yuan) opens after its wait of 2 days.
    EXPECT_EQ(Post("/game/update", {{"activityAmount", "2"}}, &p)["ret"], 409);
    clock_.Advance(2 * kDayMs);
    EXPECT_EQ(Post("/game/update", {{"activityAmount", "2"}}, &p)["ret"], 200);
}

// Mixes many sources of coins with one withdrawal and requires each step to succeed, so that a
// source which changed the balance without a ledger row would show up in the final sum.
TEST_F(ServerFixture, LedgerSumEqualsBalanceAfterAMixedSession) {
    Player p = NewPlayer("mixed");
    // Brings in the 3000 coins that the withdrawal near the end needs, whatever the dice give in
    // between.
    ASSERT_EQ(Post("/game/receiveRedPacketPoint", {}, &p)["ret"], 200);
    ASSERT_EQ(Post("/game/signDay", {{"isDouble", "1"}, {"signDayNum", "1"}}, &p)["ret"], 200);
    for (int level = 1; level <= 6; ++level) ASSERT_EQ(Win(p, level)["ret"], 200);
    ASSERT_EQ(Win(p, 6, true)["ret"], 200);
    ASSERT_EQ(Post("/game/update", {{"adType", "0"}, {"redEnergy", "1"}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/game/receiveTask", {{"taskId", "1"}, {"isDouble", "0"}}, &p)["ret"], 200);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Post("/game/lottery", {}, &p)["ret"], 200);
    json b = Post("/game/beforeGuaGuaLe", {}, &p);
    // Four times the offer is the other accepted multiple; the scratch test above uses three.
    ASSERT_EQ(Post("/game/afterGuaGuaLe", {{"gold", std::to_string(b["data"]["value"].get<int>() * 4)}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "mixed"}}, &p)["ret"], 200);
    ASSERT_EQ(Post("/game/redWithdraw", {{"redId", "1"}}, &p)["ret"], 200);
    EXPECT_NE(Post("/game/redWithdraw", {{"redId", "1"}}, &p)["ret"], 200);
    const std::int64_t balance = Balance(p);  // asserts ledger sum == balance
    EXPECT_GT(balance, 0);
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(p.login["diamond"], balance);
}
