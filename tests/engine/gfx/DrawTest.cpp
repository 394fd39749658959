/*
 * Draws sprites and text with an offscreen renderer and judges the result by pixels read back, or
 * by the vertices where no drawing is needed. A small sprite defined in JSON tests slicing with
 * exact coordinates; the shipped sprites are put together into two whole screens, which are also
 * saved as PNG. Things are drawn from back to front after BeginFrame, since later calls cover
 * earlier ones. The sprite library and glyph atlas are given the renderer and fonts by pointer or
 * reference, so they are declared after them and destroyed first. The last test covers the bundle
 * that creates these services together.
 */
#include "engine/gfx/Draw.h"
#include "engine/gfx/Graphics.h"

#include "GfxTestUtil.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::gfx;
using namespace gfxtest;

namespace {

// TQ_FONT is left as it is, so the environment can choose the font. EXPECT is used because ASSERT
// returns without a value and does not compile in a function that returns one; a failed open is
// recorded and null comes back.
std::unique_ptr<FontLibrary> Fonts() {
    std::string error;
    auto f = FontLibrary::Open({}, &error);
    EXPECT_TRUE(f) << error;
    return f;
}

// 12×12 with a 4-pixel border: red corners, green edges, blue centre.
const char* kNine = R"({"sprites": [{"name": "nine", "size": [12, 12], "border": 4, "layers": [
    {"shape": "rect", "fill": "#00FF00"},
    {"shape": "rect", "rect": [4, 4, 4, 4], "fill": "#0000FF"},
    {"shape": "rect", "rect": [0, 0, 4, 4], "fill": "#FF0000"}, {"shape": "rect", "rect": [8, 0, 4, 4], "fill": "#FF0000"},
    {"shape": "rect", "rect": [0, 8, 4, 4], "fill": "#FF0000"}, {"shape": "rect", "rect": [8, 8, 4, 4], "fill": "#FF0000"}]}]})";

TEST(Draw, SlicedSpriteKeepsItsCornersAndStretchesTheMiddle) {
    auto r = Renderer::CreateOffscreen(60, 60);
    // No fonts are passed: the sprite consists of rectangles.
    SpriteLibrary lib(r.get(), nullptr);
    std::string error;
    ASSERT_TRUE(lib.LoadText(kNine, "nine.json", &error)) << error;
    const Sprite& s = *lib.Find("nine");
    // With smoothing on, the 4-pixel centre would blend with its neighbours when stretched, and
    // the samples close to a slice border would not be pure colours.
    s.GetTexture()->SetSmooth(false);
    r->BeginFrame(Color::Black());
    // The target covers x 10 to 50 and y 10 to 40. With 4 pixels kept on each side, the centre
    // fills columns 14 to 45 and rows 14 to 35, so (13, 13) is still corner and (45, 35) is the
    // centre's last pixel.
    DrawSprite(*r, s, {10, 10, 40, 30});
    Bitmap b = r->ReadPixels();
    struct Case { int x, y; uint32_t expected; const char* what; };
    const Case cases[] = {
        {11, 11, 0xFF0000FF, "top-left corner"}, {13, 13, 0xFF0000FF, "corner stays 4 px"}, {15, 15, 0x0000FFFF, "centre begins"},
        {30, 11, 0x00FF00FF, "top edge stretched"}, {11, 25, 0x00FF00FF, "left edge stretched"}, {30, 25, 0x0000FFFF, "centre"},
        {48, 38, 0xFF0000FF, "bottom-right corner"}, {45, 35, 0x0000FFFF, "centre ends"}, {55, 25, 0x000000FF, "outside"},
    };
    for (const auto& c : cases) EXPECT_TRUE(Near(b.At(c.x, c.y), c.expected)) << c.what;
    // Stretched plainly, the red corners grow with the picture.
    r->BeginFrame(Color::Black());
    // The final false turns slicing off. The picture grows by 40/12 across and 30/12 down, so the
    // red corner reaches about x = 23 and y = 20 and covers (20, 15), which is blue when sliced.
    DrawSprite(*r, s, {10, 10, 40, 30}, Color::White(), false);
    EXPECT_TRUE(Near(r->ReadPixels().At(20, 15), 0xFF0000FF));
}

TEST(Draw, SlicesShrinkWhenTheTargetIsSmallerThanTheBorders) {
    auto r = Renderer::CreateOffscreen(20, 20);
    SpriteLibrary lib(r.get(), nullptr);
    ASSERT_TRUE(lib.LoadText(kNine, "nine.json"));
    std::vector<Vertex> v;
    std::vector<int> idx;
    // Builds the triangles without drawing them, so no frame is begun. A width of 4 cannot hold
    // two 4-pixel borders, while the height of 20 can.
    AppendSprite(v, idx, *lib.Find("nine"), {0, 0, 4, 20}, Color::White(), true);
    for (const Vertex& vx : v) {
        EXPECT_GE(vx.position.x, 0);
        EXPECT_LE(vx.position.x, 4);
    }
    // A slice is a quad of two triangles, hence six indices.
    EXPECT_EQ(idx.size() % 6, 0u);
}

TEST(Draw, TextLineIsDrawnInItsColour) {
    auto fonts = Fonts();
    auto r = Renderer::CreateOffscreen(200, 50);
    GlyphAtlas atlas(*r, *fonts);
    r->BeginFrame(Color::Black());
    float w = DrawText(*r, atlas, "还差2首", {10, 10}, 28, Color{1, 0.38f, 0.31f, 1});
    // The returned width has to agree with Measure, because centred text is placed by measuring
    // first and drawing afterwards.
    EXPECT_NEAR(w, atlas.Measure("还差2首", 28).x, 0.01);
    Bitmap b = r->ReadPixels();
    // left and right start at the opposite ends of the picture, so the first lit pixel replaces
    // both.
    int lit = 0, left = 200, right = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 200; ++x)
            if (R(b.At(x, y)) > 200) {
                ++lit;
                left = std::min(left, x);
                right = std::max(right, x);
                // The text's blue is 0.31 × 255, about 79, so a strongly red pixel with blue of
                // 100 or more would not have the requested colour.
                EXPECT_LT(B(b.At(x, y)), 100);
            }
    EXPECT_GT(lit, 100);
    EXPECT_GE(left, 10);
    // One extra pixel allows for rounding at the right end.
    EXPECT_LE(right, 10 + static_cast<int>(w) + 1);
}

// A quiz screen put together from the shipped sprites, written next to the test program for a
// look by eye; the checks make sure the parts land where they were put.
TEST(Draw, QuizScreenFromShippedSprites) {
    auto fonts = Fonts();
    auto r = Renderer::CreateOffscreen(750, 1334);
    GlyphAtlas atlas(*r, *fonts);
    SpriteLibrary lib(r.get(), fonts.get());
    std::string error;
    ASSERT_TRUE(lib.LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) << error;
    // Dereferences what Find returns, so a name used here must exist in the loaded folder.
    auto S = [&](const char* n) -> const Sprite& { return *lib.Find(n); };
    // Measures with the same size and boldness that it draws with, since bold glyphs are wider. A
    // text 100 wide around cx 375 starts at 325; y is the top of the line and not its middle.
    auto centred = [&](std::string_view text, float cx, float y, int size, Color c, bool bold = false) {
        float w = atlas.Measure(text, size, bold).x;
        DrawText(*r, atlas, text, {cx - w / 2, y}, size, c, bold);
    };
    r->BeginFrame(Color::Black());
    DrawSprite(*r, S("bg_quiz"), {0, 0, 750, 1334});
    // Top bar: avatar, coins, lives.
    DrawSprite(*r, S("avatar_circle"), {24, 40, 96, 96});
    DrawSprite(*r, S("chip_dark"), {140, 62, 220, 56});
    DrawSprite(*r, S("coin"), {132, 54, 72, 72});
    DrawText(*r, atlas, "12,800", {210, 72}, 30, Color{1, 0.86f, 0.35f, 1}, true);
    DrawSprite(*r, S("chip_dark"), {400, 62, 200, 56});
    // Hearts start at 414, 474 and 534 and the last ends at 594, inside the chip that ends at 600.
    // Index 2 gets the empty heart.
    for (int i = 0; i < 3; ++i) DrawSprite(*r, S(i < 2 ? "heart" : "heart_empty"), {414.0f + i * 60, 60, 60, 60});
    DrawSprite(*r, S("red_packet"), {640, 40, 78, 100});
    // Level and red-packet progress.
    centred("第 12 关", 375, 170, 40, Color::White(), true);
    DrawSprite(*r, S("progress_track"), {125, 240, 500, 36});
    // Shares the track's origin and height; 300 of 500 pixels shows 60 percent.
    DrawSprite(*r, S("progress_fill_red"), {125, 240, 300, 36});
    centred("还差2首解锁红包", 375, 290, 28, Color{1, 1, 1, 0.9f});
    // The record and the play button.
    DrawSprite(*r, S("glow"), {155, 340, 440, 440});
    // Glow, disc and play button share the centre line x = 375, and glow and disc also the centre
    // y = 560.
    DrawSprite(*r, S("disc"), {215, 400, 320, 320});
    DrawSprite(*r, S("button_play"), {319, 740, 112, 112});
    // Answers.
    const char* answers[] = {"茉莉花", "小星星", "欢乐颂"};
    const char* cards[] = {"card_answer", "card_answer_right", "card_answer"};
    for (int i = 0; i < 3; ++i) {
        // Cards start at 890, 1002 and 1114; with a height of 96 this leaves gaps of 16. The pixel
        // check on the green card further down relies on the 1002.
        float y = 890.0f + i * 112;
        DrawSprite(*r, S(cards[i]), {90, y, 570, 96});
        centred(answers[i], 375, y + 24, 36, i == 1 ? Color::White() : Color{0.2f, 0.12f, 0.45f, 1}, true);
    }
    // Tab bar.
    DrawSprite(*r, S("tab_bar"), {0, 1214, 750, 120});
    const char* tabs[] = {"tab_quiz", "tab_fun", "tab_task", "tab_me"};
    const char* labels[] = {"猜歌", "娱乐", "任务", "我的"};
    for (int i = 0; i < 4; ++i) {
        // A tab is 750 / 4 = 187.5 wide, so the first centre is 93.75, rounded to 94, and the
        // others follow at 281.5, 469 and 656.5.
        float cx = 94.0f + i * 187.5f;
        Color c = i == 0 ? Color{0.42f, 0.24f, 0.91f, 1} : Color{0.62f, 0.6f, 0.7f, 1};
        DrawSprite(*r, S(tabs[i]), {cx - 26, 1240, 52, 52}, c);
        centred(labels[i], cx, 1294, 22, c, i == 0);
    }
    // Puts the dot at the upper right of the third tab's icon: 94 + 375 + 14 = 483, where the icon
    // spans 443 to 495.
    DrawSprite(*r, S("badge_dot"), {94 + 187.5f * 2 + 14, 1236, 22, 22});
    r->EndFrame();
    ASSERT_TRUE(r->SavePNG((TempDir("draw-quiz") / "quiz-screen.png").string(), &error)) << error;

    Bitmap b = r->ReadPixels();
    EXPECT_GT(B(b.At(375, 1180)), R(b.At(375, 1180)));   // blue towards the bottom
    EXPECT_GT(R(b.At(30, 20)) + B(b.At(30, 20)), 80);    // violet at the top
    // Samples halfway down the second card and 10 pixels in from its left edge, clear of the
    // centred answer text.
    EXPECT_TRUE(Near(b.At(100, 1002 + 48), 0x5AE486FF, 40));  // green card, right answer
    // x = 375 lies between the second and third tab, so the bar itself is sampled and no icon or
    // label.
    EXPECT_TRUE(Near(b.At(375, 1280), 0xFFFFFFFF, 3) || R(b.At(375, 1280)) > 200);  // tab bar
    // Sliced card corners: transparent corner shows the background, not white.
    uint32_t corner = b.At(92, 892);
    // The sample is 2 pixels inside the card's box at (90, 890). White would give 255 + 255 = 510,
    // well above the limit.
    EXPECT_LT(R(corner) + G(corner), 400);
}

// The menu's pop-up panel over the dimming mask.
TEST(Draw, PopupOverMask) {
    auto fonts = Fonts();
    auto r = Renderer::CreateOffscreen(750, 1334);
    GlyphAtlas atlas(*r, *fonts);
    SpriteLibrary lib(r.get(), fonts.get());
    std::string error;
    ASSERT_TRUE(lib.LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) << error;
    auto S = [&](const char* n) -> const Sprite& { return *lib.Find(n); };
    r->BeginFrame(Color::Black());
    DrawSprite(*r, S("bg_page"), {0, 0, 750, 1334});
    // Comes after the page and before the panel, so the page is darkened while the pop-up keeps
    // its full colours.
    DrawSprite(*r, S("mask_dim"), {0, 0, 750, 1334});
    DrawSprite(*r, S("rays"), {135, 230, 480, 480});
    DrawSprite(*r, S("panel_popup"), {85, 380, 580, 620});
    // Spans y 340 to 440 and so straddles the panel's top edge at 380, which is why it is drawn
    // after the panel.
    DrawSprite(*r, S("panel_header"), {155, 340, 440, 100});
    float w = atlas.Measure("恭喜获得", 40, true).x;
    DrawText(*r, atlas, "恭喜获得", {375 - w / 2, 362}, 40, Color::White(), true);
    DrawSprite(*r, S("red_packet_open"), {300, 480, 150, 190});
    w = atlas.Measure("0.30元", 64, true).x;
    DrawText(*r, atlas, "0.30元", {375 - w / 2, 700}, 64, Color{0.93f, 0.17f, 0.2f, 1}, true);
    DrawSprite(*r, S("button_gold"), {175, 840, 400, 100});
    w = atlas.Measure("立即领取", 36, true).x;
    DrawText(*r, atlas, "立即领取", {375 - w / 2, 864}, 36, Color{0.55f, 0.23f, 0.02f, 1}, true);
    DrawSprite(*r, S("button_close"), {339, 1040, 72, 72});
    r->EndFrame();
    ASSERT_TRUE(r->SavePNG((TempDir("draw-popup") / "popup.png").string(), &error)) << error;
    Bitmap b = r->ReadPixels();
    EXPECT_LT(R(b.At(20, 1300)) + G(b.At(20, 1300)) + B(b.At(20, 1300)), 3 * 120);  // dimmed
    // This point is inside the panel, which ends at y = 1000, and below the button, which ends at
    // 940, so it shows the bare panel.
    EXPECT_GT(G(b.At(120, 980)), 230);                                              // panel is light
}

}  // namespace

namespace {

TEST(Graphics, CreatesTheServicesAndRegistersThemWhileAlive) {
    std::string error;
    gfx::GraphicsOptions o;
    o.width = 100;
    o.height = 80;
    o.spriteFolder = TQ_CONTENT_DIR "/sprites";
    {
        // The inner scope destroys the bundle before the checks that follow it, which expect the
        // active sprite library and atlas to be null again.
        auto g = gfx::Graphics::Create(o, &error);
        ASSERT_TRUE(g) << error;
        EXPECT_EQ(g->renderer->Width(), 100);
        EXPECT_EQ(gfx::SpriteLibrary::Active(), g->sprites.get());
        EXPECT_EQ(gfx::GlyphAtlas::Active(), g->atlas.get());
        EXPECT_EQ(gfx::FontLibrary::Active(), g->fonts.get());
        EXPECT_NE(g->sprites->Find("coin"), nullptr);
    }
    EXPECT_EQ(gfx::SpriteLibrary::Active(), nullptr);
    EXPECT_EQ(gfx::GlyphAtlas::Active(), nullptr);
    o.spriteFolder = "/nonexistent/sprites";
    EXPECT_FALSE(gfx::Graphics::Create(o, &error));
    // The message has to contain the folder, so that a wrong path can be recognised from the error
    // alone.
    EXPECT_NE(error.find("/nonexistent/sprites"), std::string::npos) << error;
}

}  // namespace
