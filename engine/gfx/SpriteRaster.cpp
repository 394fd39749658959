/*
 * Turns a sprite's JSON description into RGBA bytes, and hands those out on first use as a CPU
 * picture or a texture. BuildSprite checks the description and reads its layers, then works
 * through bands of rows: for the pixels inside a layer's bounds, a signed distance becomes
 * coverage, and the layer's paint is laid over what the earlier layers left. DrawSource and
 * DrawSourceAhead run this for a shared source under its mutex, one leaving a ready picture and
 * the other a compressed one. Sprite::Pixels and Sprite::GetTexture call DrawSource first, then
 * copy, take or release the picture according to one process-wide flag.
 */
#include "engine/gfx/SpriteParts.h"

#include "engine/base/Log.h"

#include <lz4.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine::gfx {
namespace sprite_detail {
namespace {

// ---------------------------------------------------------------- signed distances (px)

float SdRoundRect(float px, float py, const Rect& r, float radius) {
    // The rect is symmetric, so the point is folded into one quadrant and measured from the centre
    // of that corner's arc.
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    float hx = r.width / 2, hy = r.height / 2;
    // A radius above half the shorter side would make the corner arcs overlap; zero gives a plain
    // rect with square corners.
    radius = std::clamp(radius, 0.0f, std::min(hx, hy));
    // For a 100 × 40 rect at the origin with radius 10, the point (95, 35) gives qx = 45 - 50 + 10
    // = 5 and qy = 15 - 20 + 10 = 5. Its length is 7.07, so the result is about -2.93, just inside
    // the rounded corner.
    float qx = std::fabs(px - cx) - hx + radius, qy = std::fabs(py - cy) - hy + radius;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    // The first term measures points beyond the arc's centre on either axis; the second is
    // negative only when both offsets are, deep inside, where the nearest side decides.
    return Len(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float SdEllipse(float px, float py, const Rect& r) {
    // Good-enough approximation: distance scaled by the gradient length.
    float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    // The floor keeps the divisions below finite for a rect that is almost flat.
    float a = std::max(r.width / 2, 0.01f), b = std::max(r.height / 2, 0.01f);
    float x = (px - cx) / a, y = (py - cy) / b;
    float k0 = Len(x, y);
    float k1 = Len(x / a, y / b);
    // At the exact centre both lengths are zero and the formula would give NaN; the nearest edge
    // there is the shorter half axis away.
    if (k1 == 0) return -std::min(a, b);
    return k0 * (k0 - 1.0f) / k1;
}

// Distance to the nearest point of the segment: the pixel is projected onto it and h is held to
// 0…1, so beyond an end the distance is to that end point. A segment of no length measures to `a`,
// which is how a line of one point becomes a dot.
float SdSegment(float px, float py, P a, P b) {
    float bax = b.x - a.x, bay = b.y - a.y, pax = px - a.x, pay = py - a.y;
    // This is the squared length, which is what the projection divides by, so no root is needed.
    float len = bax * bax + bay * bay;
    float h = len > 0 ? std::clamp((pax * bax + pay * bay) / len, 0.0f, 1.0f) : 0;
    return Len(pax - bax * h, pay - bay * h);
}

// The size comes from the nearest edge and the sign from counting how many edges a ray to the
// right crosses: an odd count is inside. The last point joins the first, so outlines need not
// repeat it. Fewer than three points give a huge distance, hence no coverage.
float SdPolygon(float px, float py, const std::vector<P>& v) {
    if (v.size() < 3) return 1e9f;
    float d = 1e9f;
    bool inside = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        d = std::min(d, SdSegment(px, py, v[j], v[i]));
        // One end must lie below the ray and the other not. That skips horizontal edges, whose
        // division would be by zero, and keeps a corner shared by two edges from being counted
        // twice.
        if (((v[i].y > py) != (v[j].y > py)) && (px < (v[j].x - v[i].x) * (py - v[i].y) / (v[j].y - v[i].y) + v[i].x))
            inside = !inside;
    }
    return inside ? -d : d;
}

// A turn by some degrees about a centre, its sine and cosine worked out once.
struct Turn {
    // An exact zero is remembered so that unrotated layers get their points back untouched,
    // without rounding or extra arithmetic per pixel.
    explicit Turn(float degrees) : none(degrees == 0) {
        float a = degrees * kPi / 180.0f;
        s = std::sin(a);
        co = std::cos(a);
    }
    // A positive angle turns the x axis towards the y axis: with 90 degrees, a point one to the
    // right of the centre moves to one greater in y.
    P operator()(P p, P c) const {
        if (none) return p;
        float x = p.x - c.x, y = p.y - c.y;
        return {c.x + x * co - y * s, c.y + x * s + y * co};
    }
    bool none;
    float s = 0, co = 1;
};

P Rotate(P p, P c, float degrees) { return Turn(degrees)(p, c); }

}  // namespace

// Outer and inner corners alternate, starting with a tip at the smallest y. Five tips in a 100 ×
// 100 rect give ten corners 36 degrees apart, at radii 50 and 22.5 for the default ratio, with the
// first at (50, 3). The shift of the centre can push a tip out of the rect: with four tips the
// opposite one reaches y = 103. Bounds therefore measures the points and not the rect.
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

// Samples a closed heart curve in its own units, then stretches it to fill the rect exactly, so
// the rect's proportions decide the heart's. The start is not repeated at the end, since SdPolygon
// closes the outline.
std::vector<P> HeartPoints(const Rect& r) {
    std::vector<P> raw;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < 160; ++i) {
        float t = static_cast<float>(i) / 160.0f * 2 * kPi;
        float s = std::sin(t);
        float x = 16 * s * s * s;
        // The sign is flipped because rows grow downwards in the picture.
        float y = -(13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t));
        raw.push_back({x, y});
        minX = std::min(minX, x); maxX = std::max(maxX, x);
        minY = std::min(minY, y); maxY = std::max(maxY, y);
    }
    // The extremes come from the samples themselves, so the outline touches all four sides of the
    // rect.
    float sx = r.width / (maxX - minX), sy = r.height / (maxY - minY);
    for (auto& p : raw) p = {r.x + (p.x - minX) * sx, r.y + (p.y - minY) * sy};
    return raw;
}

namespace {

float MaskAt(const Layer& l, float x, float y) {
    // Bilinear sample of the glyph coverage.
    float fx = x - l.maskX - 0.5f, fy = y - l.maskY - 0.5f;
    // A plain cast would round -0.5 to 0 and make the weights below negative. Floor gives -1, so
    // the sample blends with the empty column outside the mask.
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = fx - x0, ty = fy - y0;
    auto at = [&](int xx, int yy) -> float {
        // Outside counts as uncovered, which lets the mask's border fade. At x equal to maskX, fx
        // is -0.5, so half of the first column's coverage is returned.
        if (xx < 0 || yy < 0 || xx >= l.maskW || yy >= l.maskH) return 0;
        return l.mask[static_cast<size_t>(yy) * l.maskW + xx] / 255.0f;
    };
    float a = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
    float b = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
    return a * (1 - ty) + b * ty;
}

// Signed distance of the layer's shape at a pixel centre (negative inside).
// `back` turns by -l.rotation (the pixel into the shape's own frame).
float Distance(const Layer& l, const Turn& back, float x, float y) {
    // Turning is about the rect's centre even when the points or the mask lie elsewhere; Bounds
    // has to use the same centre.
    P c{l.rect.x + l.rect.width / 2, l.rect.y + l.rect.height / 2};
    P q = back({x, y}, c);
    float d = 0;
    switch (l.shape) {
        case Shape::Rect: d = SdRoundRect(q.x, q.y, l.rect, 0); break;
        // A negative radius means none was given, and a quarter of the shorter side is used: 20
        // for a 200 × 80 rect.
        case Shape::RoundRect: d = SdRoundRect(q.x, q.y, l.rect, l.radius < 0 ? std::min(l.rect.width, l.rect.height) / 4 : l.radius); break;
        case Shape::Circle: {
            float r = l.radius < 0 ? std::min(l.rect.width, l.rect.height) / 2 : l.radius;
            d = Len(q.x - c.x, q.y - c.y) - r;
            break;
        }
        case Shape::Ellipse: d = SdEllipse(q.x, q.y, l.rect); break;
        case Shape::Ring: {
            float r = l.radius < 0 ? std::min(l.rect.width, l.rect.height) / 2 : l.radius;
            // The radius is the ring's outer edge and the thickness goes inwards. With radius 50
            // and thickness 10 the middle is 45, where the distance is -5, and it reaches 0 at 40
            // and at 50.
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
            // Taking off half the width from the distance to the segments gives round ends and
            // joins.
            d -= l.lineWidth / 2;
            break;
        }
        case Shape::Glyph: {
            // Coverage 0…1 mapped onto a distance so blur and strokes behave the same way.
            float m = MaskAt(l, q.x, q.y);
            // With no blur or grow, Coverage turns this back into exactly m, so plain text keeps
            // the font's own smooth edges.
            d = 0.5f - m;
            break;
        }
    }
    // A positive grow moves the edge outwards by that many pixels and a negative one pulls it in.
    return d - l.grow;
}

// Without blur the edge is one pixel wide: distance -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0.
// With blur the ramp is as wide as the blur, centred on the edge and eased at both ends. Blur 10
// at distance 2.5 gives t = 0.25 and a coverage of about 0.16.
float Coverage(float d, float blur) {
    if (blur > 0.5f) {
        float t = std::clamp(0.5f - d / blur, 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    }
    return std::clamp(0.5f - d, 0.0f, 1.0f);
}

// A band of rows of the sprite being drawn: rows [top, top + rows) of a w × h picture. Every
// pixel's colour depends on the layers at that pixel alone, so a sprite drawn band by band is the
// same picture as one drawn whole, with scratch memory bounded by the band.
struct Canvas {
    int w, h;
    // `rows` is the buffer's size and stays fixed while `top` moves. The last band may reach past
    // h, but Bounds stops at h, so nothing is drawn into those extra rows.
    int top = 0, rows = 0;
    std::vector<float> px;  // straight RGBA floats of the band

    Canvas(int w_, int h_, int rows_) : w(w_), h(h_), rows(rows_), px(static_cast<size_t>(w_) * rows_ * 4, 0.0f) {}

    // Needed before the layers of each band; otherwise the previous band's pixels would show
    // through and feed the clip and erase steps.
    void Start(int first) {
        top = first;
        std::fill(px.begin(), px.end(), 0.0f);
    }

    // Lays colour c with alpha a over pixel i of the band, counted from the band's first row.
    // Colours are not premultiplied, so the weighted sum is divided by the resulting alpha. Alpha
    // 0.5 over 0.5 gives 0.75, and the new colour weighs 0.5 / 0.75, two thirds.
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
    // An explicit radius may be larger than the rect, so the box follows the radius.
    if ((l.shape == Shape::Circle || l.shape == Shape::Ring) && l.radius >= 0) {
        float cx = l.rect.x + l.rect.width / 2, cy = l.rect.y + l.rect.height / 2;
        bx0 = cx - l.radius; bx1 = cx + l.radius; by0 = cy - l.radius; by1 = cy + l.radius;
    }
    // These shapes are drawn from their points, which need not stay within the rect.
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
        // The turned box is slanted, so the upright box around its four corners is taken; it may
        // be larger than the shape but does not cut it.
        for (P corner : {P{bx0, by0}, P{bx1, by0}, P{bx1, by1}, P{bx0, by1}}) {
            P q = Rotate(corner, c, l.rotation);
            rx0 = std::min(rx0, q.x); ry0 = std::min(ry0, q.y);
            rx1 = std::max(rx1, q.x); ry1 = std::max(ry1, q.y);
        }
        bx0 = rx0; by0 = ry0; bx1 = rx1; by1 = ry1;
    }
    // The soft edge reaches only half the blur outwards, and a negative grow is ignored, so the
    // box is generous. The spare pixels matter: Over gives the still transparent ones this layer's
    // colour.
    float margin = std::max(0.0f, l.grow) + l.blur + 2;
    // The ranges are half open, and a layer wholly outside the sprite ends up with an empty one.
    x0 = std::clamp(static_cast<int>(std::floor(bx0 - margin + l.offset.x)), 0, w);
    y0 = std::clamp(static_cast<int>(std::floor(by0 - margin + l.offset.y)), 0, h);
    x1 = std::clamp(static_cast<int>(std::ceil(bx1 + margin + l.offset.x)), 0, w);
    y1 = std::clamp(static_cast<int>(std::ceil(by1 + margin + l.offset.y)), 0, h);
}

void Paint_(Canvas& cv, const Layer& l) {
    // The gradient's rect moves with the layer's offset but does not turn with its rotation.
    Rect paintRect{l.rect.x + l.offset.x, l.rect.y + l.offset.y, l.rect.width, l.rect.height};
    // Prepare writes the gradient's geometry into the paint, so it works on copies and leaves the
    // layer unchanged for the next band.
    Paint fill = l.fill, stroke = l.stroke;
    fill.Prepare(paintRect);
    stroke.Prepare(paintRect);
    int bx0, by0, bx1, by1;
    Bounds(l, cv.w, cv.h, bx0, by0, bx1, by1);
    // Bounds speaks of the whole picture; only the rows held by this band may be written.
    by0 = std::max(by0, cv.top);
    by1 = std::min(by1, cv.top + cv.rows);
    const Turn back(-l.rotation);
    for (int y = by0; y < by1; ++y) {
        for (int x = bx0; x < bx1; ++x) {
            // The shape is measured where it was before the offset, so the offset is taken off the
            // pixel centre. The paint below uses the unshifted centre, because paintRect already
            // includes the offset.
            float fx = static_cast<float>(x) + 0.5f - l.offset.x, fy = static_cast<float>(y) + 0.5f - l.offset.y;
            float d = Distance(l, back, fx, fy);
            size_t i = static_cast<size_t>(y - cv.top) * cv.w + x;
            // Read before the fill is laid, so that a clipped stroke is also limited by the
            // earlier layers and not by this layer's own fill.
            float below = cv.px[i * 4 + 3];
            float cov = Coverage(d, l.blur) * l.opacity;
            if (l.clip) cov *= below;
            if (l.erase) {
                // Erasing scales the alpha alone and keeps the colour: alpha 0.8 erased with
                // coverage 0.25 becomes 0.6. Fill and stroke are skipped for such a layer.
                cv.px[i * 4 + 3] *= (1 - cov);
                continue;
            }
            float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
            if (l.hasFill) {
                Color c = fill.At(px, py);
                cv.Over(i, c, cov * c.a);
            }
            if (l.strokeWidth > 0) {
                // The stroke lies inside the edge, as the shape's coverage minus that of the shape
                // shrunk by the stroke's width. With width 4 and no blur, distance -2 gives 1 - 0,
                // full stroke, and distance -6 gives 1 - 1, none. It is laid after the fill, so it
                // covers it.
                float inner = Coverage(d + l.strokeWidth, l.blur);
                float band = std::max(0.0f, Coverage(d, l.blur) - inner) * l.opacity;
                if (l.clip) band *= below;
                Color c = stroke.At(px, py);
                cv.Over(i, c, band * c.a);
            }
        }
    }
}

// Adding a half rounds to the nearest value, so 0.5 becomes 128; values outside 0…1 are clamped
// before the cast.
uint8_t Byte(float f) { return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); }

}  // namespace
}  // namespace sprite_detail

using namespace sprite_detail;

// Reads (and with `paint`, draws) one sprite description.
bool BuildSprite(const json& j, FontLibrary* fonts, Sprite& out, std::string& error, bool paint, size_t bandBytes) {
    // On failure `error` holds the message and `out` may already carry the fields read so far, so
    // callers should not use it then.
    Reader rd;
    auto fail = [&](const std::string& m) {
        error = m;
        return false;
    };
    if (!j.is_object()) return fail("a sprite must be an object, got " + j.dump().substr(0, 80));
    // An unlisted key rejects the sprite, so a misspelt one is reported and not silently ignored.
    // "comment" is accepted and never read.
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
    // The limit also keeps the byte count of a picture at 16 MiB or less, which Pack and Unpack
    // need for their casts to int.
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
            // A side that is not named keeps the value `out` came with.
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
        // Opposite sides may meet but not overlap: 40 and 60 fit a sprite 100 wide.
        const SpriteBorder& s = out.border;
        if (s.left < 0 || s.right < 0 || s.top < 0 || s.bottom < 0 || s.left + s.right > out.width || s.top + s.bottom > out.height)
            return fail("\"border\" does not fit the sprite's size " + size.dump());
    }
    if (!j.contains("layers") || !j["layers"].is_array() || j["layers"].empty()) return fail("needs a non-empty \"layers\" list");

    std::vector<Layer> layers;
    int index = 0;
    for (const json& lj : j["layers"]) {
        // Messages count layers from 1.
        ++index;
        rd.where = "layer " + std::to_string(index);
        Layer l;
        if (!ReadLayer(rd, lj, out.width, out.height, fonts, l, paint)) return fail(rd.error);
        // A check alone drops each layer once it has passed.
        if (paint) layers.push_back(std::move(l));
    }
    out.textureRect = {0, 0, static_cast<float>(out.width), static_cast<float>(out.height)};
    if (!paint) return true;
    out.pixels = Bitmap(out.width, out.height);
    // Float scratch of about bandBytes whatever the sprite's size (a full-screen picture would
    // need 16 bytes a pixel at once otherwise).
    const size_t rowBytes = static_cast<size_t>(out.width) * 4 * sizeof(float);
    // With 256 KiB, a sprite 512 wide takes 8192 bytes a row and gets 32 rows at once, and one
    // 2048 wide gets 8. A budget below one row still gives one row, and a small sprite is a single
    // band.
    const int rows = static_cast<int>(std::clamp<size_t>(bandBytes / rowBytes, 1, static_cast<size_t>(out.height)));
    Canvas cv(out.width, out.height, rows);
    for (int top = 0; top < out.height; top += rows) {
        cv.Start(top);
        // The list runs from bottom to top, and every layer must finish in this band in that
        // order, since blending, clipping and erasing read what the earlier ones left.
        for (const Layer& l : layers) Paint_(cv, l);
        const size_t first = static_cast<size_t>(top) * out.width * 4;
        // The last band is cut to the rows that remain: height 100 in bands of 32 ends with 4 rows
        // from row 96.
        const size_t count = static_cast<size_t>(std::min(rows, out.height - top)) * out.width * 4;
        for (size_t i = 0; i < count; ++i) out.pixels.pixels[first + i] = Byte(cv.px[i]);
    }
    return true;
}

bool RasteriseSprite(const json& j, FontLibrary* fonts, Sprite& out, std::string& error) {
    return BuildSprite(j, fonts, out, error, true);
}

namespace {

// Draws the description; a failure (checked at load but for the glyphs' coverage, drawn only
// now) is logged and gives a transparent picture.
Bitmap Draw(const SpriteSource& source, FontLibrary* fonts, int width, int height) {
    Sprite drawn;
    std::string error;
    // The picture's size comes from the description; the width and height passed in serve only the
    // transparent fallback. They should agree with it, because Unpack sizes its output from them.
    if (BuildSprite(json::parse(source.description), fonts, drawn, error, true)) return std::move(drawn.pixels);
    log::Error("sprites: {}: {}", source.label, error);
    return Bitmap(width, height);
}

std::vector<char> Pack(const Bitmap& picture) {
    const int bytes = static_cast<int>(picture.pixels.size());
    // The bound is the worst case for this many bytes, so the compressed data always has room; the
    // excess is given up afterwards.
    std::vector<char> packed(static_cast<size_t>(LZ4_compressBound(bytes)));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(picture.pixels.data()), packed.data(), bytes,
                                       static_cast<int>(packed.size()));
    // A failed compression returns 0 and leaves the result empty, which the callers take as
    // nothing packed, so the picture is drawn on first use.
    packed.resize(static_cast<size_t>(std::max(0, n)));
    packed.shrink_to_fit();
    return packed;
}

bool Unpack(const std::vector<char>& packed, int width, int height, Bitmap& out) {
    out = Bitmap(width, height);
    const int bytes = static_cast<int>(out.pixels.size());
    // Damaged data gives a negative result and a picture of another size gives a different count;
    // both return false, and `out` must then not be used.
    return LZ4_decompress_safe(packed.data(), reinterpret_cast<char*>(out.pixels.data()), static_cast<int>(packed.size()), bytes) == bytes;
}

}  // namespace

// Draws the source's picture if nobody has yet (or again, when the picture was let go after its
// upload); one drawn ahead is unpacked.
void DrawSource(SpriteSource& source, int width, int height) {
    // Held through the whole drawing, so a second thread asking for the same source waits and
    // finds the picture ready.
    std::lock_guard lock(source.mutex);
    if (source.drawn) return;
    if (!source.packed.empty()) {
        Bitmap picture;
        const bool whole = Unpack(source.packed, width, height, picture);
        // The compressed copy is freed whether or not it unpacked, so a broken one is not tried
        // again.
        source.packed = {};
        if (whole) {
            source.drawn = std::move(picture);
            return;
        }
        log::Error("sprites: {}: the picture drawn ahead does not unpack; drawing it again", source.label);
    }
    // `drawn` is set on every way out of this function, even when drawing failed, and the callers
    // read it without checking.
    source.drawn = Draw(source, source.fonts, width, height);
}

size_t DrawSourceAhead(SpriteSource& source, int width, int height, FontLibrary* fonts, std::mutex& fontsMutex) {
    std::lock_guard lock(source.mutex);
    // Work is needed only for a source with no picture in either form that has not been let go
    // after use.
    if (source.drawn || source.released || !source.packed.empty()) return 0;
    if (!source.glyphs) {
        // Without glyph layers no font is touched, so neither a library nor its mutex is needed.
        source.packed = Pack(Draw(source, nullptr, width, height));
    } else {
        if (!fonts) return 0;  // left to its first use
        // The source's mutex is taken before the fonts' one; code that holds both must keep this
        // order or risk a deadlock.
        std::lock_guard withFonts(fontsMutex);
        source.packed = Pack(Draw(source, fonts, width, height));
    }
    return source.packed.size();
}

namespace {
// One switch for all sprites: whether a source keeps its picture after a sprite has used it. It is
// atomic because no single source's mutex covers it.
std::atomic<bool> g_keepPictures{true};
}  // namespace

// Affects later uses only; pictures already let go do not come back until they are asked for.
void SpriteLibrary::SetKeepPictures(bool keep) { g_keepPictures = keep; }
bool SpriteLibrary::KeepsPictures() { return g_keepPictures; }

// The CPU picture, drawn on first use; a sprite that has a texture already is drawn again for it
// (its picture went after the upload).
const Bitmap& Sprite::Pixels() const {
    if (!pending || !pixels.Empty()) return pixels;
    // The sprite gives up its source here, and the local pointer keeps it alive for the lock and
    // the messages below.
    std::shared_ptr<SpriteSource> source = std::move(pending);
    pending.reset();
    DrawSource(*source, width, height);
    {
        std::lock_guard lock(source->mutex);
        if (g_keepPictures) {
            // Copied, since other copies of the sprite share this source; when pictures are not
            // kept it is moved out, and another copy that asks later has it drawn again.
            pixels = *source->drawn;
        } else {
            pixels = std::move(*source->drawn);
            source->drawn.reset();
            source->released = true;
        }
    }
    if (renderer && !texture) {
        texture = renderer->CreateTexture(pixels);
        if (!texture) log::Error("sprites: {}: cannot create its texture", source->label);
    }
    return pixels;
}

// Drawing needs only the texture: it is made straight from the drawn picture, which is then let
// go unless pictures are kept for later libraries. The description stays for Pixels().
const TexturePtr& Sprite::GetTexture() const {
    if (texture || !pending) return texture;
    if (!renderer) {
        // With no renderer there is nothing to upload to, so only the CPU picture is prepared and
        // the texture stays null.
        Pixels();
        return texture;
    }
    // The source is borrowed and not moved out as in Pixels(). If the texture cannot be made, it
    // is still there and the next call tries again.
    const std::shared_ptr<SpriteSource>& source = pending;
    DrawSource(*source, width, height);
    std::lock_guard lock(source->mutex);
    texture = renderer->CreateTexture(*source->drawn);
    if (!texture) log::Error("sprites: {}: cannot create its texture", source->label);
    if (!g_keepPictures) {
        source->drawn.reset();
        source->released = true;
    }
    return texture;
}

}  // namespace engine::gfx
