// Offscreen frame cost of a busy page: 300 textured quads (sprites) and 100 text runs drawn one
// quad per character from the glyph atlas, on the 750×1334 canvas; and of one large sprite drawn
// rotated (a turning wheel).
#include "engine/gfx/GlyphAtlas.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/TextCache.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace engine;
using namespace engine::gfx;

namespace {

// Members are declared in the order they depend on each other. They are destroyed in reverse, so
// the sprite library and the atlas go before the fonts and the renderer they were built from.
struct Scene {
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<FontLibrary> fonts;
    std::unique_ptr<GlyphAtlas> atlas;
    std::unique_ptr<SpriteLibrary> sprites;
    std::vector<const Sprite*> pick;
    std::vector<std::string> texts;

    Scene() {
        std::string error;
        renderer = Renderer::CreateOffscreen(750, 1334, &error);
        fonts = FontLibrary::Open({}, &error);
        if (!renderer || !fonts) {
            std::fprintf(stderr, "bench set-up failed: %s\n", error.c_str());
            std::exit(1);
        }
        atlas = std::make_unique<GlyphAtlas>(*renderer, *fonts);
        sprites = std::make_unique<SpriteLibrary>(renderer.get(), fonts.get());
        if (!sprites->LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) {
            std::fprintf(stderr, "bench set-up failed: %s\n", error.c_str());
            std::exit(1);
        }
        // Eight names, so quad i takes entry i % 8 and neighbouring quads draw different sprites.
        // The pointers are borrowed from the library above.
        for (const char* n : {"card_answer", "coin", "heart", "star", "button_red", "red_packet", "avatar_circle", "badge_dot"})
            pick.push_back(sprites->Find(n));
        // The runs differ only in their number: a cache of whole strings needs an entry for each
        // of the 100, while the glyph atlas reuses nearly all the characters.
        for (int i = 0; i < 100; ++i) texts.push_back("第" + std::to_string(i + 1) + "关 还差2首解锁红包");
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so set-up is not
// measured. The renderer is shared too: a setting changed by one benchmark carries over to the
// next.
Scene& Shared() {
    static Scene scene;
    return scene;
}

// Appends four corners and two triangles that share the diagonal from corner 0 to corner 2.
// Indices are offset by the vertices already queued, so many quads fit in one draw: the second
// quad gets base 4 and indices 4, 5, 6, 4, 6, 7.
void AddQuad(std::vector<Vertex>& v, std::vector<int>& idx, Rect r, Rect uv, Color c) {
    int base = static_cast<int>(v.size());
    v.push_back({{r.x, r.y}, c, {uv.x, uv.y}});
    v.push_back({{r.x + r.width, r.y}, c, {uv.x + uv.width, uv.y}});
    v.push_back({{r.x + r.width, r.y + r.height}, c, {uv.x + uv.width, uv.y + uv.height}});
    v.push_back({{r.x, r.y + r.height}, c, {uv.x, uv.y + uv.height}});
    for (int k : {0, 1, 2, 0, 2, 3}) idx.push_back(base + k);
}

// The caller lends the two buffers; clearing them keeps their capacity, so repeated frames need
// not allocate them again.
void DrawPage(Scene& s, std::vector<Vertex>& v, std::vector<int>& idx) {
    Renderer& r = *s.renderer;
    r.BeginFrame(Color{0.16f, 0.05f, 0.37f, 1});
    for (int i = 0; i < 300; ++i) {
        const Sprite* sp = s.pick[static_cast<size_t>(i) % s.pick.size()];
        // Scatters the quads in a repeatable pattern: i = 14 gives x = 742 % 690 = 52 and y = 1358
        // % 1270 = 88. The moduli keep a 60-unit quad inside the canvas, with its far edges at 749
        // and 1329 at the most.
        float x = static_cast<float>((i * 53) % 690), y = static_cast<float>((i * 97) % 1270);
        v.clear();
        idx.clear();
        AddQuad(v, idx, {x, y, 60, 60}, {0, 0, 1, 1}, Color::White());
        r.DrawGeometry(sp->GetTexture().get(), v, idx);
    }
    for (int i = 0; i < 100; ++i) {
        v.clear();
        idx.clear();
        const Texture* page = nullptr;
        // Baselines run from 30 to 30 + 99 * 13 = 1317, so the last run still starts on the
        // canvas.
        float pen = 20, baseline = 30.0f + static_cast<float>(i) * 13;
        for (char32_t c : DecodeUtf8(s.texts[static_cast<size_t>(i)])) {
            Glyph g = s.atlas->Get(24, i % 3 == 0, c);
            if (g.texture) {
                // A draw call takes one texture, so the quads queued so far are drawn before
                // switching to another atlas page; otherwise they would be drawn with the wrong
                // one.
                if (page && g.texture != page) {
                    r.DrawGeometry(page, v, idx);
                    v.clear();
                    idx.clear();
                }
                page = g.texture;
                AddQuad(v, idx, {pen + g.bearingX, baseline - g.bearingY, float(g.width), float(g.height)}, g.uv, Color{1, 0.85f, 0.3f, 1});
            }
            // Also done for a glyph without a texture, so the characters after it keep their
            // place.
            pen += g.advance;
        }
        if (page) r.DrawGeometry(page, v, idx);
    }
    r.EndFrame();
}

void BM_PageWithGlyphQuads(benchmark::State& state) {
    Scene& s = Shared();
    std::vector<Vertex> v;
    std::vector<int> idx;
    DrawPage(s, v, idx);  // warm the atlas
    for (auto _ : state) DrawPage(s, v, idx);
    state.counters["draw_calls"] = s.renderer->Stats().drawCalls;
    state.SetLabel("300 sprite quads + 100 text runs, 750x1334 offscreen");
}
BENCHMARK(BM_PageWithGlyphQuads)->Unit(benchmark::kMillisecond);

// The same page with each run drawn as a single texture. The cache is new on every call and is not
// warmed before the loop, so filling it counts towards the first timed frame.
void BM_PageWithCachedTextTextures(benchmark::State& state) {
    Scene& s = Shared();
    TextCache cache(*s.renderer, *s.fonts);
    std::vector<Vertex> v;
    std::vector<int> idx;
    for (auto _ : state) {
        Renderer& r = *s.renderer;
        r.BeginFrame(Color{0.16f, 0.05f, 0.37f, 1});
        for (int i = 0; i < 300; ++i) {
            const Sprite* sp = s.pick[static_cast<size_t>(i) % s.pick.size()];
            r.DrawTexture(*sp->GetTexture(), {static_cast<float>((i * 53) % 690), static_cast<float>((i * 97) % 1270), 60, 60});
        }
        for (int i = 0; i < 100; ++i) {
            TexturePtr t = cache.Get(s.texts[static_cast<size_t>(i)], 24, i % 3 == 0, Color{1, 0.85f, 0.3f, 1});
            // 10 is the texture's top edge, whereas the 30 in DrawPage is a baseline.
            if (t) r.DrawTexture(*t, {20, 10.0f + static_cast<float>(i) * 13, static_cast<float>(t->Width()), static_cast<float>(t->Height())});
        }
        r.EndFrame();
    }
    state.SetLabel("300 sprite quads + 100 cached text textures");
}
BENCHMARK(BM_PageWithCachedTextTextures)->Unit(benchmark::kMillisecond);

// The roulette wheel at 700×700 on the canvas, turned a little further every frame (two
// triangles that are no axis-aligned rectangle). Arg: 1 with the software fast paths, 0 without
// (SDL's own triangle rasteriser).
void BM_RotatedSprite(benchmark::State& state) {
    Scene& s = Shared();
    Renderer& r = *s.renderer;
    const Sprite* wheel = s.sprites->Find("roulette_wheel");
    if (!wheel) {
        state.SkipWithError("no roulette_wheel sprite");
        return;
    }
    // Set after the early return above, so a missing sprite leaves the shared renderer unchanged.
    r.SetFastPaths(state.range(0) != 0);
    float angle = 0;
    std::vector<Vertex> v(4);
    const std::vector<int> idx = {0, 1, 2, 0, 2, 3};
    for (auto _ : state) {
        // Radians: about 6.9 degrees a frame, a full turn in some 52 frames.
        angle += 0.12f;
        // Cosine and sine scaled by half the 700 side, so each corner (±350, ±350) is rotated by
        // sums alone. At angle 0, v[0] would be (25, 317) and v[2] (725, 1017).
        const float c = std::cos(angle) * 350, sn = std::sin(angle) * 350;
        const Vector2 centre{375, 667};
        v[0] = {centre + Vector2{-c + sn, -sn - c}, Color::White(), {0, 0}};
        v[1] = {centre + Vector2{c + sn, sn - c}, Color::White(), {1, 0}};
        v[2] = {centre + Vector2{c - sn, sn + c}, Color::White(), {1, 1}};
        v[3] = {centre + Vector2{-c - sn, -sn + c}, Color::White(), {0, 1}};
        r.BeginFrame(Color{0.16f, 0.05f, 0.37f, 1});
        r.DrawGeometry(wheel->GetTexture().get(), v, idx);
        r.EndFrame();
    }
    // Puts the fast paths back on for the benchmarks that run next on the same renderer.
    r.SetFastPaths(true);
    state.counters["draw_calls"] = r.Stats().drawCalls;
    state.SetLabel(state.range(0) ? "700x700 rotated sprite, fast paths" : "700x700 rotated sprite, SDL's rasteriser");
}
BENCHMARK(BM_RotatedSprite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_GlyphLookupCached(benchmark::State& state) {
    Scene& s = Shared();
    // Decoded once outside the loop, so only the lookups are timed: eight per iteration, each
    // counted as an item.
    std::u32string text = DecodeUtf8("还差2首解锁红包");
    for (auto _ : state)
        for (char32_t c : text) benchmark::DoNotOptimize(s.atlas->Get(24, false, c));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_GlyphLookupCached);

void BM_LoadShippedSprites(benchmark::State& state) {
    Scene& s = Shared();
    bool draw = state.range(0) != 0;
    for (auto _ : state) {
        // Inside the timed loop, because the load below fills the cache again and the next
        // iteration would otherwise find it full.
        if (draw) SpriteLibrary::ClearCache();
        SpriteLibrary lib(s.renderer.get(), s.fonts.get());
        std::string error;
        if (!lib.LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(lib.Count());
    }
}
// 1: drawn from their descriptions; 0: taken from the process's cache (textures only).
BENCHMARK(BM_LoadShippedSprites)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
