/*
 * Turns one entry of a sprite's "layers" into a Layer that the rasteriser can draw without further
 * checks of its JSON. ReadLayer goes from the keys and shape to the rect, the numbers and flags,
 * then what the shape itself needs, and ends with ReadPaint. The rect must be final, inset
 * included, before star and heart outlines are made or a glyph mask is centred in it. Failures go
 * through the Reader, which keeps the first message and returns false, so each step can simply
 * pass the false on.
 */
#include "engine/gfx/SpriteParts.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace engine::gfx::sprite_detail {
namespace {

// Names as written in the JSON; the message for an unknown shape lists them in this order.
const std::vector<std::pair<const char*, Shape>> kShapes = {
    {"rect", Shape::Rect}, {"roundRect", Shape::RoundRect}, {"circle", Shape::Circle}, {"ellipse", Shape::Ellipse},
    {"ring", Shape::Ring}, {"polygon", Shape::Polygon}, {"star", Shape::Star}, {"heart", Shape::Heart},
    {"line", Shape::Line}, {"glyph", Shape::Glyph}};

// The keys of all shapes together, so one that the layer's shape does not use, such as "text" on a
// circle, passes without being read.
const char* kLayerKeys[] = {"shape", "rect", "inset", "radius", "thickness", "points", "width", "innerRatio", "rotation",
                            "text", "size", "bold", "fill", "stroke", "blur", "grow", "offset", "opacity", "clip",
                            "erase", "comment"};

bool ReadGlyphMask(Reader& rd, TTF_Font* f, Layer& l);
bool ReadPaint(Reader& rd, const json& j, Layer& l);

}  // namespace

// Expects a freshly made Layer: missing keys leave its defaults in place, and points are appended
// to what it holds.
bool ReadLayer(Reader& rd, const json& j, int spriteW, int spriteH, FontLibrary* fonts, Layer& l, bool paint) {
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
    // Without a "rect" the layer covers the whole sprite.
    l.rect = {0, 0, static_cast<float>(spriteW), static_cast<float>(spriteH)};
    if (j.contains("rect")) {
        const json& r = j["rect"];
        if (!r.is_array() || r.size() != 4 || !std::all_of(r.begin(), r.end(), [](const json& v) { return v.is_number(); }))
            return rd.Fail("\"rect\" must be [x, y, width, height], got " + r.dump());
        // Only the size is checked; the position may lie partly or wholly outside the sprite, and
        // drawing is cut to the picture.
        l.rect = {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
        if (l.rect.width <= 0 || l.rect.height <= 0) return rd.Fail("\"rect\" must have a positive size, got " + r.dump());
    }
    float inset = 0;
    if (!rd.Number(j, "inset", inset)) return false;
    // The inset comes off all four sides: 10 turns a 100 × 60 rect at the origin into 80 × 40 at
    // (10, 10), while 30 leaves no height and is refused. A negative inset enlarges the rect.
    l.rect = {l.rect.x + inset, l.rect.y + inset, l.rect.width - 2 * inset, l.rect.height - 2 * inset};
    if (l.rect.width <= 0 || l.rect.height <= 0) return rd.Fail("\"inset\" leaves nothing of the rect");
    // A missing radius stays at -1, which tells the drawing to derive one from the rect. The
    // opacity's range is checked later, in ReadPaint.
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

    // "points" means two things: a list of positions for polygons and lines, in the sprite's
    // pixels and not relative to the rect, and a count of tips for stars.
    if (l.shape == Shape::Polygon || l.shape == Shape::Line) {
        if (!j.contains("points") || !j["points"].is_array()) return rd.Fail("\"" + shape + "\" needs \"points\": [[x, y], ...]");
        for (const json& p : j["points"]) {
            P pt;
            if (!rd.Point(p, pt, "points")) return false;
            l.points.push_back(pt);
        }
        // A single point is enough for a line and is drawn as a round dot.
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
            // Rounded to a whole size, so 12.5 becomes 13; the check for at least 1 comes first,
            // so the result cannot be 0.
            l.textSize = static_cast<int>(std::lround(j["size"].get<float>()));
        }
        // Even a check alone refuses glyphs without a font library, though it does not open the
        // font.
        if (!fonts) return rd.Fail("a glyph layer needs a font, and none is loaded");
        if (!paint) {
            // Only white space draws nothing at all; the font at this size is opened and the
            // glyphs drawn with the picture (most glyph sizes of the bitmap fonts are never used).
            if (l.text.find_first_not_of(" \t\n\r") == std::string::npos)
                return rd.Fail("the font draws nothing for \"" + l.text + "\"");
        } else {
            TTF_Font* f = fonts->Get(l.textSize, l.bold);
            if (!f) return rd.Fail("cannot open the font at size " + std::to_string(l.textSize));
            if (!ReadGlyphMask(rd, f, l)) return false;
        }
    }
    // Runs for a check too, so mistakes in colours and gradients are reported before anything is
    // drawn.
    return ReadPaint(rd, j, l);
}

namespace {

// The glyphs' coverage, centred in the layer's rect.
bool ReadGlyphMask(Reader& rd, TTF_Font* f, Layer& l) {
    // White text is enough because only the alpha is kept; the colour comes from the layer's fill
    // and stroke.
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, l.text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) return rd.Fail("cannot draw \"" + l.text + "\": " + TTF_GetError());
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    // The first surface is freed before the conversion's result is looked at, so it does not leak
    // when that failed.
    SDL_FreeSurface(s);
    if (!argb) return rd.Fail("cannot convert the glyph surface");
    // Centre the covered pixels (not the line box) in the rect.
    SDL_LockSurface(argb);
    // The box starts inside out, so the first covered pixel sets all four sides, and x1 stays -1
    // if there is none.
    int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
    auto alpha = [&](int x, int y) {
        // In this format the alpha is the top byte of the 32-bit value whatever the machine's byte
        // order. The pitch counts bytes, so the row is added before the cast.
        return static_cast<uint8_t>(reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch)[x] >> 24);
    };
    for (int y = 0; y < argb->h; ++y)
        for (int x = 0; x < argb->w; ++x)
            if (alpha(x, y)) { x0 = std::min(x0, x); x1 = std::max(x1, x); y0 = std::min(y0, y); y1 = std::max(y1, y); }
    // White space or empty glyphs end here; the surface has to be unlocked and freed on this way
    // out as well.
    if (x1 < x0) {
        SDL_UnlockSurface(argb);
        SDL_FreeSurface(argb);
        return rd.Fail("the font draws nothing for \"" + l.text + "\"");
    }
    // Both ends are included, so columns 3 to 7 make a width of 5.
    l.maskW = x1 - x0 + 1;
    l.maskH = y1 - y0 + 1;
    l.mask.resize(static_cast<size_t>(l.maskW) * l.maskH);
    // The mask is stored without padding, one row directly after another, as MaskAt expects.
    for (int y = 0; y < l.maskH; ++y)
        for (int x = 0; x < l.maskW; ++x) l.mask[static_cast<size_t>(y) * l.maskW + x] = alpha(x0 + x, y0 + y);
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    // Nothing is scaled: a mask larger than the rect hangs over equally on both sides. The
    // position may be fractional, as with a mask 21 wide in a rect of 64, which starts at 21.5;
    // MaskAt blends neighbouring pixels for that.
    l.maskX = l.rect.x + (l.rect.width - static_cast<float>(l.maskW)) / 2;
    l.maskY = l.rect.y + (l.rect.height - static_cast<float>(l.maskH)) / 2;
    return true;
}

// "fill", "stroke" and "opacity".
bool ReadPaint(Reader& rd, const json& j, Layer& l) {
    // No "fill" leaves the default plain white, while an explicit null turns the fill off.
    if (j.contains("fill")) {
        if (j["fill"].is_null()) l.hasFill = false;
        else if (!rd.PaintValue(j["fill"], l.fill, "fill")) return false;
    }
    if (j.contains("stroke")) {
        const json& s = j["stroke"];
        if (!s.is_object()) return rd.Fail("\"stroke\" must be {\"width\": n, \"fill\": colour}");
        // This is the outline's own width; the "width" beside "shape" is the thickness of a line.
        // A missing one leaves 0 and is refused by the next check.
        if (!rd.Number(s, "width", l.strokeWidth)) return false;
        if (l.strokeWidth <= 0) return rd.Fail("\"stroke\" needs a positive \"width\"");
        if (!s.contains("fill")) return rd.Fail("\"stroke\" needs a \"fill\"");
        if (!rd.PaintValue(s["fill"], l.stroke, "stroke.fill")) return false;
        if (!j.contains("fill")) l.hasFill = false;  // an outline only
    }
    // Both ends are allowed; this also covers the default of 1 when the key is missing.
    if (l.opacity < 0 || l.opacity > 1) return rd.Fail("\"opacity\" must be between 0 and 1");
    return true;
}

}  // namespace

}  // namespace engine::gfx::sprite_detail
