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
    int fills, cached;  // expected per frame with the fast paths on
};

TEST(FastPath, CopiesLookLikeThePlainPath) {
    const Case cases[] = {
        {"plain colour stretched", true, {10.5f, 20.25f, 300, 200}, {1, 1, 1, 1}, 1, 0},
        {"plain colour tinted", true, {0, 0, 64, 64}, {0.5f, 1, 0.8f, 0.6f}, 1, 0},
        {"picture scaled up", false, {30, 40, 256, 128}, {1, 1, 1, 1}, 0, 1},
        {"picture tinted 1:1", false, {5, 5, 16, 16}, {1, 0.5f, 0.5f, 0.7f}, 0, 0},  // small: SDL tints on the way
        {"picture scaled, tinted, half off the edge", false, {-60, 300, 200, 150}, {0.9f, 0.9f, 1, 0.5f}, 0, 1},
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
        EXPECT_EQ(r->Stats().cacheMisses, c.cached);
        Bitmap second = frame(true);
        EXPECT_EQ(r->Stats().cachedCopies, c.cached);
        EXPECT_EQ(r->Stats().cacheMisses, 0);
        EXPECT_LE(LargestDifference(plain, first), 10);
        EXPECT_LE(LargestDifference(plain, second), 10);
    }
}

TEST(FastPath, CopyCacheStaysWithinItsBound) {
    auto r = Renderer::CreateOffscreen(400, 400);
    auto tex = r->CreateTexture(16, 16, Picture(false).data());
    const size_t limit = 200 * 200 * 4 * 2;  // room for two of the copies below
    r->SetCopyCacheBytes(limit);
    r->BeginFrame();
    for (int i = 0; i < 6; ++i) {
        r->DrawTexture(*tex, {0, 0, 200.0f - static_cast<float>(i), 200});
        EXPECT_LE(r->CopyCacheUsed(), limit);
    }
    // Two fit; the frame's own copies are not dropped for the others, which are drawn the plain
    // way (else every frame of a scene that needs more would make all its copies again).
    EXPECT_EQ(r->Stats().cachedCopies, 2);
    EXPECT_EQ(r->Stats().cacheMisses, 2);
    // A copy larger than half the bound is never kept: drawn the plain way.
    r->DrawTexture(*tex, {0, 0, 400, 400});
    EXPECT_EQ(r->Stats().cachedCopies, 2);
    r->EndFrame();
    // The next frame finds the two kept; a new one takes the place of the least recently used.
    r->BeginFrame();
    r->DrawTexture(*tex, {0, 0, 199, 200});
    EXPECT_EQ(r->Stats().cacheMisses, 0);
    r->DrawTexture(*tex, {0, 0, 195, 200});
    EXPECT_EQ(r->Stats().cacheMisses, 1);
    EXPECT_EQ(r->Stats().cachedCopies, 2);
    EXPECT_LE(r->CopyCacheUsed(), limit);
    r->DrawTexture(*tex, {0, 0, 200, 200});  // the one dropped: no room left in this frame
    EXPECT_EQ(r->Stats().cachedCopies, 2);
    r->EndFrame();
    // New pixels in the texture: the copies made from the old ones are not used.
    r->BeginFrame();
    r->DrawTexture(*tex, {0, 0, 195, 200});
    EXPECT_EQ(r->Stats().cacheMisses, 0);
    tex->Update(0, 0, 16, 16, Picture(true).data());
    r->DrawTexture(*tex, {0, 0, 195, 200});
    EXPECT_EQ(r->Stats().fills, 1) << "now one colour";
    r->EndFrame();
    r->SetFastPaths(false);
    EXPECT_EQ(r->CopyCacheUsed(), 0u);
}

}  // namespace
