/*
 * Computes digests, hex and Base64 text, AES-128-CBC encryption and random bytes, with OpenSSL
 * behind all but the text encodings. The functions keep no state between calls. Both digests share
 * one template, and encryption and decryption share one routine steered by a flag. Base64 is done
 * by hand on groups of three bytes and four characters, and its decoder accepts a single spelling
 * for a given byte string. Failures that are reported come back as a Result with a text.
 */
#include "engine/crypto/Crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace engine::crypto {
namespace {

// N must be the output size of md, because EVP_Digest writes the full digest whatever the array
// can hold: 16 bytes for MD5, 32 for SHA-256.
template <std::size_t N>
std::array<std::uint8_t, N> DigestOf(const EVP_MD* md, std::string_view bytes) {
    std::array<std::uint8_t, N> out{};
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, md, nullptr);
    return out;
}

// Lets unique_ptr free the OpenSSL context on each early return of RunCipher.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

Result<std::string> RunCipher(bool encrypt, std::string_view in, std::string_view key, std::string_view iv) {
    // OpenSSL gets key and IV as bare pointers and reads 16 bytes from each, so the lengths have
    // to be checked here.
    if (key.size() != 16) return Result<std::string>::Fail("AES-128 key must be 16 bytes, got " + std::to_string(key.size()));
    if (iv.size() != 16) return Result<std::string>::Fail("AES-CBC IV must be 16 bytes, got " + std::to_string(iv.size()));
    // PKCS7 adds 1 to 16 bytes, so even an empty text encrypts to one block. An empty ciphertext
    // is therefore as incomplete as an uneven one.
    if (!encrypt && (in.empty() || in.size() % 16 != 0))
        return Result<std::string>::Fail("ciphertext length is not a whole number of blocks");
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return Result<std::string>::Fail("cannot create cipher context");
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1)
        return Result<std::string>::Fail("cipher initialisation failed");
    // Leaves room for the padding: 16 bytes of plain text become 32 of ciphertext. The resize at
    // the end cuts what was not used.
    std::string out(in.size() + 16, '\0');
    int len1 = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len1,
                         reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) != 1)
        return Result<std::string>::Fail("cipher update failed");
    int len2 = 0;
    // Writes behind the len1 bytes already produced. When decrypting, the last block is held back
    // until this call, which checks and strips its padding. A wrong key can by chance leave valid
    // padding, so success does not prove that the key was right.
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + len1, &len2) != 1)
        return Result<std::string>::Fail(encrypt ? "cipher finalisation failed" : "bad padding or wrong key");
    out.resize(static_cast<std::size_t>(len1 + len2));
    return Result<std::string>::Ok(std::move(out));
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for '=' too, which is how Base64Decode refuses padding before the last group.
int DecodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

Digest16 Md5(std::string_view bytes) { return DigestOf<16>(EVP_md5(), bytes); }
Digest32 Sha256(std::string_view bytes) { return DigestOf<32>(EVP_sha256(), bytes); }

std::string ToHex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    // The unsigned type keeps bytes from 0x80 up from turning into negative indexes: 0xAF gives 10
    // and 15, hence "af".
    for (unsigned char b : bytes) {
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

Result<std::string> AesCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv) {
    return RunCipher(true, plain, key, iv);
}

Result<std::string> AesCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv) {
    return RunCipher(false, cipher, key, iv);
}

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // Each started group of three bytes takes four characters: 4 bytes reserve (4 + 2) / 3 * 4 =
    // 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // One byte fills 8 of the 12 bits of two characters, and the low four stay zero: "M" is
        // 77, which gives 19 and 16, so "TQ==".
        unsigned v = p[i] << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out += "==";
    } else if (rest == 2) {
        unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

Result<std::string> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return Result<std::string>::Fail("Base64 text length is not a multiple of 4");
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Only the last group may be padded. An empty text never gets here and decodes to an empty
        // string.
        const bool last = i + 4 == text.size();
        int pad = 0;
        if (last) {
            if (text[i + 3] == '=') pad = 1;
            if (text[i + 2] == '=') {
                if (pad != 1) return Result<std::string>::Fail("misplaced Base64 padding");
                pad = 2;
            }
        }
        int v[4] = {0, 0, 0, 0};
        for (int j = 0; j < 4 - pad; ++j) {
            v[j] = DecodeChar(text[i + j]);
            if (v[j] < 0) return Result<std::string>::Fail("invalid Base64 character");
        }
        // Padded positions count as 0, so the bits line up as in a full group: "TQ==" gives 19 and
        // 16, and the top byte is 19 * 4 + 1 = 77.
        unsigned n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<char>((n >> 16) & 255));
        if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 255));
        if (pad < 1) out.push_back(static_cast<char>(n & 255));
        // Unused bits of a padded final group must be zero (canonical encoding).
        if ((pad == 1 && (v[2] & 3)) || (pad == 2 && (v[1] & 15)))
            return Result<std::string>::Fail("non-canonical Base64 padding bits");
    }
    return Result<std::string>::Ok(std::move(out));
}

Result<std::string> RandomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        return Result<std::string>::Fail("random generator failed");
    return Result<std::string>::Ok(std::move(out));
}

}  // namespace engine::crypto
