/*
 * Draws small scenes with the offscreen renderer, reads the pixels back and compares chosen points
 * with colours worked out by hand. The scenes cover geometry, clipping, render targets, texture
 * updates, PNG output and texture lifetime; one more test opens a window when the dummy video
 * driver is selected. A scene starts with BeginFrame, and clips and targets are pushed and popped
 * in strict nesting. ReadPixels returns whatever is the current output, which is the target while
 * one is pushed.
 */
#include "engine/gfx/Image.h"
#include "engine/gfx/Renderer.h"

#include "GfxTestUtil.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace engine;
using namespace engine::gfx;
using namespace gfxtest;

namespace {

// A failed creation is recorded but does not stop the test, since gtest's fatal assertions cannot
// be used in a function that returns a value.
std::unique_ptr<Renderer> Offscreen(int w = 64, int h = 48) {
    std::string error;
    auto r = Renderer::CreateOffscreen(w, h, &error);
    EXPECT_TRUE(r) << error;
    return r;
}

// Corners run clockwise from the top-left, and the texture coordinates stretch the whole texture
// over the rectangle. The index list below depends on this order: it splits the quad along the
// diagonal from corner 0 to corner 2.
std::vector<Vertex> Quad(Rect r, Color c) {
    return {{{r.x, r.y}, c, {0, 0}},
            {{r.x + r.width, r.y}, c, {1, 0}},
            {{r.x + r.width, r.y + r.height}, c, {1, 1}},
            {{r.x, r.y + r.height}, c, {0, 1}}};
}
const std::vector<int> kQuad = {0, 1, 2, 0, 2, 3};

TEST(Renderer, OffscreenNeedsNoVideoDevice) {
    // This is a precondition for the test: with video already initialised in the process, the
    // result would prove nothing about working without a device.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    auto r = Offscreen(750, 1334);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetBackend(), Renderer::Backend::Offscreen);
    EXPECT_EQ(r->Width(), 750);
    EXPECT_EQ(r->Height(), 1334);
    Bitmap b = r->ReadPixels();
    EXPECT_EQ(b.width, 750);
    EXPECT_EQ(b.height, 1334);
}

TEST(Renderer, RejectsBadOffscreenSize) {
    std::string error;
    // The message must contain the requested size, width first: 0 by 10 becomes "0x10".
    EXPECT_FALSE(Renderer::CreateOffscreen(0, 10, &error));
    EXPECT_NE(error.find("0x10"), std::string::npos) << error;
}

TEST(Renderer, GeometryColoursAndTextureTint) {
    auto r = Offscreen();
    // 2×2 texture: red, green / blue, white.
    const uint8_t px[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto tex = r->CreateTexture(2, 2, px);
    ASSERT_TRUE(tex);
    // Without smoothing a sample takes the colour of a single texel, so the expected values need
    // no blending between neighbours.
    tex->SetSmooth(false);
    r->BeginFrame(Color{0, 0, 0, 1});
    r->DrawGeometry(nullptr, Quad({4, 4, 10, 10}, Color{1, 0.5f, 0, 1}), kQuad);   // plain orange
    r->DrawGeometry(tex.get(), Quad({20, 4, 20, 20}, Color::White()), kQuad);       // texture as is
    r->DrawGeometry(tex.get(), Quad({44, 4, 16, 16}, Color{0, 1, 0, 1}), kQuad);    // tinted green
    r->DrawGeometry(nullptr, Quad({4, 30, 10, 10}, Color{1, 1, 1, 0.5f}), kQuad);  // half white over black
    r->EndFrame();
    // Four DrawGeometry calls of six indices each give 4 draw calls and 4 * 2 = 8 triangles; the
    // frame's BeginFrame clear is not counted.
    EXPECT_EQ(r->Stats().drawCalls, 4);
    EXPECT_EQ(r->Stats().triangles, 8);
    Bitmap b = r->ReadPixels();
    struct Case { int x, y; uint32_t expected; const char* what; };
    // The quad at x = 20 shows two texels over 20 pixels, so x 20 to 29 is column 0 and 30 to 39
    // is column 1. Tinting multiplies channels: red (1, 0, 0) times green (0, 1, 0) is black,
    // while white times green is green. Half white over black is 127.5, which matches 0x80 within
    // the tolerance.
    const Case cases[] = {
        {8, 8, 0xFF8000FF, "plain colour"},
        {2, 2, 0x000000FF, "outside every quad"},
        {14, 14, 0x000000FF, "just right of the orange quad's far edge"},
        {24, 8, 0xFF0000FF, "texel 0,0"},
        {36, 8, 0x00FF00FF, "texel 1,0"},
        {24, 20, 0x0000FFFF, "texel 0,1"},
        {36, 20, 0xFFFFFFFF, "texel 1,1"},
        {48, 8, 0x000000FF, "red texel tinted green"},
        {56, 16, 0x00FF00FF, "white texel tinted green"},
        {8, 34, 0x808080FF, "half transparent white"},
    };
    for (const auto& c : cases) EXPECT_TRUE(Near(b.At(c.x, c.y), c.expected)) << c.what;
}

TEST(Renderer, TrianglesWithoutIndices) {
    auto r = Offscreen(20, 20);
    r->BeginFrame(Color::Black());
    std::vector<Vertex> tri = {{{0, 0}, Color{0, 0, 1, 1}, {}}, {{20, 0}, Color{0, 0, 1, 1}, {}}, {{0, 20}, Color{0, 0, 1, 1}, {}}};
    // With no index list the vertices are taken in threes, in the order given.
    r->DrawGeometry(nullptr, tri);
    Bitmap b = r->ReadPixels();
    EXPECT_TRUE(Near(b.At(3, 3), 0x0000FFFF));
    // The slanted edge is x + y = 20; 17 + 17 lies beyond it, while 3 + 3 lies inside the
    // triangle.
    EXPECT_TRUE(Near(b.At(17, 17), 0x000000FF));  // the other half of the square
}

// A texture whose blue channel climbs from top to bottom: any pixel of a drawn copy tells which
// texture row it came from.
TexturePtr RampTexture(Renderer& r, int w, int h) {
    // Red stays 255 and green 0, so a missing or foreign pixel stands out from the ramp. Blue is y
    // * 255 / h in whole numbers: row 333 of 667 gives 127.
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.Set(x, y, 0xFF0000FF | (uint32_t(y * 255 / h) << 8));
    auto t = r.CreateTexture(b);
    t->SetSmooth(false);
    return t;
}

// Pixels of the output that are not the ramp at their row (wrong texels, holes, garbage).
int WrongRampPixels(const Bitmap& b, Rect area) {
    int wrong = 0;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.yMax()); ++y)
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.xMax()); ++x) {
            uint32_t c = b.At(x, y);
            // The same ramp formula, applied to the output area: row 667 of 1334 expects 127
            // whatever the texture's own height.
            int want = static_cast<int>((y - area.y) * 255 / area.height);
            // The slack of 12 in blue absorbs the steps from scaling a texture with fewer rows.
            // Red and green must be exact, so the green clear colour showing through counts as
            // wrong.
            if (R(c) != 255 || G(c) != 0 || std::abs(B(c) - want) > 12) ++wrong;
        }
    return wrong;
}

// Screen-sized quads over big textures, in every corner order and triangle split the UI toolkit
// and others produce; the software rasteriser must neither garble nor drop any of them.
TEST(Renderer, LargeTexturedQuadsInAnyVertexOrder) {
    auto r = Offscreen(750, 1334);
    // The indices refer to positions in the reordered vertex list, not to corner numbers. With
    // corners {3, 0, 1, 2}, the triangle {0, 1, 2} is bottom-left, top-left, top-right.
    struct Case { int tw, th; std::vector<int> corners; std::vector<int> indices; const char* what; };
    // Corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
    const Case cases[] = {
        {375, 667, {3, 0, 1, 2}, {0, 1, 2, 2, 3, 0}, "from the bottom-left, fan 012 230"},
        {375, 667, {0, 1, 2, 3}, {0, 1, 2, 0, 2, 3}, "from the top-left, fan 012 023"},
        {375, 667, {0, 1, 2, 3}, {1, 2, 3, 3, 0, 1}, "from the top-right"},
        {750, 1334, {0, 1, 3, 2}, {0, 1, 2, 2, 1, 3}, "strip order"},
        {64, 1000, {3, 0, 1, 2}, {0, 1, 2, 2, 3, 0}, "narrow texture"},
    };
    // Position and texture coordinate share the corner number, so reordering the vertices changes
    // the submission order but not the picture they describe.
    const Vector2 pos[4] = {{0, 0}, {750, 0}, {750, 1334}, {0, 1334}};
    const Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : cases) {
        auto tex = RampTexture(*r, c.tw, c.th);
        std::vector<Vertex> v;
        for (int k : c.corners) v.push_back({pos[k], Color::White(), uv[k]});
        // Green does not occur in the ramp, so a pixel that no triangle covers is counted by
        // WrongRampPixels.
        r->BeginFrame(Color{0, 1, 0, 1});
        r->DrawGeometry(tex.get(), v, c.indices);
        EXPECT_EQ(WrongRampPixels(r->ReadPixels(), {0, 0, 750, 1334}), 0) << c.what;
    }
}

TEST(Renderer, LargeTrianglesThatAreNotRectangles) {
    auto r = Offscreen(750, 1334);
    auto tex = RampTexture(*r, 375, 667);
    // The same quad drawn as four triangles around its centre (as a radial fill builds it): pairs
    // share corners without forming rectangles.
    Vertex centre{{375, 667}, Color::White(), {0.5f, 0.5f}};
    Vertex tl{{0, 0}, Color::White(), {0, 0}}, tr{{750, 0}, Color::White(), {1, 0}};
    Vertex br{{750, 1334}, Color::White(), {1, 1}}, bl{{0, 1334}, Color::White(), {0, 1}};
    // Twelve vertices without indices form four triangles. They must give the same ramp as the
    // two-triangle quad, without gaps along the shared edges.
    std::vector<Vertex> fan = {centre, tl, tr, centre, tr, br, centre, br, bl, centre, bl, tl};
    r->BeginFrame(Color{0, 1, 0, 1});
    r->DrawGeometry(tex.get(), fan);
    EXPECT_EQ(WrongRampPixels(r->ReadPixels(), {0, 0, 750, 1334}), 0);
    // Upside down (texture coordinates flipped): rows come out in reverse.
    std::vector<Vertex> flipped = {{{0, 0}, Color::White(), {0, 1}}, {{750, 0}, Color::White(), {1, 1}},
                                   {{750, 1334}, Color::White(), {1, 0}}, {{0, 1334}, Color::White(), {0, 0}}};
    r->BeginFrame(Color{0, 1, 0, 1});
    r->DrawGeometry(tex.get(), flipped, kQuad);
    Bitmap b = r->ReadPixels();
    // Near the top, y = 20 now samples close to texture row 657, blue about 251; near the bottom,
    // y = 1310 samples about row 12, blue about 4.
    EXPECT_GT(B(b.At(375, 20)), 240);
    EXPECT_LT(B(b.At(375, 1310)), 15);
    // Samples a grid with a step of 7 pixels; green above zero can come only from the clear
    // colour.
    int holes = 0;
    for (int y = 0; y < 1334; y += 7)
        for (int x = 0; x < 750; x += 7)
            if (G(b.At(x, y)) > 0) ++holes;
    EXPECT_EQ(holes, 0);
}

TEST(Renderer, TintedRectanglesKeepTheirTint) {
    auto r = Offscreen(40, 20);
    const uint8_t white[4] = {255, 255, 255, 255};
    // The texture is one white texel, so the output colour comes entirely from the vertex colour.
    auto tex = r->CreateTexture(1, 1, white);
    r->BeginFrame(Color::Black());
    r->DrawGeometry(tex.get(), Quad({0, 0, 20, 20}, Color{1, 0, 0, 0.5f}), kQuad);
    r->DrawGeometry(tex.get(), Quad({20, 0, 20, 20}, Color::White()), kQuad);  // the tint must not stick
    Bitmap b = r->ReadPixels();
    // Red at half alpha over opaque black gives 127.5, accepted as 0x80, and the output's alpha
    // stays 255.
    EXPECT_TRUE(Near(b.At(10, 10), 0x800000FF));
    EXPECT_TRUE(Near(b.At(30, 10), 0xFFFFFFFF));
}

TEST(Renderer, ClipRectanglesNestAndRestore) {
    auto r = Offscreen(40, 40);
    r->BeginFrame(Color::Black());
    r->PushClip({10, 10, 20, 20});
    r->PushClip({20, 0, 40, 40});  // intersected: 20..30 × 10..30
    EXPECT_EQ(r->CurrentClip(), (Rect{20, 10, 10, 20}));
    r->FillRect({0, 0, 40, 40}, Color{1, 0, 0, 1});
    r->PopClip();                   // back to 10..30 × 10..30
    // The fill covers x 0 to 15, but the restored clip trims it to 10..15 × 10..30, so green
    // proves that popping brought back the outer rectangle.
    r->FillRect({0, 0, 15, 40}, Color{0, 1, 0, 1});
    r->PopClip();                   // no clip
    EXPECT_FALSE(r->HasClip());
    r->FillRect({35, 35, 5, 5}, Color{0, 0, 1, 1});
    // An empty intersection draws nothing at all.
    r->PushClip({0, 0, 5, 5});
    // The clips 0..5 and 30..35 share no pixel. An empty result must not be taken for "no clip",
    // or the white fill below would cover the whole picture.
    r->PushClip({30, 30, 5, 5});
    r->FillRect({0, 0, 40, 40}, Color::White());
    r->PopClip();
    r->PopClip();
    Bitmap b = r->ReadPixels();
    struct Case { int x, y; uint32_t expected; };
    // Points come in pairs around the edges: (25, 29) is in the last row of the nested clip and
    // (19, 15) just left of it. Point (25, 5) is inside the second rectangle but outside the
    // first, so it catches a push that replaces instead of intersecting. The last two points sit
    // in the disjoint clips and must not be white.
    const Case cases[] = {
        {25, 15, 0xFF0000FF}, {25, 29, 0xFF0000FF}, {19, 15, 0x000000FF}, {25, 5, 0x000000FF}, {31, 15, 0x000000FF},
        {12, 12, 0x00FF00FF}, {5, 12, 0x000000FF}, {12, 31, 0x000000FF},
        {37, 37, 0x0000FFFF},
        {2, 2, 0x000000FF}, {32, 32, 0x000000FF},
    };
    for (const auto& c : cases) EXPECT_TRUE(Near(b.At(c.x, c.y), c.expected)) << c.x << "," << c.y;
}

TEST(Renderer, ClearInsideClipLeavesTheRest) {
    auto r = Offscreen(20, 20);
    r->BeginFrame(Color{0, 0, 1, 1});
    r->PushClip({5, 5, 5, 5});
    // Clear has to respect the clip: only 5..10 in both directions turns red, and the blue from
    // BeginFrame, drawn before the clip was pushed, remains elsewhere.
    r->Clear(Color{1, 0, 0, 1});
    r->PopClip();
    Bitmap b = r->ReadPixels();
    EXPECT_TRUE(Near(b.At(7, 7), 0xFF0000FF));
    EXPECT_TRUE(Near(b.At(2, 2), 0x0000FFFF));
}

TEST(Renderer, RenderTargetIsDrawnIntoThenUsed) {
    auto r = Offscreen(64, 64);
    auto target = r->CreateRenderTarget(16, 16);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Kind(), TextureKind::Target);
    r->BeginFrame(Color::Black());
    // This clip is still active when the target is pushed. If it leaked into the target, it would
    // cut off the lower half of the 16-pixel-high fill.
    r->PushClip({0, 0, 8, 8});
    r->PushTarget(target);
    EXPECT_FALSE(r->HasClip());  // a target starts without the outer clip
    EXPECT_EQ(r->TargetSize(), (Vector2{16, 16}));
    r->Clear(Color{0, 0, 0, 0});
    r->FillRect({0, 0, 8, 16}, Color{0, 1, 0, 1});  // left half green, right half transparent
    // While the target is pushed, ReadPixels returns the target's own 16×16 pixels, not the 64×64
    // output.
    Bitmap inside = r->ReadPixels();
    EXPECT_EQ(inside.width, 16);
    EXPECT_TRUE(Near(inside.At(2, 2), 0x00FF00FF));
    EXPECT_EQ(A(inside.At(12, 2)), 0);
    // The target was pushed inside the clip, so it is popped first; popping in the other order
    // would break the nesting.
    r->PopTarget();
    EXPECT_EQ(r->CurrentClip(), (Rect{0, 0, 8, 8}));  // the outer clip is back
    r->PopClip();
    // The main output was not touched by the target's drawing.
    EXPECT_TRUE(Near(r->ReadPixels().At(2, 2), 0x000000FF));
    // The red square has to be drawn before the target, because the checks below look for it both
    // under the opaque half and through the transparent one.
    r->FillRect({40, 40, 10, 10}, Color{1, 0, 0, 1});
    // At twice the size the green columns 0 to 7 cover x 32 to 47, which puts the edge between the
    // samples at 45 and 49.
    r->DrawTexture(*target, {32, 32, 32, 32});  // scaled 2×
    r->EndFrame();
    Bitmap b = r->ReadPixels();
    EXPECT_TRUE(Near(b.At(36, 36), 0x00FF00FF));  // green half
    EXPECT_TRUE(Near(b.At(58, 36), 0x000000FF));  // transparent half shows the background
    EXPECT_TRUE(Near(b.At(45, 45), 0x00FF00FF));  // green covers the red square's left part
    EXPECT_TRUE(Near(b.At(49, 45), 0xFF0000FF));  // red shows through the transparent half
}

// Soft edges drawn into a transparent target must not turn dark when the target is shown.
TEST(Renderer, RenderTargetWithSoftEdgesBlendsLikeDrawingDirectly) {
    auto r = Offscreen(20, 10);
    auto target = r->CreateRenderTarget(10, 10);
    r->BeginFrame(Color{1, 0, 0, 1});
    r->PushTarget(target);
    r->Clear(Color::Clear());
    r->FillRect({0, 0, 10, 10}, Color{1, 1, 1, 0.5f});  // half-transparent white
    r->PopTarget();
    r->DrawTexture(*target, {0, 0, 10, 10});
    r->FillRect({10, 0, 10, 10}, Color{1, 1, 1, 0.5f});  // the same drawn straight onto the output
    Bitmap b = r->ReadPixels();
    // Half white over red gives red 255 and green and blue 127.5, hence 0xFF8080FF. If the
    // target's colour were multiplied by its alpha twice, green would fall to about 64 and red to
    // about 191 on the left side.
    EXPECT_TRUE(Near(b.At(15, 5), 0xFF8080FF, 2));
    EXPECT_TRUE(Near(b.At(5, 5), b.At(15, 5), 3));
    // Drawing the target a second time gives the same picture.
    r->DrawTexture(*target, {0, 0, 10, 10});
    r->FillRect({10, 0, 10, 10}, Color{1, 1, 1, 0.5f});
    b = r->ReadPixels();
    EXPECT_TRUE(Near(b.At(5, 5), b.At(15, 5), 3));
}

TEST(Renderer, UpdateSubRectangle) {
    auto r = Offscreen(8, 8);
    // Created without pixel data; the last check relies on such a texture starting out
    // transparent.
    auto tex = r->CreateTexture(4, 4);
    ASSERT_TRUE(tex);
    tex->SetSmooth(false);
    const uint8_t yellow[4 * 4] = {255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255};
    EXPECT_TRUE(tex->Update(2, 2, 2, 2, yellow));
    // A 2-wide block at x = 3 would end at 5, past the width of 4. The call must refuse it rather
    // than write a part.
    EXPECT_FALSE(tex->Update(3, 3, 2, 2, yellow));  // out of bounds
    r->BeginFrame(Color{0, 0, 1, 1});
    r->DrawTexture(*tex, {0, 0, 8, 8});
    Bitmap b = r->ReadPixels();
    // Texels are 2 pixels wide here: (6, 6) falls on texel (3, 3) in the updated block, and (1, 1)
    // on texel (0, 0), which was not updated.
    EXPECT_TRUE(Near(b.At(6, 6), 0xFFFF00FF));
    EXPECT_TRUE(Near(b.At(1, 1), 0x0000FFFF));  // transparent texels show the clear colour
}

TEST(Renderer, TextureFromSurface) {
    auto r = Offscreen(4, 4);
    // The surface's packed ARGB layout differs from the R, G, B, A byte order used by the
    // textures, so the upload has to convert it. Unequal sides reveal swapped dimensions.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
    auto tex = r->CreateTextureFromSurface(s);
    // Freed before the texture is drawn, so the texture must hold its own copy of the pixels.
    SDL_FreeSurface(s);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->Width(), 3);
    EXPECT_EQ(tex->Height(), 2);
    r->BeginFrame(Color::Black());
    r->DrawTexture(*tex, {0, 0, 4, 4});
    // The fill (10, 200, 30) is 0A, C8, 1E in hexadecimal; swapped channels would fail here.
    EXPECT_TRUE(Near(r->ReadPixels().At(2, 2), 0x0AC81EFF));
}

TEST(Renderer, PngIsWrittenAndReadsBackTheSame) {
    auto r = Offscreen(32, 24);
    r->BeginFrame(Color{0.2f, 0.1f, 0.5f, 1});
    r->FillRect({4, 4, 8, 8}, Color{1, 0.8f, 0, 1});
    r->FillRect({16, 4, 8, 8}, Color{1, 1, 1, 0.25f});
    r->EndFrame();
    auto dir = TempDir("png");
    // TempDir creates only the "png" folder, so SavePNG has to create "sub" itself.
    std::string path = (dir / "sub" / "shot.png").string();
    std::string error;
    ASSERT_TRUE(r->SavePNG(path, &error)) << error;
    Bitmap loaded;
    ASSERT_TRUE(LoadImageFile(path, loaded, &error)) << error;
    // Read after EndFrame: the finished picture stays available and must equal the decoded file
    // byte for byte.
    Bitmap original = r->ReadPixels();
    ASSERT_EQ(loaded.width, original.width);
    ASSERT_EQ(loaded.height, original.height);
    EXPECT_EQ(loaded.pixels, original.pixels);
    // Green 0.8 * 255 = 204 is 0xCC. The check ties the file to the drawn colour, since two
    // equally wrong pictures would pass the comparison above.
    EXPECT_TRUE(Near(loaded.At(6, 6), 0xFFCC00FF));
}

TEST(Renderer, SavePngReportsAnUnwritablePath) {
    auto r = Offscreen(4, 4);
    r->BeginFrame(Color::Black());
    std::string error;
    // On Linux, folders cannot be created under /proc even by root, so the failure does not depend
    // on the user running the test.
    EXPECT_FALSE(r->SavePNG("/proc/definitely/not/here.png", &error));
    EXPECT_NE(error.find("not/here.png"), std::string::npos) << error;
}

TEST(Renderer, TextureOutlivingItsRendererIsInert) {
    TexturePtr tex;
    {
        // The renderer ends with this block while the outer pointer still holds the texture.
        auto r = Offscreen(4, 4);
        tex = r->CreateTexture(2, 2);
        ASSERT_TRUE(tex->Native());
    }
    EXPECT_EQ(tex->Native(), nullptr);
    const uint8_t px[4] = {1, 2, 3, 4};
    // With its renderer gone the texture reports failure, although the rectangle itself would fit
    // the 2×2 size.
    EXPECT_FALSE(tex->Update(0, 0, 1, 1, px));
    tex.reset();  // must not touch the freed renderer (sanitizers check this)
}

TEST(Renderer, WindowBackendUnderTheDummyDriver) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // Opening a window needs a usable video driver, so the test runs only where the environment
    // selects the dummy one and is reported as skipped elsewhere.
    if (!driver || std::string(driver) != "dummy") GTEST_SKIP() << "needs SDL_VIDEODRIVER=dummy";
    std::string error;
    WindowOptions options;
    options.title = "gfx test";
    auto r = Renderer::CreateWindowed(options, &error);
    ASSERT_TRUE(r) << error;
    EXPECT_EQ(r->GetBackend(), Renderer::Backend::Window);
    EXPECT_NE(r->Window(), nullptr);
    // Only the title was set above, so 750 by 1334 comes from the defaults of WindowOptions.
    EXPECT_EQ(r->Width(), 750);
    EXPECT_EQ(r->Height(), 1334);
    auto target = r->CreateRenderTarget(8, 8);
    ASSERT_TRUE(target);
    r->BeginFrame(Color{0, 0, 1, 1});
    r->PushTarget(target);
    r->Clear(Color{1, 0, 0, 1});
    // Read before PopTarget, so red comes from the target; afterwards the blue window output would
    // be current.
    EXPECT_TRUE(Near(r->ReadPixels().At(4, 4), 0xFF0000FF));
    r->PopTarget();
    r->EndFrame();
}

}  // namespace
