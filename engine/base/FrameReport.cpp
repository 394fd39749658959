/*
 * Times each frame through hooks on the app's loop. A hook on each phase marks when it starts, and
 * one at the end of the frame computes the total, stores it and, over budget, logs it with a
 * breakdown by phase. Exclude adds to a per-frame allowance that is subtracted from the total, and
 * LogSummary reads the stored frames.
 */
#include "engine/base/FrameReport.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <chrono>
#include <climits>

namespace engine {

FrameReport::FrameReport(App& app, Describe describe, bool logSlowFrames, Now now)
    : app_(app), describe_(std::move(describe)), logSlowFrames_(logSlowFrames), now_(std::move(now)) {
    if (!now_)
        now_ = [] {
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    // The input phase starts every frame: its mark is the frame's start.
    for (int p = 0; p < kPhases; ++p)
        phaseHooks_.push_back(app_.AddHook(
            static_cast<Phase>(p),
            [this, p] {
                // The reset has to come before the mark below, or it would wipe the input phase's
                // own start.
                if (p == static_cast<int>(Phase::Input)) {
                    excluded_ = 0;
                    std::fill(std::begin(phaseStart_), std::end(phaseStart_), -1.0);
                }
                phaseStart_[p] = now_();
            },
            INT_MIN));
    endHook_ = app_.AddHook(
        Phase::EndOfFrame,
        [this] {
            const double end = now_();
            const double ms = end - phaseStart_[static_cast<int>(Phase::Input)] - excluded_;
            frames_.push_back(static_cast<float>(ms));
            if (ms <= kBudgetMs) return;
            ++overBudget_;
            std::string where = describe_ ? describe_() : std::string();
            // Logging comes before the move below, which empties where.
            if (logSlowFrames_) log::Info("frame {}: {:.1f} ms ({}) {}", app_.GetTime().frameCount, ms, PhaseTimes(end), where);
            if (ms > longest_) {
                longest_ = ms;
                longestWhere_ = std::move(where);
            }
        },
        INT_MAX);
}

std::string FrameReport::PhaseTimes(double end) const {
    // This catches a changed count only; the names must also follow the order of Phase.
    static_assert(kPhases == 11, "a name for every phase of the loop");
    static constexpr const char* kNames[kPhases] = {"input", "fixed",    "routines", "timers", "tweens",      "update",
                                                    "late",  "http",     "dispatch", "render", "end-of-frame"};
    std::string text;
    for (int p = 0; p < kPhases; ++p) {
        if (phaseStart_[p] < 0) continue;  // did not run this frame (no fixed step)
        // A phase lasts until the next one that ran: with input at 0, no fixed step and routines
        // at 2, input took 2 ms.
        double next = end;
        for (int q = p + 1; q < kPhases; ++q)
            if (phaseStart_[q] >= 0) {
                next = phaseStart_[q];
                break;
            }
        const double ms = next - phaseStart_[p];
        if (ms < 0.5) continue;
        text += fmt::format("{}{} {:.1f}", text.empty() ? "" : ", ", kNames[p], ms);
    }
    return text;
}

// Call this between the frame's input mark and its end hook, because the next input phase clears
// the sum. A 20 ms frame with 8 ms excluded counts as 12.
void FrameReport::Exclude(const std::function<void()>& work) {
    const double before = now_();
    work();
    excluded_ += now_() - before;
}

// The hooks capture this, so they must go before the object does; the app has to outlive the
// report.
FrameReport::~FrameReport() {
    for (int id : phaseHooks_) app_.RemoveHook(id);
    app_.RemoveHook(endHook_);
}

void FrameReport::LogSummary() const {
    if (frames_.empty()) return;
    std::vector<float> sorted = frames_;
    std::sort(sorted.begin(), sorted.end());
    // Picks a sample without interpolating: of 150 frames, the median is index 75 and p99 index
    // 148.
    auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())))]; };
    // longest_ is set only by frames over budget, so here the longest comes from the sorted list.
    if (overBudget_ == 0) {
        log::Info("frames: {} drawn, median {:.1f} ms, p99 {:.1f} ms, longest {:.1f} ms, none over {:.1f} ms", sorted.size(), at(0.5),
                  at(0.99), sorted.back(), kBudgetMs);
        return;
    }
    log::Info("frames: {} drawn, median {:.1f} ms, p99 {:.1f} ms, longest {:.1f} ms ({}), {} over {:.1f} ms", sorted.size(), at(0.5),
              at(0.99), longest_, longestWhere_, overBudget_, kBudgetMs);
}

}  // namespace engine
