/*
 * Builds request signatures and encrypts or decrypts short texts. A signature runs from CalcSign
 * through SignInput and JoinSorted to DigestText, and both field containers take that same path,
 * so equal fields sign equally. AesEncrypt and AesDecrypt are mirror images around PadPassword.
 * Nothing is kept between calls.
 */
#include "protocol/Protocol.h"

#include "engine/base/Log.h"
#include "engine/crypto/Crypto.h"

#include <algorithm>

namespace protocol {

std::string DigestText(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto d = engine::crypto::Md5(text);
    std::string s;
    s.reserve(32);
    for (std::uint8_t b : d) {
        // The high digit is dropped when it is zero, the low one is always written: bytes 0a and
        // b1 give "ab1", and a zero byte gives "0".
        if (b >= 16) s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

namespace {
template <class It>
std::string JoinSorted(It begin, It end, std::string_view httpKey) {
    std::vector<std::pair<std::string_view, std::string_view>> v;
    // The views point into the caller's strings, so nothing is copied before the join.
    for (auto it = begin; it != end; ++it) v.emplace_back(it->first, it->second);
    // Stable, so fields with equal names keep the order they were passed in.
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string s;
    // Names decide the order but are not written: b=2 and a=1 with key K give "1&2&K".
    for (const auto& [name, value] : v) {
        s.append(value);
        s.push_back('&');
    }
    s.append(httpKey);
    return s;
}
}  // namespace

std::string SignInput(const Fields& fields, std::string_view httpKey) {
    return JoinSorted(fields.begin(), fields.end(), httpKey);
}
std::string SignInput(const std::map<std::string, std::string>& fields, std::string_view httpKey) {
    return JoinSorted(fields.begin(), fields.end(), httpKey);
}
std::string CalcSign(const Fields& fields, std::string_view httpKey) { return DigestText(SignInput(fields, httpKey)); }
std::string CalcSign(const std::map<std::string, std::string>& fields, std::string_view httpKey) {
    return DigestText(SignInput(fields, httpKey));
}

std::string PadPassword(std::string_view password) {
    // Without this check the unsigned subtraction below would wrap around.
    if (password.size() > 16) return {};
    std::string p(16 - password.size(), '0');
    p.append(password);
    return p;
}

std::optional<std::string> AesEncrypt(std::string_view content, std::string_view password) {
    // An empty text is a normal result here, distinct from the nullopt of a cipher failure.
    if (content.empty() || password.size() > 16) return std::string();
    const std::string key = PadPassword(password);
    auto r = engine::crypto::AesCbcEncrypt(content, key, key);
    if (!r) {
        engine::log::Error("AES encrypt failed: {}", r.error());
        return std::nullopt;
    }
    return engine::crypto::Base64Encode(r.value());
}

std::optional<std::string> AesDecrypt(std::string_view content, std::string_view password) {
    if (content.empty() || password.size() > 16) return std::string();
    const std::string key = PadPassword(password);
    auto bytes = engine::crypto::Base64Decode(content);
    if (!bytes) {
        engine::log::Error("AES decrypt failed: {}", bytes.error());
        return std::nullopt;
    }
    auto r = engine::crypto::AesCbcDecrypt(bytes.value(), key, key);
    if (!r) {
        engine::log::Error("AES decrypt failed: {}", r.error());
        return std::nullopt;
    }
    // value() yields an lvalue, so the move is what avoids a copy of the text.
    return std::move(r.value());
}

}  // namespace protocol
