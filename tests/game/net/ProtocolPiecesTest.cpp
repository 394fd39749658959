/*
 * Checks small parts of the client without opening a connection: password-based text encryption,
 * the digest text, the choice of server address and role, and the reply size limits. The
 * encryption and digest cases call static functions and compare texts. One configuration case
 * fills in an object of its own, while the last writes a record to a temporary folder and loads it
 * into the shared instance. That case therefore ends with a reset, so the loaded limits do not
 * reach tests that run later in the same process.
 */
#include "tests/support/TempDir.h"
#include "game/core/Utils.h"
#include "game/net/AESUtil.h"
#include "game/net/Configuration.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <fstream>

// The padding is the character '0', not a zero byte: "abc" gets thirteen of them to reach 16
// characters.
TEST(AESUtil, ShortPasswordsArePaddedWithZerosOnTheLeft) {
    auto a = AESUtil::Encrypt("乐听猜歌", "abc");
    auto b = AESUtil::Encrypt("乐听猜歌", "0000000000000abc");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(AESUtil::Decrypt(*a, "abc").value_or(""), "乐听猜歌");
}

TEST(AESUtil, EdgeCasesGiveEmptyTextsOrNone) {
    // The "?" fallback tells an empty text from no value at all: a password of 20 characters must
    // give the former.
    EXPECT_EQ(AESUtil::Encrypt("x", "01234567890123456789").value_or("?"), "");
    EXPECT_EQ(AESUtil::Decrypt("AAAA", "01234567890123456789").value_or("?"), "") << "the cipher is not touched";
    EXPECT_EQ(AESUtil::Encrypt("", "abc").value_or("?"), "");
    engine::LogCapture log;
    EXPECT_FALSE(AESUtil::Decrypt("not base64!", "abc").has_value());
    // This text is valid base64, so it gets past the decoding that stops the line above and fails
    // later, at the padding. Each failure has to leave a line in the log.
    EXPECT_FALSE(AESUtil::Decrypt("AAAAAAAAAAAAAAAAAAAAAA==", "abc").has_value()) << "wrong padding";
    EXPECT_GE(log.Lines().size(), 2u);
}

TEST(Utils, DigestTextDropsLeadingZerosOfEachByte) {
    // MD5("a") = 0cc175b9c0f1b6a831c399e269772661: the first byte 0x0c prints as "c".
    EXPECT_EQ(Utils::GetStringMD5("a"), "cc175b9c0f1b6a831c399e269772661");
    // MD5("") = d41d8cd98f00b204e9800998ecf8427e: 0x00 prints "0", 0x04 prints "4", 0x09 prints "9".
    EXPECT_EQ(Utils::GetStringMD5(""), "d41d8cd98f0b24e980998ecf8427e");
}

TEST(Configuration, ServerChoiceAndRoles) {
    Configuration c;
    c.LocalServerAddr = "L";
    c.TestServerAddr = "T";
    c.FormalServerAddr = "F";
    c.Server = IP::Local;
    EXPECT_EQ(c.ServerAddr(), "L");
    c.Server = IP::Test;
    EXPECT_EQ(c.ServerAddr(), "T");
    c.SetNormalServer();
    EXPECT_EQ(c.ServerAddr(), "F");
    c.Mens = {"a", "b", "c"};
    engine::LogCapture log;
    EXPECT_EQ(c.GetARole(-4), "a");
    // Three roles have the indexes 0 to 2, so 4 is replaced by 1, as 4 mod 3 gives, and the
    // replacement is logged. The negative index above gives the first role.
    EXPECT_EQ(c.GetARole(4), "b");
    EXPECT_TRUE(log.Contains("请求的下标不存在:4 已自动替换为存在的下标:1"));
}

TEST(Configuration, ReplyLimitsComeFromTheRecordAndMustBePositive) {
    tq_test_support::TempDir dir;
    const std::string path = dir.Path() + "/Configuration.json";
    auto write = [&](const std::string& text) { std::ofstream(path) << text; };

    write(R"({"MaxSongBytes": 1000, "MaxJsonBytes": 200, "MaxImageBytes": 300})");
    ASSERT_TRUE(Configuration::LoadFrom(path));
    EXPECT_EQ(Configuration::Instance().MaxSongBytes, 1000u);
    EXPECT_EQ(Configuration::Instance().MaxJsonBytes, 200u);
    EXPECT_EQ(Configuration::Instance().MaxImageBytes, 300u);

    // An empty record after a full one must bring the defaults back, not keep the 1000, 200 and
    // 300 of the load before.
    write("{}");
    ASSERT_TRUE(Configuration::LoadFrom(path));
    EXPECT_EQ(Configuration::Instance().MaxSongBytes, 20u << 20) << "the defaults";
    EXPECT_EQ(Configuration::Instance().MaxJsonBytes, 2u << 20);
    EXPECT_EQ(Configuration::Instance().MaxImageBytes, 4u << 20);

    // Zero, a negative number, a text and a fraction are refused with the same message.
    for (const char* bad : {R"({"MaxSongBytes": 0})", R"({"MaxJsonBytes": -5})", R"({"MaxImageBytes": "4MB"})",
                            R"({"MaxSongBytes": 1.5})"}) {
        write(bad);
        std::string error;
        EXPECT_FALSE(Configuration::LoadFrom(path, &error)) << bad;
        EXPECT_NE(error.find("must be a positive number of bytes"), std::string::npos) << bad << ": " << error;
    }
    Configuration::Reset();
}
