/*
 * Checks the Utils text, version and point helpers and HelpTool::FindItem with tables of inputs
 * and exact results, without a clock or any shared set-up.
 */
#include "game/core/Utils.h"

#include <gtest/gtest.h>

TEST(Utils, ToCNY) {
    // Cut toward zero to two decimals, but at least one decimal stays: 12000 gives 1.2, 10000
    // gives 1.0 and -12345 gives -1.23.
    struct Case { int64_t coins; const char* text; } cases[] = {
        {12345, "1.23"}, {12000, "1.2"}, {10000, "1.0"}, {0, "0.0"}, {99, "0.0"}, {-12345, "-1.23"}, {1234567, "123.45"}};
    for (auto& c : cases) EXPECT_EQ(Utils::ToCNY(c.coins), c.text) << c.coins;
}

TEST(Utils, CountDownTexts) {
    // Leading units that are zero are left out, but lower ones are kept: 75 s has no hours, while
    // 3600 s still shows its minutes and seconds. A type other than 0 or 1 gives an empty text.
    struct Case { int32_t sec; int32_t type; const char* text; } cases[] = {
        {75, 0, "01:15"}, {75, 1, "01分15秒"}, {5, 0, "05"}, {5, 1, "05秒"}, {3725, 0, "01:02:05"},
        {3725, 1, "01时02分05秒"}, {0, 0, "00"}, {3600, 1, "01时00分00秒"}, {75, 2, ""}};
    for (auto& c : cases) EXPECT_EQ(Utils::CountDown2TimeStr(c.sec, c.type), c.text) << c.sec << "/" << c.type;
}

TEST(Utils, TimeListOfADrawTime) {
    EXPECT_EQ(Utils::StrTime2TimeList("20:00:00", 2), (std::vector<int32_t>{20, 0, 2}));
    EXPECT_EQ(Utils::StrTime2TimeList("08:30:15", 0), (std::vector<int32_t>{8, 30, 15}));
    EXPECT_THROW(Utils::StrTime2TimeList("20:00", 0), std::invalid_argument);
}

TEST(Utils, TextWidth) {
    // A Chinese character counts as two, so these four are 8 wide. The result is true only above
    // the limit, not at it.
    EXPECT_TRUE(Utils::StrLengthSingle("乐听猜歌", 7));
    EXPECT_FALSE(Utils::StrLengthSingle("乐听猜歌", 8));
    EXPECT_FALSE(Utils::StrLengthSingle("abc", 3));
    EXPECT_TRUE(Utils::StrLengthSingle("abcd", 3));
    // Two characters take 4 of the 5 columns, and a third would need 6, so it is left out whole.
    EXPECT_EQ(Utils::SingleSubstring("乐听猜歌", 0, 5), "乐听");
    EXPECT_EQ(Utils::SingleSubstring("a乐b听", 1, 3), "乐b");
    EXPECT_EQ(Utils::SingleSubstring("abc", 5, 3), "");
}

TEST(Utils, CompareVersions) {
    // Only the parts that both versions have are compared.
    EXPECT_EQ(Utils::ComperaVersion("1.0", "1.0.5"), 0);
    EXPECT_GT(Utils::ComperaVersion("1.2.0", "1.1.9"), 0);
    // Parts compare as numbers, so 3 is less than 10.
    EXPECT_LT(Utils::ComperaVersion("1.0.3", "1.0.10"), 0);
    EXPECT_EQ(Utils::ComperaVersion("1.x", "1.0"), 0);
    EXPECT_EQ(Utils::ComperaVersion("2", ""), 2);
}

TEST(Utils, FilterPoint) {
    EXPECT_EQ(Utils::FilterPoint(0, 0, 1), 1);
    EXPECT_EQ(Utils::FilterPoint(900000, 0, 1000), 200);
    // The second argument selects the factor: at 900000 it is 0.2 for 0 and 0.4 for 1.
    EXPECT_EQ(Utils::FilterPoint(900000, 1, 1000), 400);
    EXPECT_EQ(Utils::FilterPoint(500000, 0, 1000), 1000);
    EXPECT_EQ(Utils::FilterPoint(200000000, 0, 1000), 1000) << "beyond the last threshold the first factor applies";
    EXPECT_EQ(Utils::FilterPoint(946000, 0, 1000), 1) << "0.0003 × 1000 is below 2";
}

TEST(HelpTool, FindItemGivesTheFirstMatch) {
    std::vector<int> list = {4, 7, 7, 9};
    EXPECT_EQ(HelpTool::FindItem(list, [](int v) { return v == 7; }), 1);
    EXPECT_EQ(HelpTool::FindItem(list, [](int v) { return v > 100; }), -1);
}
