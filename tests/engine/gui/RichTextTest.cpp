/*
 * Checks the UTF-8 codec and the rich text parser on plain strings, with no scene or renderer.
 * ParseRichText turns marked-up text into one StyledChar for each character shown. Most tests
 * first compare the text through Plain, which drops the styles, and then read the style fields by
 * index. The text check comes first with ASSERT because the indexes mean nothing if a tag was left
 * in or a character lost.
 */
#include "engine/gui/RichText.h"
#include "engine/gui/Utf8.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::gui;

namespace {
std::string Plain(const std::vector<StyledChar>& chars) {
    std::u32string s;
    for (auto& c : chars) s.push_back(c.code);
    return utf8::Encode(s);
}
}  // namespace

TEST(Utf8, RoundTripsChineseAndReplacesBadBytes) {
    // Eight characters and an emoji: 26 bytes in UTF-8 but 9 code points, the emoji being a single
    // char32_t.
    std::string s = "还差2首解锁红包😀";
    auto codes = utf8::Decode(s);
    EXPECT_EQ(codes.size(), 9u);
    EXPECT_EQ(utf8::Encode(codes), s);
    // a truncated three-byte sequence and a stray continuation byte
    auto bad = utf8::Decode(std::string("a\xE8\xBF") + "b\x80");
    // Each byte of the truncated sequence becomes its own U+FFFD, giving a, FFFD, FFFD, b, FFFD.
    // The literal is split because "\xBFb" would be read as one longer hex escape.
    ASSERT_EQ(bad.size(), 5u);
    EXPECT_EQ(bad[0], U'a');
    EXPECT_EQ(bad[1], 0xFFFDu);
    EXPECT_EQ(bad[3], U'b');
    EXPECT_EQ(bad[4], 0xFFFDu);
    // overlong encoding of '/'
    EXPECT_EQ(utf8::Decode("\xC0\xAF")[0], 0xFFFDu);
}

TEST(RichText, ColourTagColoursOnlyItsCharacters) {
    auto chars = ParseRichText("还差<color=#FF614E>2</color>首解锁红包");
    ASSERT_EQ(Plain(chars), "还差2首解锁红包");
    for (size_t i = 0; i < chars.size(); ++i) {
        // Indexes count shown characters only, so the digit is at 2 although its tag starts there
        // in the source.
        if (i == 2) {
            ASSERT_TRUE(chars[i].hasColor);
            EXPECT_EQ(chars[i].color.ToRGBA32(), 0xFF614EFFu);
        } else {
            EXPECT_FALSE(chars[i].hasColor) << i;
        }
    }
}

TEST(RichText, TagsInAnyCaseNestedAndWithAlpha) {
    auto chars = ParseRichText("<Color=#11223344>a<SIZE=40>b<b>c</B></size>d</COLOR>e");
    ASSERT_EQ(Plain(chars), "abcde");
    EXPECT_EQ(chars[0].color.ToRGBA32(), 0x11223344u);
    // Size 0 marks a character outside any size tag, which is why a written size of 0 is rejected
    // as malformed below.
    EXPECT_EQ(chars[0].size, 0);
    EXPECT_EQ(chars[1].size, 40);
    EXPECT_FALSE(chars[1].bold);
    EXPECT_TRUE(chars[2].bold);
    EXPECT_EQ(chars[2].size, 40);
    EXPECT_TRUE(chars[2].hasColor);
    EXPECT_FALSE(chars[3].bold);
    EXPECT_EQ(chars[3].size, 0);
    EXPECT_TRUE(chars[3].hasColor);
    EXPECT_FALSE(chars[4].hasColor);
}

TEST(RichText, MalformedAndUnknownTagsAreShownAsWritten) {
    struct Case { const char* in; const char* shown; };
    const Case cases[] = {
        {"<foo>x</foo>", "<foo>x</foo>"},
        {"a<color=#12>b", "a<color=#12>b"},          // bad colour value
        {"a<color=#GG0000>b", "a<color=#GG0000>b"},
        {"a</color>b", "a</color>b"},                // nothing to close
        {"1 < 2 > 0", "1 < 2 > 0"},
        {"a<b", "a<b"},
        {"<size=0>x</size>", "<size=0>x</size>"},
        {"<size=abc>x</size>", "<size=abc>x</size>"},
        {"<b=1>x</b>", "<b=1>x</b>"},
        {"<<b>x</b>", "<x"},
        {"<color=red>x</color>", "x"},
        {"<color=\"#FF0000\">x</color>", "x"},
        {"<color=#FF0000>open to the end", "open to the end"},
        {"<i>x</i>", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(Plain(ParseRichText(c.in)), c.shown) << c.in;
    // with rich text off every character is literal
    EXPECT_EQ(Plain(ParseRichText("<b>x</b>", false)), "<b>x</b>");
    EXPECT_EQ(StripRichText("<color=#FF0000>红</color>包"), "红包");
}

TEST(RichText, ClosingOuterTagClosesInnerOnes) {
    auto chars = ParseRichText("<color=#FF0000>a<b>b</color>c");
    ASSERT_EQ(Plain(chars), "abc");
    EXPECT_TRUE(chars[1].bold);
    EXPECT_TRUE(chars[1].hasColor);
    EXPECT_FALSE(chars[2].bold);
    EXPECT_FALSE(chars[2].hasColor);
    // the innermost of two colour tags closes first
    auto nested = ParseRichText("<color=#FF0000>a<color=#00FF00>b</color>c</color>");
    // Closing the inner tag brings the outer colour back: b is green, c is red again.
    EXPECT_EQ(nested[1].color.ToRGBA32(), 0x00FF00FFu);
    EXPECT_EQ(nested[2].color.ToRGBA32(), 0xFF0000FFu);
}
