/*
 * Turns loosely typed JSON values into ints, floats and texts. A map read goes through Lookup,
 * then TextForm, then a strict parser that must use up the whole text, and falls back to the
 * caller's default when a step fails. ToInt64 is the exception: it branches on the JSON kind and
 * skips the text form. No state is kept between calls.
 */
#include "game/core/DataUtil.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Whole values print as integers so that ParseInt32 accepts a 3.0; the 1e15 bound keeps the cast
// well inside int64_t.
std::string ShortestDouble(double d) {
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15) {
        return std::to_string(static_cast<int64_t>(d));
    }
    // The shortest form of a double needs far fewer than 64 characters, so the to_chars result
    // needs no error check.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, res.ptr);
}

// An explicit null counts as a missing key. The pointer leads into `dic` and lasts only as long as
// that entry does.
const nlohmann::json* Lookup(const nlohmann::json& dic, const std::string& key) {
    if (!dic.is_object()) return nullptr;
    auto it = dic.find(key);
    if (it == dic.end() || it->is_null()) return nullptr;
    return &*it;
}

}  // namespace

std::string DataUtil::TextForm(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::string: return v.get<std::string>();
        case nlohmann::json::value_t::number_integer: return std::to_string(v.get<int64_t>());
        case nlohmann::json::value_t::number_unsigned: return std::to_string(v.get<uint64_t>());
        case nlohmann::json::value_t::number_float: return ShortestDouble(v.get<double>());
        case nlohmann::json::value_t::boolean: return v.get<bool>() ? "True" : "False";
        case nlohmann::json::value_t::null: return "";
        default: return v.dump();
    }
}

bool DataUtil::ParseInt32(const std::string& text, int32_t& out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    size_t i = 0;
    bool negative = false;
    if (t[0] == '+' || t[0] == '-') {
        negative = t[0] == '-';
        i = 1;
    }
    if (i >= t.size()) return false;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // One above the maximum is let through so that "-2147483648" can be read; the range test
        // after the sign rejects a plain "2147483648". Leaving here also keeps a long digit string
        // from overflowing `value`.
        if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return false;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool DataUtil::ParseFloat(const std::string& text, float& out) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    // std::from_chars does not accept a leading plus sign.
    if (t[0] == '+') t.erase(0, 1);
    float value = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), value);
    if (res.ec != std::errc() || res.ptr != t.data() + t.size()) return false;
    out = value;
    return true;
}

// Going through the text form makes 12, "12" and 12.0 all give 12, while 12.5 and true give the
// default.
int32_t DataUtil::ToInt(const nlohmann::json& value, int32_t defaultVal) {
    if (value.is_null()) return defaultVal;
    int32_t out;
    return ParseInt32(TextForm(value), out) ? out : defaultVal;
}

int64_t DataUtil::ToInt64(const nlohmann::json& value, int64_t defaultVal) {
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        // 9.2e18 lies just below the int64_t limit, so the cast stays defined; NaN fails the first
        // comparison and infinity the second.
        if (d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
        return defaultVal;
    }
    if (value.is_string()) {
        std::string t = Trim(value.get<std::string>());
        int64_t out = 0;
        const char* b = t.data();
        if (!t.empty() && *b == '+') ++b;
        auto res = std::from_chars(b, t.data() + t.size(), out);
        if (!t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size()) return out;
    }
    return defaultVal;
}

int32_t DataUtil::TryGetInt(const nlohmann::json& dic, const std::string& key, int32_t defaultVal) {
    const nlohmann::json* v = Lookup(dic, key);
    return v ? ToInt(*v, defaultVal) : defaultVal;
}

float DataUtil::TryGetFloat(const nlohmann::json& dic, const std::string& key, float defaultVal) {
    const nlohmann::json* v = Lookup(dic, key);
    if (!v) return defaultVal;
    float out;
    return ParseFloat(TextForm(*v), out) ? out : defaultVal;
}

std::string DataUtil::TryGetString(const nlohmann::json& dic, const std::string& key, const std::string& defaultVal) {
    const nlohmann::json* v = Lookup(dic, key);
    return v ? TextForm(*v) : defaultVal;
}
