// The software renderer's own triangle rasteriser: rotated sprites, fans and gradients drawn into
// the offscreen output look as SDL's rasteriser draws them (the plain path).
#include "engine/gfx/Font.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/Sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace engine;
using namespace engine::gfx;

namespace {

constexpr int kW = 400, kH = 300;

// An odd-sized picture with a soft alpha ramp and a clear corner, or an opaque one.
std::vector<uint8_t> Picture(int w, int h, bool opaque) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[static_cast<size_t>(y * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
            p[3] = opaque ? 255 : x + y < 4 ? 0 : static_cast<uint8_t>(40 + (x * 3 + y * 5) % 216);
        }
    return px;
}

// A background that is no one colour, so that blending shows.
std::vector<uint8_t> Ground() {
    std::vector<uint8_t> px(static_cast<size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &px[static_cast<size_t>(y * kW + x) * 4];
            p[0] = static_cast<uint8_t>(x / 2);
            p[1] = static_cast<uint8_t>(y % 200);
            p[2] = static_cast<uint8_t>(255 - (x + y) / 3);
            p[3] = (x / 40 + y / 40) % 2 ? 255 : 120;  // checkers of translucency
        }
    return px;
}

int LargestDifference(const Bitmap& a, const Bitmap& b) {
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

// A w×h quad centred on `centre`, turned by `degrees`, as the canvas submits a rotated image.
std::vector<Vertex> Quad(Vector2 centre, float w, float h, float degrees, Color c) {
    const float rad = degrees * 3.14159265f / 180, cs = std::cos(rad), sn = std::sin(rad);
    auto at = [&](float dx, float dy) { return centre + Vector2{dx * cs - dy * sn, dx * sn + dy * cs}; };
    return {{at(-w / 2, -h / 2), c, {0, 0}}, {at(w / 2, -h / 2), c, {1, 0}}, {at(w / 2, h / 2), c, {1, 1}}, {at(-w / 2, h / 2), c, {0, 1}}};
}

const std::vector<int> kQuad = {0, 1, 2, 0, 2, 3};

class TriangleTest : public ::testing::Test {
protected:
    void SetUp() override {
        r = Renderer::CreateOffscreen(kW, kH);
        ASSERT_TRUE(r);
        ground = r->CreateTexture(kW, kH, Ground().data());
        soft = r->CreateTexture(37, 23, Picture(37, 23, false).data());
        solid = r->CreateTexture(64, 48, Picture(64, 48, true).data());
        ASSERT_TRUE(ground && soft && solid);
        under = Frame(true, [] {});
    }
    // One frame over the background (always drawn the plain way: copies have their own
    // rounding), the rest drawn the fast or the plain way.
    template <class F>
    Bitmap Frame(bool fast, F&& draw) {
        r->SetFastPaths(false);
        r->BeginFrame({0, 0, 0, 0});
        r->DrawTexture(*ground, {0, 0, kW, kH});
        r->SetFastPaths(fast);
        draw();
        r->EndFrame();
        return r->ReadPixels();
    }
    // Draws it both ways: the pictures and whether the fast way rasterised it itself.
    template <class F>
    void ExpectSame(F&& draw, int tolerance = 0) {
        const Bitmap plain = Frame(false, draw);
        EXPECT_EQ(r->Stats().rasterised, 0);
        const Bitmap fast = Frame(true, draw);
        EXPECT_GT(r->Stats().rasterised, 0) << "drawn by the renderer's own rasteriser";
        EXPECT_LE(LargestDifference(plain, fast), tolerance);
        EXPECT_GT(LargestDifference(plain, under), 0) << "the case draws something";
    }
    std::unique_ptr<Renderer> r;
    TexturePtr ground, soft, solid;
    Bitmap under;
};

// Rotated textured quads at many angles and sizes (large ones split for SDL's sake), partly off
// every edge, tinted and translucent: the same pixels as SDL's rasteriser.
TEST_F(TriangleTest, RotatedQuadsLookLikeSdls) {
    struct Case {
        const char* what;
        Vector2 centre;
        float w, h, degrees;
        Color tint;
        bool opaque;
    };
    const Case cases[] = {
        {"small, a little turned", {50, 60}, 12, 9, 3, {1, 1, 1, 1}, false},
        {"medium, 17°", {200, 150}, 120, 80, 17, {1, 1, 1, 1}, false},
        {"opaque, 45°", {200, 150}, 150, 150, 45, {1, 1, 1, 1}, true},
        {"opaque, tinted, 90.5°", {210.5f, 140.25f}, 90, 60, 90.5f, {0.8f, 0.5f, 1, 1}, true},
        {"translucent, 133°", {180, 160}, 200, 110, 133, {1, 1, 1, 0.45f}, false},
        {"tinted and translucent, 211°", {200, 150}, 260, 180, 211, {0.3f, 0.9f, 0.6f, 0.7f}, false},
        {"larger than the split size, 300°", {200, 150}, 380, 330, 300, {1, 1, 1, 1}, false},
        {"far larger, split twice, 12°", {200, 150}, 700, 700, 12, {1, 0.9f, 0.9f, 1}, false},
        {"off the left and the top", {10, -5}, 160, 90, 33, {1, 1, 1, 1}, false},
        {"off the right and the bottom", {390, 290}, 170, 120, 250, {1, 1, 1, 0.8f}, true},
        {"upside down (mirrored)", {200, 150}, -140, 100, 20, {1, 1, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Texture& tex = c.opaque ? *solid : *soft;
        const std::vector<Vertex> quad = Quad(c.centre, c.w, c.h, c.degrees, c.tint);
        ExpectSame([&] { r->DrawGeometry(&tex, quad, kQuad); });
    }
}

// The shipped roulette wheel turning through a whole turn at the size the page shows it (larger
// than the picture, so split twice for SDL), as the spin draws it frame after frame.
TEST_F(TriangleTest, TurningRouletteWheelLooksLikeSdls) {
    std::string error;
    auto fonts = FontLibrary::Open({}, &error);
    ASSERT_TRUE(fonts) << error;
    SpriteLibrary sprites(r.get(), fonts.get());
    ASSERT_TRUE(sprites.LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) << error;
    const Sprite* wheel = sprites.Find("roulette_wheel");
    ASSERT_NE(wheel, nullptr);
    for (float degrees = 0.5f; degrees < 360; degrees += 23.3f) {
        SCOPED_TRACE(degrees);
        const std::vector<Vertex> quad = Quad({200, 180}, 500, 500, degrees, Color::White());
        ExpectSame([&] { r->DrawGeometry(wheel->GetTexture().get(), quad, kQuad); });
    }
}

// Inside a clip (nested, off whole pixels) only the clip is drawn, as SDL does.
TEST_F(TriangleTest, ClippedQuadsLookLikeSdls) {
    const std::vector<Vertex> quad = Quad({200, 150}, 260, 200, 38, {1, 0.8f, 0.9f, 0.9f});
    ExpectSame([&] {
        r->PushClip({60.4f, 40.6f, 230, 170});
        r->PushClip({100, 20, 400, 120.5f});
        r->DrawGeometry(soft.get(), quad, kQuad);
        r->PopClip();
        r->PopClip();
    });
    const Bitmap fast = Frame(true, [&] {
        r->PushClip({100, 50, 50, 50});
        r->DrawGeometry(soft.get(), quad, kQuad);
        r->PopClip();
    });
    EXPECT_EQ(fast.At(99, 75), under.At(99, 75)) << "left of the clip";
    EXPECT_EQ(fast.At(150, 75), under.At(150, 75)) << "right of the clip";
    EXPECT_NE(fast.At(125, 75), under.At(125, 75)) << "inside it";
}

// Plain-colour triangles (a fan, one translucent colour) and gradients (a colour a corner, for
// plain and textured triangles): the same as SDL's within its blending's rounding.
TEST_F(TriangleTest, PlainTrianglesAndGradientsLookLikeSdls) {
    std::vector<Vertex> fan;
    const Vector2 hub{190, 140};
    for (int k = 0; k < 9; ++k) {
        const float a0 = k * 0.7f, a1 = (k + 1) * 0.7f;
        const Color c{0.2f + 0.08f * k, 0.9f - 0.05f * k, 0.5f, k % 2 ? 1.0f : 0.55f};
        fan.push_back({hub, c, {}});
        fan.push_back({hub + Vector2{std::cos(a0) * 170, std::sin(a0) * 120}, c, {}});
        fan.push_back({hub + Vector2{std::cos(a1) * 170, std::sin(a1) * 120}, c, {}});
    }
    {
        SCOPED_TRACE("a fan of plain colours");
        ExpectSame([&] { r->DrawGeometry(nullptr, fan); });
    }
    const std::vector<Vertex> gradient = {
        {{20.5f, 30}, {1, 0, 0, 1}, {0, 0}}, {{380, 70.7f}, {0, 1, 0, 0.6f}, {1, 0.2f}}, {{140, 290}, {0, 0, 1, 0.9f}, {0.3f, 1}}};
    {
        SCOPED_TRACE("a plain gradient");
        ExpectSame([&] { r->DrawGeometry(nullptr, gradient); });
    }
    {
        SCOPED_TRACE("a textured gradient");
        ExpectSame([&] { r->DrawGeometry(soft.get(), gradient); });
    }
}

// Triangles drawn in one call keep their order against the rectangles among them (which are drawn
// as copies): what comes later lies on top, both ways.
TEST_F(TriangleTest, TrianglesAndRectanglesOfOneCallKeepTheirOrder) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const std::vector<Vertex> v = {
        {{0, 0}, red, {}}, {{300, 0}, red, {}}, {{0, 280}, red, {}},                       // a triangle
        {{50, 50}, blue, {}}, {{150, 50}, blue, {}}, {{150, 150}, blue, {}},               // then a rectangle
        {{50, 50}, blue, {}}, {{150, 150}, blue, {}}, {{50, 150}, blue, {}},
    };
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "plain");
        const Bitmap b = Frame(fast, [&] { r->DrawGeometry(nullptr, v); });
        EXPECT_EQ(b.At(100, 100), 0x0000FFFFu) << "the rectangle over the triangle";
        EXPECT_EQ(b.At(20, 20), 0xFF0000FFu);
    }
}

// Into a render target, and with texture coordinates SDL refuses, SDL draws as before.
TEST_F(TriangleTest, RenderTargetsAndOddCoordinatesStaySdls) {
    auto target = r->CreateRenderTarget(128, 128);
    ASSERT_TRUE(target);
    const std::vector<Vertex> quad = Quad({64, 64}, 100, 80, 30, {1, 1, 1, 0.8f});
    auto intoTarget = [&](bool fast) {
        r->SetFastPaths(fast);
        r->BeginFrame();
        r->PushTarget(target);
        r->Clear({0.2f, 0.2f, 0.2f, 1});
        r->DrawGeometry(soft.get(), quad, kQuad);
        Bitmap b = r->ReadPixels();
        r->PopTarget();
        r->EndFrame();
        return b;
    };
    const Bitmap plain = intoTarget(false);
    const Bitmap fast = intoTarget(true);
    EXPECT_EQ(r->Stats().rasterised, 0);
    EXPECT_EQ(LargestDifference(plain, fast), 0);

    std::vector<Vertex> odd = Quad({200, 150}, 100, 80, 30, Color::White());
    odd[2].uv = {1.5f, 1};
    const Bitmap refused = Frame(true, [&] { r->DrawGeometry(soft.get(), odd, kQuad); });
    EXPECT_EQ(r->Stats().rasterised, 0);
    EXPECT_EQ(LargestDifference(refused, under), 0) << "SDL draws nothing for it";
}

}  // namespace
