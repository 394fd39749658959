/*
 * Turns JSON sprite descriptions into pictures and checks the pixels, the error messages and the
 * library around them. Drawing tests rasterise a description directly and sample points inside and
 * outside the shapes. Library tests load text, files or a folder: loading validates, and drawing
 * waits for Pixels or GetTexture unless background threads have drawn the picture ahead. Loaded
 * files are shared through a cache that outlives a library, so tests that depend on fresh drawing
 * call ClearCache first. Pictures from the different routes are compared byte for byte.
 */
#include "engine/gfx/Sprite.h"
#include "engine/gfx/SpriteParts.h"

#include "GfxTestUtil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

using namespace engine;
using namespace engine::gfx;
using namespace gfxtest;
using nlohmann::json;

namespace {

// The result can be null after a recorded failure. Libraries are given only a raw pointer to it,
// so callers declare the fonts before the library that uses them.
std::unique_ptr<FontLibrary> Fonts() {
    std::string error;
    auto f = FontLibrary::Open({}, &error);
    EXPECT_TRUE(f) << error;
    return f;
}

// Rasterises one description straight away, with no library, cache or background thread involved.
// A failed rasterisation is recorded and the sprite is still returned, so later checks in the same
// test may fail too.
Sprite Raster(const std::string& text, FontLibrary* fonts = nullptr) {
    Sprite s;
    std::string error;
    EXPECT_TRUE(RasteriseSprite(json::parse(text), fonts, s, error)) << error;
    return s;
}

TEST(Sprite, CircleIsSolidInsideClearOutsideAndSoftAtTheEdge) {
    Sprite s = Raster(R"({"name": "dot", "size": [40, 40], "layers": [{"shape": "circle", "fill": "#FF0000"}]})");
    ASSERT_EQ(s.width, 40);
    EXPECT_TRUE(Near(s.pixels.At(20, 20), 0xFF0000FF));
    // The circle fills the 40×40 box with radius 20; pixel (1, 1) is about 26 from the centre and
    // so lies outside.
    EXPECT_EQ(A(s.pixels.At(1, 1)), 0);
    EXPECT_EQ(A(s.pixels.At(38, 38)), 0);
    // Along the boundary some pixels are partly covered: anti-aliased, not stair-stepped.
    int partial = 0;
    // Counts pixels that are neither clear nor solid. The outline is about 2π * 20 ≈ 126 pixels
    // long, so the floor of 40 leaves room for different smoothing but fails on a hard edge.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (int a = A(s.pixels.At(x, y)); a > 20 && a < 235) ++partial;
    EXPECT_GT(partial, 40);
    EXPECT_FLOAT_EQ(s.NativeSize().x, 0.4f);  // 100 pixels per unit by default
}

TEST(Sprite, RoundedCornersBordersAndGradients) {
    Sprite s = Raster(R"({"name": "card", "size": [100, 60], "pixelsPerUnit": 50, "border": {"left": 20, "right": 20, "top": 10, "bottom": 12},
        "layers": [
          {"shape": "roundRect", "radius": 16, "fill": {"gradient": "linear", "angle": 0, "stops": ["#0000FF", "#00FF00"]},
           "stroke": {"width": 4, "fill": "#FFFFFF"}}
        ]})");
    // The JSON names its sides while this initialiser is positional: top is the second value and
    // bottom the fourth. The different values 10 and 12 catch a mix-up of the two.
    EXPECT_EQ(s.border, (SpriteBorder{20, 10, 20, 12}));
    EXPECT_TRUE(s.Sliced());
    // 100 pixels at 50 pixels per unit make 2 units.
    EXPECT_FLOAT_EQ(s.NativeSize().x, 2.0f);
    EXPECT_EQ(A(s.pixels.At(0, 0)), 0);            // rounded away
    EXPECT_TRUE(Near(s.pixels.At(50, 1), 0xFFFFFFFF, 3));  // stroke along the top edge
    // The samples at x = 8 and x = 91 lie past the 4-pixel stroke. Angle 0 runs from left to
    // right, so blue fades into green, with both near 128 in the middle.
    uint32_t left = s.pixels.At(8, 30), right = s.pixels.At(91, 30), mid = s.pixels.At(50, 30);
    EXPECT_GT(B(left), 200);
    EXPECT_LT(G(left), 60);
    EXPECT_GT(G(right), 200);
    EXPECT_LT(B(right), 60);
    EXPECT_NEAR(G(mid), 128, 12);
    EXPECT_NEAR(B(mid), 128, 12);
}

TEST(Sprite, LayersStackClipAndErase) {
    Sprite s = Raster(R"({"name": "stack", "size": [40, 40], "layers": [
        {"shape": "rect", "fill": "#000080"},
        {"shape": "rect", "rect": [0, 0, 40, 20], "fill": "#FFFFFF80", "clip": true},
        {"shape": "circle", "rect": [10, 10, 20, 20], "erase": true},
        {"shape": "rect", "rect": [0, 30, 10, 10], "fill": {"gradient": "radial", "stops": ["#FF0000", "#FF000000"]}, "opacity": 0.5}
      ]})");
    // White at alpha 0x80 over navy lifts red and green from 0 to about 128 and blue from 128 to
    // about 192, or 0xC0.
    EXPECT_TRUE(Near(s.pixels.At(5, 5), 0x8080C0FF, 3));   // half white over navy
    EXPECT_TRUE(Near(s.pixels.At(5, 25), 0x000080FF));     // below the highlight
    // Erasing removes the alpha of the layers painted before it, here both the navy and the
    // highlight.
    EXPECT_EQ(A(s.pixels.At(20, 20)), 0);                  // the hole
    uint32_t spot = s.pixels.At(5, 35);                    // red glow at half strength over navy
    // (5, 35) is at the centre of the glow, where full red at opacity 0.5 gives about 127; the
    // bound of 90 allows for some falloff.
    EXPECT_GT(R(spot), 90);
    // The half-strength layer lies over opaque navy, so the result stays opaque.
    EXPECT_EQ(A(spot), 255);
}

TEST(Sprite, ShadowIsOffsetAndSoft) {
    Sprite s = Raster(R"({"name": "shadowed", "size": [60, 60], "layers": [
        {"shape": "roundRect", "rect": [10, 10, 40, 40], "radius": 8, "fill": "#000000", "blur": 10, "offset": [0, 6]},
        {"shape": "roundRect", "rect": [10, 10, 40, 40], "radius": 8, "fill": "#FFFFFF"}]})");
    EXPECT_TRUE(Near(s.pixels.At(30, 30), 0xFFFFFFFF));
    // The white box spans rows 10 to 49 and the shadow, moved down by 6, is centred on rows 16 to
    // 55. Row 53 therefore shows shadow alone, and row 6 lies 10 rows above the shadow's box,
    // where the blur has nearly run out.
    int below = A(s.pixels.At(30, 53)), above = A(s.pixels.At(30, 6));
    EXPECT_GT(below, 20);     // the shadow falls downwards ...
    EXPECT_LT(below, 230);    // ... and fades out
    EXPECT_LT(above, below);
}

TEST(Sprite, PolygonsStarsHeartsLinesAndRings) {
    struct Case { const char* layer; int inX, inY, outX, outY; };
    // Each entry has one point that must be covered and one that must be clear. The last rectangle
    // is 40×10 and turns about its own centre (20, 5), so it then spans x 15 to 25: (20, 2) stays
    // covered, while (2, 5), covered before the turn, becomes clear. The ring's clear point is its
    // hollow centre.
    const Case cases[] = {
        {R"({"shape": "polygon", "points": [[0, 0], [40, 0], [0, 40]], "fill": "#FFFFFF"})", 8, 8, 32, 32},
        {R"({"shape": "star", "fill": "#FFFFFF"})", 20, 22, 3, 3},
        {R"({"shape": "heart", "fill": "#FFFFFF"})", 20, 24, 20, 2},
        {R"({"shape": "line", "points": [[5, 5], [35, 35]], "width": 6, "fill": "#FFFFFF"})", 20, 20, 35, 5},
        {R"({"shape": "ring", "thickness": 6, "fill": "#FFFFFF"})", 20, 3, 20, 20},
        {R"({"shape": "ellipse", "rect": [0, 10, 40, 20], "fill": "#FFFFFF"})", 36, 20, 20, 5},
        {R"({"shape": "rect", "rect": [0, 0, 40, 10], "rotation": 90, "fill": "#FFFFFF"})", 20, 2, 2, 5},
    };
    for (const auto& c : cases) {
        Sprite s = Raster(std::string(R"({"name": "s", "size": [40, 40], "layers": [)") + c.layer + "]}");
        // The limits 200 and 30 leave room for soft edges while still separating covered from
        // clear.
        EXPECT_GT(A(s.pixels.At(c.inX, c.inY)), 200) << c.layer;
        EXPECT_LT(A(s.pixels.At(c.outX, c.outY)), 30) << c.layer;
    }
}

TEST(Sprite, GlyphLayerDrawsFromTheFont) {
    auto fonts = Fonts();
    Sprite s = Raster(R"({"name": "yuan", "size": [64, 64], "layers": [
        {"shape": "glyph", "text": "¥", "size": 48, "bold": true, "fill": "#FFD700"}]})", fonts.get());
    int covered = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (A(s.pixels.At(x, y)) > 128) {
                ++covered;
                // Setting the alpha bits to 255 leaves only the colour to compare, because pixels
                // at the glyph's edge are partly transparent.
                EXPECT_TRUE(Near(s.pixels.At(x, y) | 0xFF, 0xFFD700FF, 3));
            }
    // The bounds rule out a blank picture and a filled box without depending on the exact glyph
    // shape; the upper one is 2048 of 4096 pixels.
    EXPECT_GT(covered, 150);
    EXPECT_LT(covered, 64 * 64 / 2);
    EXPECT_EQ(A(s.pixels.At(1, 1)), 0);
}

TEST(Sprite, BadDescriptionsNameTheFileTheSpriteAndTheProblem) {
    struct Case { const char* text; const char* problem; };
    // Layers and unnamed sprites are numbered from 1 in the messages. In case "f" a border of 6 on
    // both sides needs 12 pixels, but the sprite has 10.
    const Case cases[] = {
        {R"({"sprites": [{"name": "a", "size": [10, 10], "layers": [{"shape": "blob"}]}]})", "sprite \"a\": layer 1: unknown shape \"blob\""},
        {R"({"sprites": [{"name": "b", "layers": [{"shape": "rect"}]}]})", "sprite \"b\": missing \"size\""},
        {R"({"sprites": [{"name": "c", "size": [10, 0], "layers": [{"shape": "rect"}]}]})", "sprite \"c\": \"size\" must be between"},
        {R"({"sprites": [{"name": "d", "size": [10, 10], "layers": [{"shape": "rect", "fill": "#GG0000"}]}]})", "sprite \"d\": layer 1: \"fill\" must be a colour"},
        {R"({"sprites": [{"name": "e", "size": [10, 10], "layers": [{"shape": "rect", "colour": "#FF0000"}]}]})", "sprite \"e\": layer 1: unknown key \"colour\""},
        {R"({"sprites": [{"name": "f", "size": [10, 10], "border": 6, "layers": [{"shape": "rect"}]}]})", "sprite \"f\": \"border\" does not fit"},
        {R"({"sprites": [{"name": "g", "size": [10, 10], "layers": []}]})", "sprite \"g\": needs a non-empty \"layers\""},
        {R"({"sprites": [{"name": "h", "size": [10, 10], "layers": [{"shape": "rect"}, {"shape": "rect", "fill": {"gradient": "linear", "stops": ["#FFFFFF"]}}]}]})", "sprite \"h\": layer 2: \"fill\": a gradient needs \"stops\""},
        {R"({"sprites": [{"name": "i", "size": [10, 10], "layers": [{"shape": "polygon", "points": [[0, 0], [1, 1]]}]}]})", "sprite \"i\": layer 1: \"polygon\" needs at least 3 points"},
        {R"({"sprites": [{"size": [10, 10], "layers": [{"shape": "rect"}]}]})", "sprite #1: missing \"name\""},
        {R"({"sprites": [{"name": "j", "size": [4, 4], "layers": [{"shape": "rect"}]}, {"name": "j", "size": [4, 4], "layers": [{"shape": "rect"}]}]})", "sprite \"j\": the name is used twice"},
        {R"({"sprites": [{"name": "k", "size": [4, 4], "layers": [{"shape": "rect"}]} )", "malformed JSON"},
        {R"({"sprite": []})", "expected an object with a \"sprites\" list"},
    };
    for (const auto& c : cases) {
        // Neither a renderer nor fonts are needed to validate a description, and a new library for
        // each case keeps the count meaningful.
        SpriteLibrary lib(nullptr, nullptr);
        std::string error;
        EXPECT_FALSE(lib.LoadText(c.text, "content/sprites/test.json", &error)) << c.text;
        // Searching backwards from position 0 can match only at the start, so 0 means that the
        // message begins with the file name.
        EXPECT_EQ(error.rfind("content/sprites/test.json: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << "expected \"" << c.problem << "\" in: " << error;
        // Matters most for the case with two sprites named "j": the first is valid by itself, yet
        // it must not stay behind when the second fails the load.
        EXPECT_EQ(lib.Count(), 0u) << "a bad file adds nothing: " << c.text;
    }
}

TEST(Sprite, GlyphLayerWithoutFontIsAnError) {
    SpriteLibrary lib(nullptr, nullptr);
    std::string error;
    EXPECT_FALSE(lib.LoadText(R"({"sprites": [{"name": "x", "size": [8, 8], "layers": [{"shape": "glyph", "text": "×"}]}]})", "f.json", &error));
    EXPECT_NE(error.find("f.json: sprite \"x\": layer 1: a glyph layer needs a font"), std::string::npos) << error;
}

// Glyphs are drawn with the picture, not at load; a text that cannot draw anything still fails the load.
TEST(Sprite, GlyphLayerOfWhiteSpaceIsAnErrorAtLoad) {
    auto fonts = Fonts();
    SpriteLibrary lib(nullptr, fonts.get());
    std::string error;
    EXPECT_FALSE(lib.LoadText(R"({"sprites": [{"name": "x", "size": [8, 8], "layers": [{"shape": "glyph", "text": "  "}]}]})", "f.json", &error));
    EXPECT_NE(error.find("f.json: sprite \"x\": layer 1: the font draws nothing for \"  \""), std::string::npos) << error;
    ASSERT_TRUE(lib.LoadText(R"({"sprites": [{"name": "y", "size": [48, 48], "layers": [{"shape": "glyph", "text": "乐", "size": 40}]}]})", "g.json", &error)) << error;
    int inked = 0;
    const Bitmap& pixels = lib.Find("y")->Pixels();
    // Bytes are in R, G, B, A order, so starting at 3 with a step of 4 visits the alpha values.
    for (size_t i = 3; i < pixels.pixels.size(); i += 4) inked += pixels.pixels[i] > 128 ? 1 : 0;
    EXPECT_GT(inked, 50);
}

TEST(Sprite, LibraryLooksUpByNameAndRejectsDuplicatesAcrossFiles) {
    auto r = Renderer::CreateOffscreen(16, 16);
    SpriteLibrary lib(r.get(), nullptr);
    std::string error;
    ASSERT_TRUE(lib.LoadText(R"({"sprites": [{"name": "one", "size": [8, 4], "border": 2, "layers": [{"shape": "rect", "fill": "#00FF00"}]}]})", "a.json", &error)) << error;
    const Sprite* one = lib.Find("one");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->file, "a.json");
    ASSERT_TRUE(one->GetTexture());
    EXPECT_EQ(one->GetTexture()->Width(), 8);
    EXPECT_EQ(lib.Find("two"), nullptr);
    // Find reports a missing name with null alone; Require also fills in the message.
    EXPECT_EQ(lib.Require("two", &error), nullptr);
    EXPECT_EQ(error, "unknown sprite \"two\"");
    // Names are unique across the whole library, not just within a file, and the message names the
    // file that already holds the name.
    EXPECT_FALSE(lib.LoadText(R"({"sprites": [{"name": "one", "size": [8, 8], "layers": [{"shape": "rect"}]}]})", "b.json", &error));
    EXPECT_NE(error.find("b.json: sprite \"one\": the name is already used in a.json"), std::string::npos) << error;
    // The sprite's texture draws its pixels.
    r->BeginFrame(Color::Black());
    r->DrawTexture(*one->GetTexture(), {0, 0, 16, 16});
    EXPECT_TRUE(Near(r->ReadPixels().At(8, 8), 0x00FF00FF));
}

TEST(Sprite, ASecondLibraryGetsTheSamePicturesFromTheCache) {
    const char* text = R"({"sprites": [{"name": "dot", "size": [16, 16], "layers": [{"shape": "circle", "fill": "#FF8000"}]}]})";
    auto r = Renderer::CreateOffscreen(16, 16);
    SpriteLibrary first(r.get(), nullptr), second(r.get(), nullptr);
    std::string error;
    // Both libraries load the same text under different file names, so the second can reuse the
    // cached result of the first.
    ASSERT_TRUE(first.LoadText(text, "a.json", &error)) << error;
    ASSERT_TRUE(second.LoadText(text, "b.json", &error)) << error;
    const Sprite *a = first.Find("dot"), *b = second.Find("dot");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Pixels().pixels, b->Pixels().pixels);
    // The file name belongs to the library's own entry; taken from the cache it would read
    // "a.json", and the duplicate message below would name the wrong file.
    EXPECT_EQ(b->file, "b.json");
    ASSERT_TRUE(b->GetTexture());
    EXPECT_NE(a->GetTexture(), b->GetTexture());  // each library has its own textures
    // Still one name per library.
    EXPECT_FALSE(second.LoadText(text, "c.json", &error));
    EXPECT_NE(error.find("c.json: sprite \"dot\": the name is already used in b.json"), std::string::npos) << error;
}

TEST(Sprite, MissingFolderAndFile) {
    SpriteLibrary lib(nullptr, nullptr);
    std::string error;
    EXPECT_FALSE(lib.LoadFolder("/nonexistent/sprites", &error));
    EXPECT_NE(error.find("/nonexistent/sprites"), std::string::npos);
    EXPECT_FALSE(lib.LoadFile("/nonexistent/x.json", &error));
    EXPECT_NE(error.find("/nonexistent/x.json: cannot read"), std::string::npos);
}

// Every shipped sprite loads; the sheet of all of them is written for a look by eye.
TEST(Sprite, ShippedSpritesLoad) {
    auto fonts = Fonts();
    auto r = Renderer::CreateOffscreen(16, 16);
    SpriteLibrary lib(r.get(), fonts.get());
    std::string error;
    // TQ_CONTENT_DIR is joined to the literal after it at compile time, so it must be defined as a
    // string literal.
    ASSERT_TRUE(lib.LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) << error;
    EXPECT_GE(lib.Count(), 20u);
    for (const char* name : {"bg_quiz", "card_answer", "coin", "red_packet", "button_red", "button_gold", "button_green",
                             "progress_track", "progress_fill", "panel_popup", "mask_dim", "avatar_circle", "button_close",
                             "heart", "star", "tab_quiz", "tab_fun", "tab_task", "tab_me"})
        EXPECT_NE(lib.Find(name), nullptr) << name;
    for (const auto& name : lib.Names()) {
        const Sprite* s = lib.Find(name);
        bool visible = false;
        const Bitmap& pixels = s->Pixels();
        // Stops at the first alpha byte above zero, so one visible pixel is enough. Asking for
        // Pixels also draws the sprite, which makes this loop exercise the drawing of the whole
        // folder.
        for (size_t i = 3; i < pixels.pixels.size() && !visible; i += 4) visible = pixels.pixels[i] > 0;
        EXPECT_TRUE(visible) << name << " draws nothing";
    }
    // The sheet of every sprite goes to the test program's temporary folder.
    Bitmap sheet = lib.ContactSheet();
    EXPECT_GT(sheet.width, 0);
    ASSERT_TRUE(sheet.SavePNG((TempDir("sprite-sheet") / "sprite-sheet.png").string(), &error)) << error;
}

}  // namespace

// A library checks every sprite at load but draws one only when it is first used.
TEST(Sprite, LibraryDrawsASpriteOnFirstUse) {
    auto r = Renderer::CreateOffscreen(16, 16);
    // No font is given and the layers are plain shapes; the bad sprite shows that validation
    // happens at load although drawing does not.
    SpriteLibrary lib(r.get(), nullptr);
    std::string error;
    EXPECT_FALSE(lib.LoadText(R"({"sprites": [{"name": "bad", "size": [8, 8], "layers": [{"shape": "blob"}]}]})", "bad.json", &error));
    EXPECT_NE(error.find("bad.json: sprite \"bad\": layer 1"), std::string::npos) << error;
    ASSERT_TRUE(lib.LoadText(R"({"sprites": [{"name": "lazy", "size": [6, 6], "layers": [{"shape": "rect", "fill": "#0000FF"}]}]})",
                             "lazy.json", &error)) << error;
    const Sprite* s = lib.Find("lazy");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width, 6);  // size and borders are known at once
    // Reads the field directly, because calling Pixels would draw the sprite and defeat the check.
    EXPECT_TRUE(s->pixels.Empty()) << "not drawn before its first use";
    EXPECT_FALSE(s->texture);
    // First use: GetTexture draws and uploads the picture, and Pixels then gives the same blue.
    ASSERT_TRUE(s->GetTexture());
    EXPECT_EQ(s->GetTexture()->Width(), 6);
    EXPECT_TRUE(Near(s->Pixels().At(3, 3), 0x0000FFFF));
}

// Pictures drawn ahead on background threads (glyph layers with the threads' own font) wait
// packed, smaller than the picture, and are the ones drawn on first use.
TEST(Sprite, DrawingAheadGivesTheSamePictures) {
    const char* text = R"({"sprites": [
        {"name": "ring", "size": [40, 40], "layers": [{"shape": "ring", "thickness": 6, "fill": "#40C0FF"}]},
        {"name": "bar", "size": [64, 16], "layers": [{"shape": "roundRect", "radius": 8, "fill": {"gradient": "linear", "angle": 0, "stops": ["#FF0000", "#0000FF"]}}]},
        {"name": "mark", "size": [48, 48], "layers": [{"shape": "circle", "fill": "#FF8000"}, {"shape": "glyph", "text": "乐", "size": 40, "bold": true, "fill": "#FFFFFF"}]}]})";
    auto fonts = Fonts();
    std::string error;
    // Without this, pictures cached for the same text could be reused and the threads would have
    // nothing to draw.
    SpriteLibrary::ClearCache();
    SpriteLibrary ahead(nullptr, fonts.get());
    ASSERT_TRUE(ahead.LoadText(text, "ahead.json", &error)) << error;
    ahead.DrawAheadInBackground();
    // The threads fill in the pending pictures, so the fields read below are settled only after
    // this wait.
    ahead.WaitDrawnAhead();
    for (const char* name : {"ring", "bar", "mark"}) {
        const Sprite& s = *ahead.Find(name);
        ASSERT_TRUE(s.pending);
        // Looks at the stored state before Pixels is called, since that call unpacks the picture.
        EXPECT_FALSE(s.pending->drawn) << name << ": waits packed";
        EXPECT_FALSE(s.pending->packed.empty()) << name;
        // The unpacked size is width * height * 4 bytes, for example 40 * 40 * 4 = 6400 for
        // "ring".
        EXPECT_LT(s.pending->packed.size(), static_cast<size_t>(s.width) * s.height * 4) << name;
        const nlohmann::json all = nlohmann::json::parse(text)["sprites"];
        Sprite direct;
        for (const auto& d : all)
            if (d["name"] == name) {
                ASSERT_TRUE(RasteriseSprite(d, fonts.get(), direct, error)) << error;
            }
        // Unpacking must restore exactly the bytes that direct rasterising gives, including the
        // glyph drawn with another font object.
        EXPECT_EQ(s.Pixels().pixels, direct.pixels.pixels) << name;
    }
}

namespace {

// A file of `count` sprites named prefix0, prefix1, …: a soft radial circle under a star turned
// a little more in each.
std::string StarSprites(const std::string& prefix, int count, int size) {
    // The text is assembled by hand: a comma goes before every sprite but the first, and the star
    // turns 9 degrees more per sprite, so number 3 is at 27. Neighbouring pictures therefore
    // differ, and a picture handed to the wrong name can be noticed.
    std::string text = R"({"sprites": [)";
    for (int i = 0; i < count; ++i)
        text += std::string(i ? "," : "") + R"({"name": ")" + prefix + std::to_string(i) + R"(", "size": [)" + std::to_string(size) + ", " +
                std::to_string(size) + R"(], "layers": [{"shape": "circle", "blur": 6, "fill": {"gradient": "radial", "stops": ["#FF0000", "#0000FF00"]}}, {"shape": "star", "rotation": )" +
                std::to_string(i * 9) + R"(, "fill": "#FFFFFF80"}]})";
    return text + "]}";
}

}  // namespace

// Sprites asked for soon (an image that shows) jump the background queue; asking again, asking
// for one already drawn, or asking a library that draws nothing ahead changes no picture.
TEST(Sprite, SpritesAskedForSoonGetTheSamePictures) {
    const std::string text = StarSprites("s", 40, 96);
    SpriteLibrary::ClearCache();
    SpriteLibrary idle(nullptr, nullptr);
    std::string error;
    ASSERT_TRUE(idle.LoadText(text, "idle.json", &error)) << error;
    idle.DrawSoon(*idle.Find("s39"));  // nothing drawn ahead: it is drawn on first use
    // Keeps the second library from sharing entries with the first, which would make the
    // comparison below compare a picture with itself. The sprites already loaded into the first
    // library stay usable.
    SpriteLibrary::ClearCache();
    SpriteLibrary ahead(nullptr, nullptr);
    ASSERT_TRUE(ahead.LoadText(text, "ahead.json", &error)) << error;
    ahead.DrawAheadInBackground();
    // "s39" appears twice to cover a repeated request while the first may still be queued, in
    // progress or done.
    for (const char* name : {"s39", "s38", "s39", "s20"}) ahead.DrawSoon(*ahead.Find(name));
    for (const char* name : {"s39", "s20", "s0"}) {
        // There is no wait before this, so the first use may come before, during or after the
        // background drawing; the bytes have to be equal in each case.
        EXPECT_EQ(ahead.Find(name)->Pixels().pixels, idle.Find(name)->Pixels().pixels) << name;
        ahead.DrawSoon(*ahead.Find(name));  // drawn: nothing to do
    }
}

// A file cached by a library whose font is gone since is drawn with the next library's font.
TEST(Sprite, CachedFileIsDrawnWithTheLoadingLibrarysFont) {
    const char* text = R"({"sprites": [{"name": "mark", "size": [48, 48], "layers": [{"shape": "glyph", "text": "乐", "size": 40, "fill": "#FFFFFF"}]}]})";
    SpriteLibrary::ClearCache();
    std::string error;
    {
        // The fonts are declared before the library and so are destroyed after it. Loading only
        // validates the text, which leaves a cached entry whose picture has not been drawn when
        // both are gone.
        auto gone = Fonts();
        SpriteLibrary first(nullptr, gone.get());
        ASSERT_TRUE(first.LoadText(text, "first.json", &error)) << error;
    }
    auto fonts = Fonts();
    SpriteLibrary second(nullptr, fonts.get());
    ASSERT_TRUE(second.LoadText(text, "second.json", &error)) << error;
    // The first drawing happens here, after the earlier font object has been destroyed; it must
    // use the font of the library that asks.
    const Bitmap& pixels = second.Find("mark")->Pixels();
    int inked = 0;
    for (size_t i = 3; i < pixels.pixels.size(); i += 4) inked += pixels.pixels[i] > 128 ? 1 : 0;
    EXPECT_GT(inked, 50);
}

namespace {

// A tall sprite whose layers cross many bands: soft edges, clipping, erasing, turns, offsets,
// strokes and gradients.
const char* kTallSprite = R"({"name": "tall", "size": [90, 700], "layers": [
    {"shape": "rect", "fill": {"gradient": "linear", "angle": 90, "stops": ["#0B0F2A", "#1A1250", "#07081A"]}},
    {"shape": "circle", "rect": [-40, 80, 160, 160], "fill": "#6A4DFF30", "blur": 30},
    {"shape": "roundRect", "rect": [10, 200, 70, 300], "radius": 20, "fill": "#FF5E7E", "stroke": {"width": 4, "fill": "#FFFFFF"}, "rotation": 12},
    {"shape": "circle", "rect": [40, 180, 120, 120], "fill": "#FFFFFF40", "clip": true},
    {"shape": "star", "rect": [5, 420, 80, 80], "fill": "#FFD24A", "offset": [3, 17], "blur": 2},
    {"shape": "ellipse", "rect": [20, 560, 50, 100], "erase": true, "blur": 8}]})";

}  // namespace

// The picture is drawn in bands of rows; any band size gives the same bytes.
TEST(Sprite, BandsOfAnySizeGiveTheSamePicture) {
    const json description = json::parse(kTallSprite);
    std::string error;
    Sprite whole;
    // The limit of 2^30 bytes is far above the picture's 90 * 700 * 4 = 252000, so this reference
    // is drawn in one band.
    ASSERT_TRUE(BuildSprite(description, nullptr, whole, error, true, size_t{1} << 30)) << error;
    // Zero is less than a single row needs and must still make progress; 90 * 16 * 7 = 10080 bytes
    // splits the picture into many bands; the last value is the default. Blur, rotation and
    // clipping reach across the band borders, where a seam would change some bytes.
    for (size_t bandBytes : {size_t{0}, size_t{90 * 16 * 7}, kSpriteBandBytes}) {
        Sprite banded;
        ASSERT_TRUE(BuildSprite(description, nullptr, banded, error, true, bandBytes)) << error;
        EXPECT_EQ(banded.pixels.pixels, whole.pixels.pixels) << bandBytes << " bytes a band";
    }
    EXPECT_GT(A(whole.pixels.At(45, 10)), 250);  // the picture is not empty
    // The erased ellipse starts at (20, 560) and is 50×100, so its centre is (20 + 25, 560 + 50) =
    // (45, 610).
    EXPECT_LT(A(whole.pixels.At(45, 610)), 40);  // the erased hole
}

// A program that loads its sprites once keeps only the textures; whoever asks for a picture
// afterwards gets it drawn again, the same.
TEST(Sprite, WithoutKeptPicturesOnlyTheTextureStays) {
    std::string error;
    auto renderer = Renderer::CreateOffscreen(64, 64, &error);
    ASSERT_TRUE(renderer) << error;
    // The setting is shared by the whole process, so the old value is remembered here and put back
    // at the end for the tests that follow.
    const bool kept = SpriteLibrary::KeepsPictures();
    SpriteLibrary::SetKeepPictures(false);
    // Drops pictures cached while the setting was still on.
    SpriteLibrary::ClearCache();
    {
        SpriteLibrary lib(renderer.get(), nullptr);
        ASSERT_TRUE(lib.LoadText(std::string(R"({"sprites": [)") + kTallSprite + "]}", "tall.json", &error)) << error;
        const Sprite& s = *lib.Find("tall");
        ASSERT_TRUE(s.GetTexture());
        EXPECT_EQ(s.GetTexture()->Width(), 90);
        // Checks the field itself; Pixels would draw the picture again and hide whether it had
        // been released.
        EXPECT_TRUE(s.pixels.Empty()) << "drawing needs no CPU picture";
        ASSERT_TRUE(s.pending);
        EXPECT_FALSE(s.pending->drawn) << "the drawn picture went with the upload";
        Sprite direct;
        ASSERT_TRUE(RasteriseSprite(json::parse(kTallSprite), nullptr, direct, error)) << error;
        // With the CPU copy gone, Pixels has to draw from the description again and must arrive at
        // the same bytes.
        EXPECT_EQ(s.Pixels().pixels, direct.pixels.pixels);
        // Remembers the address so that the check below can tell that asking for pixels again did
        // not replace the texture.
        const Texture* texture = s.GetTexture().get();
        s.Pixels();
        EXPECT_EQ(s.GetTexture().get(), texture) << "one texture";
        // A second library of the process draws it again for itself.
        SpriteLibrary again(renderer.get(), nullptr);
        ASSERT_TRUE(again.LoadText(std::string(R"({"sprites": [)") + kTallSprite + "]}", "tall.json", &error)) << error;
        ASSERT_TRUE(again.Find("tall")->GetTexture());
        EXPECT_EQ(again.Find("tall")->Pixels().pixels, direct.pixels.pixels);
    }
    SpriteLibrary::SetKeepPictures(kept);
    // Drops the entries made while pictures were not kept, so that later tests start from an empty
    // cache.
    SpriteLibrary::ClearCache();
}

// The background threads draw the rest in name order only while the packed pictures stay under
// their budget; what they leave is drawn on first use, the same picture.
TEST(Sprite, DrawingAheadStopsAtItsBudget) {
    const std::string text = StarSprites("b", 6, 32);
    SpriteLibrary::ClearCache();
    SpriteLibrary ahead(nullptr, nullptr);
    std::string error;
    ASSERT_TRUE(ahead.LoadText(text, "budget.json", &error)) << error;
    ahead.DrawAheadInBackground(1);  // spent by the first picture each thread (at most four) takes
    ahead.WaitDrawnAhead();
    std::vector<bool> drawn;
    // Reads the packed bytes directly, because Pixels would draw the missing pictures and make all
    // of them look finished.
    for (int i = 0; i < 6; ++i) drawn.push_back(!ahead.Find("b" + std::to_string(i))->pending->packed.empty());
    EXPECT_TRUE(drawn[0]);
    // At most four threads take one picture each in name order, so b0 to b3 may be drawn but not
    // b4 or b5. The state of b1 to b3 depends on the number of threads and is not checked.
    EXPECT_FALSE(drawn[4] || drawn[5]) << "the rest waits for its first use";
    // Makes the comparison library draw for itself instead of sharing the entries of the first
    // one.
    SpriteLibrary::ClearCache();
    SpriteLibrary idle(nullptr, nullptr);
    ASSERT_TRUE(idle.LoadText(text, "budget.json", &error)) << error;
    // The three names cover a picture drawn ahead, one that may be either, and one left for its
    // first use.
    for (const char* name : {"b0", "b3", "b5"})
        EXPECT_EQ(ahead.Find(name)->Pixels().pixels, idle.Find(name)->Pixels().pixels) << name;
    SpriteLibrary::ClearCache();
}
