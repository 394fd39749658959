// Frame time with the level result page open on the main scene, drawn offscreen at 750 × 1334:
// the figure renderer hands its picture over on every fixed step and 20 coins fly to the counter
// (the run starts again whenever the last coin has landed). A second benchmark times the frame in
// which the page opens (the show, its bindings, the first coins) and reports the longest one.
#include "game/core/ConfigInfo.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/quiz/NextLevelPage.h"
#include "game/widgets/RenderTex.h"

#include "bench/FrameTimes.h"
#include "bench/GameStage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

struct Stage : tq_bench::GameStage {
    NextLevelPage* page = nullptr;

    Stage() : GameStage("tq-bench-results") {
        UserInfo::Reset();
        ConfigInfo::Reset();
        RenderTex::Reset();
        UserInfo::NowLevel = 12;
        UserInfo::PlayerLevel = 2;
        ConfigInfo::FigureConfigs = {Figure(1, 0), Figure(2, 10), Figure(3, 30)};
        if (!LoadMain()) return;
        page = NextLevelPage::Instance();
        if (!page) {
            error = "no result page in the main scene";
            return;
        }
        page->CoinCount = 20;
        RenderTex::ChangeRole(UserInfo::NowLevel, nullptr);
        RenderTex::ShowNewRole();
        app.Step(1.0 / 60);
    }
    ~Stage() {
        Release();
        RenderTex::Reset();
    }
    static FigureConfig Figure(int32_t id, int32_t level) {
        FigureConfig f;
        f.Id = id;
        f.Level = level;
        return f;
    }
    void Open() { NextLevelPage::Active(NextLevelPage::Data{500, true, false}); }
};

void BM_ResultPageFrame(benchmark::State& state) {
    Stage s;
    if (!s.page) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    s.Open();
    tq_bench::FrameTimes frames;
    for (auto _ : state) {
        frames.Time([&] {
            if (s.page->CoinsFlying() == 0 && s.app.GetTime().frameCount % 120 == 0) {
                s.page->HidenUI();
                s.Open();
            }
            s.app.Step(1.0 / 60);
        });
    }
    frames.Report(state);
    state.counters["coins_flying_at_end"] = s.page->CoinsFlying();
}
BENCHMARK(BM_ResultPageFrame)->Unit(benchmark::kMillisecond);

// The same scene with the page closed: what the result page adds.
void BM_QuizScreenFrame(benchmark::State& state) {
    Stage s;
    if (!s.page) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    tq_bench::FrameTimes frames;
    for (auto _ : state) frames.Time([&] { s.app.Step(1.0 / 60); });
    frames.Report(state);
}
BENCHMARK(BM_QuizScreenFrame)->Unit(benchmark::kMillisecond);

void BM_ResultPageOpening(benchmark::State& state) {
    Stage s;
    if (!s.page) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    tq_bench::FrameTimes frames;
    for (auto _ : state) {
        state.PauseTiming();
        s.page->HidenUI();
        s.app.Step(1.0 / 60);
        state.ResumeTiming();
        frames.Time([&] {
            s.Open();
            s.app.Step(1.0 / 60);
        });
    }
    frames.Report(state);
}
BENCHMARK(BM_ResultPageOpening)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
