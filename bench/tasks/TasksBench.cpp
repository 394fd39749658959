// Frame time of the task tab on the main scene, drawn offscreen at 750 × 1334, with full mission
// tables (40 missions, 20 cash missions): the frame in which the tab bar switches to Task (the
// page shows, the ten rows are rebuilt and bound), the frame of the switch to the cash missions
// (the pooled rows refilled), and a frame of the open tab.
#include "game/core/ConfigInfo.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/rewards/UI_Mession.h"
#include "game/ui/BottomCtrl.h"

#include "bench/FrameTimes.h"
#include "bench/GameStage.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

struct Stage : tq_bench::GameStage {
    BottomCtrl* bar = nullptr;

    Stage() : GameStage("tq-bench-tasks") {
        UserInfo::Reset();
        ConfigInfo::Reset();
        UserInfo::NowLevel = 60;
        UserInfo::PlayerLevel = 9;
        UserInfo::DiamondCnt = 123456;
        for (int i = 1; i <= 40; ++i) {
            TaskConfig t;
            t.Id = i;
            t.Type1 = i % 7 == 0 ? 2 : 1;
            t.Goal = i * 5;
            t.Reward = 100 * i;
            t.Text = "闯过{0}关";
            ConfigInfo::TaskConfigs.push_back(t);
            if (i % 3 == 0) UserInfo::ReceivedTaskIds.push_back(i);
        }
        for (int i = 1; i <= 20; ++i) {
            CashTask c;
            c.Id = i;
            c.Goal = i;
            c.Reward = 0.3f * static_cast<float>(i);
            ConfigInfo::CashTasks.push_back(c);
            if (i <= 4) UserInfo::ReceivedCashIds.push_back(i);
        }
        if (!LoadMain()) return;
        bar = BottomCtrl::Inst;
        if (!bar || !UI_Mession::Instance()) {
            error = "no tab bar or task tab in the main scene";
            bar = nullptr;
            return;
        }
        app.Step(1.0 / 60);
    }
};

// Times the frame of `to` after a frame of `away` (not timed), again and again.
void TimeSwitch(benchmark::State& state, Stage& s, const std::function<void()>& away, const std::function<void()>& to) {
    tq_bench::FrameTimes frames;
    for (auto _ : state) {
        state.PauseTiming();
        away();
        s.app.Step(1.0 / 60);
        state.ResumeTiming();
        frames.Time([&] {
            to();
            s.app.Step(1.0 / 60);
        });
    }
    frames.Report(state);
}

void BM_TabSwitchToTaskFrame(benchmark::State& state) {
    Stage s;
    if (!s.bar) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    // Away through the My tab: the song tab would wait for a level song.
    TimeSwitch(state, s, [&] { s.bar->MyClick(); }, [&] { s.bar->TaskClick(); });
}
BENCHMARK(BM_TabSwitchToTaskFrame)->Unit(benchmark::kMillisecond);

void BM_SwitchToCashMissionsFrame(benchmark::State& state) {
    Stage s;
    if (!s.bar) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    s.bar->TaskClick();
    s.app.Step(1.0 / 60);
    auto* page = UI_Mession::Instance();
    TimeSwitch(state, s, [&] { page->Click_MainMession_Select(); }, [&] { page->Click_CashMession_Select(); });
}
BENCHMARK(BM_SwitchToCashMissionsFrame)->Unit(benchmark::kMillisecond);

void BM_TaskTabFrame(benchmark::State& state) {
    Stage s;
    if (!s.bar) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    s.bar->TaskClick();
    s.app.Step(1.0 / 60);
    tq_bench::FrameTimes frames;
    for (auto _ : state) frames.Time([&] { s.app.Step(1.0 / 60); });
    frames.Report(state);
}
BENCHMARK(BM_TaskTabFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
