// Frame cost of the main loop carrying many live timers, tweens and routines.
#include "engine/base/MessageBus.h"
#include "engine/base/Services.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Timers that never finish during the run (a long one-shot with a tick, and repeating ones)
// and tweens that loop forever, so the number of live items stays constant.
void Populate(int timers, int tweens, float& sink) {
    for (int i = 0; i < timers; ++i) {
        if (i % 2 == 0)
            engine::StartTimer(1e9, [] {}, {.onTick = [&sink](double e) { sink += static_cast<float>(e); }});
        else
            engine::Every(0.25 + 0.001 * i, [&sink] { sink += 1; });
    }
    for (int i = 0; i < tweens; ++i) {
        if (i % 2 == 0)
            engine::TweenFloat(0, 1, 0.5 + 0.001 * i, [&sink](float v) { sink += v; }).SetLoops(-1, engine::LoopType::Yoyo).SetEase(engine::Ease::OutBack);
        else
            engine::TweenVector2({0, 0}, {100, 200}, 1.0, [&sink](engine::Vector2 v) { sink += v.x; }).SetLoops(-1).SetEase(engine::Ease::InOutQuad);
    }
}

void BM_FrameWithTimersAndTweens(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::App app;
    float sink = 0;
    Populate(n, n, sink);
    app.Step(kFrame);  // everything created above is live from here on
    for (auto _ : state) app.Step(kFrame);
    benchmark::DoNotOptimize(sink);
    state.counters["timers"] = engine::ActiveTimers();
    state.counters["tweens"] = engine::ActiveTweens();
    state.SetItemsProcessed(state.iterations() * 2 * n);
}
BENCHMARK(BM_FrameWithTimersAndTweens)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

engine::Routine Looping(float& sink) {
    for (;;) {
        sink += 1;
        co_await engine::NextFrame();
    }
}

void BM_FrameWithRoutines(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    engine::App app;
    float sink = 0;
    for (int i = 0; i < n; ++i) engine::StartRoutine(Looping(sink), &app);
    for (auto _ : state) app.Step(kFrame);
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithRoutines)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_CreateAndFinishTimersAndTweens(benchmark::State& state) {
    // Churn: every frame 50 short timers and 50 short tweens are made and others finish.
    engine::App app;
    float sink = 0;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            engine::After(0.05, [&sink] { sink += 1; });
            engine::TweenFloat(0, 1, 0.05, [&sink](float v) { sink += v; });
        }
        app.Step(kFrame);
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_CreateAndFinishTimersAndTweens)->Unit(benchmark::kMicrosecond);

void BM_Broadcast(benchmark::State& state) {
    engine::MessageBus bus;
    int64_t total = 0;
    for (int i = 0; i < 20; ++i) bus.AddListener("MSG_Value", [&total](int32_t v) { total += v; });
    for (auto _ : state) bus.Broadcast("MSG_Value", int32_t{1});
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_Broadcast);

}  // namespace

BENCHMARK_MAIN();
