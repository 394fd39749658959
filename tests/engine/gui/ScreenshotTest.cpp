/*
 * Renders whole pages and compares pixels read back from the renderer with the colours expected at
 * known places. Pixel rows count downwards while element coordinates grow upwards, so positions
 * taken from elements go through the scaler's CanvasToScreen. The first test reads back without
 * stepping and so relies on Load having drawn a frame; the others step the app, or draw into a
 * target, after their changes. The probes keep a few pixels away from edges, so that smoothing
 * there does not decide the result.
 */
#include "GuiTestSupport.h"
#include "tests/support/TempDir.h"

#include "engine/gui/Image.h"
#include "engine/gui/Text.h"

using namespace engine;
using namespace engine::gui;

namespace {

class ScreenshotTest : public gui_test::GuiTest {};

// Accepts the tip's red (FF614E has green 0.38) but not the dial's FFC000, whose green is 0.75.
// Otherwise the dial would count as stray red.
bool Reddish(Color c) { return c.r > 0.8f && c.g < 0.6f && c.b < 0.5f; }
bool Whitish(Color c) { return c.r > 0.8f && c.g > 0.8f && c.b > 0.8f; }
// Takes the colour as RGB and adds full alpha for the conversion, but alpha itself is not
// compared. The default tolerance is about 15 steps out of 255 in each channel.
bool Near(Color c, uint32_t rgb, float tol = 0.06f) {
    Color w = Color::FromRGBA32((rgb << 8) | 0xFF);
    return std::fabs(c.r - w.r) < tol && std::fabs(c.g - w.g) < tol && std::fabs(c.b - w.b) < tol;
}

constexpr uint32_t kBackground = 0x201838, kPanel = 0xF0E0C0, kBar = 0x30C050, kBlue = 0x2060FF, kDial = 0xFFC000;

TEST_F(ScreenshotTest, PageRendersSlicedFilledRichTextAndMaskedChild) {
    Element* page = Load("Shot");
    ASSERT_NE(page, nullptr);
    std::string error;
    tq_test_support::TempDir shots("tq-gui-shot");
    std::string path = tq_test_support::ShotsFolder(shots) + "/gui_screenshot.png";
    ASSERT_TRUE(renderer->SavePNG(path, &error)) << error;
    gfx::Bitmap shot = renderer->ReadPixels();
    ASSERT_EQ(shot.width, 750);
    ASSERT_EQ(shot.height, 1334);
    auto px = [&](int x, int y) { return shot.ColorAt(x, y); };

    // sliced panel (screen 50…450 × 50…250): corners keep their 20 px rounding
    EXPECT_TRUE(Near(px(51, 51), kBackground)) << "rounded corner";
    // 10 px in from both edges lies inside a 20 px rounding: it is 14.1 px from the arc's centre
    // at (70, 70).
    EXPECT_TRUE(Near(px(60, 60), kPanel)) << "a stretched corner would be cut here";
    EXPECT_TRUE(Near(px(60, 150), kPanel));
    EXPECT_TRUE(Near(px(250, 150), kPanel));
    EXPECT_TRUE(Near(px(440, 240), kPanel));

    // filled bar at 0.5 (screen 50…450 × 300…360): left half drawn, right half not
    for (int x : {55, 150, 245}) EXPECT_TRUE(Near(px(x, 330), kBar)) << x;
    for (int x : {255, 350, 445}) EXPECT_TRUE(Near(px(x, 330), kBackground)) << x;

    // rich text: the red digit is red, the other characters are white and never red
    auto* tip = page->Find("Tip")->GetComponent<Text>();
    const TextLayout& layout = tip->Layout();
    ASSERT_EQ(layout.chars.size(), 8u);
    // Maps a glyph quad from the text's local space to a screen box. The vertical flip swaps the
    // corners, so min and fabs are needed to get a positive size.
    auto screenBox = [&](const Rect& q) {
        Vector2 a = gui->Scaler().CanvasToScreen(tip->element()->LocalToWorld({q.xMin(), q.yMin()}));
        Vector2 b = gui->Scaler().CanvasToScreen(tip->element()->LocalToWorld({q.xMax(), q.yMax()}));
        return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
    };
    for (size_t i = 0; i < layout.chars.size(); ++i) {
        Rect box = screenBox(layout.chars[i].quad);
        // An empty box would run the pixel loops zero times and let the "no red" check pass
        // without looking at anything.
        ASSERT_GT(box.width, 5) << i;
        int red = 0, white = 0;
        for (int y = static_cast<int>(box.y); y < static_cast<int>(box.yMax()); ++y)
            for (int x = static_cast<int>(box.x); x < static_cast<int>(box.xMax()); ++x) {
                red += Reddish(px(x, y)) ? 1 : 0;
                white += Whitish(px(x, y)) ? 1 : 0;
            }
        if (i == 2) {
            EXPECT_GT(red, 30) << "the digit 2";
            EXPECT_EQ(white, 0);
        } else {
            EXPECT_EQ(red, 0) << "character " << i;
            EXPECT_GT(white, 30) << "character " << i;
        }
    }
    // nothing red outside the text
    int strayRed = 0;
    // Looks at every second pixel in both directions, leaving out rows 395 to 485, where the tip's
    // red digit is.
    for (int y = 0; y < shot.height; y += 2)
        for (int x = 0; x < shot.width; x += 2)
            if ((y < 395 || y > 485) && Reddish(px(x, y))) ++strayRed;
    EXPECT_EQ(strayRed, 0);

    // masked child (window 50…250 × 550…650; the child is 500 wide): clipped at the window
    EXPECT_TRUE(Near(px(60, 600), kBlue));
    EXPECT_TRUE(Near(px(245, 600), kBlue));
    EXPECT_TRUE(Near(px(260, 600), kBackground));

    // radial fill: a quarter from twelve o'clock clockwise (dial 450…650 × 550…750)
    EXPECT_TRUE(Near(px(600, 600), kDial));
    EXPECT_TRUE(Near(px(500, 600), kBackground));
    EXPECT_TRUE(Near(px(600, 700), kBackground));
}

// While something opaque covers the whole screen the UI is laid out but not drawn; then drawn
// again.
TEST_F(ScreenshotTest, ACoveredScreenIsLaidOutButNotDrawn) {
    Element* page = Load("Shot");
    ASSERT_NE(page, nullptr);
    bool covered = true;
    // The lambda reads the local by reference, so changing covered is enough to switch drawing
    // back on.
    gui->SetScreenCovered([&] { return covered; });
    Element* panel = page->Find("Panel");
    ASSERT_NE(panel, nullptr);
    const Rect before = panel->WorldRect();
    panel->SetAnchoredPosition(panel->AnchoredPosition() + Vector2{0, -100});
    app.Step(1.0 / 60);
    EXPECT_EQ(renderer->Stats().drawCalls, 0);
    EXPECT_TRUE(Near(renderer->ReadPixels().ColorAt(250, 150), 0x000000)) << "the clear colour alone";
    EXPECT_FLOAT_EQ(panel->WorldRect().y, before.y - 100) << "laid out all the same";
    covered = false;
    app.Step(1.0 / 60);
    EXPECT_GT(renderer->Stats().drawCalls, 0);
    // Moving 100 units down shifts the panel from rows 50…250 to 150…350, which puts row 250 at
    // its middle.
    EXPECT_TRUE(Near(renderer->ReadPixels().ColorAt(250, 250), kPanel)) << "the moved panel";
}

TEST_F(ScreenshotTest, SubtreeDrawnIntoARenderTarget) {
    Element* page = Load("Shot");
    auto target = renderer->CreateRenderTarget(100, 50);
    ASSERT_TRUE(target);
    gui->DrawInto(target, page->Find("Window"));
    // ReadPixels reads the current target, so the render target has to be pushed first. Popping it
    // again makes the later read return the screen.
    renderer->PushTarget(target);
    gfx::Bitmap pixels = renderer->ReadPixels();
    renderer->PopTarget();
    ASSERT_EQ(pixels.width, 100);
    // Blue near both ends shows that the 200 wide window was scaled to the target's 100 pixels,
    // not cut off.
    EXPECT_TRUE(Near(pixels.ColorAt(5, 25), kBlue));
    EXPECT_TRUE(Near(pixels.ColorAt(95, 25), kBlue));
    // and shown again through a raw image
    Element* shown = Element::Create("Shown", page);
    shown->SetSizeDelta({100, 50});
    shown->SetAnchoredPosition({0, -500});
    auto* raw = shown->AddComponent<RawImage>();
    raw->SetTexture(target);
    app.Step(1.0 / 60);
    gfx::Bitmap shot = renderer->ReadPixels();
    Vector2 c = gui->Scaler().CanvasToScreen(shown->WorldRect().center());
    EXPECT_TRUE(Near(shot.ColorAt(static_cast<int>(c.x), static_cast<int>(c.y)), kBlue));
}

}  // namespace
