/*
 * Converts colours between float channels, packed 32-bit values and hex text, intersects
 * rectangles, and reads the math types from JSON. The JSON readers share ReadFloats, which checks
 * the array's length and elements; each reader fills a local array first and assigns its target
 * only after success, so a failed read leaves the old value in place.
 */
#include "engine/base/Math.h"

#include <algorithm>
#include <cstdio>

namespace engine {

// The top byte is red and the lowest is alpha: 0xFF8000FF gives r = 1, g = 128/255 (about 0.502),
// b = 0, a = 1.
Color Color::FromRGBA32(uint32_t v) {
    return {((v >> 24) & 0xFF) / 255.0f, ((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f};
}

uint32_t Color::ToRGBA32() const {
    // Clamping keeps a channel from spilling into its neighbour's bits. Rounding rather than
    // truncating makes 0.5 (127.5) become 128 and lets packed values survive a round trip through
    // floats.
    auto c = [](float f) { return static_cast<uint32_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    return (c(r) << 24) | (c(g) << 16) | (c(b) << 8) | c(a);
}

bool Color::Parse(const std::string& text, Color& out) {
    std::string s = text;
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() != 6 && s.size() != 8) return false;
    uint32_t v = 0;
    for (char ch : s) {
        int d;
        if (ch >= '0' && ch <= '9') d = ch - '0';
        else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
        else return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    // Six digits carry no alpha, so an opaque one is appended: FF8000 becomes 0xFF8000FF.
    if (s.size() == 6) v = (v << 8) | 0xFF;
    out = FromRGBA32(v);
    return true;
}

std::string Color::ToHex() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%08X", ToRGBA32());
    return buf;
}

// t is not clamped; values outside 0…1 extrapolate.
Color Color::Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rect Rect::Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.xMin(), b.xMin()), y0 = std::max(a.yMin(), b.yMin());
    float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
    // Rectangles that are apart or only touch give zero width and height, never negative ones.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace engine

namespace engine::meta {
namespace {
// Elements before a bad one are already in out when this returns false.
bool ReadFloats(const nlohmann::json& j, float* out, size_t n, std::string& err) {
    if (!j.is_array() || j.size() != n) {
        err = "expected an array of " + std::to_string(n) + " numbers, got " + j.dump();
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (!j[i].is_number()) { err = "expected a number at " + std::to_string(i) + ", got " + j[i].dump(); return false; }
        out[i] = j[i].get<float>();
    }
    return true;
}
}  // namespace

bool JsonValue<Vector2>::Read(const nlohmann::json& j, Vector2& v, std::string& err) {
    float f[2];
    if (!ReadFloats(j, f, 2, err)) return false;
    v = {f[0], f[1]};
    return true;
}
bool JsonValue<Vector3>::Read(const nlohmann::json& j, Vector3& v, std::string& err) {
    float f[3] = {0, 0, 0};
    // Two numbers are accepted as well; z then stays 0.
    if (j.is_array() && j.size() == 2) {
        if (!ReadFloats(j, f, 2, err)) return false;
    } else if (!ReadFloats(j, f, 3, err)) return false;
    v = {f[0], f[1], f[2]};
    return true;
}
bool JsonValue<Vector4>::Read(const nlohmann::json& j, Vector4& v, std::string& err) {
    float f[4];
    if (!ReadFloats(j, f, 4, err)) return false;
    v = {f[0], f[1], f[2], f[3]};
    return true;
}
bool JsonValue<Quaternion>::Read(const nlohmann::json& j, Quaternion& v, std::string& err) {
    float f[4];
    if (!ReadFloats(j, f, 4, err)) return false;
    v = {f[0], f[1], f[2], f[3]};
    return true;
}
bool JsonValue<Rect>::Read(const nlohmann::json& j, Rect& v, std::string& err) {
    float f[4];
    if (!ReadFloats(j, f, 4, err)) return false;
    v = {f[0], f[1], f[2], f[3]};
    return true;
}
bool JsonValue<Color>::Read(const nlohmann::json& j, Color& c, std::string& err) {
    if (j.is_string()) {
        if (Color::Parse(j.get<std::string>(), c)) return true;
        err = "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got " + j.dump();
        return false;
    }
    float f[4] = {0, 0, 0, 1};
    // Three channels leave f[3] at its preset 1, an opaque colour.
    if (j.is_array() && j.size() == 3) {
        if (!ReadFloats(j, f, 3, err)) return false;
    } else if (!ReadFloats(j, f, 4, err)) {
        // Replaces the message from ReadFloats with one that names both accepted forms.
        err = "expected a colour \"#RRGGBB[AA]\" or [r, g, b, a] with 0…1 channels, got " + j.dump();
        return false;
    }
    c = {f[0], f[1], f[2], f[3]};
    return true;
}
}  // namespace engine::meta
