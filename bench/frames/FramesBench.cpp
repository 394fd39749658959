// Frame times on the software renderer (the offscreen one headless runs and screenshots use):
// every shipped scene (content/scenes, found by name: a new page gets its line by itself) is
// loaded over the quiz background and stepped for a run of frames, with the fast paths on and,
// for comparison, off. Every element of the scene is shown (pages start hidden until the game
// shows them). Reports the median, 99th percentile and longest frame in milliseconds, and the
// first frame (layout, glyphs and the copy cache filled) on its own: with the sprites' pictures
// drawn ahead, as a page that opens finds them in the game (the drawing threads are done within
// about a second of the start).
//
//   build/default/bench/frames/bench_frames [--benchmark_filter=LoadPage]
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "game/core/GameRegistration.h"
#include "game/ui/Bindings.h"

#include "bench/FrameTimes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 120;

void ShowAll(engine::Element* e) {
    e->SetActive(true);
    for (engine::Element* child : e->Children()) ShowAll(child);
}

void BM_Frames(benchmark::State& state, const std::string& scene) {
    const bool fast = state.range(0) != 0;
    engine::Logger::SetEnabled(false);
    engine::App app;
    engine::gfx::GraphicsOptions go;
    go.offscreen = true;
    go.spriteFolder = engine::SceneFiles::ContentRoot() + "/sprites";
    std::string error;
    auto graphics = engine::gfx::Graphics::Create(go, &error);
    if (!graphics) {
        state.SkipWithError(error.c_str());
        return;
    }
    graphics->renderer->SetFastPaths(fast);
    graphics->sprites->WaitDrawnAhead();
    engine::SceneRoot scenes(app);
    engine::gui::GuiSystem gui(app, graphics->renderer.get());
    UIBinding::RegisterBindingComponents();
    RegisterGameComponents();
    engine::SceneLoad load = engine::SceneFiles::Load(scene, &scenes);
    if (!load) {
        state.SkipWithError(load.error.c_str());
        return;
    }
    engine::Element* root = scenes.ActiveScene().AddRoot(std::move(load.root));
    app.Step(1.0 / 60);  // the pages' own start-up (they hide themselves)
    ShowAll(root);
    auto before = Clock::now();
    app.Step(1.0 / 60);
    const double first = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
    tq_bench::FrameTimes frames;
    for (auto _ : state)
        for (int i = 0; i < kFrames; ++i) frames.Time([&] { app.Step(1.0 / 60); });
    frames.Report(state);
    state.counters["first_ms"] = first;
    state.counters["copy_cache_MB"] = static_cast<double>(graphics->renderer->CopyCacheUsed()) / (1 << 20);
    engine::Logger::SetEnabled(true);
}

}  // namespace

int main(int argc, char** argv) {
    for (const std::string& scene : engine::SceneFiles::List())
        benchmark::RegisterBenchmark(("BM_Frames/" + scene).c_str(), BM_Frames, scene)
            ->ArgName("fast")
            ->Arg(0)
            ->Arg(1)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
