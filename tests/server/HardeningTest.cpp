// The server against hostile or stale input: numbers that do not fit, old sessions.
#include "TestServer.h"

using namespace tq_test;

TEST_F(ServerFixture, LuckyNumbersThatDoNotFitAreRefusedBeforeNarrowing) {
    Player p = NewPlayer("wide-numbers");
    // 4294967297 = 2^32 + 1 would become 1 in 32 bits; the others wrap or overflow likewise.
    for (const char* bad : {"[4294967297,2,3,4,5,6]", "[1,2,3,4,5,4294967297]", "[1,2,3,4,5,-4294967295]",
                            "[1,2,3,4,5,18446744073709551615]", "[1,2,3,4,5,9223372036854775807]"}) {
        json r = Post("/game/selectNumber", {{"number", bad}}, &p);
        EXPECT_EQ(r["ret"], 409) << bad;
        EXPECT_EQ(r["msg"], "号码超出范围") << bad;
    }
    json open = Post("/game/getNumber", {}, &p);
    ASSERT_EQ(open["ret"], 200);
    EXPECT_TRUE(open["data"]["currentNumber"].empty()) << "nothing was stored";
    EXPECT_EQ(Post("/game/selectNumber", {{"number", "[1,2,3,4,5,59]"}}, &p)["ret"], 200);
}

TEST_F(ServerFixture, SessionsExpireAfterTheSettingAndALoginRenewsThem) {
    Player p = NewPlayer("old-session");
    clock_.Advance(30 * kDayMs - 1000);
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 200) << "still within 30 days";
    clock_.Advance(2000);
    json stale = Post("/game/getNumber", {}, &p);
    EXPECT_EQ(stale["ret"], 403);
    EXPECT_EQ(stale["msg"], "登录已失效，请重新进入游戏");
    ASSERT_EQ(Login(p)["ret"], 200);
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 200);
}

class ShortSessionServer : public ServerFixture {
    void Configure(server::ServerSettings& s) override { s.rules.sessionDays = 2; }
};

TEST_F(ShortSessionServer, SessionAgeIsASetting) {
    Player p = NewPlayer("short-session");
    clock_.Advance(2 * kDayMs + 1);
    EXPECT_EQ(Post("/game/getNumber", {}, &p)["ret"], 403);
}
