#pragma once
// The two shared secrets: the signing key and the cipher key. Kept in a JSON file
// {"httpKey": ..., "AESKey": ...} that the client is given as well; never logged.
#include <optional>
#include <string>

namespace server {

struct Keys {
    std::string httpKey;  // 32 lowercase hexadecimal characters
    std::string aesKey;   // 16 ASCII letters and digits
};

bool ValidHttpKey(const std::string& k);
bool ValidAesKey(const std::string& k);

// Reads the file, or creates it (mode 0600) with fresh random keys when it does not exist.
// Returns an error text for an unreadable, malformed or unwritable file.
std::optional<std::string> LoadOrCreateKeys(const std::string& path, Keys* out, bool* created = nullptr);

}  // namespace server
