#pragma once
// Frame times of a benchmark run, reported as the median, 99th percentile and longest frame in
// milliseconds (a mean hides the frames that stutter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tq_bench {

class FrameTimes {
public:
    using Clock = std::chrono::steady_clock;
    // Times one call of `frame`.
    template <class F>
    void Time(F&& frame) {
        const auto before = Clock::now();
        frame();
        frames_.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
    }
    void Report(benchmark::State& state) {
        if (frames_.empty()) return;
        std::sort(frames_.begin(), frames_.end());
        auto at = [&](double q) { return frames_[std::min(frames_.size() - 1, static_cast<size_t>(q * static_cast<double>(frames_.size())))]; };
        state.counters["median_ms"] = at(0.5);
        state.counters["p99_ms"] = at(0.99);
        state.counters["longest_ms"] = frames_.back();
    }

private:
    std::vector<double> frames_;
};

}  // namespace tq_bench
