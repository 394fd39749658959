#pragma once
// Digests, the AES-128-CBC block cipher with PKCS7 padding, Base64 and random bytes.
//
// Byte strings travel as std::string (binary-safe). Every operation that can fail returns a
// Result: either a value or an error text; nothing here throws.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace engine::crypto {

template <class T>
class Result {
public:
    static Result Ok(T value) { Result r; r.ok_ = true; r.value_ = std::move(value); return r; }
    static Result Fail(std::string error) { Result r; r.error_ = std::move(error); return r; }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const T& value() const { return value_; }
    T& value() { return value_; }
    const std::string& error() const { return error_; }

private:
    bool ok_ = false;
    T value_{};
    std::string error_;
};

using Digest16 = std::array<std::uint8_t, 16>;
using Digest32 = std::array<std::uint8_t, 32>;

Digest16 Md5(std::string_view bytes);
Digest32 Sha256(std::string_view bytes);

// Lowercase hexadecimal, two digits per byte.
std::string ToHex(std::string_view bytes);
template <std::size_t N>
std::string ToHex(const std::array<std::uint8_t, N>& d) {
    return ToHex(std::string_view(reinterpret_cast<const char*>(d.data()), N));
}

// AES-128 in CBC mode with PKCS7 padding. key and iv must be 16 bytes each.
Result<std::string> AesCbcEncrypt(std::string_view plain, std::string_view key, std::string_view iv);
Result<std::string> AesCbcDecrypt(std::string_view cipher, std::string_view key, std::string_view iv);

// Standard Base64 alphabet with "=" padding. Decoding refuses anything that is not a whole,
// correctly padded Base64 text (no white space, no missing padding).
std::string Base64Encode(std::string_view bytes);
Result<std::string> Base64Decode(std::string_view text);

// Bytes from the operating system's cryptographic generator.
Result<std::string> RandomBytes(std::size_t count);

}  // namespace engine::crypto
