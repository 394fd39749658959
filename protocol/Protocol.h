#pragma once
// The wire rules shared by the game client and the game server, so both sides compute the
// very same bytes: the field signature, the short digest text and the text cipher.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace protocol {

// Form fields in the order they are sent.
using Fields = std::vector<std::pair<std::string, std::string>>;

// MD5 of the UTF-8 bytes, each byte as lowercase hex without a leading zero ("5", not "05");
// 16 to 32 characters.
std::string DigestText(std::string_view text);

// The text that is digested for a signature: the values in ascending byte order of their
// names, each followed by "&", then the signing key.
std::string SignInput(const Fields& fields, std::string_view httpKey);
std::string SignInput(const std::map<std::string, std::string>& fields, std::string_view httpKey);

// DigestText(SignInput(...)). A field named "sign" must not be passed.
std::string CalcSign(const Fields& fields, std::string_view httpKey);
std::string CalcSign(const std::map<std::string, std::string>& fields, std::string_view httpKey);

// The text cipher of the install report: AES-128-CBC/PKCS7 with key = IV = the password
// padded on the left with "0" to 16 characters, Base64 text outside.
//  - empty content gives an empty text; a password longer than 16 characters gives an empty text;
//  - a cipher failure (bad Base64, bad padding) is logged and gives std::nullopt.
std::optional<std::string> AesEncrypt(std::string_view content, std::string_view password);
std::optional<std::string> AesDecrypt(std::string_view content, std::string_view password);

// The password as the cipher uses it ("abc" becomes "0000000000000abc"); empty when too long.
std::string PadPassword(std::string_view password);

}  // namespace protocol
