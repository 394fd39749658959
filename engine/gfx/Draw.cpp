/*
 * Turns sprites and lines of text into textured quads and passes them to the renderer. AppendQuad
 * is the base of it all: AppendSprite calls it once, or up to nine times for a sliced sprite, and
 * DrawText once for each glyph that has pixels. The Append functions only add to the caller's
 * vectors, so several shapes can share one mesh, while the Draw functions build a mesh of their
 * own and submit it.
 */
#include "engine/gfx/Draw.h"

#include <algorithm>

namespace engine::gfx {

void AppendQuad(std::vector<Vertex>& v, std::vector<int>& idx, const Rect& r, const Rect& uv, Color c) {
    // Taken before the corners are added, so the indices stay right in a mesh that already has
    // content: after one quad the next uses 4, 5, 6, 4, 6, 7.
    int base = static_cast<int>(v.size());
    v.push_back({{r.x, r.y}, c, {uv.x, uv.y}});
    v.push_back({{r.x + r.width, r.y}, c, {uv.x + uv.width, uv.y}});
    v.push_back({{r.x + r.width, r.y + r.height}, c, {uv.x + uv.width, uv.y + uv.height}});
    v.push_back({{r.x, r.y + r.height}, c, {uv.x, uv.y + uv.height}});
    for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
}

void AppendSprite(std::vector<Vertex>& v, std::vector<int>& idx, const Sprite& s, const Rect& dest, Color tint, bool sliced) {
    // textureRect is in pixels and is divided by the size of the whole texture. Without a texture
    // the sprite's own size serves as divisor.
    float tw = s.GetTexture() ? static_cast<float>(s.GetTexture()->Width()) : static_cast<float>(s.width);
    float th = s.GetTexture() ? static_cast<float>(s.GetTexture()->Height()) : static_cast<float>(s.height);
    const Rect& tr = s.textureRect;
    if (!sliced || !s.Sliced()) {
        AppendQuad(v, idx, dest, {tr.x / tw, tr.y / th, tr.width / tw, tr.height / th}, tint);
        return;
    }
    float l = s.border.left, r = s.border.right, t = s.border.top, b = s.border.bottom;
    // Borders larger than the target shrink in proportion so the slices never overlap.
    float sx = (l + r) > dest.width && (l + r) > 0 ? dest.width / (l + r) : 1.0f;
    float sy = (t + b) > dest.height && (t + b) > 0 ? dest.height / (t + b) : 1.0f;
    // With borders of 20 + 20 and a width of 30, sx is 0.75: both borders become 15 and the middle
    // column gets width 0, which the loop skips.
    float xs[4] = {dest.x, dest.x + l * sx, dest.x + dest.width - r * sx, dest.x + dest.width};
    float ys[4] = {dest.y, dest.y + t * sy, dest.y + dest.height - b * sy, dest.y + dest.height};
    // The texture cuts ignore sx and sy, so a shrunken border shows its whole picture scaled down,
    // not a cropped part.
    float us[4] = {tr.x / tw, (tr.x + l) / tw, (tr.x + tr.width - r) / tw, (tr.x + tr.width) / tw};
    float vs[4] = {tr.y / th, (tr.y + t) / th, (tr.y + tr.height - b) / th, (tr.y + tr.height) / th};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            Rect d{xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]};
            if (d.width <= 0 || d.height <= 0) continue;
            AppendQuad(v, idx, d, {us[i], vs[j], us[i + 1] - us[i], vs[j + 1] - vs[j]}, tint);
        }
}

void DrawSprite(Renderer& renderer, const Sprite& sprite, const Rect& dest, Color tint, bool sliced) {
    if (!sprite.GetTexture()) return;
    std::vector<Vertex> v;
    std::vector<int> idx;
    AppendSprite(v, idx, sprite, dest, tint, sliced);
    renderer.DrawGeometry(sprite.GetTexture().get(), v, idx);
}

float DrawText(Renderer& renderer, GlyphAtlas& atlas, std::string_view utf8, Vector2 topLeft, int size, Color color, bool bold) {
    std::vector<Vertex> v;
    std::vector<int> idx;
    const Texture* page = nullptr;
    float pen = topLeft.x, baseline = topLeft.y + atlas.Metrics(size, bold).ascent;
    char32_t previous = 0;
    for (char32_t c : DecodeUtf8(utf8)) {
        // previous is 0 for the first character, for which Kerning returns 0.
        pen += atlas.Kerning(size, bold, previous, c);
        previous = c;
        Glyph g = atlas.Get(size, bold, c);
        if (g.texture) {
            // A draw call takes one texture, so the quads gathered so far go out before the text
            // moves to another page.
            if (page && g.texture != page) {
                renderer.DrawGeometry(page, v, idx);
                v.clear();
                idx.clear();
            }
            page = g.texture;
            AppendQuad(v, idx, {pen + g.bearingX, baseline - g.bearingY, static_cast<float>(g.width), static_cast<float>(g.height)}, g.uv,
                       color);
        }
        // Applies to glyphs without a texture as well, so that spaces take up width.
        pen += g.advance;
    }
    if (page) renderer.DrawGeometry(page, v, idx);
    return pen - topLeft.x;
}

}  // namespace engine::gfx
