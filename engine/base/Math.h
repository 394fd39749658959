/*
 * Defines vector, quaternion, colour and rectangle values with public float fields, which are
 * neither range-checked nor normalised. Simple arithmetic is inline and mostly constexpr, while
 * colour conversion, rectangle intersection and the JSON readers are defined in Math.cpp. The
 * JsonValue specialisations at the end connect the types to the member tables of Meta.h: with
 * supported set to true, Field and the read/write Accessor also give a member a setJson function.
 * They must be visible wherever such a table is built.
 */
#pragma once
// Small value types shared by the scene, drawing, UI and view models.
#include "engine/base/Meta.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace engine {

// Operators work per component. Equality is exact, with no tolerance, so results that differ by a
// rounding error compare unequal.
struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    // s is not checked; dividing by 0 gives infinities or NaN.
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    constexpr Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr bool operator==(const Vector2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
    // Avoids the square root, so compare it with a squared limit: (3, 4) gives 25, where Length()
    // gives 5.
    constexpr float SqrLength() const { return x * x + y * y; }
    // Component-wise product, not a dot product: (2, 3) and (4, 5) give (8, 15).
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    // t is not clamped: from (0, 0) to (10, 20), 0.25 gives (2.5, 5) and 1.5 goes past b to (15,
    // 30).
    static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_ = 0) : x(x_), y(y_), z(z_) {}
    // Deliberately implicit in use: a Vector2 can be passed where a Vector3 is expected and gets z
    // = 0. The way back is the explicit xy(), which drops z.
    constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0) {}
    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vector3&) const = default;
    constexpr Vector2 xy() const { return {x, y}; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    constexpr float SqrLength() const { return x * x + y * y + z * z; }
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
};

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vector4 operator-(Vector4 o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
    constexpr bool operator==(const Vector4&) const = default;
    constexpr float SqrLength() const { return x * x + y * y + z * z + w * w; }
};

// The default w = 1 is the identity rotation. There is no constructor, so braces fill the fields
// in the order x, y, z, w, the same order as in JSON.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr bool operator==(const Quaternion&) const = default;
    // For unit quaternions, a result near 1 or -1 means nearly the same rotation, as q and -q
    // rotate alike.
    static constexpr float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
};

// Colour with float channels 0…1.
struct Color {
    // A default Color is fully transparent, whereas the constructor makes a colour opaque when
    // alpha is left out.
    float r = 0, g = 0, b = 0, a = 0;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    // Multiplies alpha too, so White() changes nothing and two half-transparent colours give alpha
    // 0.25. The result is not clamped.
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static Color FromRGBA32(uint32_t rgba);  // 0xRRGGBBAA
    uint32_t ToRGBA32() const;
    // "#RRGGBB" or "#RRGGBBAA" (also without "#"); false on anything else.
    static bool Parse(const std::string& text, Color& out);
    std::string ToHex() const;  // "#RRGGBBAA"
    static Color Lerp(Color a, Color b, float t);
};

// Axis-aligned rectangle: x, y of the lower-left corner in a y-up space (the canvas space), or of
// the top-left corner in a y-down space (pixels), as the user documents.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_) : x(x_), y(y_), width(w_), height(h_) {}
    constexpr bool operator==(const Rect&) const = default;
    constexpr float xMin() const { return x; }
    constexpr float yMin() const { return y; }
    // The far edges are computed from the size, so moving x or y moves the whole rectangle.
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    constexpr Vector2 center() const { return {x + width / 2, y + height / 2}; }
    constexpr Vector2 size() const { return {width, height}; }
    // The near edges belong to the rectangle and the far edges do not: x = 0 with width 10
    // contains 0 but not 10. Neighbours sharing an edge thus never both claim a point, and a
    // rectangle with zero or negative size contains none.
    constexpr bool Contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
    static Rect Intersect(const Rect& a, const Rect& b);
};

}  // namespace engine

namespace engine::meta {
// Scene files write vectors as arrays of numbers ([x, y]) and colours as "#RRGGBB[AA]" or [r, g, b, a].
template <> struct JsonValue<Vector2> { static constexpr bool supported = true; static bool Read(const nlohmann::json&, Vector2&, std::string&); };
// Also accepts [x, y], with z = 0.
template <> struct JsonValue<Vector3> { static constexpr bool supported = true; static bool Read(const nlohmann::json&, Vector3&, std::string&); };
template <> struct JsonValue<Vector4> { static constexpr bool supported = true; static bool Read(const nlohmann::json&, Vector4&, std::string&); };
template <> struct JsonValue<Quaternion> { static constexpr bool supported = true; static bool Read(const nlohmann::json&, Quaternion&, std::string&); };
template <> struct JsonValue<Color> { static constexpr bool supported = true; static bool Read(const nlohmann::json&, Color&, std::string&); };
// Read as [x, y, width, height], not as two corners.
template <> struct JsonValue<Rect> { static constexpr bool supported = true; static bool Read(const nlohmann::json&, Rect&, std::string&); };
}  // namespace engine::meta
