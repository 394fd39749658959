#include "engine/gfx/Sprite.h"

#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>

namespace engine::gfx {
namespace {

using json = nlohmann::json;
constexpr float kPi = 3.14159265358979f;

SpriteLibrary* g_activeSprites = nullptr;

// Drawn sprite files of this process, by font and file text (pixels only, no textures).
std::mutex g_cacheMutex;
std::map<std::string, std::shared_ptr<const std::vector<Sprite>>> g_cache;

std::shared_ptr<const std::vector<Sprite>> CachedSprites(const std::string& key) {
    std::lock_guard lock(g_cacheMutex);
    auto it = g_cache.find(key);
    return it == g_cache.end() ? nullptr : it->second;
}

void StoreSprites(const std::string& key, std::vector<Sprite> sprites) {
    std::lock_guard lock(g_cacheMutex);
    g_cache[key] = std::make_shared<const std::vector<Sprite>>(std::move(sprites));
}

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

// ---------------------------------------------------------------- signed distances (px)

float SdRoundRect(float px, float py, const Rect& r, float radius) {
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    float hx = r.width / 2, hy = r.height / 2;
    radius = std::clamp(radius, 0.0f, std::min(hx, hy));
    float qx = std::fabs(px - cx) - hx + radius, qy = std::fabs(py - cy) - hy + radius;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return Len(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float SdEllipse(float px, float py, const Rect& r) {
    // Good-enough approximation: distance scaled by the gradient length.
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    float a = std::max(r.width / 2, 0.01f), b = std::max(r.height / 2, 0.01f);
    float x = (px - cx) / a, y = (py - cy) / b;
    float k0 = Len(x, y);
    float k1 = Len(x / a, y / b);
    if (k1 == 0) return -std::min(a, b);
    return k0 * (k0 - 1.0f) / k1;
}

float SdSegment(float px, float py, P a, P b) {
    float bax = b.x - a.x, bay = b.y - a.y, pax = px - a.x, pay = py - a.y;
    float len = bax * bax + bay * bay;
    float h = len > 0 ? std::clamp((pax * bax + pay * bay) / len, 0.0f, 1.0f) : 0;
    return Len(pax - bax * h, pay - bay * h);
}

float SdPolygon(float px, float py, const std::vector<P>& v) {
    if (v.size() < 3) return 1e9f;
    float d = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        d = std::min(d, SdSegment(px, py, v[j], v[i]));
        if (((v[i].y > py) != (v[j].y > py)) && (px < (v[j].x - v[i].x) * (py - v[i].y) / (v[j].y - v[i].y) + v[i].x))
            inside = !inside;
    }
    return inside ? -d : d;
}

P Rotate(P p, P c, float degrees) {
    if (degrees == 0) return p;
    float a = degrees * kPi / 180.0f, s = std::sin(a), co = std::cos(a);
    float x = p.x - c.x, y = p.y - c.y;
    return {c.x + x * co - y * s, c.y + x * s + y * co};
}

std::vector<P> StarPoints(const Rect& r, int tips, float innerRatio) {
    std::vector<P> pts;
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    float outer = std::min(r.width, r.height) / 2;
    // Optical centring: a star's visual centre sits a little below its circumscribed centre.
    cy += outer * 0.06f;
    for (int i = 0; i < tips * 2; ++i) {
        float a = -kPi / 2 + static_cast<float>(i) * kPi / static_cast<float>(tips);
        float rad = (i % 2 == 0) ? outer : outer * innerRatio;
        pts.push_back({cx + std::cos(a) * rad, cy + std::sin(a) * rad});
    }
    return pts;
}

std::vector<P> HeartPoints(const Rect& r) {
    std::vector<P> raw;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < 160; ++i) {
        float t = static_cast<float>(i) / 160.0f * 2 * kPi;
        float s = std::sin(t);
        float x = 16 * s * s * s;
        float y = -(13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t));
        raw.push_back({x, y});
        minX = std::min(minX, x); maxX = std::max(maxX, x);
        minY = std::min(minY, y); maxY = std::max(maxY, y);
    }
    float sx = r.width / (maxX - minX), sy = r.height / (maxY - minY);
    for (auto& p : raw) p = {r.x + (p.x - minX) * sx, r.y + (p.y - minY) * sy};
    return raw;
}

float MaskAt(const Layer& l, float x, float y) {
    // Bilinear sample of the glyph coverage.
    float fx = x - l.maskX - 0.5f, fy = y - l.maskY - 0.5f;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    auto at = [&](int xx, int yy) -> float {
        if (xx < 0 || yy < 0 || xx >= l.maskW || yy >= l.maskH) return 0;
        return l.mask[static_cast<size_t>(yy) * l.maskW + xx] / 255.0f;
    };
    float a = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
    float b = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
    return a * (1 - ty) + b * ty;
}

// Signed distance of the layer's shape at a pixel centre (negative inside).
float Distance(const Layer& l, float x, float y) {
    P c{l.rect.x + l.rect.width / 2, l.rect.y + l.rect.height / 2};
    P q = Rotate({x, y}, c, -l.rotation);
    float d = 0;
    switch (l.shape) {
        case Shape::Rect: d = SdRoundRect(q.x, q.y, l.rect, 0); break;
        case Shape::RoundRect: d = SdRoundRect(q.x, q.y, l.rect, l.radius < 0 ? std::min(l.rect.width, l.rect.height) / 4 : l.radius); break;
        case Shape::Circle: {
            float r = l.radius < 0 ? std::min(l.rect.width, l.rect.height) / 2 : l.radius;
            d = Len(q.x - c.x, q.y - c.y) - r;
            break;
        }
        case Shape::Ellipse: d = SdEllipse(q.x, q.y, l.rect); break;
        case Shape::Ring: {
            float r = l.radius < 0 ? std::min(l.rect.width, l.rect.height) / 2 : l.radius;
            float mid = r - l.thickness / 2;
            d = std::fabs(Len(q.x - c.x, q.y - c.y) - mid) - l.thickness / 2;
            break;
        }
        case Shape::Polygon:
        case Shape::Star:
        case Shape::Heart: d = SdPolygon(q.x, q.y, l.points); break;
        case Shape::Line: {
            d = 1e9f;
            for (size_t i = 1; i < l.points.size(); ++i) d = std::min(d, SdSegment(q.x, q.y, l.points[i - 1], l.points[i]));
            if (l.points.size() == 1) d = SdSegment(q.x, q.y, l.points[0], l.points[0]);
            d -= l.lineWidth / 2;
            break;
        }
        case Shape::Glyph: {
            // Coverage 0…1 mapped onto a distance so blur and strokes behave the same way.
            float m = MaskAt(l, q.x, q.y);
            d = 0.5f - m;
            break;
        }
    }
    return d - l.grow;
}

float Coverage(float d, float blur) {
    if (blur > 0.5f) {
        float t = std::clamp(0.5f - d / blur, 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    }
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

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

const std::vector<std::pair<const char*, Shape>> kShapes = {
    {"rect", Shape::Rect}, {"roundRect", Shape::RoundRect}, {"circle", Shape::Circle}, {"ellipse", Shape::Ellipse},
    {"ring", Shape::Ring}, {"polygon", Shape::Polygon}, {"star", Shape::Star}, {"heart", Shape::Heart},
    {"line", Shape::Line}, {"glyph", Shape::Glyph}};

const char* kLayerKeys[] = {"shape", "rect", "inset", "radius", "thickness", "points", "width", "innerRatio", "rotation",
                            "text", "size", "bold", "fill", "stroke", "blur", "grow", "offset", "opacity", "clip",
                            "erase", "comment"};

bool ReadLayer(Reader& rd, const json& j, int spriteW, int spriteH, FontLibrary* fonts, Layer& l) {
    if (!j.is_object()) return rd.Fail("a layer must be an object, got " + j.dump());
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* k : kLayerKeys) known = known || it.key() == k;
        if (!known) return rd.Fail("unknown key \"" + it.key() + "\"");
    }
    if (!j.contains("shape") || !j["shape"].is_string()) return rd.Fail("missing \"shape\"");
    std::string shape = j["shape"].get<std::string>();
    bool found = false;
    for (auto& [name, s] : kShapes)
        if (shape == name) { l.shape = s; found = true; }
    if (!found) {
        std::string list;
        for (auto& [name, s] : kShapes) list += (list.empty() ? "" : ", ") + std::string(name);
        return rd.Fail("unknown shape \"" + shape + "\" (known: " + list + ")");
    }
    l.rect = {0, 0, static_cast<float>(spriteW), static_cast<float>(spriteH)};
    if (j.contains("rect")) {
        const json& r = j["rect"];
        if (!r.is_array() || r.size() != 4 || !std::all_of(r.begin(), r.end(), [](const json& v) { return v.is_number(); }))
            return rd.Fail("\"rect\" must be [x, y, width, height], got " + r.dump());
        l.rect = {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
        if (l.rect.width <= 0 || l.rect.height <= 0) return rd.Fail("\"rect\" must have a positive size, got " + r.dump());
    }
    float inset = 0;
    if (!rd.Number(j, "inset", inset)) return false;
    l.rect = {l.rect.x + inset, l.rect.y + inset, l.rect.width - 2 * inset, l.rect.height - 2 * inset};
    if (l.rect.width <= 0 || l.rect.height <= 0) return rd.Fail("\"inset\" leaves nothing of the rect");
    if (!rd.Number(j, "radius", l.radius) || !rd.Number(j, "thickness", l.thickness) || !rd.Number(j, "width", l.lineWidth) ||
        !rd.Number(j, "innerRatio", l.innerRatio) || !rd.Number(j, "rotation", l.rotation) || !rd.Number(j, "blur", l.blur) ||
        !rd.Number(j, "grow", l.grow) || !rd.Number(j, "opacity", l.opacity))
        return false;
    if (j.contains("offset") && !rd.Point(j["offset"], l.offset, "offset")) return false;
    if (j.contains("clip")) {
        if (!j["clip"].is_boolean()) return rd.Fail("\"clip\" must be true or false");
        l.clip = j["clip"].get<bool>();
    }
    if (j.contains("erase")) {
        if (!j["erase"].is_boolean()) return rd.Fail("\"erase\" must be true or false");
        l.erase = j["erase"].get<bool>();
    }
    if (j.contains("bold")) {
        if (!j["bold"].is_boolean()) return rd.Fail("\"bold\" must be true or false");
        l.bold = j["bold"].get<bool>();
    }

    if (l.shape == Shape::Polygon || l.shape == Shape::Line) {
        if (!j.contains("points") || !j["points"].is_array()) return rd.Fail("\"" + shape + "\" needs \"points\": [[x, y], ...]");
        for (const json& p : j["points"]) {
            P pt;
            if (!rd.Point(p, pt, "points")) return false;
            l.points.push_back(pt);
        }
        size_t need = l.shape == Shape::Polygon ? 3 : 1;
        if (l.points.size() < need) return rd.Fail("\"" + shape + "\" needs at least " + std::to_string(need) + " points");
    } else if (l.shape == Shape::Star) {
        if (j.contains("points")) {
            if (!j["points"].is_number_integer() || j["points"].get<int>() < 3) return rd.Fail("a star's \"points\" must be a whole number ≥ 3");
            l.tips = j["points"].get<int>();
        }
        l.points = StarPoints(l.rect, l.tips, l.innerRatio);
    } else if (l.shape == Shape::Heart) {
        l.points = HeartPoints(l.rect);
    } else if (l.shape == Shape::Glyph) {
        if (!j.contains("text") || !j["text"].is_string() || j["text"].get<std::string>().empty())
            return rd.Fail("a glyph layer needs a non-empty \"text\"");
        l.text = j["text"].get<std::string>();
        if (j.contains("size")) {
            if (!j["size"].is_number() || j["size"].get<float>() < 1) return rd.Fail("\"size\" must be a positive number");
            l.textSize = static_cast<int>(std::lround(j["size"].get<float>()));
        }
        if (!fonts) return rd.Fail("a glyph layer needs a font, and none is loaded");
        TTF_Font* f = fonts->Get(l.textSize, l.bold);
        if (!f) return rd.Fail("cannot open the font at size " + std::to_string(l.textSize));
        SDL_Surface* s = TTF_RenderUTF8_Blended(f, l.text.c_str(), SDL_Color{255, 255, 255, 255});
        if (!s) return rd.Fail("cannot draw \"" + l.text + "\": " + TTF_GetError());
        SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        if (!argb) return rd.Fail("cannot convert the glyph surface");
        // Centre the covered pixels (not the line box) in the rect.
        SDL_LockSurface(argb);
        int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
        auto alpha = [&](int x, int y) {
            return static_cast<uint8_t>(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch)[x] >> 24);
        };
        for (int y = 0; y < argb->h; ++y)
            for (int x = 0; x < argb->w; ++x)
                if (alpha(x, y)) { x0 = std::min(x0, x); x1 = std::max(x1, x); y0 = std::min(y0, y); y1 = std::max(y1, y); }
        if (x1 < x0) {
            SDL_UnlockSurface(argb);
            SDL_FreeSurface(argb);
            return rd.Fail("the font draws nothing for \"" + l.text + "\"");
        }
        l.maskW = x1 - x0 + 1;
        l.maskH = y1 - y0 + 1;
        l.mask.resize(static_cast<size_t>(l.maskW) * l.maskH);
        for (int y = 0; y < l.maskH; ++y)
            for (int x = 0; x < l.maskW; ++x) l.mask[static_cast<size_t>(y) * l.maskW + x] = alpha(x0 + x, y0 + y);
        SDL_UnlockSurface(argb);
        SDL_FreeSurface(argb);
        l.maskX = l.rect.x + (l.rect.width - static_cast<float>(l.maskW)) / 2;
        l.maskY = l.rect.y + (l.rect.height - static_cast<float>(l.maskH)) / 2;
    }
    if (j.contains("fill")) {
        if (j["fill"].is_null()) l.hasFill = false;
        else if (!rd.PaintValue(j["fill"], l.fill, "fill")) return false;
    }
    if (j.contains("stroke")) {
        const json& s = j["stroke"];
        if (!s.is_object()) return rd.Fail("\"stroke\" must be {\"width\": n, \"fill\": colour}");
        if (!rd.Number(s, "width", l.strokeWidth)) return false;
        if (l.strokeWidth <= 0) return rd.Fail("\"stroke\" needs a positive \"width\"");
        if (!s.contains("fill")) return rd.Fail("\"stroke\" needs a \"fill\"");
        if (!rd.PaintValue(s["fill"], l.stroke, "stroke.fill")) return false;
        if (!j.contains("fill")) l.hasFill = false;  // an outline only
    }
    if (l.opacity < 0 || l.opacity > 1) return rd.Fail("\"opacity\" must be between 0 and 1");
    return true;
}

struct Canvas {
    int w, h;
    std::vector<float> px;  // straight RGBA floats

    Canvas(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 4, 0.0f) {}

    void Over(size_t i, Color c, float a) {
        float* d = &px[i * 4];
        if (a <= 0) {
            // Keep the colour of what will be drawn next to transparent pixels, so a scaled
            // sprite's edges blend towards its own colour instead of black.
            if (d[3] == 0) { d[0] = c.r; d[1] = c.g; d[2] = c.b; }
            return;
        }
        float da = d[3];
        float oa = a + da * (1 - a);
        if (oa <= 0) return;
        d[0] = (c.r * a + d[0] * da * (1 - a)) / oa;
        d[1] = (c.g * a + d[1] * da * (1 - a)) / oa;
        d[2] = (c.b * a + d[2] * da * (1 - a)) / oa;
        d[3] = oa;
    }
};

// Pixels the layer can touch: its shape's box, turned, grown by the soft edge, moved.
void Bounds(const Layer& l, int w, int h, int& x0, int& y0, int& x1, int& y1) {
    float bx0 = l.rect.x, by0 = l.rect.y, bx1 = l.rect.x + l.rect.width, by1 = l.rect.y + l.rect.height;
    if ((l.shape == Shape::Circle || l.shape == Shape::Ring) && l.radius >= 0) {
        float cx = l.rect.x + l.rect.width / 2, cy = l.rect.y + l.rect.height / 2;
        bx0 = cx - l.radius; bx1 = cx + l.radius; by0 = cy - l.radius; by1 = cy + l.radius;
    }
    if (l.shape == Shape::Polygon || l.shape == Shape::Line || l.shape == Shape::Star || l.shape == Shape::Heart) {
        bx0 = by0 = 1e9f;
        bx1 = by1 = -1e9f;
        for (const P& p : l.points) {
            bx0 = std::min(bx0, p.x); by0 = std::min(by0, p.y);
            bx1 = std::max(bx1, p.x); by1 = std::max(by1, p.y);
        }
        if (l.shape == Shape::Line) {
            bx0 -= l.lineWidth / 2; by0 -= l.lineWidth / 2; bx1 += l.lineWidth / 2; by1 += l.lineWidth / 2;
        }
    }
    if (l.shape == Shape::Glyph) {
        bx0 = l.maskX; by0 = l.maskY; bx1 = l.maskX + static_cast<float>(l.maskW); by1 = l.maskY + static_cast<float>(l.maskH);
    }
    if (l.rotation != 0) {
        P c{l.rect.x + l.rect.width / 2, l.rect.y + l.rect.height / 2};
        float rx0 = 1e9f, ry0 = 1e9f, rx1 = -1e9f, ry1 = -1e9f;
        for (P corner : {P{bx0, by0}, P{bx1, by0}, P{bx1, by1}, P{bx0, by1}}) {
            P q = Rotate(corner, c, l.rotation);
            rx0 = std::min(rx0, q.x); ry0 = std::min(ry0, q.y);
            rx1 = std::max(rx1, q.x); ry1 = std::max(ry1, q.y);
        }
        bx0 = rx0; by0 = ry0; bx1 = rx1; by1 = ry1;
    }
    float margin = std::max(0.0f, l.grow) + l.blur + 2;
    x0 = std::clamp(static_cast<int>(std::floor(bx0 - margin + l.offset.x)), 0, w);
    y0 = std::clamp(static_cast<int>(std::floor(by0 - margin + l.offset.y)), 0, h);
    x1 = std::clamp(static_cast<int>(std::ceil(bx1 + margin + l.offset.x)), 0, w);
    y1 = std::clamp(static_cast<int>(std::ceil(by1 + margin + l.offset.y)), 0, h);
}

void Paint_(Canvas& cv, const Layer& l) {
    Rect paintRect{l.rect.x + l.offset.x, l.rect.y + l.offset.y, l.rect.width, l.rect.height};
    Paint fill = l.fill, stroke = l.stroke;
    fill.Prepare(paintRect);
    stroke.Prepare(paintRect);
    int bx0, by0, bx1, by1;
    Bounds(l, cv.w, cv.h, bx0, by0, bx1, by1);
    for (int y = by0; y < by1; ++y) {
        for (int x = bx0; x < bx1; ++x) {
            float fx = static_cast<float>(x) + 0.5f - l.offset.x, fy = static_cast<float>(y) + 0.5f - l.offset.y;
            float d = Distance(l, fx, fy);
            size_t i = static_cast<size_t>(y) * cv.w + x;
            float below = cv.px[i * 4 + 3];
            float cov = Coverage(d, l.blur) * l.opacity;
            if (l.clip) cov *= below;
            if (l.erase) {
                cv.px[i * 4 + 3] *= (1 - cov);
                continue;
            }
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            if (l.hasFill) {
                Color c = fill.At(px, py);
                cv.Over(i, c, cov * c.a);
            }
            if (l.strokeWidth > 0) {
                float inner = Coverage(d + l.strokeWidth, l.blur);
                float band = std::max(0.0f, Coverage(d, l.blur) - inner) * l.opacity;
                if (l.clip) band *= below;
                Color c = stroke.At(px, py);
                cv.Over(i, c, band * c.a);
            }
        }
    }
}

uint8_t Byte(float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace

// A description waiting to be drawn; the picture is kept once drawn, for every copy of the sprite.
struct SpriteSource {
    json description;
    FontLibrary* fonts = nullptr;
    std::string label;  // "file: sprite \"name\"" for messages
    std::mutex mutex;
    std::optional<Bitmap> drawn;
};

// Reads (and with `paint`, draws) one sprite description.
static bool BuildSprite(const json& j, FontLibrary* fonts, Sprite& out, std::string& error, bool paint) {
    Reader rd;
    auto fail = [&](const std::string& m) {
        error = m;
        return false;
    };
    if (!j.is_object()) return fail("a sprite must be an object, got " + j.dump().substr(0, 80));
    static const char* kKeys[] = {"name", "size", "pixelsPerUnit", "border", "layers", "comment"};
    for (auto it = j.begin(); it != j.end(); ++it) {
        bool known = false;
        for (const char* k : kKeys) known = known || it.key() == k;
        if (!known) return fail("unknown key \"" + it.key() + "\"");
    }
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
        return fail("missing \"name\"");
    out.name = j["name"].get<std::string>();
    if (!j.contains("size")) return fail("missing \"size\"");
    const json& size = j["size"];
    if (!size.is_array() || size.size() != 2 || !size[0].is_number_integer() || !size[1].is_number_integer())
        return fail("\"size\" must be [width, height] in whole pixels, got " + size.dump());
    out.width = size[0].get<int>();
    out.height = size[1].get<int>();
    if (out.width < 1 || out.height < 1 || out.width > 2048 || out.height > 2048)
        return fail("\"size\" must be between 1 and 2048 pixels, got " + size.dump());
    if (j.contains("pixelsPerUnit")) {
        if (!j["pixelsPerUnit"].is_number() || j["pixelsPerUnit"].get<float>() <= 0)
            return fail("\"pixelsPerUnit\" must be a positive number, got " + j["pixelsPerUnit"].dump());
        out.pixelsPerUnit = j["pixelsPerUnit"].get<float>();
    }
    if (j.contains("border")) {
        const json& b = j["border"];
        if (b.is_number()) {
            float v = b.get<float>();
            out.border = {v, v, v, v};
        } else if (b.is_object()) {
            for (auto it = b.begin(); it != b.end(); ++it) {
                if (!it.value().is_number()) return fail("\"border\": \"" + it.key() + "\" must be a number");
                if (it.key() == "left") out.border.left = it.value().get<float>();
                else if (it.key() == "top") out.border.top = it.value().get<float>();
                else if (it.key() == "right") out.border.right = it.value().get<float>();
                else if (it.key() == "bottom") out.border.bottom = it.value().get<float>();
                else return fail("\"border\": unknown side \"" + it.key() + "\" (left, top, right, bottom)");
            }
        } else {
            return fail("\"border\" must be a number or {\"left\", \"top\", \"right\", \"bottom\"}, got " + b.dump());
        }
        const SpriteBorder& s = out.border;
        if (s.left < 0 || s.right < 0 || s.top < 0 || s.bottom < 0 || s.left + s.right > out.width || s.top + s.bottom > out.height)
            return fail("\"border\" does not fit the sprite's size " + size.dump());
    }
    if (!j.contains("layers") || !j["layers"].is_array() || j["layers"].empty()) return fail("needs a non-empty \"layers\" list");

    Canvas cv(paint ? out.width : 0, paint ? out.height : 0);
    int index = 0;
    for (const json& lj : j["layers"]) {
        ++index;
        rd.where = "layer " + std::to_string(index);
        Layer l;
        if (!ReadLayer(rd, lj, out.width, out.height, fonts, l)) return fail(rd.error);
        if (paint) Paint_(cv, l);
    }
    out.textureRect = {0, 0, static_cast<float>(out.width), static_cast<float>(out.height)};
    if (!paint) return true;
    out.pixels = Bitmap(out.width, out.height);
    for (size_t i = 0; i < static_cast<size_t>(out.width) * out.height; ++i)
        for (int c = 0; c < 4; ++c) out.pixels.pixels[i * 4 + c] = Byte(cv.px[i * 4 + c]);
    out.textureRect = {0, 0, static_cast<float>(out.width), static_cast<float>(out.height)};
    return true;
}

bool RasteriseSprite(const json& j, FontLibrary* fonts, Sprite& out, std::string& error) {
    return BuildSprite(j, fonts, out, error, true);
}

// Draws the source's picture if nobody has yet.
static void DrawSource(SpriteSource& source, int width, int height) {
    std::lock_guard lock(source.mutex);
    if (source.drawn) return;
    Sprite drawn;
    std::string error;
    if (BuildSprite(source.description, source.fonts, drawn, error, true)) {
        source.drawn = std::move(drawn.pixels);
    } else {  // checked at load, so only a font gone since could get here
        log::Error("sprites: {}: {}", source.label, error);
        source.drawn = Bitmap(width, height);
    }
}

const Bitmap& Sprite::Pixels() const {
    if (!pending) return pixels;
    std::shared_ptr<SpriteSource> source = std::move(pending);
    pending.reset();
    DrawSource(*source, width, height);
    {
        std::lock_guard lock(source->mutex);
        pixels = *source->drawn;
    }
    if (renderer) {
        texture = renderer->CreateTexture(pixels);
        if (!texture) log::Error("sprites: {}: cannot create its texture", source->label);
    }
    return pixels;
}

const TexturePtr& Sprite::GetTexture() const {
    Pixels();
    return texture;
}

// ---------------------------------------------------------------- library

SpriteLibrary::SpriteLibrary(Renderer* renderer, FontLibrary* fonts) : renderer_(renderer), fonts_(fonts) {}

SpriteLibrary::~SpriteLibrary() {
    StopDrawingAhead();
    if (g_activeSprites == this) g_activeSprites = nullptr;
}

SpriteLibrary* SpriteLibrary::Active() { return g_activeSprites; }

void SpriteLibrary::DrawAheadInBackground() {
    StopDrawingAhead();
    struct Job {
        std::shared_ptr<SpriteSource> source;
        int width, height;
    };
    auto jobs = std::make_shared<std::vector<Job>>();
    for (const auto& [name, s] : sprites_) {
        if (!s->pending) continue;
        bool glyphs = false;
        const json& description = s->pending->description;
        for (const json& layer : description["layers"])
            glyphs = glyphs || (layer.is_object() && layer.value("shape", "") == "glyph");
        if (!glyphs) jobs->push_back({s->pending, s->width, s->height});
    }
    if (jobs->empty()) return;
    auto next = std::make_shared<std::atomic<size_t>>(0);
    stopAhead_ = std::make_shared<std::atomic<bool>>(false);
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    size_t threads = std::min<size_t>({jobs->size(), 4, cores > 1 ? cores - 1 : 1});
    for (size_t t = 0; t < threads; ++t)
        aheadThreads_.emplace_back([jobs, next, stop = stopAhead_] {
            for (size_t i = (*next)++; i < jobs->size() && !*stop; i = (*next)++)
                DrawSource(*(*jobs)[i].source, (*jobs)[i].width, (*jobs)[i].height);
        });
}

void SpriteLibrary::StopDrawingAhead() {
    if (stopAhead_) *stopAhead_ = true;
    for (auto& t : aheadThreads_) t.join();
    aheadThreads_.clear();
    stopAhead_.reset();
}

void SpriteLibrary::ClearCache() {
    std::lock_guard lock(g_cacheMutex);
    g_cache.clear();
}
void SpriteLibrary::SetActive(SpriteLibrary* library) { g_activeSprites = library; }

bool SpriteLibrary::LoadFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        if (error) *error = "sprite folder " + folder + " does not exist";
        return false;
    }
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const auto& f : files)
        if (!LoadFile(f, error)) return false;
    return true;
}

bool SpriteLibrary::LoadFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot read the file";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return LoadText(ss.str(), path, error);
}

bool SpriteLibrary::LoadText(std::string_view text, const std::string& source, std::string* error) {
    auto fail = [&](const std::string& m) {
        if (error) *error = m;
        log::Error("sprites: {}", m);
        return false;
    };
    // The same file drawn with the same font gives the same pixels: keep them for the process,
    // so every further library (tests, tools, previews) loads without drawing again.
    std::string cacheKey = (fonts_ ? fonts_->Face().path + "#" + std::to_string(fonts_->Face().index) : std::string("-")) + "\n" +
                           std::string(text);
    std::vector<std::unique_ptr<Sprite>> loaded;
    if (auto cached = CachedSprites(cacheKey)) {
        for (const Sprite& c : *cached) loaded.push_back(std::make_unique<Sprite>(c));
    } else {
        json doc;
        try {
            doc = json::parse(text);
        } catch (const json::parse_error& e) {
            return fail(source + ": malformed JSON: " + e.what());
        }
        if (!doc.is_object() || !doc.contains("sprites") || !doc["sprites"].is_array())
            return fail(source + ": expected an object with a \"sprites\" list");
        int index = 0;
        for (const json& sj : doc["sprites"]) {
            ++index;
            auto sprite = std::make_unique<Sprite>();
            std::string e;
            std::string label = sj.is_object() && sj.contains("name") && sj["name"].is_string()
                                    ? "sprite \"" + sj["name"].get<std::string>() + "\""
                                    : "sprite #" + std::to_string(index);
            if (!BuildSprite(sj, fonts_, *sprite, e, false)) return fail(source + ": " + label + ": " + e);
            sprite->pending = std::make_shared<SpriteSource>();
            sprite->pending->description = sj;
            sprite->pending->fonts = fonts_;
            sprite->pending->label = source + ": " + label;
            for (const auto& other : loaded)
                if (other->name == sprite->name) return fail(source + ": " + label + ": the name is used twice in this file");
            loaded.push_back(std::move(sprite));
        }
        std::vector<Sprite> copy;
        for (const auto& l : loaded) copy.push_back(*l);
        StoreSprites(cacheKey, std::move(copy));
    }
    for (auto& sprite : loaded) {
        if (sprites_.count(sprite->name))
            return fail(source + ": sprite \"" + sprite->name + "\": the name is already used in " + sprites_.find(sprite->name)->second->file);
        sprite->file = source;
    }
    for (auto& s : loaded) s->renderer = renderer_;
    for (auto& s : loaded) {
        std::string name = s->name;
        sprites_.emplace(std::move(name), std::move(s));
    }
    return true;
}

const Sprite* SpriteLibrary::Find(std::string_view name) const {
    auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : it->second.get();
}

const Sprite* SpriteLibrary::Require(std::string_view name, std::string* error) const {
    const Sprite* s = Find(name);
    if (!s && error) *error = "unknown sprite \"" + std::string(name) + "\"";
    return s;
}

std::vector<std::string> SpriteLibrary::Names() const {
    std::vector<std::string> names;
    for (const auto& [n, s] : sprites_) names.push_back(n);
    return names;
}

Bitmap SpriteLibrary::ContactSheet(int columns, int cell, Color background) const {
    columns = std::max(1, columns);
    int count = static_cast<int>(sprites_.size());
    int rows = std::max(1, (count + columns - 1) / columns);
    Bitmap sheet(columns * cell, rows * cell);
    uint32_t bg = background.ToRGBA32();
    uint32_t bg2 = Color::Lerp(background, Color::White(), 0.06f).ToRGBA32();
    for (int y = 0; y < sheet.height; ++y)
        for (int x = 0; x < sheet.width; ++x) sheet.Set(x, y, ((x / cell + y / cell) % 2) ? bg2 : bg);
    int i = 0;
    for (const auto& [name, s] : sprites_) {
        int cx = (i % columns) * cell, cy = (i / columns) * cell;
        ++i;
        // Scale down to fit, never up.
        float scale = std::min(1.0f, static_cast<float>(cell - 8) / static_cast<float>(std::max(s->width, s->height)));
        int w = std::max(1, static_cast<int>(s->width * scale)), h = std::max(1, static_cast<int>(s->height * scale));
        int ox = cx + (cell - w) / 2, oy = cy + (cell - h) / 2;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Color src = s->Pixels().ColorAt(static_cast<int>(x / scale), static_cast<int>(y / scale));
                Color dst = sheet.ColorAt(ox + x, oy + y);
                Color o = Color::Lerp(dst, {src.r, src.g, src.b, 1}, src.a);
                o.a = 1;
                sheet.Set(ox + x, oy + y, o.ToRGBA32());
            }
    }
    return sheet;
}

}  // namespace engine::gfx
