#pragma once
// Glyphs for text meshes: one quad per character.
//
//   gfx::GlyphAtlas atlas(renderer, fonts);
//   gfx::LineMetrics m = atlas.Metrics(28, false);
//   float pen = x, baseline = y + m.ascent;               // y down
//   for (char32_t c : gfx::DecodeUtf8(text)) {
//       gfx::Glyph g = atlas.Get(28, false, c);
//       if (g.texture) quad at (pen + g.bearingX, baseline - g.bearingY), size g.width × g.height,
//                      uv g.uv (0…1 in g.texture), vertex colour = text colour;
//       pen += g.advance;
//   }
//
// Rasterisation: each glyph is rendered alone with TTF_RenderGlyph32_Blended in white (so CJK,
// Latin and symbols all go the same way, anti-aliased, and the vertex colour tints it) and copied
// into an atlas page (RGBA, white with the glyph's coverage in alpha, 1 px transparent gutter).
// Glyphs the font lacks are drawn as the font's own replacement box.
//
// The cache is bounded: at most `maxPages` pages of `pageSize`² pixels. When all pages are full
// the least recently used page is emptied and reused; its glyphs are rasterised again the next
// time they are asked for. A page that was used in the current frame (Renderer::FrameIndex) is
// never emptied during that frame; a spare page is added instead, so quads built earlier in the
// frame stay valid, and spare pages are dropped again (least recently used first) when the next
// frame starts. Generation() changes whenever a page is emptied: whoever keeps text meshes
// across frames rebuilds them when it changes.
#include "engine/gfx/Font.h"
#include "engine/gfx/Renderer.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine::gfx {

struct Glyph {
    char32_t codepoint = 0;
    float advance = 0;     // pen advance, pixels
    float bearingX = 0;    // left edge of the box relative to the pen
    float bearingY = 0;    // top edge of the box above the baseline (positive up)
    int width = 0;         // box in pixels; 0 × 0 for blanks
    int height = 0;
    const Texture* texture = nullptr;  // atlas page; null for blanks
    Rect uv;               // top-left (x, y) and size in 0…1 texture coordinates
};

struct LineMetrics {
    float ascent = 0;      // baseline below the line's top
    float descent = 0;     // below the baseline (positive)
    float lineHeight = 0;  // distance between baselines at line spacing 1
};

// Pages are small so that the atlas takes what the texts on screen need (a game's few hundred
// glyphs fill one or two), up to the same 16 MB as four 1024² pages.
struct GlyphAtlasOptions {
    int pageSize = 512;
    int maxPages = 16;
};

struct GlyphAtlasStats {
    int pages = 0;
    int glyphs = 0;          // cached now
    int64_t rasterised = 0;  // total rasterisations (re-rasterisations included)
    int64_t evictions = 0;   // pages emptied
};

class GlyphAtlas {
public:
    GlyphAtlas(Renderer& renderer, FontLibrary& fonts, GlyphAtlasOptions options = {});
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // The glyph, rasterised on first use. The texture pointer and uv stay valid until the page
    // is emptied (see Generation()).
    Glyph Get(int size, bool bold, char32_t codepoint);
    LineMetrics Metrics(int size, bool bold = false);
    // Extra advance between two characters (usually 0 or negative).
    float Kerning(int size, bool bold, char32_t previous, char32_t codepoint);
    // Width of the longest line and height of all lines ('\n' breaks lines), with the advances
    // and kerning above; lineSpacing multiplies the line height.
    Vector2 Measure(std::string_view utf8, int size, bool bold = false, float lineSpacing = 1.0f);

    uint64_t Generation() const { return generation_; }
    GlyphAtlasStats Stats() const;
    FontLibrary& Fonts() { return fonts_; }
    Renderer& GetRenderer() { return renderer_; }

    // The process-wide atlas for components that have no other way to reach one.
    static GlyphAtlas* Active();
    static void SetActive(GlyphAtlas* atlas);

private:
    struct Key {
        int size;
        bool bold;
        char32_t codepoint;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<uint64_t>()((uint64_t(k.codepoint) << 20) ^ (uint64_t(k.size) << 1) ^ uint64_t(k.bold));
        }
    };
    struct Page {
        TexturePtr texture;
        int shelfY = 0, shelfX = 0, shelfHeight = 0;
        uint64_t lastUsedFrame = 0;
        uint64_t lastUsedTick = 0;
        std::vector<Key> keys;
    };
    struct Entry {
        Glyph glyph;
        int page = -1;  // -1: blank, no pixels
    };

    bool Place(int w, int h, int& page, int& x, int& y);
    bool PlaceOn(Page& p, int w, int h, int& x, int& y);
    void EmptyPage(int index);
    void RemovePage(int index);
    void TrimToCap();

    Renderer& renderer_;
    FontLibrary& fonts_;
    GlyphAtlasOptions options_;
    std::vector<Page> pages_;
    std::unordered_map<Key, Entry, KeyHash> glyphs_;
    uint64_t generation_ = 0;
    uint64_t tick_ = 0;
    uint64_t lastFrame_ = 0;
    int64_t rasterised_ = 0;
    int64_t evictions_ = 0;
};

}  // namespace engine::gfx
