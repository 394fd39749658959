// The mission and cash-mission claims under the request key: the reply is kept with the payment,
// so a resend after a lost reply is answered with it and pays nothing; a new request for the same
// claim is refused once it was paid.
#include "TestServer.h"

using namespace tq_test;

class TaskClaimKeyTest : public ServerFixture {
protected:
    void WinLevels(Player& p, int n) {
        for (int level = 1; level <= n; ++level) ASSERT_EQ(Win(p, level)["ret"], 200) << level;
    }
    // Cash paid to the player so far, in fen, from the cash history the game shows.
    std::int64_t CashFen(Player& p) {
        json h = Post("/game/redHistory", {{"code", p.code}}, &p);
        EXPECT_EQ(h["ret"], 200) << h.dump();
        std::int64_t fen = 0;
        for (const auto& row : h["data"]) fen += row["amount"].get<std::int64_t>();
        return fen;
    }
};

TEST_P(TaskClaimKeyTest, ALostReplyIsAnsweredByTheResendAndAFreshRequestIsRefused) {
    struct Case {
        const char* name;
        std::string path;
        protocol::Fields fields;
        const char* refusal;     // what a fresh request for the same claim gets afterwards
        std::int64_t coins;      // coins the claim pays
        std::int64_t fen;        // cash it pays
    };
    const std::vector<Case> cases = {
        {"mission", "/game/receiveTask", {{"taskId", "1"}, {"isDouble", "0"}}, "任务奖励已领取", 200, 0},
        {"mission double", "/game/receiveTask", {{"taskId", "1"}, {"isDouble", "1"}}, "翻倍奖励已领取", 200, 0},
        {"cash mission", "/game/receiveCashTask", {{"cashId", "1"}}, "该现金任务已领取", 0, 30},
    };
    Player p = NewPlayer("task-keys");
    WinLevels(p, 5);
    ASSERT_EQ(Post("/wxBind", {{"jsCode", "wx-task-keys"}}, &p)["ret"], 200);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "task-claim-" + std::to_string(n++) + "-0123456789abcdef0123456789";
        const std::int64_t coins = Balance(p);
        const std::int64_t fen = CashFen(p);
        const int keys = server_->GetGame().RequestKeyCount();
        std::atomic<int> dropped{0};
        server_->SetReplyFault([&](const std::string& path) { return path == c.path && dropped++ == 0; });
        const Answer lost = PostKeyed(c.path, c.fields, p, key);
        server_->SetReplyFault(nullptr);
        EXPECT_EQ(lost.status, 500) << "the reply was lost after the commit";
        // The payment and the kept reply were committed together.
        EXPECT_EQ(Balance(p), coins + c.coins);
        EXPECT_EQ(CashFen(p), fen + c.fen);
        EXPECT_EQ(server_->GetGame().RequestKeyCount(), keys + 1);

        const Answer resent = PostKeyed(c.path, c.fields, p, key);
        ASSERT_EQ(resent.body["ret"], 200) << resent.body.dump() << ": a resend is not refused after it paid";
        if (c.coins) {
            EXPECT_EQ(resent.body["data"]["diamondTotal"], coins + c.coins);
        }
        EXPECT_EQ(Balance(p), coins + c.coins) << "paid once";
        EXPECT_EQ(CashFen(p), fen + c.fen) << "paid once";

        const Answer fresh = PostKeyed(c.path, c.fields, p, key + "-new");
        EXPECT_EQ(fresh.body["msg"], c.refusal);
        EXPECT_EQ(Balance(p), coins + c.coins);
        EXPECT_EQ(server_->GetGame().RequestKeyCount(), keys + 1) << "a refusal keeps no reply";
    }
}

TEST_P(TaskClaimKeyTest, ClaimsBeforeTheirGoalAreRefusedAndPayNothing) {
    Player p = NewPlayer("task-early");
    struct Case {
        std::string path;
        protocol::Fields fields;
        const char* refusal;
    };
    const Case cases[] = {
        {"/game/receiveTask", {{"taskId", "1"}, {"isDouble", "0"}}, "任务还没有完成"},
        {"/game/receiveTask", {{"taskId", "1"}, {"isDouble", "1"}}, "请先领取任务奖励"},
        {"/game/receiveCashTask", {{"cashId", "1"}}, "等级还没有达到要求"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const Answer a = PostKeyed(c.path, c.fields, p, "early-" + std::to_string(n++) + "-0123456789abcdef");
        EXPECT_EQ(a.body["msg"], c.refusal) << c.path;
    }
    EXPECT_EQ(Balance(p), 0);
    EXPECT_EQ(CashFen(p), 0);
    WinLevels(p, 5);
    EXPECT_EQ(Post("/game/receiveCashTask", {{"cashId", "1"}}, &p)["msg"], "请先绑定微信");
    EXPECT_EQ(CashFen(p), 0);
}

TQ_ON_EVERY_STORE(TaskClaimKeyTest);
