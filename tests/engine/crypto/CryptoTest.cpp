/*
 * Compares MD5, SHA-256, AES-CBC and Base64 with fixed vectors, then feeds decoders broken input
 * and checks that it is refused. Raw bytes travel in std::string, so binary vectors are written as
 * hex, turned into bytes by FromHex and compared again through ToHex. AES, Base64 decoding and
 * RandomBytes hand back a result with ok(), value() and error(), while the digests and
 * Base64Encode return their output directly.
 */
#include "engine/crypto/Crypto.h"

#include <gtest/gtest.h>

using namespace engine::crypto;

namespace {
std::string FromHex(std::string_view hex) {
    std::string out;
    // Takes two digits per step, so "2b7e" becomes the bytes 0x2b and 0x7e. The bound i + 1 <
    // size() skips an odd last digit and makes empty input give an empty string.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}
}  // namespace

TEST(Md5, Rfc1321Vectors) {
    // The 62-byte text leaves no room for MD5's padding and length in its 64-byte block and needs
    // a second one; the 80-byte text fills a whole block before its last.
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(ToHex(Md5(in)), want) << in;
}

TEST(Md5, BinaryInputWithZeroBytes) {
    // The explicit length 3 is needed: the constructor from a plain pointer would stop at the zero
    // byte and hold just "a", making both inputs equal.
    const std::string bytes("a\0b", 3);
    EXPECT_NE(ToHex(Md5(bytes)), ToHex(Md5("a")));
    EXPECT_EQ(ToHex(Md5(bytes)).size(), 32u);
}

TEST(Sha256, KnownAnswer) {
    EXPECT_EQ(ToHex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// NIST SP 800-38A, F.2.1 / F.2.2 (CBC-AES128).
const char* kKey = "2b7e151628aed2a6abf7158809cf4f3c";
const char* kIv = "000102030405060708090a0b0c0d0e0f";
// 128 hex digits, that is 64 bytes or four AES blocks.
const char* kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char* kCipher =
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7";

TEST(AesCbc, NistEncryptVectorsThenPkcs7Block) {
    auto r = AesCbcEncrypt(FromHex(kPlain), FromHex(kKey), FromHex(kIv));
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r.value().size(), 80u);  // 64 bytes of data + one whole padding block
    // A CBC block depends on the blocks before it and not on later ones, so the added padding
    // block leaves the first 64 bytes equal to the vector.
    EXPECT_EQ(ToHex(r.value().substr(0, 64)), kCipher);
    auto back = AesCbcDecrypt(r.value(), FromHex(kKey), FromHex(kIv));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(ToHex(back.value()), kPlain);
}

// A decoder that looked at the last byte alone would read 0x10, drop 16 bytes and return 48. The
// error shows that the other padding bytes are compared too.
TEST(AesCbc, NistCiphertextWithoutPaddingIsAPaddingError) {
    // The last plaintext block of the vector ends in 0x10 but is not sixteen 0x10 bytes.
    auto r = AesCbcDecrypt(FromHex(kCipher), FromHex(kKey), FromHex(kIv));
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error().empty());
}

TEST(AesCbc, BadInputsAreErrors) {
    const std::string key = FromHex(kKey), iv = FromHex(kIv);
    struct Case { std::string cipher, key, iv; };
    const Case cases[] = {
        {FromHex(kCipher).substr(0, 20), key, iv},  // not whole blocks
        {"", key, iv},                              // nothing to decrypt
        {FromHex(kCipher), key.substr(0, 15), iv},  // short key
        {FromHex(kCipher), key, iv + "x"},          // long IV
    };
    for (const auto& c : cases) EXPECT_FALSE(AesCbcDecrypt(c.cipher, c.key, c.iv).ok());
    // Text and IV are valid here, so the 8-byte key is what encryption must refuse.
    EXPECT_FALSE(AesCbcEncrypt("abc", key.substr(0, 8), iv).ok());
    // A wrong key almost never yields valid padding; with this vector it does not.
    auto wrong = AesCbcDecrypt(AesCbcEncrypt("short text", key, iv).value(), FromHex("000102030405060708090a0b0c0d0e0f"), iv);
    EXPECT_FALSE(wrong.ok());
}

TEST(AesCbc, EmptyPlainGivesOnePaddingBlock) {
    auto r = AesCbcEncrypt("", FromHex(kKey), FromHex(kIv));
    ASSERT_TRUE(r.ok());
    // The block holds sixteen 0x10 bytes, which gives decryption a padding length to strip even
    // when there is no data.
    EXPECT_EQ(r.value().size(), 16u);
    EXPECT_EQ(AesCbcDecrypt(r.value(), FromHex(kKey), FromHex(kIv)).value(), "");
}

TEST(Base64, Rfc4648Vectors) {
    // Traced for "f": 0x66 is 01100110, split into 011001 (25, 'Z') and 10 filled up to 100000
    // (32, 'g'), then two '=' complete the group of four.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(Base64Encode(plain), text);
        auto d = Base64Decode(text);
        ASSERT_TRUE(d.ok()) << text << ": " << d.error();
        EXPECT_EQ(d.value(), plain);
    }
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::string all;
    // 256 is 3 × 85 + 1, so the text also ends in a one-byte group with "==".
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    auto d = Base64Decode(Base64Encode(all));
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.value(), all);
}

TEST(Base64, InvalidTextsAreErrors) {
    // In "Zh==" the 'h' is 33, or 100001: its top two bits finish the byte 'f' and the lower four,
    // 0001, belong to no byte. Accepting them would let several texts stand for the same data.
    const char* bad[] = {
        "Zm9vYmE",    // truncated: missing padding
        "Zm9vY",      // truncated mid-group
        "Zg=",        // short padding
        "Z===",       // too much padding
        "Zm=v",       // padding inside a group
        "Zg==Zm8=",   // padding before the end
        "Zm9v YmFy",  // white space
        "Zm9v\nYmFy",
        "Zm9*",       // not in the alphabet
        "Zh==",       // non-zero unused bits
    };
    for (const char* t : bad) {
        auto d = Base64Decode(t);
        EXPECT_FALSE(d.ok()) << t;
        EXPECT_FALSE(d.error().empty()) << t;
    }
}

TEST(RandomBytes, GivesRequestedLengthAndVaries) {
    auto a = RandomBytes(32), b = RandomBytes(32);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.value().size(), 32u);
    // Two equal draws of 32 random bytes are too unlikely to matter, so a match means the output
    // repeats.
    EXPECT_NE(a.value(), b.value());
}
