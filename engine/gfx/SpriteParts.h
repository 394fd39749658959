#pragma once
// The sprite rasteriser's own pieces, shared by its files (Sprite.cpp: the library;
// SpriteRead.cpp: layers read from JSON; SpriteRaster.cpp: shapes drawn into pixels).
// Not for use outside engine/gfx.
#include "engine/gfx/Sprite.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::gfx {
namespace sprite_detail {

using json = nlohmann::json;
constexpr float kPi = 3.14159265358979f;

struct P { float x, y; };

inline float Len(float x, float y) { return std::sqrt(x * x + y * y); }
inline Color Mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

struct Stop { float at; Color color; };

// A fill: a plain colour or a gradient over the layer's rectangle.
struct Paint {
    enum Kind { Solid, Linear, Radial } kind = Solid;
    Color color = Color::White();
    std::vector<Stop> stops;
    float angle = 90;          // linear
    P center{0.5f, 0.5f};      // radial, relative
    float radius = 0.5f;       // radial, relative to the rect's longer side

    // Geometry of the gradient over a rect, computed once per layer.
    float dx = 1, dy = 0, ox = 0, oy = 0, scale = 0;
    void Prepare(const Rect& r) {
        if (kind == Linear) {
            float a = angle * kPi / 180.0f;
            dx = std::cos(a);
            dy = std::sin(a);
            // 0 and 1 fall on the rect's extreme corners along the direction.
            ox = r.x + r.width / 2;
            oy = r.y + r.height / 2;
            float half = (std::fabs(dx) * r.width + std::fabs(dy) * r.height) / 2;
            scale = half > 0 ? 1.0f / (2 * half) : 0;
        } else if (kind == Radial) {
            ox = r.x + center.x * r.width;
            oy = r.y + center.y * r.height;
            float rad = radius * std::max(r.width, r.height);
            scale = rad > 0 ? 1.0f / rad : 0;
        }
    }

    Color At(float x, float y) const {
        if (kind == Solid) return color;
        float t = kind == Linear ? ((x - ox) * dx + (y - oy) * dy) * scale + 0.5f : Len(x - ox, y - oy) * scale;
        t = std::clamp(t, 0.0f, 1.0f);
        if (stops.empty()) return color;
        if (t <= stops.front().at) return stops.front().color;
        for (size_t i = 1; i < stops.size(); ++i) {
            if (t <= stops[i].at) {
                float span = stops[i].at - stops[i - 1].at;
                float f = span > 0 ? (t - stops[i - 1].at) / span : 1;
                return Mix(stops[i - 1].color, stops[i].color, f);
            }
        }
        return stops.back().color;
    }
};

enum class Shape { Rect, RoundRect, Circle, Ellipse, Ring, Polygon, Star, Heart, Line, Glyph };

struct Layer {
    Shape shape = Shape::Rect;
    Rect rect;
    float radius = -1;
    float thickness = 4;
    std::vector<P> points;
    int tips = 5;
    float innerRatio = 0.45f;
    float lineWidth = 4;
    float rotation = 0;
    std::string text;
    int textSize = 32;
    bool bold = false;
    Paint fill;
    bool hasFill = true;
    Paint stroke;
    float strokeWidth = 0;
    float blur = 0;
    float grow = 0;
    P offset{0, 0};
    float opacity = 1;
    bool clip = false;
    bool erase = false;
    // Glyph coverage (glyph layers): alpha mask placed centred in the rect.
    std::vector<uint8_t> mask;
    int maskW = 0, maskH = 0;
    float maskX = 0, maskY = 0;
};

std::vector<P> StarPoints(const Rect& r, int tips, float innerRatio);
std::vector<P> HeartPoints(const Rect& r);

// ---------------------------------------------------------------- reading JSON

struct Reader {
    std::string where;  // "layer 2"
    std::string error;

    bool Fail(const std::string& m) {
        if (error.empty()) error = (where.empty() ? "" : where + ": ") + m;
        return false;
    }
    bool Number(const json& j, const char* key, float& out) {
        if (!j.contains(key)) return true;
        if (!j[key].is_number()) return Fail(std::string("\"") + key + "\" must be a number, got " + j[key].dump());
        out = j[key].get<float>();
        return true;
    }
    bool Point(const json& j, P& out, const char* what) {
        if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
            return Fail(std::string("\"") + what + "\" must be [x, y], got " + j.dump());
        out = {j[0].get<float>(), j[1].get<float>()};
        return true;
    }
    bool ColorValue(const json& j, Color& out, const char* what) {
        if (!j.is_string() || !Color::Parse(j.get<std::string>(), out))
            return Fail(std::string("\"") + what + "\" must be a colour \"#RRGGBB\" or \"#RRGGBBAA\", got " + j.dump());
        return true;
    }
    bool PaintValue(const json& j, Paint& out, const char* what) {
        if (j.is_string()) {
            out.kind = Paint::Solid;
            return ColorValue(j, out.color, what);
        }
        if (!j.is_object()) return Fail(std::string("\"") + what + "\" must be a colour or a gradient object, got " + j.dump());
        std::string kind = j.value("gradient", "");
        if (kind == "linear") out.kind = Paint::Linear;
        else if (kind == "radial") out.kind = Paint::Radial;
        else return Fail(std::string("\"") + what + "\": \"gradient\" must be \"linear\" or \"radial\", got " + (j.contains("gradient") ? j["gradient"].dump() : "nothing"));
        if (!Number(j, "angle", out.angle) || !Number(j, "radius", out.radius)) return false;
        if (j.contains("center") && !Point(j["center"], out.center, "center")) return false;
        if (!j.contains("stops") || !j["stops"].is_array() || j["stops"].size() < 2)
            return Fail(std::string("\"") + what + "\": a gradient needs \"stops\" with at least two colours");
        const json& stops = j["stops"];
        for (size_t i = 0; i < stops.size(); ++i) {
            Stop s;
            if (stops[i].is_string()) {
                s.at = static_cast<float>(i) / static_cast<float>(stops.size() - 1);
                if (!ColorValue(stops[i], s.color, "stops")) return false;
            } else if (stops[i].is_array() && stops[i].size() == 2 && stops[i][0].is_number()) {
                s.at = stops[i][0].get<float>();
                if (!ColorValue(stops[i][1], s.color, "stops")) return false;
            } else {
                return Fail("a gradient stop must be \"#colour\" or [position, \"#colour\"], got " + stops[i].dump());
            }
            if (!out.stops.empty() && s.at < out.stops.back().at) return Fail("gradient stops must be in increasing order");
            out.stops.push_back(s);
        }
        return true;
    }
};

// One entry of "layers", checked; glyph layers take their mask from `fonts` when `paint` (a check
// alone only opens the font: drawing every glyph of the bitmap fonts at load is most of a start).
bool ReadLayer(Reader& rd, const json& j, int spriteW, int spriteH, FontLibrary* fonts, Layer& l, bool paint = true);

}  // namespace sprite_detail

// A description waiting to be drawn; the picture is kept once drawn, for every copy of the sprite.
struct SpriteSource {
    std::string description;  // the sprite's JSON, compact
    bool glyphs = false;      // has glyph layers (drawn with a font its drawing thread owns)
    FontLibrary* fonts = nullptr;
    std::string label;  // "file: sprite \"name\"" for messages
    std::mutex mutex;
    std::optional<Bitmap> drawn;
    // A picture drawn ahead waits for its first use LZ4-compressed (procedural pictures shrink
    // about tenfold), and is unpacked when it is used.
    std::vector<char> packed;
    bool released = false;  // drawn, uploaded and let go: drawn again only when asked for
};

// Reads (and with `paint`, draws) one sprite description. The picture is drawn in bands of rows
// whose float scratch takes about `bandBytes` (at least one row); any band gives the same picture.
constexpr size_t kSpriteBandBytes = 256 * 1024;
bool BuildSprite(const nlohmann::json& j, FontLibrary* fonts, Sprite& out, std::string& error, bool paint,
                 size_t bandBytes = kSpriteBandBytes);
// Draws the source's picture if nobody has yet (unpacking one drawn ahead).
void DrawSource(SpriteSource& source, int width, int height);
// The background threads' drawing: packs the picture instead, and leaves alone one that was
// uploaded and let go. Glyph layers use `fonts` (the threads' own) under `fontsMutex`; without
// fonts such a sprite is left to its first use. Returns the packed bytes it added.
size_t DrawSourceAhead(SpriteSource& source, int width, int height, FontLibrary* fonts, std::mutex& fontsMutex);

}  // namespace engine::gfx
