/*
 * Rasterises glyphs on demand into texture pages and returns their texture area, size and
 * bearings. Get looks in glyphs_ first. On a miss it renders the glyph with SDL_ttf, trims it to
 * its covered pixels, finds room through Place and uploads it. Once the page limit is reached, the
 * least recently used page that qualifies is emptied for new glyphs. glyphs_ refers to pages by
 * index and each page lists its keys, so both have to change together. Metrics, Kerning and
 * Measure ask the font and leave the pages alone.
 */
#include "engine/gfx/GlyphAtlas.h"

#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <limits>

namespace engine::gfx {
namespace {
GlyphAtlas* g_activeAtlas = nullptr;
constexpr int kGutter = 1;  // transparent pixels around every glyph (linear filtering)
}  // namespace

GlyphAtlas::GlyphAtlas(Renderer& renderer, FontLibrary& fonts, GlyphAtlasOptions options)
    : renderer_(renderer), fonts_(fonts), options_(options) {
    // At least one page must be allowed, or TrimToCap would remove all of them at each new frame.
    options_.pageSize = std::clamp(options_.pageSize, 64, 4096);
    options_.maxPages = std::max(1, options_.maxPages);
}

GlyphAtlas::~GlyphAtlas() {
    if (g_activeAtlas == this) g_activeAtlas = nullptr;
}

GlyphAtlas* GlyphAtlas::Active() { return g_activeAtlas; }
void GlyphAtlas::SetActive(GlyphAtlas* atlas) { g_activeAtlas = atlas; }

GlyphAtlasStats GlyphAtlas::Stats() const {
    return {static_cast<int>(pages_.size()), static_cast<int>(glyphs_.size()), rasterised_, evictions_};
}

LineMetrics GlyphAtlas::Metrics(int size, bool bold) {
    TTF_Font* f = fonts_.Get(size, bold);
    if (!f) return {};
    // SDL_ttf gives the descent as a negative number below the baseline. It is negated here to a
    // positive distance.
    return {static_cast<float>(TTF_FontAscent(f)), static_cast<float>(-TTF_FontDescent(f)),
            static_cast<float>(TTF_FontLineSkip(f))};
}

float GlyphAtlas::Kerning(int size, bool bold, char32_t previous, char32_t codepoint) {
    TTF_Font* f = fonts_.Get(size, bold);
    if (!f || previous == 0) return 0;
    // SDL_ttf answers -1 when it cannot tell (no kerning table, missing glyph).
    int k = TTF_GetFontKerningSizeGlyphs32(f, previous, codepoint);
    return k == -1 ? 0.0f : static_cast<float>(k);
}

// The width is that of the widest line, from the same advances and kerning that DrawText adds up.
// The height counts the first line in full and each further one times lineSpacing: three lines of
// height 30 at 1.5 give 30 * (1 + 2 * 1.5) = 120. An empty text is still one line high.
Vector2 GlyphAtlas::Measure(std::string_view utf8, int size, bool bold, float lineSpacing) {
    LineMetrics m = Metrics(size, bold);
    TTF_Font* f = fonts_.Get(size, bold);
    if (!f) return {};
    float width = 0, line = 0;
    int lines = 1;
    char32_t previous = 0;
    for (char32_t c : DecodeUtf8(utf8)) {
        if (c == '\n') {
            width = std::max(width, line);
            line = 0;
            ++lines;
            // No kerning across a line break.
            previous = 0;
            continue;
        }
        int minx, maxx, miny, maxy, advance = 0;
        if (TTF_GlyphMetrics32(f, c, &minx, &maxx, &miny, &maxy, &advance) != 0) advance = 0;
        line += Kerning(size, bold, previous, c) + static_cast<float>(advance);
        previous = c;
    }
    width = std::max(width, line);
    return {width, m.lineHeight * (1.0f + static_cast<float>(lines - 1) * lineSpacing)};
}

// Packs boxes left to right on shelves as high as their tallest box. On a page of 256, boxes of
// 100 x 20 and 100 x 24 go to x 0 and 100; a third one 100 wide would end at 300, so it starts a
// new shelf at y 24. Earlier shelves are not visited again.
bool GlyphAtlas::PlaceOn(Page& p, int w, int h, int& x, int& y) {
    int size = options_.pageSize;
    if (w > size || h > size) return false;
    if (p.shelfX + w > size) {  // next shelf
        p.shelfY += p.shelfHeight;
        p.shelfX = 0;
        p.shelfHeight = 0;
    }
    if (p.shelfY + h > size) return false;
    x = p.shelfX;
    y = p.shelfY;
    p.shelfX += w;
    p.shelfHeight = std::max(p.shelfHeight, h);
    return true;
}

// Forgets the page's glyphs but keeps its texture for reuse. Glyph values handed out earlier for
// this page no longer hold afterwards, since new glyphs may overwrite their area; generation_
// changes with each such loss.
void GlyphAtlas::EmptyPage(int index) {
    Page& p = pages_[static_cast<size_t>(index)];
    for (const Key& k : p.keys) glyphs_.erase(k);
    p.keys.clear();
    p.shelfX = p.shelfY = p.shelfHeight = 0;
    ++generation_;
    ++evictions_;
}

void GlyphAtlas::RemovePage(int index) {
    // Has to come first: entries left behind would point to whichever page moves into this index.
    EmptyPage(index);
    pages_.erase(pages_.begin() + index);
    // Pages behind the removed one move down by one, and their entries follow: without page 1,
    // entries of page 2 now say 1.
    for (auto& [key, entry] : glyphs_)
        if (entry.page > index) --entry.page;
}

// Removes the spare pages that Place adds beyond the limit, least recently used first. Get calls
// it when the frame index has changed, not while a frame is still collecting quads.
void GlyphAtlas::TrimToCap() {
    while (static_cast<int>(pages_.size()) > options_.maxPages) {
        int victim = 0;
        for (size_t i = 1; i < pages_.size(); ++i)
            if (pages_[i].lastUsedTick < pages_[static_cast<size_t>(victim)].lastUsedTick) victim = static_cast<int>(i);
        RemovePage(victim);
    }
}

// Tries the last page, then a new page if the limit allows, then an old page to reuse, and in the
// end a page beyond the limit. The outputs count only when it returns true.
bool GlyphAtlas::Place(int w, int h, int& page, int& x, int& y) {
    // The newest page is the one being filled.
    if (!pages_.empty() && PlaceOn(pages_.back(), w, h, x, y)) {
        page = static_cast<int>(pages_.size()) - 1;
        return true;
    }
    uint64_t frame = renderer_.FrameIndex();
    bool mayGrow = static_cast<int>(pages_.size()) < options_.maxPages;
    if (!mayGrow) {
        // Reuse the least recently used page that the current frame has not touched.
        int victim = -1;
        uint64_t oldest = std::numeric_limits<uint64_t>::max();
        for (size_t i = 0; i < pages_.size(); ++i) {
            // Quads already built in this frame may still refer to the page, and overwriting it
            // would change their picture. At frame index 0 this test is off.
            if (pages_[i].lastUsedFrame == frame && frame != 0) continue;
            if (pages_[i].lastUsedTick < oldest) {
                oldest = pages_[i].lastUsedTick;
                victim = static_cast<int>(i);
            }
        }
        if (victim >= 0) {
            EmptyPage(victim);
            // Move it to the back so it becomes the page being filled.
            Page p = std::move(pages_[static_cast<size_t>(victim)]);
            pages_.erase(pages_.begin() + victim);
            pages_.push_back(std::move(p));
            // EmptyPage has removed the victim's own entries, so only the pages behind it need new
            // numbers: with victim 0 of three, pages 1 and 2 become 0 and 1, and the victim
            // becomes 2.
            for (auto& [key, entry] : glyphs_)
                if (entry.page > victim) --entry.page;
            page = static_cast<int>(pages_.size()) - 1;
            return PlaceOn(pages_.back(), w, h, x, y);
        }
        // Every page serves the current frame: add a spare one rather than break its quads.
    }
    Page p;
    p.texture = renderer_.CreateTexture(options_.pageSize, options_.pageSize);
    if (!p.texture) return false;
    pages_.push_back(std::move(p));
    page = static_cast<int>(pages_.size()) - 1;
    return PlaceOn(pages_.back(), w, h, x, y);
}

Glyph GlyphAtlas::Get(int size, bool bold, char32_t codepoint) {
    // The same limits as in FontLibrary::Get, so sizes 600 and 512 share one entry instead of
    // storing the same picture twice.
    size = std::clamp(size, 1, 512);
    Key key{size, bold, codepoint};
    // Counts calls, which orders pages by use even within one frame. The frame index alone could
    // not do that.
    ++tick_;
    if (renderer_.FrameIndex() != lastFrame_) {
        lastFrame_ = renderer_.FrameIndex();
        TrimToCap();
    }
    if (auto it = glyphs_.find(key); it != glyphs_.end()) {
        if (it->second.page >= 0) {
            Page& p = pages_[static_cast<size_t>(it->second.page)];
            p.lastUsedTick = tick_;
            p.lastUsedFrame = renderer_.FrameIndex();
        }
        return it->second.glyph;
    }

    Entry entry;
    entry.glyph.codepoint = codepoint;
    TTF_Font* f = fonts_.Get(size, bold);
    // Returned without being cached, so a later call can try the font again.
    if (!f) return entry.glyph;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    if (TTF_GlyphMetrics32(f, codepoint, &minx, &maxx, &miny, &maxy, &advance) == 0)
        entry.glyph.advance = static_cast<float>(advance);

    SDL_Surface* s = nullptr;
    // Control characters, the space, the ideographic space U+3000 and the no-break space U+00A0
    // have nothing to draw and keep only their advance.
    if (codepoint > ' ' && codepoint != 0x3000 && codepoint != 0xA0) s = TTF_RenderGlyph32_Blended(f, codepoint, SDL_Color{255, 255, 255, 255});
    if (s) {
        ++rasterised_;
        // alphaAt reads whole 32-bit pixels with alpha in the top byte, so other formats are
        // converted first.
        SDL_Surface* argb = s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        if (argb) {
            SDL_LockSurface(argb);
            // Tight box of the covered pixels.
            int x0 = argb->w, y0 = argb->h, x1 = -1, y1 = -1;
            auto alphaAt = [&](int x, int y) {
                const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
                return static_cast<uint8_t>(row[x] >> 24);
            };
            for (int y = 0; y < argb->h; ++y)
                for (int x = 0; x < argb->w; ++x)
                    if (alphaAt(x, y)) {
                        x0 = std::min(x0, x); x1 = std::max(x1, x);
                        y0 = std::min(y0, y); y1 = std::max(y1, y);
                    }
            if (x1 >= x0 && y1 >= y0) {
                int w = x1 - x0 + 1, h = y1 - y0 + 1;
                int bw = w + 2 * kGutter, bh = h + 2 * kGutter;
                int page = -1, px = 0, py = 0;
                if (Place(bw, bh, page, px, py)) {
                    // Filled with zeros, so the gutter is transparent and also wipes what an
                    // emptied page held there.
                    std::vector<uint8_t> box(static_cast<size_t>(bw) * bh * 4, 0);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x) {
                            uint8_t* d = &box[((static_cast<size_t>(y) + kGutter) * bw + x + kGutter) * 4];
                            d[0] = d[1] = d[2] = 255;
                            d[3] = alphaAt(x0 + x, y0 + y);
                        }
                    // Fetched only after Place, which may add or move pages and so invalidate
                    // earlier references.
                    Page& p = pages_[static_cast<size_t>(page)];
                    p.texture->Update(px, py, bw, bh, box.data());
                    p.keys.push_back(key);
                    p.lastUsedTick = tick_;
                    p.lastUsedFrame = renderer_.FrameIndex();
                    float ps = static_cast<float>(options_.pageSize);
                    // In the rendered surface the pen starts right of any negative left bearing
                    // and the baseline lies `ascent` below the top.
                    int penX = std::max(0, -minx);
                    entry.page = page;
                    entry.glyph.width = w;
                    entry.glyph.height = h;
                    entry.glyph.bearingX = static_cast<float>(x0 - penX);
                    entry.glyph.bearingY = static_cast<float>(TTF_FontAscent(f) - y0);
                    entry.glyph.texture = p.texture.get();
                    // Leaves out the gutter: a box at px 0 on a page of 256 starts at 1/256.
                    entry.glyph.uv = {(px + kGutter) / ps, (py + kGutter) / ps, w / ps, h / ps};
                } else {
                    log::Error("glyph atlas: no room for U+{:04X} at size {}", static_cast<uint32_t>(codepoint), size);
                }
            }
            SDL_UnlockSurface(argb);
            // Conversion makes a second surface, which is freed here. When none was needed argb is
            // s itself, freed just below.
            if (argb != s) SDL_FreeSurface(argb);
        }
        SDL_FreeSurface(s);
    }
    // Stored without a picture too, so a space is not measured anew on each call.
    glyphs_[key] = entry;
    return entry.glyph;
}

}  // namespace engine::gfx
