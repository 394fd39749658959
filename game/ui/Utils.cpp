/*
 * Turns vector texts into engine vectors and describes where an element sits in its tree. The
 * three StrToVector functions share one path: Parts strips outer brackets and splits at commas,
 * ParsePart turns each piece into a float, and the caller checks the number of pieces. Malformed
 * text raises no error: a wrong count gives a default vector, a bad piece gives 0 in its place.
 */
#include "game/ui/Utils.h"

#include "engine/scene/Element.h"

#include <cstdlib>
#include <vector>

namespace UIBinding {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

float ParsePart(const std::string& part) {
    size_t a = 0, b = part.size();
    while (a < b && IsBlank(part[a])) ++a;
    while (b > a && IsBlank(part[b - 1])) --b;
    // A blank part still counts as a part, so "1,,3" reads as (1, 0, 3).
    if (a == b) return 0;
    std::string text = part.substr(a, b - a);
    // strtof also reads "nan", "inf" and hexadecimal: only plain decimal numbers count.
    for (char c : text)
        if (!(c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E' || (c >= '0' && c <= '9'))) return 0;
    const char* begin = text.c_str();
    char* end = nullptr;
    float v = std::strtof(begin, &end);
    // "1-2" passes the character check, but strtof stops after the "1", so the part gives 0.
    if (end != begin + text.size()) return 0;  // the whole part must be a number
    return v;
}

// The parts of the text, or an empty list for an empty text.
std::vector<float> Parts(const std::string& str) {
    std::vector<float> values;
    if (str.empty()) return values;
    std::string s = str;
    if (s.front() == '(' && s.back() == ')') {
        size_t a = 0, b = s.size();
        while (a < b && (s[a] == '(' || s[a] == ')')) ++a;
        while (b > a && (s[b - 1] == '(' || s[b - 1] == ')')) --b;
        s = s.substr(a, b - a);
    }
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        // A trailing comma adds a blank part: "1,2," has three, so StrToVector2 rejects it while
        // StrToVector3 gives (1, 2, 0).
        values.push_back(ParsePart(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values;
}

}  // namespace

// Each wants exactly its own number of parts.
engine::Vector2 Utils::StrToVector2(const std::string& str) {
    auto p = Parts(str);
    if (p.size() != 2) return {};
    return {p[0], p[1]};
}

engine::Vector3 Utils::StrToVector3(const std::string& str) {
    auto p = Parts(str);
    if (p.size() != 3) return {};
    return {p[0], p[1], p[2]};
}

engine::Vector4 Utils::StrToVector4(const std::string& str) {
    auto p = Parts(str);
    if (p.size() != 4) return {};
    return {p[0], p[1], p[2], p[3]};
}

std::string Utils::GetDisplayHierarchy(const engine::Element* element) {
    if (!element) return "null";
    std::vector<const engine::Element*> chain;
    // Collected from the element upwards, then read in reverse so that the top name comes first.
    for (const engine::Element* e = element; e; e = e->Parent()) chain.push_back(e);
    std::string text;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin()) text += '\\';
        text += (*it)->Name();
    }
    return text;
}

}  // namespace UIBinding
