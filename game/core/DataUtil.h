#pragma once
// Tolerant typed reads from the key-value maps of the configuration files and server replies.
// Numbers may arrive as numbers or as numeric texts; a value that does not read as the wanted
// kind gives the caller's default instead of failing.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

class DataUtil {
public:
    // The text form of a JSON value as the rest of the game compares and parses it: texts as they
    // are, whole numbers in decimal (also a double with no fraction: 3.0 → "3"), other numbers in
    // their shortest round-trip form, booleans "True"/"False", null "", arrays and objects as JSON.
    static std::string TextForm(const nlohmann::json& value);

    static int32_t TryGetInt(const nlohmann::json& dic, const std::string& key, int32_t defaultVal);
    static float TryGetFloat(const nlohmann::json& dic, const std::string& key, float defaultVal);
    static std::string TryGetString(const nlohmann::json& dic, const std::string& key, const std::string& defaultVal);

    // The same rules on a value instead of a map entry.
    static bool ParseInt32(const std::string& text, int32_t& out);
    static bool ParseFloat(const std::string& text, float& out);
    static int32_t ToInt(const nlohmann::json& value, int32_t defaultVal);
    static int64_t ToInt64(const nlohmann::json& value, int64_t defaultVal);
};
