/*
 * Collects stateless helpers for text, versions, points, random draws, dates, the device
 * identifier and the element tree. The width functions convert UTF-8 to UTF-16 units, count or cut
 * there, and convert back when they return text. Number parsing goes through Split and
 * DataUtil::ParseInt32, and each caller decides whether a bad piece throws or counts as 0. State
 * outlives a call in two places: the shared random generator, and the device identifier, which is
 * cached in memory and kept in a file.
 */
#include "game/core/Utils.h"

#include "game/core/DataUtil.h"

#include "engine/base/Clock.h"
#include "engine/base/DataDir.h"
#include "engine/base/Utf8.h"
#include "engine/base/Log.h"
#include "engine/crypto/Crypto.h"
#include "engine/scene/Element.h"
#include "game/net/Configuration.h"
#include "protocol/Protocol.h"

#include <filesystem>
#include <fstream>

#include <cstdio>
#include <stdexcept>

namespace {

// The text as UTF-16 code units, the unit in which text widths are counted.
std::u16string ToUtf16(const std::string& s) {
    std::u16string out;
    for (char32_t cp : engine::utf8::Decode(s)) {
        if (cp >= 0x10000) {
            // Code points above 0xFFFF need two units. U+1F600 becomes 0xF600 after the
            // subtraction; its upper bits give 0xD83D and its low ten bits 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string ToUtf8(const std::u16string& s) {
    std::u32string points;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // Joins a high unit with the low unit after it and skips the second one. The bounds test
        // comes before s[i + 1] is read, and a half without its partner is passed on as it is.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        points.push_back(cp);
    }
    return engine::utf8::Encode(points);
}

// Pads to at least two digits, and longer numbers keep all of theirs: 5 gives "05", 120 gives
// "120".
std::string TwoDigits(int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
    return buf;
}

// Empty pieces are kept, so the result has at least one element: "1..2" gives "1", "" and "2", and
// an empty text gives one empty piece.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t pos = s.find(sep, start);
        parts.push_back(s.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return parts;
}

}  // namespace

std::string Utils::ToCNY(int64_t diamond) {
    // The integer division drops whatever is below a hundredth: 123456 becomes 1234 and then
    // "12.34".
    int64_t c = diamond / 100;  // truncates toward zero
    float v = static_cast<float>(c) / 100.0f;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
    std::string text = buf;
    // Removes one trailing zero at most, so a decimal always remains: "12.50" becomes "12.5" and
    // "12.00" becomes "12.0".
    if (!text.empty() && text.back() == '0') text.pop_back();
    return text;
}

std::string Utils::CountDown2TimeStr(int32_t sec, int32_t type) {
    std::string s = TwoDigits(sec % 60);
    // Whole minutes less those already counted as hours: 3725 seconds give 62 - 60 = 2, so type 0
    // shows "01:02:05". Leading parts are left out when they are "00", so 45 seconds show as "45".
    std::string m = TwoDigits(sec / 60 - (sec / 3600) * 60);
    std::string h = TwoDigits(sec / 3600);
    if (type == 0) {
        if (h == "00") return m != "00" ? m + ":" + s : s;
        return h + ":" + m + ":" + s;
    }
    if (type == 1) {
        if (h == "00") return m != "00" ? m + "分" + s + "秒" : s + "秒";
        return h + "时" + m + "分" + s + "秒";
    }
    return "";
}

std::vector<int32_t> Utils::StrTime2TimeList(const std::string& time, int32_t dalySec) {
    std::vector<int32_t> list;
    for (auto& piece : Split(time, ':')) {
        int32_t v = 0;
        if (!DataUtil::ParseInt32(piece, v)) throw std::invalid_argument("not a time of day: " + time);
        list.push_back(v);
    }
    if (list.size() < 3) throw std::invalid_argument("a time of day needs hours, minutes and seconds: " + time);
    // The extra seconds are not carried into the minutes: "08:30:50" with dalySec 20 gives 8, 30
    // and 70.
    list[2] = dalySec + list.back();
    return list;
}

// True means the text is wider than Length. Units from 256 up count as 2, so "ab中" has width 4:
// too long for 3, but not for 4.
bool Utils::StrLengthSingle(const std::string& str, int32_t Length) {
    int64_t count = 0;
    for (char16_t c : ToUtf16(str)) {
        count += c >= 256 ? 2 : 1;
        if (count > Length) return true;
    }
    return false;
}

std::string Utils::SingleSubstring(const std::string& str, int32_t startIndex, int32_t Length) {
    std::u16string units = ToUtf16(str);
    std::u16string out;
    int64_t count = 0;
    // startIndex counts UTF-16 units while Length counts width. A negative start means 0, and one
    // past the end gives an empty text.
    for (size_t i = startIndex < 0 ? 0 : static_cast<size_t>(startIndex); i < units.size(); ++i) {
        count += units[i] >= 256 ? 2 : 1;
        // A wide character that would cross the limit is left out whole: "ab中" cut to width 3
        // gives "ab".
        if (count > Length) break;
        out.push_back(units[i]);
    }
    return ToUtf8(out);
}

// Parts are compared as numbers, so "1.10" against "1.9" gives 1. Use the sign of the result, as
// its size is just the difference of the first unequal parts. Unreadable parts, and parts that
// verStr2 lacks, count as 0.
int32_t Utils::ComperaVersion(const std::string& verStr1, const std::string& verStr2) {
    auto a = Split(verStr1, '.');
    auto b = Split(verStr2, '.');
    for (size_t i = 0; i < a.size(); ++i) {
        int32_t x = 0, y = 0;
        if (!DataUtil::ParseInt32(a[i], x)) x = 0;
        if (i >= b.size() || !DataUtil::ParseInt32(b[i], y)) y = 0;
        if (x != y) return x - y;
    }
    return 0;
}

int64_t Utils::FilterPoint(int64_t currentPoint, int32_t startDoublePoint, int64_t addPoint) {
    static const int64_t T[] = {0, 800000, 830000, 850000, 870000, 890000, 900000, 910000, 915000, 920000,
                                925000, 930000, 933000, 936000, 939000, 941000, 943000, 945000, 946000, 100000000};
    // Rates matching T by position; both tables must keep the same length, because n is taken from
    // T alone.
    static const float F[] = {1, 0.8f, 0.6f, 0.45f, 0.3f, 0.2f, 0.15f, 0.1f, 0.07f, 0.04f,
                              0.025f, 0.015f, 0.01f, 0.005f, 0.002f, 0.001f, 0.0005f, 0.0003f, 0.0001f, 0};
    constexpr int n = sizeof(T) / sizeof(T[0]);
    int index = 0;
    if (currentPoint > 0) {
        int first = -1;
        for (int j = 0; j < n; ++j)
            if (T[j] >= currentPoint) { first = j; break; }
        // The rate belongs to the last threshold below currentPoint. For 820000 the first entry
        // not below it is 830000, so the index is 1 and the rate 0.8: 100 points become 80, or 160
        // when doubled. Exactly 800000 still gets the full rate.
        index = first < 0 ? 0 : first - 1;
    }
    float f = F[index];
    if (startDoublePoint == 1) f *= 2;
    auto result = static_cast<int64_t>(f * static_cast<float>(addPoint));
    // The product is truncated, and anything under 2 becomes 1, so even a tiny rate yields a
    // point: 5000 at 0.0001 is 0.5 and returns 1.
    return result < 2 ? 1 : result;
}

// ---------------------------------------------------------------- random, time and digests

std::vector<int32_t> Utils::CreatRandomNumber(int32_t count, int32_t min, int32_t max, const std::vector<int32_t>* eliminates) {
    // A number is refused if it was already drawn or is on the eliminates list; a null list
    // excludes nothing.
    auto excluded = [&](int32_t v, const std::vector<int32_t>& result) {
        if (std::find(result.begin(), result.end(), v) != result.end()) return true;
        return eliminates && std::find(eliminates->begin(), eliminates->end(), v) != eliminates->end();
    };
    std::vector<int32_t> admissible;
    for (int64_t v = min; v < max; ++v)
        if (!excluded(static_cast<int32_t>(v), {})) admissible.push_back(static_cast<int32_t>(v));
    // The redraw loop below ends only if enough numbers are left, so count is lowered first. Five
    // draws from [0, 4) without 1 return just three numbers.
    if (static_cast<int64_t>(admissible.size()) < count) {
        engine::log::Error("CreatRandomNumber: only {} admissible numbers in [{}, {}) for {} draws", admissible.size(), min, max, count);
        count = static_cast<int32_t>(admissible.size());
    }
    std::vector<int32_t> result;
    for (int32_t i = 0; i < count; ++i) {
        int32_t v = engine::SharedRandom().Range(min, max);
        while (excluded(v, result)) v = engine::SharedRandom().Range(min, max);
        result.push_back(v);
    }
    return result;
}

bool Utils::RandomProbability(float prob) { return prob >= engine::SharedRandom().Range(0.0f, 1.0f); }

engine::DateTime Utils::TimeStampToDateTime(int64_t timeStamp) {
    return engine::DateTime::FromUnixMsDeviceZone(timeStamp);
}

// Reads the time at a fixed UTC+8, given in minutes, whatever zone the device is set to.
engine::DateTime Utils::ToDateTime(int64_t data) {
    return engine::DateTime::FromUnixMsAtOffset(data, 8 * 60);
}

int32_t Utils::TimeOverOneDay(const engine::DateTime& time, const engine::DateTime& other) { return (time - other).Days(); }

// Compares day numbers in UTC, not elapsed time: 86399999 and 86400000 are a millisecond apart yet
// fall on days 0 and 1. The order of the arguments does not matter.
bool Utils::TimeStampOverOneDay(int64_t t1, int64_t t2) { return t1 / 86400000 != t2 / 86400000; }

std::string Utils::GetStringMD5(const std::string& text) { return protocol::DigestText(text); }

std::string Utils::DeviceIdentifier() {
    static std::string cached;
    if (!cached.empty()) return cached;
    std::string path = engine::DataPath("device-id");
    std::ifstream in(path);
    std::string id;
    // The length test turns down an empty or cut-short line, and a new identifier is then made.
    if (in && std::getline(in, id) && id.size() >= 16) {
        cached = id;
        return cached;
    }
    auto bytes = engine::crypto::RandomBytes(16);
    // Sixteen random bytes give 32 hex digits; the clock is used only if random bytes cannot be
    // had.
    id = bytes ? engine::crypto::ToHex(bytes.value()) : std::to_string(engine::UtcNowMs());
    // With an error code the call does not throw; a folder that could not be made shows up as a
    // failed write below.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::trunc);
    out << id << "\n";
    if (!out) engine::log::Warning("the device identifier could not be kept in {}", path);
    // Cached even when the file could not be written, so the identifier stays the same for the
    // rest of this run.
    cached = id;
    return cached;
}

// The digest covers the configured prefix as well, so a different deviceHead gives the same device
// another value.
std::string Utils::GetDeviceMD5() { return GetStringMD5(Configuration::Instance().deviceHead + DeviceIdentifier()); }

namespace {
// Goes depth first, with each parent ahead of its children: children A (holding A1) and B come out
// as A, A1, B. Recursion is as deep as the tree.
void CollectChildren(engine::Element* node, std::vector<engine::Element*>& out) {
    for (size_t i = 0; i < node->ChildCount(); ++i) {
        engine::Element* child = node->GetChild(i);
        out.push_back(child);
        CollectChildren(child, out);
    }
}
}  // namespace

// A null element gives an empty list, even when hasNeedSelf is set.
std::vector<engine::Element*> HelpTool::GetAllChild(engine::Element* trans, bool hasNeedSelf) {
    std::vector<engine::Element*> out;
    if (!trans) return out;
    if (hasNeedSelf) out.push_back(trans);
    CollectChildren(trans, out);
    return out;
}
