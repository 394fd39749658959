// The entertainment page as shipped, drawn offscreen at 750 × 1334: one frame while a finger drag
// erases a scratch area (the stroke, the cover texture and the whole page drawn; time per
// iteration = time per frame), and the lottery's reset of its 59-ball pool for a new pick; and the
// roulette page while its wheel spins.
#include "engine/base/Log.h"
#include "engine/gui/ScratchSurface.h"
#include "game/core/ConfigInfo.h"
#include "game/games/GambingPage.h"
#include "game/games/GamblingSubPage.h"
#include "game/games/LotteryCtrl.h"
#include "game/games/RoulettePage.h"
#include "game/games/ScratchCtrl.h"
#include "game/widgets/SimpleRotate.h"

#include "bench/FrameTimes.h"
#include "bench/GameStage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

struct Stage : tq_bench::GameStage {
    ScratchCtrl* scratch = nullptr;
    bool ok = false;

    Stage() : GameStage("tq-bench-games") {
        engine::Logger::SetMask(static_cast<int>(engine::LogLevel::Error));
        ConfigInfo::LuckyNumberRefreshTime = "20:00:00";  // the shipped draw time (no configuration is loaded here)
        if (!AddScene("GambingPage")) {
            Fail(error);
            return;
        }
        GambingPage* page = GambingPage::Instance();
        page->element()->SetActive(true);
        page->SubPage->Show(1, 1, nullptr);  // no server here: the card stays as it opened
        scratch = page->SubPage->ScratchCtrl_;
        scratch->card1->interactable = true;
        Steps(30);
        ok = true;
    }
    void Fail(const std::string& why) { std::fprintf(stderr, "bench_games: %s\n", why.c_str()); }
};

void BM_FrameWhileScratching(benchmark::State& state) {
    static Stage stage;
    if (!stage.ok) {
        state.SkipWithError("no offscreen stage");
        return;
    }
    engine::gui::ScratchSurface* area = stage.scratch->card1;
    const engine::Rect r = area->element()->WorldRect();
    float t = 0;
    engine::Vector2 last{r.xMin() + 10, r.yMax() - 10};
    tq_bench::FrameTimes frames;
    for (auto _ : state) {
        // A zigzag finger: 24 canvas units a frame, sweeping the area row by row.
        t += 1;
        const float row = std::fmod(t / 24.0f, 8.0f);
        const float phase = std::fmod(t, 24.0f) / 24.0f;
        const float x = (static_cast<int>(row) % 2 == 0) ? r.xMin() + phase * r.width : r.xMax() - phase * r.width;
        const engine::Vector2 next{x, r.yMax() - (row / 8.0f) * r.height};
        frames.Time([&] {
            area->EraseStroke(last, next);
            stage.app.Step(1.0 / 60);
        });
        last = next;
        if (area->progress() > 0.9f) {
            state.PauseTiming();
            area->Cover();
            area->ResetProgress();
            state.ResumeTiming();
        }
    }
    frames.Report(state);
}
BENCHMARK(BM_FrameWhileScratching)->Unit(benchmark::kMillisecond);

// The same page without a finger on it: what the drag adds.
void BM_FrameIdleScratchView(benchmark::State& state) {
    static Stage& stage = *new Stage();
    if (!stage.ok) {
        state.SkipWithError("no offscreen stage");
        return;
    }
    tq_bench::FrameTimes frames;
    for (auto _ : state) frames.Time([&] { stage.app.Step(1.0 / 60); });
    frames.Report(state);
}
BENCHMARK(BM_FrameIdleScratchView)->Unit(benchmark::kMillisecond);

// The roulette page shown, its wheel turning: the wheel (a large sprite), its eight prize labels
// and the turning rim are drawn rotated every frame.
struct RouletteStage : tq_bench::GameStage {
    RoulettePage* page = nullptr;
    bool ok = false;

    RouletteStage() : GameStage("tq-bench-roulette") {
        engine::Logger::SetMask(static_cast<int>(engine::LogLevel::Error));
        if (!AddScene("RoulettePage")) {
            std::fprintf(stderr, "bench_games: %s\n", error.c_str());
            return;
        }
        Steps(1);
        page = RoulettePage::Instance();
        if (!page || !page->Roulette) return;
        UIRoot<RoulettePage>::Active();
        Steps(2);
        if (!UIRoot<RoulettePage>::ActiveIs()) {
            std::fprintf(stderr, "bench_games: the roulette page does not show\n");
            return;
        }
        if (page->rotate) page->rotate->SetEnabled(true);
        ok = true;
    }
};

void BM_FrameSpinningRoulette(benchmark::State& state) {
    static RouletteStage& stage = *new RouletteStage();
    if (!stage.ok) {
        state.SkipWithError("no roulette page");
        return;
    }
    float angle = 0;
    tq_bench::FrameTimes frames;
    for (auto _ : state) {
        angle -= 13.7f;  // about the pace of a spin's fast part
        frames.Time([&] {
            stage.page->Roulette->SetRotation(angle);
            stage.app.Step(1.0 / 60);
        });
    }
    frames.Report(state);
}
BENCHMARK(BM_FrameSpinningRoulette)->Unit(benchmark::kMillisecond);

}  // namespace

// SelectBall step 1: every pool toggle unhooked, switched off, painted white and hooked again, and
// the five slots emptied.
void BM_SelectBallPoolReset(benchmark::State& state) {
    static Stage& stage = *new Stage();
    if (!stage.ok) {
        state.SkipWithError("no offscreen stage");
        return;
    }
    GambingPage* page = GambingPage::Instance();
    page->SubPage->Show(2, 0, nlohmann::json{{"type", 0}, {"currentNumber", nlohmann::json::array()}});
    LotteryCtrl* lottery = page->SubPage->LotteryCtrl_;
    stage.app.Step(1.0 / 60);
    for (auto _ : state) {
        lottery->selectStep = 1;
        lottery->SelectBall();
        benchmark::DoNotOptimize(lottery->AllSelectBall.data());
    }
    state.counters["balls"] = static_cast<double>(lottery->AllSelectBall.size());
}
BENCHMARK(BM_SelectBallPoolReset)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
