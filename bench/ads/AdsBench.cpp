// The ad overlay is drawn every frame while an ad is up: one frame of each look, shapes cached
// after the first frame (the countdown text changes once a second, so its texture is cached too).
#include "engine/gfx/Graphics.h"
#include "game/ads/AdOverlayView.h"

#include <benchmark/benchmark.h>

namespace {

namespace sdk = engine::native::ads;

sdk::AdOverlayState Look(sdk::OverlayKind kind) {
    sdk::AdOverlayState s;
    s.kind = kind;
    s.card = {0, 0, 750, 1334};
    s.title = "广告";
    s.secondsLeft = 9;
    s.countdownText = "9秒";
    if (kind == sdk::OverlayKind::RewardVideo) s.close = {true, {594, 56, 132, 60}, "关闭"};
    else s.skip = {true, {594, 56, 132, 60}, "跳过"};
    return s;
}

void DrawOverlay(benchmark::State& state, sdk::OverlayKind kind) {
    engine::gfx::GraphicsOptions o;
    o.offscreen = true;
    std::string error;
    auto g = engine::gfx::Graphics::Create(o, &error);
    if (!g) {
        state.SkipWithError(error.c_str());
        return;
    }
    AdOverlayPainter painter(*g);
    const sdk::AdOverlayState look = Look(kind);
    painter.Draw(look);  // first frame draws the shapes
    for (auto _ : state) {
        g->renderer->BeginFrame();
        painter.Draw(look);
        g->renderer->EndFrame();
    }
}

void BM_RewardVideoOverlay(benchmark::State& state) { DrawOverlay(state, sdk::OverlayKind::RewardVideo); }
void BM_SplashOverlay(benchmark::State& state) { DrawOverlay(state, sdk::OverlayKind::Splash); }
BENCHMARK(BM_RewardVideoOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplashOverlay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
