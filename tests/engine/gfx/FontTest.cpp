/*
 * Tests the way from a font file to pixels: finding a face, rasterising glyphs into atlas pages,
 * caching whole rendered texts and decoding UTF-8. A face comes from TQ_FONT, the settings or
 * fontconfig, and the atlas and text cache draw from the library that opened it. Tests that depend
 * on the lookup control TQ_FONT through EnvGuard, so the developer's environment does not change
 * them. BeginFrame matters to the atlas, because it may empty a page just when the current frame
 * has not used it.
 */
#include "engine/gfx/Font.h"
#include "engine/gfx/GlyphAtlas.h"
#include "engine/gfx/TextCache.h"

#include "GfxTestUtil.h"

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace engine;
using namespace engine::gfx;
using namespace gfxtest;

namespace {

// Sets or clears an environment variable for one test and puts it back afterwards.
class EnvGuard {
public:
    // A null value clears the variable. The old value is copied into a string because the pointer
    // from getenv may go stale once setenv runs. The name is kept as a pointer and must outlive
    // the guard, as the literals used here do.
    EnvGuard(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // The optional tells a variable that was unset from one set to an empty string, so either
    // state comes back as it was.
    ~EnvGuard() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }
private:
    const char* name_;
    std::optional<std::string> old_;
};

// The guard covers just the opening and restores TQ_FONT on return. A failure is recorded with
// EXPECT, as ASSERT cannot be used in a function returning a value, and the caller gets null.
std::unique_ptr<FontLibrary> OpenFont() {
    EnvGuard env("TQ_FONT", nullptr);
    std::string error;
    auto f = FontLibrary::Open({}, &error);
    EXPECT_TRUE(f) << error;
    return f;
}

TEST(Font, FoundThroughFontconfig) {
    EnvGuard env("TQ_FONT", nullptr);
    FontFace face;
    std::string error;
    ASSERT_TRUE(FontLibrary::Locate({}, face, &error)) << error;
    EXPECT_EQ(face.source, "fontconfig");
    // Empty settings lead to this family, so the test needs it installed on the machine.
    EXPECT_EQ(face.family, "WenQuanYi Micro Hei");
    EXPECT_NE(face.path.find("wqy"), std::string::npos) << face.path;
}

TEST(Font, EnvironmentAndSettingsComeFirst) {
    FontFace found;
    std::string error;
    {
        // Looks up a real font first, so that the cases below have an existing path without
        // hard-coding one.
        EnvGuard env("TQ_FONT", nullptr);
        ASSERT_TRUE(FontLibrary::Locate({}, found, &error)) << error;
    }
    FontFace face;
    {
        EnvGuard env("TQ_FONT", found.path.c_str());
        // The family does not exist, so success shows that TQ_FONT was enough by itself.
        ASSERT_TRUE(FontLibrary::Locate({"", "No Such Family"}, face, &error)) << error;
        EXPECT_EQ(face.source, "TQ_FONT");
    }
    {
        EnvGuard env("TQ_FONT", nullptr);
        // With TQ_FONT cleared, the file path in the settings is used before the unknown family
        // could matter.
        ASSERT_TRUE(FontLibrary::Locate({found.path, "No Such Family"}, face, &error)) << error;
        EXPECT_EQ(face.source, "settings");
        EXPECT_EQ(face.path, found.path);
    }
}

TEST(Font, MissingFontNamesEveryPlaceLookedAt) {
    EnvGuard env("TQ_FONT", "/nonexistent/font.ttf");
    FontFace face;
    std::string error;
    // fontconfig always has some fallback; it must not be taken for the family asked for.
    EXPECT_FALSE(FontLibrary::Locate({"/also/missing.ttc", "Zzyzx Imaginary Sans"}, face, &error));
    for (const char* part : {"no font found", "TQ_FONT=/nonexistent/font.ttf", "/also/missing.ttc", "\"Zzyzx Imaginary Sans\""})
        EXPECT_NE(error.find(part), std::string::npos) << "missing \"" << part << "\" in: " << error;
    // Open has to fail as Locate does, and not go on with a substitute font.
    EXPECT_FALSE(FontLibrary::Open({"/also/missing.ttc", "Zzyzx Imaginary Sans"}, &error));
}

TEST(Font, ChineseGlyphIsRasterisedIntoTheAtlas) {
    auto fonts = OpenFont();
    ASSERT_TRUE(fonts);
    EXPECT_TRUE(fonts->HasGlyph(U'猜'));
    auto r = Renderer::CreateOffscreen(64, 64);
    GlyphAtlas atlas(*r, *fonts);
    Glyph g = atlas.Get(40, false, U'猜');
    ASSERT_NE(g.texture, nullptr);
    EXPECT_GT(g.width, 20);
    EXPECT_GT(g.height, 20);
    EXPECT_GT(g.advance, 30);
    EXPECT_GT(g.uv.width, 0);
    // Draw the glyph's quad in red and count covered pixels.
    r->BeginFrame(Color::Black());
    LineMetrics m = atlas.Metrics(40);
    // Text is placed by its baseline: the line's top at 4 plus the ascent, then up by bearingY to
    // the glyph's top edge. With an ascent of 38 and a bearingY of 34, y would be 8.
    float x = 4 + g.bearingX, y = 4 + m.ascent - g.bearingY;
    std::vector<Vertex> v = {
        {{x, y}, Color{1, 0, 0, 1}, {g.uv.x, g.uv.y}},
        {{x + g.width, y}, Color{1, 0, 0, 1}, {g.uv.x + g.uv.width, g.uv.y}},
        {{x + g.width, y + g.height}, Color{1, 0, 0, 1}, {g.uv.x + g.uv.width, g.uv.y + g.uv.height}},
        {{x, y + g.height}, Color{1, 0, 0, 1}, {g.uv.x, g.uv.y + g.uv.height}},
    };
    // Corners run from top left clockwise, so 0-1-2 and 0-2-3 are the two halves of the quad.
    r->DrawGeometry(g.texture, v, std::vector<int>{0, 1, 2, 0, 2, 3});
    Bitmap b = r->ReadPixels();
    int red = 0, other = 0;
    for (int py = 0; py < b.height; ++py)
        for (int px = 0; px < b.width; ++px) {
            uint32_t c = b.At(px, py);
            // Dim red pixels from the smoothed edges fall into neither count; green or blue above
            // 40 would mean that something besides the tint was drawn.
            if (R(c) > 200 && G(c) < 40) ++red;
            else if (G(c) > 40 || B(c) > 40) ++other;
        }
    EXPECT_GT(red, 150);    // a dense ideograph
    EXPECT_EQ(other, 0);    // only the tint colour appears
    // Inside the line box.
    EXPECT_GE(y, 4 - 1);
    EXPECT_LE(y + g.height, 4 + m.ascent + m.descent + 1);
}

TEST(Font, BlanksHaveAdvanceButNoPixels) {
    auto fonts = OpenFont();
    auto r = Renderer::CreateOffscreen(8, 8);
    GlyphAtlas atlas(*r, *fonts);
    // U+3000 is the full-width space of Chinese text. Code that draws glyphs has to expect a null
    // texture and still move on by the advance.
    for (char32_t c : {U' ', U'\u3000'}) {
        Glyph g = atlas.Get(24, false, c);
        EXPECT_EQ(g.texture, nullptr);
        EXPECT_GT(g.advance, 0) << static_cast<uint32_t>(c);
    }
}

TEST(Font, BoldIsWiderThanRegular) {
    auto fonts = OpenFont();
    auto r = Renderer::CreateOffscreen(8, 8);
    GlyphAtlas atlas(*r, *fonts);
    Glyph regular = atlas.Get(32, false, U'W'), bold = atlas.Get(32, true, U'W');
    EXPECT_GT(bold.width, regular.width);
}

TEST(Font, MeasureAddsAdvancesAndLines) {
    auto fonts = OpenFont();
    auto r = Renderer::CreateOffscreen(8, 8);
    GlyphAtlas atlas(*r, *fonts);
    float a = atlas.Get(30, false, U'还').advance, b = atlas.Get(30, false, U'差').advance, two = atlas.Get(30, false, U'2').advance;
    LineMetrics m = atlas.Metrics(30);
    Vector2 one = atlas.Measure("还差2", 30);
    // Three glyphs form two neighbouring pairs, hence two kerning terms.
    EXPECT_FLOAT_EQ(one.x, a + b + two + atlas.Kerning(30, false, U'还', U'差') + atlas.Kerning(30, false, U'差', U'2'));
    EXPECT_FLOAT_EQ(one.y, m.lineHeight);
    Vector2 lines = atlas.Measure("还差2\n还", 30, false, 1.5f);
    EXPECT_FLOAT_EQ(lines.x, one.x);
    // The first line counts as one line height and the second adds 1.5 of them, giving 2.5. The
    // width is that of the widest line, here the first.
    EXPECT_FLOAT_EQ(lines.y, m.lineHeight * 2.5f);
    EXPECT_EQ(atlas.Measure("", 30).x, 0);
}

TEST(Font, AtlasStaysBoundedAndReRasterisesEvictedGlyphs) {
    auto fonts = OpenFont();
    auto r = Renderer::CreateOffscreen(8, 8);
    // Pages of 64×64 hold only a few 28-pixel glyphs each.
    GlyphAtlas atlas(*r, *fonts, {64, 2});
    const std::u32string text = U"乐听猜歌红包金币还差首解锁";
    r->BeginFrame();
    atlas.Get(28, false, text[0]);
    // A new frame releases the pages used in the previous one, so going through the 13 glyphs
    // again forces pages to be emptied and refilled.
    for (int frame = 0; frame < 3; ++frame) {
        r->BeginFrame();
        for (char32_t c : text) ASSERT_NE(atlas.Get(28, false, c).texture, nullptr);
        // The limit of 2 pages may be exceeded while one frame needs more; the 4 is the allowance
        // for that.
        EXPECT_LE(atlas.Stats().pages, 2 + 4);
    }
    GlyphAtlasStats s = atlas.Stats();
    EXPECT_GT(s.evictions, 0);
    EXPECT_GT(s.rasterised, static_cast<int64_t>(text.size()));  // some were drawn again
    uint64_t generation = atlas.Generation();
    EXPECT_GT(generation, 0u);
    // A glyph asked for twice in a row is served from the cache.
    r->BeginFrame();
    atlas.Get(28, false, U'乐');
    // Read after the first request, which may itself rasterise the glyph. Its page now counts as
    // used in this frame and cannot be emptied before the second request.
    int64_t before = atlas.Stats().rasterised;
    atlas.Get(28, false, U'乐');
    EXPECT_EQ(atlas.Stats().rasterised, before);
}

TEST(Font, AtlasNeverEmptiesAPageUsedInTheCurrentFrame) {
    auto fonts = OpenFont();
    auto r = Renderer::CreateOffscreen(8, 8);
    GlyphAtlas atlas(*r, *fonts, {64, 1});
    // All requests below belong to one frame, and the atlas was given a limit of a single page.
    r->BeginFrame();
    Glyph first = atlas.Get(28, false, U'乐');
    const std::u32string more = U"听猜歌红包金币还差首解锁";
    for (char32_t c : more) atlas.Get(28, false, c);
    // Still the same frame: the first glyph's page kept its pixels and place.
    EXPECT_EQ(atlas.Stats().evictions, 0);
    // The atlas went over its limit of one page rather than evict.
    EXPECT_GT(atlas.Stats().pages, 1);
    Glyph again = atlas.Get(28, false, U'乐');
    // Quads already built from the first result stay valid for the rest of the frame, because
    // neither texture nor coordinates moved.
    EXPECT_EQ(again.texture, first.texture);
    EXPECT_EQ(again.uv, first.uv);
}

TEST(Font, TextCacheReusesAndStaysWithinItsBudget) {
    auto fonts = OpenFont();
    auto r = Renderer::CreateOffscreen(8, 8);
    TextCache cache(*r, *fonts, 60000);
    TexturePtr a = cache.Get("还差2首解锁红包", 28, false, Color::White());
    ASSERT_TRUE(a);
    EXPECT_EQ(cache.Get("还差2首解锁红包", 28, false, Color::White()), a);
    EXPECT_NE(cache.Get("还差2首解锁红包", 28, false, Color{1, 0, 0, 1}), a);  // colour is part of the key
    for (int i = 0; i < 20; ++i) cache.Get("第" + std::to_string(i) + "关", 28, false, Color::White());
    EXPECT_LE(cache.Bytes(), 60000u);
    // Two texts before the loop and 20 different ones in it make 22 entries; fewer means that some
    // were dropped to keep to the budget.
    EXPECT_LT(cache.Count(), 22u);
    EXPECT_EQ(cache.Get("", 28, false, Color::White()), nullptr);
    // The last argument is a wrap width. Sixteen characters at size 28 are far wider than 120, so
    // the text has to break into several lines and become taller than the single-line one.
    TexturePtr wrapped = cache.Get("还差2首解锁红包还差2首解锁红包", 28, false, Color::White(), 120);
    ASSERT_TRUE(wrapped);
    EXPECT_LE(wrapped->Width(), 120);
    EXPECT_GT(wrapped->Height(), a->Height());
}

TEST(Utf8, DecodeTable) {
    struct Case { std::string in; std::u32string out; };
    // In these cases a malformed sequence gives one U+FFFD per byte: the cut-off E4 B8 gives two,
    // the surrogate ED A0 80 three. "\xFF" "b" is split because a hex escape would otherwise take
    // the b as another digit.
    const Case cases[] = {
        {"abc", U"abc"},
        {"还差2", U"还差2"},
        {"\xF0\x9F\x8E\xB5", U"\U0001F3B5"},
        {"a\xFF" "b", U"a\uFFFDb"},
        {"\xE4\xB8", U"\uFFFD\uFFFD"},          // cut off
        {"\xC0\x80", U"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // surrogate
        {"", U""},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.in), c.out) << c.in;
    std::string round;
    // These characters take 3, 1, 4 and 2 bytes, so the encoder goes through each length of UTF-8.
    for (char32_t ch : std::u32string(U"乐a\U0001F3B5é")) AppendUtf8(round, ch);
    EXPECT_EQ(round, "乐a\U0001F3B5é");
}

}  // namespace

namespace {

// Everything a text needs from a font at its size: metrics, a kerned advance and the pixels of a
// rendered run.
struct FontPrint {
    int ascent, descent, lineSkip, kerning;
    std::vector<uint8_t> pixels;
    int w, h;
    // Compares the size as well as the bytes, so pictures with equal data but different shapes do
    // not match.
    bool operator==(const FontPrint&) const = default;
};

FontPrint Print(TTF_Font* f) {
    FontPrint p{TTF_FontAscent(f), TTF_FontDescent(f), TTF_FontLineSkip(f), TTF_GetFontKerningSizeGlyphs32(f, 'A', 'V'), {}, 0, 0};
    SDL_Surface* s = TTF_RenderUTF8_Blended(f, "乐听猜歌 AV 100元", SDL_Color{255, 255, 255, 255});
    EXPECT_NE(s, nullptr);
    if (!s) return p;
    // Brings the picture to a fixed format of four bytes per pixel, which the row copy below
    // relies on.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    p.w = argb->w;
    p.h = argb->h;
    for (int y = 0; y < argb->h; ++y) {
        // Copies row by row since pitch can be larger than w * 4; filler bytes at a row's end
        // could differ between two equal pictures.
        const uint8_t* row = static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch;
        p.pixels.insert(p.pixels.end(), row, row + argb->w * 4);
    }
    SDL_FreeSurface(argb);
    return p;
}

}  // namespace

// One font per boldness is set to each size asked for: after other sizes it measures and draws
// exactly like a font opened at that size.
TEST(Font, ASizeReachedThroughOtherSizesIsTheSameAsOneOpenedAtIt) {
    auto fonts = OpenFont();
    ASSERT_TRUE(fonts);
    for (bool bold : {false, true}) {
        // Goes up and down and returns to 20, so that leftovers from larger or smaller sizes would
        // show.
        for (int size : {20, 36, 28, 72, 20}) {
            // For 20 this sets 26 first, so the next call really has to change the size.
            fonts->Get(size + 6, bold);  // another size first
            TTF_Font* shared = fonts->Get(size, bold);
            ASSERT_NE(shared, nullptr);
            // The index picks the same face when the file is a collection. Style, hinting and
            // kerning set below must match the library's own settings, or the prints differ for
            // reasons other than size.
            TTF_Font* own = TTF_OpenFontIndex(fonts->Face().path.c_str(), size, fonts->Face().index);
            ASSERT_NE(own, nullptr) << TTF_GetError();
            if (bold) TTF_SetFontStyle(own, TTF_STYLE_BOLD);
            TTF_SetFontHinting(own, TTF_HINTING_LIGHT);
            TTF_SetFontKerning(own, 1);
            EXPECT_TRUE(Print(shared) == Print(own)) << "size " << size << (bold ? " bold" : "");
            // Closes the font opened here; the shared one belongs to the library.
            TTF_CloseFont(own);
        }
    }
    // The same pointer comes back for both sizes, so a caller has to finish with one size before
    // asking for another of the same boldness.
    EXPECT_EQ(fonts->Get(30, false), fonts->Get(44, false)) << "one font per boldness";
    EXPECT_NE(fonts->Get(30, false), fonts->Get(30, true));
}
