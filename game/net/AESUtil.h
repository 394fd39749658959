#pragma once
// The text cipher of the install report: AES-128-CBC with PKCS7 padding, the password (padded on
// the left with "0" to 16 characters) as key and initialisation vector, Base64 outside.
// Empty content or a password longer than 16 characters gives an empty text; a cipher failure is
// logged and gives none.
#include "protocol/Protocol.h"

#include <optional>
#include <string>

class AESUtil {
public:
    static std::optional<std::string> Encrypt(const std::string& content, const std::string& password) {
        return protocol::AesEncrypt(content, password);
    }
    static std::optional<std::string> Decrypt(const std::string& content, const std::string& password) {
        return protocol::AesDecrypt(content, password);
    }
};
