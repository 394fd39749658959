/*
 * Checks how a login reply is validated and copied into the static UserInfo fields, and how the
 * red pocket row is looked up from them. A reply first goes through MissingLoginKey, which names a
 * missing key or returns an empty text, and then through ApplyLogin. As the fields are shared by
 * the whole program, the fixture resets them around each test.
 */
#include "game/core/UserInfo.h"

#include "engine/base/Clock.h"
#include "game/core/ConfigInfo.h"

#include <gtest/gtest.h>

using nlohmann::json;
using engine::DateTime;

namespace {

// A complete reply with awkward values: level 0, null texts, and a diamond count too large for 32
// bits. Each call parses it anew, so a test can alter its own copy.
json LoginData() {
    return json::parse(R"({
      "playerId": 1001, "diamond": 123456789012, "serverTime": 0, "level": 0, "userLevel": 2,
      "signDayNum": 3, "hp": 4, "addHpTime": 60000, "nickName": null, "cashId": 7, "phoneShard": 12,
      "lastLotteryCount": 5, "lastLotteryDate": 0, "activityAmount": 10, "activityDate": 86400000,
      "registerDate": 0, "taskIds": [1, 2], "receivedCashIds": [3], "redEnergy": 6, "doubleDiamond": 2,
      "double": true, "adRedCount": 4, "redNum": 1, "wxOpenid": null, "headUrl": "default",
      "guagualeDate": 0, "guagualeCount": 2
    })");
}

class UserInfoTest : public ::testing::Test {
protected:
    void SetUp() override { UserInfo::Reset(); }
    void TearDown() override { UserInfo::Reset(); }
    // London separates three cases at the epoch: 01:00 in the device zone, 00:00 in UTC and 08:00
    // in the fixed zone.
    engine::ScopedClock clock_{std::make_shared<engine::ManualClock>(0, *engine::TimeZone::Named("Europe/London"))};
};

}  // namespace

TEST_F(UserInfoTest, FreshStartValues) {
    EXPECT_EQ(UserInfo::PlayerID, -1);
    EXPECT_EQ(UserInfo::NowBlood, 3);
    EXPECT_EQ(UserInfo::RedMax, 10);
    EXPECT_EQ(UserInfo::RedProgress, 1);
    EXPECT_EQ(UserInfo::DiamondCnt, 0);
    EXPECT_TRUE(UserInfo::ReceivedTaskIds.empty());
    EXPECT_FALSE(UserInfo::WXOpenid.has_value());
}

TEST_F(UserInfoTest, LoginFillsEveryField) {
    json data = LoginData();
    ASSERT_EQ(UserInfo::MissingLoginKey(data), "");
    // The return value is the reply's headUrl.
    EXPECT_EQ(UserInfo::ApplyLogin(data), "default");
    EXPECT_EQ(UserInfo::PlayerID, 1001);
    EXPECT_EQ(UserInfo::DiamondCnt, 123456789012);
    EXPECT_EQ(UserInfo::NowLevel, 1) << "level 0 is the first level";
    EXPECT_EQ(UserInfo::PlayerLevel, 2);
    EXPECT_EQ(UserInfo::NowBlood, 4);
    // A null nickName becomes an empty text, while a null wxOpenid stays without a value.
    EXPECT_EQ(UserInfo::UserAlias, "");
    EXPECT_FALSE(UserInfo::WXOpenid.has_value());
    EXPECT_TRUE(UserInfo::IsDouble);
    EXPECT_EQ(UserInfo::RedProgress, 6);
    EXPECT_EQ(UserInfo::AdRedCount, 4);
    EXPECT_EQ(UserInfo::guagualeCount, 2);
    // London was one hour ahead of UTC at the epoch (British Standard Time).
    EXPECT_EQ(UserInfo::ServerTime, DateTime::FromParts(1970, 1, 1, 1, 0, 0));
    EXPECT_EQ(UserInfo::AddHpTime, DateTime::FromParts(1970, 1, 1, 1, 1, 0));
    // The lottery and activity dates use the fixed zone eight hours ahead of UTC, unlike the
    // server and hp times above, which follow the device.
    EXPECT_EQ(UserInfo::LastLotteryDate, DateTime::FromParts(1970, 1, 1, 8, 0, 0));
    EXPECT_EQ(UserInfo::ActivityDate, DateTime::FromParts(1970, 1, 2, 8, 0, 0));
}

TEST_F(UserInfoTest, RepeatedLoginAppendsIdsThatBehaveAsSets) {
    json data = LoginData();
    UserInfo::ApplyLogin(data);
    // The second login adds the same ids again, so callers should ask HasTaskId and HasCashId and
    // not count the list entries.
    UserInfo::ApplyLogin(data);
    EXPECT_TRUE(UserInfo::HasTaskId(1));
    EXPECT_TRUE(UserInfo::HasTaskId(2));
    EXPECT_FALSE(UserInfo::HasTaskId(3));
    EXPECT_TRUE(UserInfo::HasCashId(3));
    data["wxOpenid"] = "o-123";
    // The task list is optional, and a reply without it is still applied.
    data.erase("taskIds");
    UserInfo::ApplyLogin(data);
    EXPECT_EQ(UserInfo::WXOpenid.value_or(""), "o-123");
}

TEST_F(UserInfoTest, MissingKeysAreNamed) {
    for (const std::string& key : UserInfo::LoginKeys()) {
        // Starts from a full reply each time, so exactly one key is missing and the answer is
        // unambiguous.
        json data = LoginData();
        data.erase(key);
        EXPECT_EQ(UserInfo::MissingLoginKey(data), key);
    }
    json optional = LoginData();
    optional.erase("taskIds");
    optional.erase("receivedCashIds");
    EXPECT_EQ(UserInfo::MissingLoginKey(optional), "");
    // An array has no keys at all, so the first required one is reported.
    EXPECT_EQ(UserInfo::MissingLoginKey(json::array()), "playerId");
}

TEST_F(UserInfoTest, RedPocketRowFollowsTheCompletedBars) {
    ConfigInfo::Reset();
    ConfigInfo::RedpocketConfigs.resize(2);
    ConfigInfo::RedpocketConfigs[0].Redpocket = {1, 1};
    ConfigInfo::RedpocketConfigs[0].Id = 1;
    // The pair is an inclusive range of counts: 5 still finds this row and 6 finds none, which
    // gives a null pointer. A count of 0 gets the first row although that row begins at 1.
    ConfigInfo::RedpocketConfigs[1].Redpocket = {2, 5};
    ConfigInfo::RedpocketConfigs[1].Id = 2;
    UserInfo::AdRedCount = 0;
    EXPECT_EQ(ConfigInfo::GetRedPocketCfg()->Id, 1);
    UserInfo::AdRedCount = 5;
    EXPECT_EQ(ConfigInfo::GetRedPocketCfg()->Id, 2);
    UserInfo::AdRedCount = 6;
    EXPECT_EQ(ConfigInfo::GetRedPocketCfg(), nullptr);
    // The fixture resets UserInfo but not this table.
    ConfigInfo::Reset();
}

TEST(SettingKeys, DefaultsOfAFreshInstallAreTheReadersBusiness) {
    // The player id is part of the key, so players on one device have separate entries.
    EXPECT_EQ(SettingKeys::LastSign(1001), "lastSign_1001");
}
