#pragma once
// How long the game's frames take, measured from the start of a frame's input phase to the end of
// its end-of-frame phase (the loop's pacing wait between frames is not counted). A frame over
// the 60 fps budget is logged, when asked for, with the pages shown at that moment and the time
// each phase of the loop took (phases under half a millisecond left out); when the game
// ends, one line sums up the run (count, median, 99th percentile, longest and where it was).
//
//   FrameReport report(app, [&] { return ShownPages(gui); }, /*logSlowFrames*/ true);
//   ... app.Run() ...
//   report.LogSummary();
#include "engine/base/App.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class FrameReport {
public:
    using Describe = std::function<std::string()>;
    static constexpr double kBudgetMs = 1000.0 / 60.0;

    FrameReport(engine::App& app, Describe describe, bool logSlowFrames);
    ~FrameReport();
    FrameReport(const FrameReport&) = delete;
    FrameReport& operator=(const FrameReport&) = delete;

    void LogSummary() const;

private:
    std::string PhaseTimes() const;
    using Clock = std::chrono::steady_clock;
    engine::App& app_;
    Describe describe_;
    bool logSlowFrames_;
    int startHook_ = 0, endHook_ = 0;
    static constexpr int kPhases = static_cast<int>(engine::Phase::Count);
    std::vector<int> phaseHooks_;
    Clock::time_point start_{};
    Clock::time_point phaseStart_[kPhases]{};
    std::vector<float> frames_;
    double longest_ = 0;
    std::string longestWhere_;
    int overBudget_ = 0;
};
