// The software renderer's fast paths: one-colour copies as fills, scaled and tinted copies from
// a bounded cache, each drawing what the plain path draws.
#include "engine/gfx/Renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace engine;
using namespace engine::gfx;

namespace {

// A 16×16 picture: a plain colour, or a diagonal gradient with a soft alpha ramp.
std::vector<uint8_t> Picture(bool plain) {
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &px[static_cast<size_t>(y * 16 + x) * 4];
            p[0] = plain ? 200 : static_cast<uint8_t>(x * 16);
            p[1] = plain ? 40 : static_cast<uint8_t>(y * 16);
            p[2] = plain ? 90 : 128;
            p[3] = plain ? 160 : static_cast<uint8_t>(55 + (x + y) * 6);
        }
    return px;
}

int LargestDifference(const Bitmap& a, const Bitmap& b) {
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

struct Case {
    const char* what;
    bool plain;
    Rect dest;
    Color tint;
    int fills, copies;  // expected per frame with the fast paths on
};

// A scaled or tinted copy is stretched straight into the output the first time, kept when the
// next frame draws it again and then drawn from the cache; each time it looks like the plain path.
TEST(FastPath, CopiesLookLikeThePlainPath) {
    const Case cases[] = {
        {"plain colour stretched", true, {10.5f, 20.25f, 300, 200}, {1, 1, 1, 1}, 1, 0},
        {"plain colour tinted", true, {0, 0, 64, 64}, {0.5f, 1, 0.8f, 0.6f}, 1, 0},
        {"picture scaled up", false, {30, 40, 256, 128}, {1, 1, 1, 1}, 0, 1},
        {"picture scaled down", false, {30, 40, 11, 7}, {1, 1, 1, 1}, 0, 1},
        {"picture tinted 1:1", false, {5, 5, 16, 16}, {1, 0.5f, 0.5f, 0.7f}, 0, 0},  // small: SDL tints on the way
        {"picture scaled, tinted, half off the edge", false, {-60, 300, 200, 150}, {0.9f, 0.9f, 1, 0.5f}, 0, 1},
        {"picture scaled, tinted, partly off the bottom right", false, {250.5f, 330.75f, 190, 77}, {1, 0.6f, 0.3f, 0.9f}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Renderer::CreateOffscreen(400, 400);
        ASSERT_TRUE(r);
        auto tex = r->CreateTexture(16, 16, Picture(c.plain).data());
        ASSERT_TRUE(tex);
        EXPECT_EQ(tex->Uniform(), c.plain);
        auto frame = [&](bool fast) {
            r->SetFastPaths(fast);
            r->BeginFrame({0.1f, 0.3f, 0.2f, 1});
            r->DrawTexture(*tex, c.dest, c.tint);
            r->EndFrame();
            return r->ReadPixels();
        };
        Bitmap plain = frame(false);
        Bitmap first = frame(true);
        EXPECT_EQ(r->Stats().fills, c.fills);
        EXPECT_EQ(r->Stats().stretched, c.copies);
        EXPECT_EQ(r->Stats().cacheMisses, 0);
        Bitmap second = frame(true);
        EXPECT_EQ(r->Stats().cacheMisses, c.copies);
        EXPECT_EQ(r->Stats().stretched, 0);
        Bitmap third = frame(true);
        EXPECT_EQ(r->Stats().cachedCopies, c.copies);
        EXPECT_EQ(r->Stats().cacheMisses, 0);
        EXPECT_LE(LargestDifference(plain, first), 10);
        EXPECT_LE(LargestDifference(plain, second), 10);
        EXPECT_LE(LargestDifference(plain, third), 10);
    }
}

// Into a render target the fast paths cannot write themselves: the copy is SDL's, and the same.
TEST(FastPath, CopiesIntoARenderTargetAreSdls) {
    auto r = Renderer::CreateOffscreen(64, 64);
    auto tex = r->CreateTexture(16, 16, Picture(false).data());
    auto target = r->CreateRenderTarget(64, 64);
    ASSERT_TRUE(tex && target);
    auto draw = [&](bool fast) {
        r->SetFastPaths(fast);
        r->BeginFrame();
        r->PushTarget(target);
        r->Clear({0, 0, 0, 0});
        r->DrawTexture(*tex, {3, 5, 50, 40}, {1, 0.8f, 0.8f, 0.9f});
        Bitmap b = r->ReadPixels();
        r->PopTarget();
        r->EndFrame();
        return b;
    };
    Bitmap plain = draw(false);
    for (int i = 0; i < 3; ++i) {
        Bitmap fast = draw(true);
        EXPECT_EQ(r->Stats().stretched + r->Stats().cachedCopies + r->Stats().cacheMisses, 0);
        EXPECT_LE(LargestDifference(plain, fast), 1);
    }
}

// The fast paths' own fills and blends over a background that is not one colour, with edges and
// widths that do not fall on the loops' groups of four pixels: the fills are SDL's to the bit,
// the copies within the rounding of SDL's own blend and stretch loops.
TEST(FastPath, OwnBlendingMatchesSdlOverAnyBackground) {
    auto r = Renderer::CreateOffscreen(97, 61);
    std::vector<uint8_t> ground(97 * 61 * 4);
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 97; ++x) {
            uint8_t* p = &ground[static_cast<size_t>(y * 97 + x) * 4];
            p[0] = static_cast<uint8_t>(x * 2);
            p[1] = static_cast<uint8_t>(y * 4);
            p[2] = static_cast<uint8_t>(255 - x - y);
            p[3] = 255;
        }
    auto background = r->CreateTexture(97, 61, ground.data());
    auto picture = r->CreateTexture(16, 16, Picture(false).data());
    ASSERT_TRUE(background && picture);
    Bitmap under(97, 61);
    under.pixels = ground;
    struct Step {
        const char* what;
        Rect rect;
        Color colour;
        bool textured;
    };
    const Step steps[] = {
        {"fill, 3 wide", {1.7f, 2, 3, 50}, {1, 0.2f, 0.4f, 0.3f}, false},
        {"fill, 37 wide", {9, 3.9f, 37, 21}, {0.1f, 0.9f, 0.5f, 0.75f}, false},
        {"fill, under a pixel", {60, 5, 0.4f, 0.6f}, {1, 1, 1, 0.5f}, false},
        {"fill past the edges", {-5, 40, 120, 30}, {0, 0, 0, 0.45f}, false},
        {"copy, 5 wide", {70, 4, 5, 33}, {1, 1, 1, 1}, true},
        {"copy, unscaled", {33, 30, 16, 16}, {1, 1, 1, 1}, true},
        {"copy, tinted, past the edge", {80, 20, 29, 50}, {0.7f, 1, 0.9f, 0.8f}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        auto draw = [&](bool fast) {
            r->SetFastPaths(fast);
            Bitmap last;
            for (int frame = 0; frame < 3; ++frame) {  // stretched, kept, from the cache
                r->BeginFrame();
                r->DrawTexture(*background, {0, 0, 97, 61});
                if (step.textured) r->DrawTexture(*picture, step.rect, step.colour);
                else r->FillRect(step.rect, step.colour);
                r->EndFrame();
                Bitmap b = r->ReadPixels();
                if (frame > 0) {
                    EXPECT_LE(LargestDifference(last, b), step.textured ? 1 : 0);
                }
                last = b;
            }
            return last;
        };
        const Bitmap plain = draw(false);
        const Bitmap fast = draw(true);
        EXPECT_LE(LargestDifference(plain, fast), step.textured ? 3 : 0);
        EXPECT_GT(LargestDifference(plain, under), 0) << "the step draws something";
    }
}

// A texture made blank (a glyph page before its glyphs) is known to be one clear colour at once;
// the first pixels written into it end that, and they show.
TEST(FastPath, BlankTextureIsClearUntilWritten) {
    auto r = Renderer::CreateOffscreen(64, 64);
    auto page = r->CreateTexture(32, 32);
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->Uniform());
    EXPECT_EQ(page->UniformColor(), 0u);
    EXPECT_FALSE(page->Opaque());
    auto frame = [&] {
        r->BeginFrame({0.2f, 0.2f, 0.2f, 1});
        r->DrawTexture(*page, {0, 0, 64, 64});
        r->EndFrame();
        return r->ReadPixels();
    };
    const uint32_t grey = 0x333333FF;
    EXPECT_EQ(frame().At(40, 40), grey);
    const std::vector<uint8_t> white(4 * 4 * 4, 255);  // opaque
    ASSERT_TRUE(page->Update(16, 16, 4, 4, white.data()));
    EXPECT_FALSE(page->Uniform());
    for (int i = 0; i < 3; ++i) {
        Bitmap b = frame();
        EXPECT_EQ(b.At(36, 36), 0xFFFFFFFFu) << "frame " << i;
        EXPECT_EQ(b.At(10, 10), grey) << "frame " << i;
    }
}

TEST(FastPath, CopyCacheStaysWithinItsBound) {
    auto r = Renderer::CreateOffscreen(400, 400);
    auto tex = r->CreateTexture(16, 16, Picture(false).data());
    const size_t copy = 200 * 200 * 4;
    const size_t limit = copy * 4;  // room for four of the copies below, each a quarter of it
    r->SetCopyCacheBytes(limit);
    auto frame = [&](std::initializer_list<float> widths) {
        r->BeginFrame();
        for (float w : widths) {
            r->DrawTexture(*tex, {0, 0, w, 200});
            EXPECT_LE(r->CopyCacheUsed(), limit);
        }
        r->EndFrame();
        return r->Stats();
    };
    // The first frame keeps nothing (a size on its way through an animation is not kept).
    FrameStats s = frame({200, 199, 198, 197, 196, 195});
    EXPECT_EQ(s.stretched, 6);
    EXPECT_EQ(r->CopyCacheUsed(), 0u);
    // The second keeps the four that fit; the others are stretched straight into the output.
    s = frame({200, 199, 198, 197, 196, 195});
    EXPECT_EQ(s.cacheMisses, 4);
    EXPECT_EQ(s.stretched, 2);
    // And so it stays: what the frame before used is never dropped for the others (else every
    // frame of a scene that needs more would make all its copies again).
    for (int i = 0; i < 3; ++i) {
        s = frame({200, 199, 198, 197, 196, 195});
        EXPECT_EQ(s.cachedCopies, 4);
        EXPECT_EQ(s.cacheMisses, 0);
        EXPECT_EQ(s.stretched, 2);
    }
    // A copy larger than a quarter of the bound is never kept.
    frame({400});
    s = frame({400});
    EXPECT_EQ(s.stretched, 1);
    EXPECT_EQ(s.cacheMisses, 0);
    // Copies the last two frames did not draw make room for a new one.
    frame({150});
    s = frame({150});
    EXPECT_EQ(s.cacheMisses, 1);
    EXPECT_LE(r->CopyCacheUsed(), limit);
    // New pixels in the texture: the copies made from the old ones are not used.
    tex->Update(0, 0, 16, 16, Picture(true).data());
    s = frame({150});
    EXPECT_EQ(s.fills, 1) << "now one colour";
    EXPECT_EQ(s.cachedCopies, 0);
    // Copies no frame draws any more go after a few seconds.
    EXPECT_GT(r->CopyCacheUsed(), 0u);
    for (int i = 0; i < 200; ++i) frame({});
    EXPECT_EQ(r->CopyCacheUsed(), 0u);
    tex->Update(0, 0, 16, 16, Picture(false).data());
    frame({200});
    frame({200});
    EXPECT_GT(r->CopyCacheUsed(), 0u);
    r->SetFastPaths(false);
    EXPECT_EQ(r->CopyCacheUsed(), 0u);
}

}  // namespace
