#pragma once
// How long the game's frames take, measured from the start of a frame's input phase to the end of
// its end-of-frame phase (the loop's pacing wait between frames is not counted). A frame over
// the 60 fps budget is logged, when asked for, with the pages shown at that moment and the time
// each phase of the loop took (phases under half a millisecond left out); when the game
// ends, one line sums up the run (count, median, 99th percentile, longest and where it was).
//
//   engine::FrameReport report(app, [&] { return ShownPages(gui); }, /*logSlowFrames*/ true);
//   ... app.Run() ...
//   report.LogSummary();
//
// `now` (a monotonic clock in milliseconds, steady_clock by default) can be replaced by a test.
#include "engine/base/App.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class FrameReport {
public:
    using Describe = std::function<std::string()>;
    using Now = std::function<double()>;
    static constexpr double kBudgetMs = 1000.0 / 60.0;

    FrameReport(App& app, Describe describe, bool logSlowFrames, Now now = {});
    ~FrameReport();
    FrameReport(const FrameReport&) = delete;
    FrameReport& operator=(const FrameReport&) = delete;

    void LogSummary() const;
    // Runs `work` inside the current frame without counting its time (a screenshot taken in the
    // frame is the tool's, not the game's).
    void Exclude(const std::function<void()>& work);

private:
    std::string PhaseTimes(double end) const;
    App& app_;
    Describe describe_;
    bool logSlowFrames_;
    Now now_;
    int endHook_ = 0;
    static constexpr int kPhases = static_cast<int>(Phase::Count);
    std::vector<int> phaseHooks_;
    double excluded_ = 0;  // this frame's time that does not count
    double phaseStart_[kPhases]{};  // -1: not run in this frame
    std::vector<float> frames_;
    double longest_ = 0;
    std::string longestWhere_;
    int overBudget_ = 0;
};

}  // namespace engine
