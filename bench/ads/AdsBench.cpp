// The ad overlay is drawn every frame while an ad is up.
//   BM_*Overlay: a steady frame of each look, its art ready (the countdown text changes once a
//     second, so its texture is cached too).
//   BM_FirstFrame/<look>/<path>: the frame an ad first shows, on the drawing thread:
//     inline     its shapes rasterised in the frame itself (as the painter did before its worker);
//     cold       nothing announced: the stand-in drawn and the shapes asked of the worker;
//     announced  the art made ahead (the SDK announces the ads it loads): uploaded and drawn.
//   BM_ArtReady/<look>: from the first frame until the worker has made all of the art (wall time,
//     how long the stand-in shows).
#include "engine/gfx/Graphics.h"
#include "game/ads/AdOverlayView.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

namespace sdk = engine::native::ads;

enum class Look { Reward, Splash, Feed };
enum class Path { Inline, Cold, Announced };

sdk::AdOverlayState State(Look look) {
    sdk::AdOverlayState s;
    s.title = "广告";
    if (look == Look::Feed) {
        s.feed.visible = true;
        s.feed.rect = {53.5f, 734, 643, 386};
        s.feed.title = "广告";
        s.feed.close = {true, {53.5f + 643 - 56, 742, 48, 48}, "×"};
        return s;
    }
    s.kind = look == Look::Reward ? sdk::OverlayKind::RewardVideo : sdk::OverlayKind::Splash;
    s.card = {0, 0, 750, 1334};
    s.secondsLeft = 9;
    s.countdownText = "9秒";
    if (look == Look::Reward) s.close = {true, {594, 56, 132, 60}, "关闭"};
    else s.skip = {true, {594, 56, 132, 60}, "跳过"};
    return s;
}

std::unique_ptr<engine::gfx::Graphics> MakeGraphics(benchmark::State& state) {
    engine::gfx::GraphicsOptions o;
    o.offscreen = true;
    std::string error;
    auto g = engine::gfx::Graphics::Create(o, &error);
    if (!g) state.SkipWithError(error.c_str());
    return g;
}

void Frame(engine::gfx::Graphics& g, AdOverlayPainter& painter, const sdk::AdOverlayState& s) {
    g.renderer->BeginFrame();
    painter.Draw(s);
    g.renderer->EndFrame();
}

void DrawOverlay(benchmark::State& state, Look look) {
    auto g = MakeGraphics(state);
    if (!g) return;
    AdOverlayPainter painter(*g);
    const sdk::AdOverlayState s = State(look);
    Frame(*g, painter, s);  // asks for the art
    painter.WaitForArt();
    for (auto _ : state) Frame(*g, painter, s);
}

void BM_RewardVideoOverlay(benchmark::State& state) { DrawOverlay(state, Look::Reward); }
void BM_SplashOverlay(benchmark::State& state) { DrawOverlay(state, Look::Splash); }
BENCHMARK(BM_RewardVideoOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplashOverlay)->Unit(benchmark::kMillisecond);

void BM_FirstFrame(benchmark::State& state, Look look, Path path) {
    auto g = MakeGraphics(state);
    if (!g) return;
    const sdk::AdOverlayState s = State(look);
    Frame(*g, *std::make_unique<AdOverlayPainter>(*g), s);  // texts cached, as after the first show
    for (auto _ : state) {
        state.PauseTiming();
        auto painter = path == Path::Inline ? std::make_unique<AdOverlayPainter>(*g, [](AdArtJob job) { job(); })
                                            : std::make_unique<AdOverlayPainter>(*g);
        if (path == Path::Announced) {
            painter->Upcoming(s);
            painter->WaitForArt();
        }
        state.ResumeTiming();
        Frame(*g, *painter, s);
        state.PauseTiming();
        painter->WaitForArt();
        painter.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_FirstFrame, reward/inline, Look::Reward, Path::Inline)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrame, reward/cold, Look::Reward, Path::Cold)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrame, reward/announced, Look::Reward, Path::Announced)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrame, splash/inline, Look::Splash, Path::Inline)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrame, splash/cold, Look::Splash, Path::Cold)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrame, splash/announced, Look::Splash, Path::Announced)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrame, feed/inline, Look::Feed, Path::Inline)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrame, feed/cold, Look::Feed, Path::Cold)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstFrame, feed/announced, Look::Feed, Path::Announced)->Unit(benchmark::kMillisecond);

void BM_ArtReady(benchmark::State& state, Look look) {
    auto g = MakeGraphics(state);
    if (!g) return;
    const sdk::AdOverlayState s = State(look);
    for (auto _ : state) {
        state.PauseTiming();
        auto painter = std::make_unique<AdOverlayPainter>(*g);
        state.ResumeTiming();
        Frame(*g, *painter, s);
        painter->WaitForArt();
        state.PauseTiming();
        painter.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_ArtReady, reward, Look::Reward)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ArtReady, splash, Look::Splash)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ArtReady, feed, Look::Feed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
