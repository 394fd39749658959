/*
 * Checks how JSON text becomes the game's static configuration tables, and how single values are
 * read when their type is not the expected one. The DataUtil tests fix the conversion rules first;
 * the ConfigInfo tests then parse one full sample, or a damaged copy of it, and read the resulting
 * static tables. Because those tables belong to the class and not to an object, the fixture resets
 * them around its tests.
 */
#include "game/core/ConfigInfo.h"
#include "game/core/DataUtil.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// A complete configuration with some odd values built in: ad_restore_num is a string, one goal is
// 1.5, one is_new is 2, and the second redpocket row lacks its sums and rewards. Tests change
// their own copy and dump it back to text.
json FullConfig() {
    return json::parse(R"({
      "hp": {"init": 5, "max": 5, "restore_time": 600, "restore_num": 1, "ad_restore_num": "2"},
      "onlineReward": {"day_times": 3, "max_times": 5, "reward_num": 100, "need_time": 60},
      "guaguale": {"refresh_time": 3600.5},
      "lucky_number": {"draw_time": "20:00:00"},
      "ad_platform_weights": {"quanpingshiping": [1, 2]},
      "cash": [{"id": 1, "cash_num": 0.3, "cash_need": 3000, "is_new": 1},
               {"id": 2, "cash_num": 5, "cash_need": 50000, "is_new": 2}],
      "cash_task": [{"id": 1, "goal": 3, "reward": 0.5}],
      "figure": [{"id": 1, "figure": 0, "level": 1, "reward_num": 0, "reward_type": 0}],
      "redpocket": [{"redpocket": [1, 1], "id": 1, "interval": 3, "sum_min": 1, "sum_max": 2, "reward_min": 10, "reward_max": 20},
                    {"redpocket": [2, 5], "id": 2, "interval": 5}],
      "task": [{"id": 1, "type": 1, "goal": 1.5, "reward": 300, "text": "答对5首歌"},
               {"id": 2, "type": 1, "goal": 3.0, "reward": 300}],
      "sign": [{"id": 1, "reward": 100}, {"id": 2, "reward": 200}],
      "need_phone_shard": 100, "lottery_count": 20,
      "lottery_items": [{"id": 1, "type": 2, "name": "金币", "num": 500}, {"id": 2, "type": 1, "name": "碎片", "num": 1}],
      "activity_amounts": [{"amount": 10, "need_day": 3}, {"amount": 20, "need_day": 7}],
      "notice_time": 5
    })");
}

// Resetting on both sides keeps a test from seeing tables an earlier one parsed and from leaving
// its own behind.
class ConfigInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ConfigInfo::Reset(); }
    void TearDown() override { ConfigInfo::Reset(); }
};

}  // namespace

TEST(DataUtil, TextFormRulesOfTheIntegerGetter) {
    json dic = json::parse(R"({"a": 5, "b": "12", "c": 1.5, "d": 3.0, "e": 4294967296, "f": null, "g": " -7 ", "h": true, "i": "x"})");
    // A value counts when it is a whole number that fits 32 bits, also when written as text: "12"
    // gives 12, " -7 " gives -7 despite the spaces, and 3.0 gives 3. The rest fall back to the
    // default -1, among them 1.5, true, null and 4294967296, which is 2^32 and would become 0 if
    // it were cut to 32 bits.
    struct Case { const char* key; int32_t expected; } cases[] = {
        {"a", 5}, {"b", 12}, {"c", -1}, {"d", 3}, {"e", -1}, {"f", -1}, {"g", -7}, {"h", -1}, {"i", -1}, {"missing", -1}};
    for (auto& c : cases) EXPECT_EQ(DataUtil::TryGetInt(dic, c.key, -1), c.expected) << c.key;
    EXPECT_EQ(DataUtil::TryGetInt(json::parse(R"({"x": 2147483647})"), "x", 0), 2147483647);
    // The lowest 32-bit value is written as a subtraction because 2147483648 by itself does not
    // fit an int. The next line goes one past the upper end and gets the default.
    EXPECT_EQ(DataUtil::TryGetInt(json::parse(R"({"x": -2147483648})"), "x", 0), -2147483647 - 1);
    EXPECT_EQ(DataUtil::TryGetInt(json::parse(R"({"x": 2147483648})"), "x", 0), 0);
}

TEST(DataUtil, FloatAndStringGetters) {
    json dic = json::parse(R"({"a": 5, "b": 0.25, "c": "0.5", "d": "abc", "e": null, "f": 3.0, "g": false})");
    EXPECT_FLOAT_EQ(DataUtil::TryGetFloat(dic, "a", -1), 5.0f);
    EXPECT_FLOAT_EQ(DataUtil::TryGetFloat(dic, "b", -1), 0.25f);
    EXPECT_FLOAT_EQ(DataUtil::TryGetFloat(dic, "c", -1), 0.5f);
    EXPECT_FLOAT_EQ(DataUtil::TryGetFloat(dic, "d", -1), -1.0f);
    EXPECT_EQ(DataUtil::TryGetString(dic, "d", "def"), "abc");
    EXPECT_EQ(DataUtil::TryGetString(dic, "e", "def"), "def");
    EXPECT_EQ(DataUtil::TryGetString(dic, "a", "def"), "5");
    // Text forms follow their own rules: 3.0 loses its fraction and becomes "3", and false becomes
    // "False" with a capital. Null is treated like a missing key and gives the default.
    EXPECT_EQ(DataUtil::TryGetString(dic, "f", "def"), "3");
    EXPECT_EQ(DataUtil::TryGetString(dic, "b", "def"), "0.25");
    EXPECT_EQ(DataUtil::TryGetString(dic, "g", "def"), "False");
    EXPECT_EQ(DataUtil::TryGetString(dic, "missing", "def"), "def");
}

TEST_F(ConfigInfoTest, ParsesEveryTable) {
    ASSERT_TRUE(ConfigInfo::SetStaticConfig(FullConfig().dump()));
    // Asserted before the pointer is used, since going on with a null one would crash the test
    // instead of failing it.
    ASSERT_TRUE(ConfigInfo::HpConfig);
    EXPECT_EQ(ConfigInfo::HpConfig->Init, 5);
    EXPECT_EQ(ConfigInfo::HpConfig->RestoreTime, 600);
    EXPECT_EQ(ConfigInfo::HpConfig->AdRestoreNum, 2);
    EXPECT_EQ(ConfigInfo::OnlineRewardConfig->NeedTime, 60);
    EXPECT_FLOAT_EQ(ConfigInfo::GuaGuaLeRefreshTime, 3600.5f);
    EXPECT_EQ(ConfigInfo::LuckyNumberRefreshTime, "20:00:00");
    EXPECT_EQ(ConfigInfo::AdWeights["quanpingshiping"][1], 2);
    ASSERT_EQ(ConfigInfo::CashConfigs.size(), 2u);
    EXPECT_FLOAT_EQ(ConfigInfo::CashConfigs[0].CashNum, 0.3f);
    EXPECT_TRUE(ConfigInfo::CashConfigs[0].IsNew);
    EXPECT_FALSE(ConfigInfo::CashConfigs[1].IsNew) << "only 1 marks a new amount";
    EXPECT_FLOAT_EQ(ConfigInfo::CashTasks[0].Reward, 0.5f);
    ASSERT_EQ(ConfigInfo::TaskConfigs.size(), 2u);
    EXPECT_EQ(ConfigInfo::TaskConfigs[0].Goal, 0) << "1.5 is not a whole number";
    EXPECT_EQ(ConfigInfo::TaskConfigs[1].Goal, 3);
    EXPECT_EQ(ConfigInfo::TaskConfigs[0].Text, "答对5首歌");
    // The second task row has no text field, and that gives an empty string, not a parse error.
    EXPECT_EQ(ConfigInfo::TaskConfigs[1].Text, "");
    EXPECT_EQ(ConfigInfo::SignConfigs.size(), 2u);
    EXPECT_EQ(ConfigInfo::LotteryConfig->Need_Phone_Shard, 100);
    EXPECT_EQ(ConfigInfo::LotteryConfig->Lottery_Count, 20);
    EXPECT_EQ(ConfigInfo::LotteryConfig->GetItemType(1), 2);
    // No lottery item has the id 99, and the lookup answers 0 for it.
    EXPECT_EQ(ConfigInfo::LotteryConfig->GetItemType(99), 0);
    EXPECT_EQ(ConfigInfo::LotteryConfig->Items[0].Name, "金币");
    EXPECT_EQ(ConfigInfo::AmountConfig->Items.size(), 2u);
    EXPECT_EQ(ConfigInfo::Notice_Time, 5);
    EXPECT_EQ(ConfigInfo::RedpocketConfigs[0].SumMan, 2);
}

TEST_F(ConfigInfoTest, SecondParseNeverMixesRows) {
    ASSERT_TRUE(ConfigInfo::SetStaticConfig(FullConfig().dump()));
    json shorter = FullConfig();
    // The first parse left two cash rows and this one brings a single row. The tables must be
    // replaced, not extended: appending would give three cash rows, and four lottery items instead
    // of two.
    shorter["cash"] = json::parse(R"([{"id": 9, "cash_num": 1, "cash_need": 10000, "is_new": 0}])");
    ASSERT_TRUE(ConfigInfo::SetStaticConfig(shorter.dump()));
    ASSERT_EQ(ConfigInfo::CashConfigs.size(), 1u);
    EXPECT_EQ(ConfigInfo::CashConfigs[0].Id, 9);
    EXPECT_EQ(ConfigInfo::LotteryConfig->Items.size(), 2u);
}

TEST_F(ConfigInfoTest, RedPocketRowByCount) {
    ASSERT_TRUE(ConfigInfo::SetStaticConfig(FullConfig().dump()));
    // Rows cover inclusive ranges, [1, 1] and [2, 5], so 2 and 5 both find row 2. A count of 0
    // lies below the first range but still gets row 1, while 6 is past the last and gets null,
    // written here as id 0.
    struct Case { int32_t count; int32_t id; } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 2}, {6, 0}};
    for (auto& c : cases) {
        const RedpocketConfig* row = ConfigInfo::GetRedPocketCfg(c.count);
        if (c.id == 0) EXPECT_EQ(row, nullptr) << c.count;
        else {
            ASSERT_NE(row, nullptr) << c.count;
            EXPECT_EQ(row->Id, c.id) << c.count;
        }
    }
}

TEST_F(ConfigInfoTest, BrokenFilesAreReportedAndKeepWhatWasParsed) {
    engine::LogCapture log;
    std::string error;
    EXPECT_FALSE(ConfigInfo::SetStaticConfig("{not json", &error));
    EXPECT_NE(error.find("config.json"), std::string::npos);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "config.json could not be read"));

    // Tasks are read before the sign table, so when sign is absent the two tasks are already
    // stored and the sign list is still empty. The error names the absent key.
    json missing = FullConfig();
    missing.erase("sign");
    EXPECT_FALSE(ConfigInfo::SetStaticConfig(missing.dump(), &error));
    EXPECT_NE(error.find("\"sign\""), std::string::npos);
    EXPECT_EQ(ConfigInfo::TaskConfigs.size(), 2u) << "tables before the fault stay";
    EXPECT_TRUE(ConfigInfo::SignConfigs.empty());

    json wrongType = FullConfig();
    wrongType["redpocket"][0]["redpocket"] = 3;
    EXPECT_FALSE(ConfigInfo::SetStaticConfig(wrongType.dump(), &error));
    EXPECT_NE(error.find("redpocket"), std::string::npos);

    // The music table must be an array of objects: a lone object and an array of numbers are both
    // refused and leave the list empty.
    EXPECT_FALSE(ConfigInfo::SetMusicConfig("{\"id\": 1}", &error));
    EXPECT_FALSE(ConfigInfo::SetMusicConfig("[1, 2]", &error));
    EXPECT_TRUE(ConfigInfo::MusicConfigList.empty());
    EXPECT_TRUE(ConfigInfo::SetMusicConfig(R"([{"id": 1, "answer": 2, "1": "a", "2": "b", "3": "c"}])"));
    EXPECT_EQ(ConfigInfo::MusicConfigList.size(), 1u);
}

TEST_F(ConfigInfoTest, ActivityLookups) {
    ASSERT_TRUE(ConfigInfo::SetStaticConfig(FullConfig().dump()));
    auto& amounts = *ConfigInfo::AmountConfig;
    EXPECT_EQ(amounts.GetActivity(20), (AmountConfig::Item{20, 7}));
    // An unknown amount comes back as given with 0 days. The default is the first item, {10, 3},
    // and a config without items answers {0, 0}.
    EXPECT_EQ(amounts.GetActivity(99), (AmountConfig::Item{99, 0}));
    EXPECT_EQ(amounts.GetDefualtActivity(), (AmountConfig::Item{10, 3}));
    EXPECT_EQ(AmountConfig().GetDefualtActivity(), (AmountConfig::Item{0, 0}));
}
