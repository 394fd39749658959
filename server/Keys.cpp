/*
 * Loads the two keys from a JSON file, or draws random ones and writes that file when it does not
 * exist. Keys read from a file pass the two validity checks before success is returned, and new
 * keys are built to the same lengths. Errors come back as text, and then *out may already be
 * partly changed.
 */
#include "server/Keys.h"

#include "engine/crypto/Crypto.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace server {

bool ValidHttpKey(const std::string& k) {
    return k.size() == 32 && k.find_first_not_of("0123456789abcdef") == std::string::npos;
}

bool ValidAesKey(const std::string& k) {
    return k.size() == 16 &&
           k.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
}

std::optional<std::string> LoadOrCreateKeys(const std::string& path, Keys* out, bool* created) {
    if (created) *created = false;
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return "cannot read keys file " + path;
        std::stringstream ss;
        ss << in.rdbuf();
        try {
            const auto j = nlohmann::json::parse(ss.str());
            // A missing name and a value that is not a string both throw, and both end in the
            // message below.
            out->httpKey = j.at("httpKey").get<std::string>();
            out->aesKey = j.at("AESKey").get<std::string>();
        } catch (const std::exception&) {
            return "keys file " + path + " is malformed: it must be {\"httpKey\": \"...\", \"AESKey\": \"...\"}";
        }
        if (!ValidHttpKey(out->httpKey)) return "keys file " + path + ": \"httpKey\" must be 32 lowercase hexadecimal characters";
        if (!ValidAesKey(out->aesKey)) return "keys file " + path + ": \"AESKey\" must be 16 ASCII letters or digits";
        return std::nullopt;
    }
    auto raw = engine::crypto::RandomBytes(16);
    if (!raw) return "cannot create keys: " + raw.error();
    out->httpKey = engine::crypto::ToHex(raw.value());
    static constexpr char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    out->aesKey.clear();
    while (out->aesKey.size() < 16) {
        auto b = engine::crypto::RandomBytes(16);
        if (!b) return "cannot create keys: " + b.error();
        // Each of the 62 characters gets exactly four byte values: 0, 62, 124 and 186 all give
        // 'A'. Keeping 248 to 255 would make the first eight characters likelier. Dropped bytes
        // are why the outer loop may draw again.
        for (unsigned char c : b.value())
            if (c < 248 && out->aesKey.size() < 16) out->aesKey.push_back(kAlnum[c % 62]);  // 248 = 4 * 62
    }
    const auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // O_EXCL makes this fail, not overwrite, if another process created the file since the check
    // above.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return "cannot create keys file " + path;
    const std::string text = nlohmann::json{{"httpKey", out->httpKey}, {"AESKey", out->aesKey}}.dump(2) + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!ok) return "cannot write keys file " + path;
    if (created) *created = true;
    return std::nullopt;
}

}  // namespace server
