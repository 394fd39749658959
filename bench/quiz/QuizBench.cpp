// Main-thread cost of the quiz screen on the software renderer: a frame of the 5-second
// countdown with five rivals running, the winners' ticker scrolling and the player figure
// rendered every fixed step; and the longest frame around a level change.
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Random.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/quiz/MainPage.h"
#include "game/quiz/RandomAvatarMgr.h"
#include "game/quiz/RunTipPage.h"
#include "game/widgets/RenderTex.h"

#include "bench/GameStage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

struct QuizScreen : tq_bench::GameStage {
    QuizScreen() : GameStage("tq-bench-quiz") {
        engine::Logger::SetEnabled(false);
        engine::SharedRandom().Seed(5);
        nlohmann::json records = nlohmann::json::array();
        const char* titles[] = {"小星星", "茉莉花", "欢乐颂", "送别", "童年", "鲁冰花"};
        for (int i = 0; i < 40; ++i)
            records.push_back({{"id", i + 1}, {"1", titles[i % 6]}, {"2", titles[(i + 1) % 6]}, {"3", titles[(i + 2) % 6]}, {"answer", 1 + i % 3}});
        ConfigInfo::MusicConfigList = records;
        auto hp = std::make_shared<::HpConfig>();
        hp->Max = 5;
        hp->RestoreTime = 300;
        ConfigInfo::HpConfig = hp;
        UserInfo::PlayerID = 1;
        UserInfo::NowLevel = 3;
        UserInfo::NowBlood = 4;  // the restore countdown runs too
        UserInfo::AddHpTime = UserInfo::ServerTime.AddSeconds(300);
        if (!LoadMain()) return;
        GameMgr::Instance()->IsHideMode = false;
        GameMgr::Instance()->LoadMusic();
        engine::Bus().Broadcast(Constant::MSG_DataInitOver);
        Steps(40);
    }
    ~QuizScreen() {
        Release();
        RenderTex::Reset();
        UserInfo::Reset();
        ConfigInfo::Reset();
    }

    // Five rivals run in, the ticker scrolls, the countdown shows.
    void StartCountdown() {
        MainPage* page = MainPage::Instance();
        page->SetQuickMode(false);
        for (auto* r : RandomAvatarMgr::Instance()->randomAvatarCollection) r->randomJumpPro = 0.3f;
        while (true) {  // a draw of five
            page->StartLevel(false);
            Steps(30);
            RandomAvatarMgr::Instance()->HideAllAvatar();
            const uint64_t seed = engine::SharedRandom().Engine()();
            engine::SharedRandom().Seed(seed);
            if (engine::SharedRandom().Range(3, 6) != 5) continue;
            engine::SharedRandom().Seed(seed);
            break;
        }
        page->SelectAnswer(page->Item(1));
        if (RunTipPage::Inst && !RunTipPage::Inst->Running()) {
            nlohmann::json list = nlohmann::json::array();
            for (int i = 0; i < 6; ++i) list.push_back({{"randId", "a1b2c3d" + std::to_string(i)}, {"amount", "0.3"}});
            RunTipPage::Inst->SetTips(list);
        }
    }
};

void BM_CountdownFrame(benchmark::State& state) {
    QuizScreen screen;
    MainPage* page = MainPage::Instance();
    screen.StartCountdown();
    for (auto _ : state) {
        if (!page->CountTimer.Active()) {
            state.PauseTiming();
            screen.Steps(100);  // reveal and report
            screen.StartCountdown();
            state.ResumeTiming();
        }
        screen.app.Step(1.0 / 60);
    }
    int alive = 0;
    for (auto* r : RandomAvatarMgr::Instance()->randomAvatarCollection) alive += r->Alive ? 1 : 0;
    state.counters["rivals"] = alive;
}
BENCHMARK(BM_CountdownFrame)->Unit(benchmark::kMillisecond);

// The longest of the frames from the level's pass (the next song asked, the cards refilled and
// popping in) until the answers show again; each iteration is one level change.
void BM_LevelChangeLongestFrame(benchmark::State& state) {
    QuizScreen screen;
    for (auto _ : state) {
        double longest = 0;
        const auto t0 = std::chrono::steady_clock::now();
        GameMgr::Instance()->PassLevel();
        longest = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (int i = 0; i < 30; ++i) {
            const auto t = std::chrono::steady_clock::now();
            screen.app.Step(1.0 / 60);
            longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
        }
        state.SetIterationTime(longest);
    }
}
BENCHMARK(BM_LevelChangeLongestFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
