#include "ClientFixture.h"
#include "tests/support/FakeServer.h"

#include "engine/base/Log.h"
#include "game/core/GameMgr.h"

using namespace tq_client_test;
using nlohmann::json;

// A login reply without one of the record's keys leaves the player as before and offers the login
// again; the start-up goes on once a complete reply comes.
TEST_F(ClientFixture, ALoginReplyMissingAKeyChangesNothingAndOffersARetry) {
    tq_test_support::FakeServer fake;
    int calls = 0;
    fake.http.Post("/login", [&](const httplib::Request&, httplib::Response& res) {
        ++calls;
        json data = json::parse(R"({"playerId": 9, "diamond": 50, "serverTime": 0, "level": 4, "userLevel": 1,
            "signDayNum": 0, "hp": 5, "addHpTime": 0, "nickName": "p", "cashId": 0, "phoneShard": 0,
            "lastLotteryCount": 0, "lastLotteryDate": 0, "activityAmount": 0, "activityDate": 0, "registerDate": 0,
            "taskIds": [], "receivedCashIds": [], "redEnergy": 1, "doubleDiamond": 0, "double": false,
            "adRedCount": 0, "redNum": 0, "wxOpenid": null, "headUrl": "default", "guagualeDate": 0,
            "guagualeCount": 0})");
        if (calls == 1) data.erase("hp");
        res.set_content(json{{"ret", 200}, {"msg", "成功"}, {"data", data}}.dump(), "application/json");
    });
    Configuration::UseServer(fake.Start());

    GameMgr game;  // not in the scene: only its login is used here
    engine::LogCapture log;
    game.Login();
    ASSERT_TRUE(RunUntil([&] { return floatPage_->IsShowing(); }));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "\"hp\""));
    EXPECT_EQ(UserInfo::PlayerID, -1) << "nothing of the incomplete reply is kept";
    EXPECT_EQ(UserInfo::DiamondCnt, 0);

    floatPage_->Enter_Fun();
    ASSERT_TRUE(RunUntil([&] { return UserInfo::PlayerID == 9; }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(UserInfo::NowLevel, 5);
    EXPECT_FALSE(floatPage_->IsShowing());
}
