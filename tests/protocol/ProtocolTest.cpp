/*
 * Pins the protocol helpers to fixed expected values, covering the digest text, the signature
 * built on it and the password-based AES text. The signing cases compare the joined input as well
 * as the digest, so a failure shows whether the ordering or the hashing changed. The AES cases run
 * in both directions and tell two outcomes apart: a present but empty text, and no value at all.
 */
#include "protocol/Protocol.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

using namespace protocol;

TEST(DigestText, DropsLeadingZeroOfEachByte) {
    // MD5("") = d4 1d 8c d9 8f 00 b2 04 e9 80 09 98 ec f8 42 7e
    EXPECT_EQ(DigestText(""), "d41d8cd98f0b24e980998ecf8427e");
    // MD5("abc") = 90 01 50 ... : the 0x01 byte becomes "1".
    EXPECT_EQ(DigestText("abc"), "90150983cd24fb0d6963f7d28e17f72");
    // No leading zeros at all: all 32 characters.
    EXPECT_EQ(DigestText("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

TEST(CalcSign, ValuesInNameOrderEachFollowedByAmpersandThenKey) {
    const Fields fields = {{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(SignInput(fields, "KEY"), "1&2&KEY");
    EXPECT_EQ(CalcSign(fields, "KEY"), DigestText("1&2&KEY"));
    const std::map<std::string, std::string> m = {{"version", "B"}, {"channel", "A"}};
    EXPECT_EQ(SignInput(m, "k"), "A&B&k");
}

TEST(CalcSign, OrderIsByteOrderAndEmptyValuesCount) {
    // By name the order is Z, level, playerId, v_type, so the joined values are "", 3, 7, 1.0.
    const Fields fields = {{"v_type", "1.0"}, {"playerId", "7"}, {"Z", ""}, {"level", "3"}};
    // "Z" (0x5a) sorts before lowercase names; its empty value still contributes "&".
    EXPECT_EQ(SignInput(fields, "x"), "&3&7&1.0&x");
    // With no fields there is no ampersand either, just the key.
    EXPECT_EQ(SignInput(Fields{}, "x"), "x");
}

TEST(CalcSign, ChineseValuesAreSignedAsUtf8) {
    const Fields fields = {{"context", "好听"}};
    EXPECT_EQ(CalcSign(fields, "k"), DigestText("\xe5\xa5\xbd\xe5\x90\xac&k"));
}

TEST(AesText, KnownAnswersWithPaddedPassword) {
    EXPECT_EQ(PadPassword("abc"), "0000000000000abc");
    // openssl enc -aes-128-cbc -K/-iv = hex("0000000000000abc"), base64
    EXPECT_EQ(AesEncrypt("hello", "abc").value(), "eitk9b3ox2Sbu3akkIt5FA==");
    EXPECT_EQ(AesDecrypt("eitk9b3ox2Sbu3akkIt5FA==", "abc").value(), "hello");
    EXPECT_EQ(AesEncrypt("小星星", "Ab3dEf7hIj1lMn5p").value(), "XhE3DbXNktVNVVC0ItgsOw==");
    EXPECT_EQ(AesDecrypt("XhE3DbXNktVNVVC0ItgsOw==", "Ab3dEf7hIj1lMn5p").value(), "小星星");
}

TEST(AesText, EmptyContentOrLongPasswordGiveEmptyText) {
    EXPECT_EQ(AesEncrypt("", "abc").value(), "");
    EXPECT_EQ(AesDecrypt("", "abc").value(), "");
    // Twenty characters do not fit the 16-byte key of AES-128. The result still holds a value, so
    // value() does not throw.
    EXPECT_EQ(AesEncrypt("hello", "12345678901234567890").value(), "");
    EXPECT_EQ(AesDecrypt("eitk9b3ox2Sbu3akkIt5FA==", "12345678901234567890").value(), "");
}

TEST(AesText, CipherFailuresAreLoggedAndGiveNone) {
    engine::LogCapture capture;
    // In turn: characters outside base64, a valid text without its "==", and a full 16-byte block
    // that does not decrypt to valid padding.
    const char* bad[] = {"not base64!", "eitk9b3ox2Sbu3akkIt5FA", "AAAAAAAAAAAAAAAAAAAAAA=="};
    for (const char* t : bad) EXPECT_FALSE(AesDecrypt(t, "abc").has_value()) << t;
    EXPECT_FALSE(AesDecrypt("eitk9b3ox2Sbu3akkIt5FA==", "abd").has_value());
    // Three failures come from the loop and one from the wrong password "abd".
    EXPECT_GE(capture.Count("AES decrypt failed"), 4);
}
