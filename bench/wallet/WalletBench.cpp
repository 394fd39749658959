// The My tab on the software renderer: the frame that switches to it (the page shown, its amount
// list rebuilt, everything drawn), the frame that opens a history with 50 rows, and the cost of
// one frame of the withdraw countdown with nothing else on screen. Reports the median, 99th
// percentile and longest frame in milliseconds.
//
//   build/default/bench/wallet/bench_wallet
#include "engine/base/Log.h"
#include "engine/store/SettingsStore.h"
#include "game/core/ConfigInfo.h"
#include "game/core/UserInfo.h"
#include "game/rewards/CNYListPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/WalletPage.h"

#include "bench/FrameTimes.h"
#include "bench/GameStage.h"
#include "tests/game/rewards/CashAmounts.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace {

constexpr int kRows = 50;
constexpr int kSwitches = 30;

// The pages of the My tab over the quiz background, drawn offscreen, with three amounts and a
// fresh settings store.
class MyTab : tq_bench::GameStage {
public:
    explicit MyTab(benchmark::State& state) : GameStage("tq-bench-wallet") {
        engine::Logger::SetEnabled(false);
        engine::Settings().SetInt(CNYPage::kLastTimeKey, CNYPage::kCountdownSeconds);
        tq_rewards_test::SetAmounts(3);
        UserInfo::DiamondCnt = 123456;
        UserInfo::WXOpenid = "o-bench";
        for (const char* scene : {"CNYPage", "CNYListPage", "WalletPage"})
            if (!AddScene(scene)) {
                state.SkipWithError(error.c_str());
                return;
            }
        Steps(1);
        ok_ = true;
    }
    ~MyTab() {
        Release();
        ConfigInfo::CashConfigs.clear();
        engine::Logger::SetEnabled(true);
    }
    bool Ok() const { return ok_; }
    void Step() { Steps(1); }

private:
    bool ok_ = false;
};

nlohmann::json CoinRecords() {
    auto records = nlohmann::json::array();
    for (int i = 0; i < kRows; ++i)
        records.push_back({{"name", "闯关奖励"}, {"diamond", 100 + i}, {"rewardTime", 1'773'115'200'000LL + i * 60'000LL}});
    return records;
}

nlohmann::json CashRecords() {
    auto records = nlohmann::json::array();
    for (int i = 0; i < kRows; ++i)
        records.push_back({{"amount", 30 + i}, {"createTime", 1'773'115'200'000LL + i}, {"dealWithTime", 1'773'115'260'000LL + i}});
    return records;
}

void BM_SwitchToMy(benchmark::State& state) {
    MyTab tab(state);
    if (!tab.Ok()) return;
    // The histories already hold their 50 rows (the player looked at them before).
    CNYListPage::Instance()->ReadJson(CashRecords().dump());
    WalletPage::Instance()->ReadJson(CoinRecords());
    tq_bench::FrameTimes frames;
    for (auto _ : state)
        for (int i = 0; i < kSwitches; ++i) {
            CNYPage::Disable();
            tab.Step();
            frames.Time([&] {
                CNYPage::Active(CNYPageData{});
                tab.Step();
            });
        }
    frames.Report(state);
}

void BM_OpenHistory(benchmark::State& state) {
    const bool coins = state.range(0) != 0;
    MyTab tab(state);
    if (!tab.Ok()) return;
    CNYPage::Active(CNYPageData{});
    tab.Step();
    const auto coinRecords = CoinRecords();
    const auto cashText = CashRecords().dump();
    tq_bench::FrameTimes frames;
    for (auto _ : state)
        for (int i = 0; i < kSwitches; ++i) {
            WalletPage::Disable();
            CNYListPage::Disable();
            tab.Step();
            frames.Time([&] {
                if (coins) {
                    WalletPage::Active();
                    WalletPage::Instance()->ReadJson(coinRecords);
                } else {
                    CNYListPage::Active();
                    CNYListPage::Instance()->ReadJson(cashText);
                }
                tab.Step();
            });
        }
    frames.Report(state);
}

// The countdown runs while the page is hidden too: one frame with only the page's update to do.
void BM_CountdownFrame(benchmark::State& state) {
    MyTab tab(state);
    if (!tab.Ok()) return;
    tq_bench::FrameTimes frames;
    for (auto _ : state)
        for (int i = 0; i < 600; ++i) frames.Time([&] { tab.Step(); });
    frames.Report(state);
}

}  // namespace

BENCHMARK(BM_SwitchToMy)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenHistory)->ArgName("coins")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountdownFrame)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
