#pragma once
// Helpers shared by the game's rule files: field readers, day arithmetic, text checks.
#include "server/Game.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace server::game_detail {

using nlohmann::json;
constexpr std::int64_t kDayMs = 86'400'000;

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The reply stored for a request key, or the refusal of a key sent with another form.
inline Reply Replay(const StoredReply& stored, const std::string& digest, std::int64_t playerId) {
    Reply r;
    if (stored.formDigest != digest) {
        r = Reply::Fail(kKeyReused, "请求编号已用于另一个请求，请重新操作");
    } else {
        const json e = json::parse(stored.envelope);
        r.ret = e.at("ret").get<int>();
        r.msg = e.at("msg").get<std::string>();
        r.data = e.at("data");
    }
    r.player = playerId;
    return r;
}

// The row of a config table with that id, if any.
template <class Row>
const Row* FindById(const std::vector<Row>& rows, std::int64_t id) {
    for (const auto& r : rows)
        if (r.id == id) return &r;
    return nullptr;
}

inline Reply BadField(const char* name) { return Reply::Fail(kBadRequest, std::string("请求参数错误：") + name); }

// Reads an integer field; on failure fills *err.
inline bool GetInt(const Form& f, const char* name, std::int64_t& out, Reply& err) {
    auto it = f.find(name);
    if (it == f.end()) { err = BadField(name); return false; }
    auto v = ParseInt(it->second);
    if (!v) { err = BadField(name); return false; }
    out = *v;
    return true;
}
inline bool GetFlag(const Form& f, const char* name, bool& out, Reply& err) {
    std::int64_t v = 0;
    if (!GetInt(f, name, v, err)) return false;
    if (v != 0 && v != 1) { err = BadField(name); return false; }
    out = v == 1;
    return true;
}

inline std::size_t Utf8Length(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, at most U+10FFFF.
inline bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
        else return false;
        if (i + static_cast<std::size_t>(extra) >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Nothing but spaces, tabs, line breaks and the ideographic space.
inline bool IsBlank(const std::string& s) {
    std::string_view v = s;
    while (!v.empty()) {
        if (v.front() == ' ' || v.front() == '\t' || v.front() == '\r' || v.front() == '\n') v.remove_prefix(1);
        else if (v.rfind("\xE3\x80\x80", 0) == 0) v.remove_prefix(3);
        else return false;
    }
    return true;
}

inline std::string NumbersText(const std::vector<int>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
}

inline std::vector<int> ParseNumbers(const std::string& text) {
    std::vector<int> v;
    try {
        for (const auto& e : json::parse(text)) v.push_back(e.get<int>());
    } catch (...) {
        v.clear();
    }
    return v;
}

}  // namespace server::game_detail
