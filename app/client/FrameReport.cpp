/*
 * Times an engine::App's frames through hooks on its phases. Hooks at the earliest order stamp the
 * frame's start and its phases; one at the latest order of the end-of-frame phase stores the
 * length and handles a frame over budget. PhaseTimes reads the stamps of the frame still running,
 * so it belongs in that last hook.
 */
#include "FrameReport.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <climits>

FrameReport::FrameReport(engine::App& app, Describe describe, bool logSlowFrames)
    : app_(app), describe_(std::move(describe)), logSlowFrames_(logSlowFrames) {
    startHook_ = app_.AddHook(engine::Phase::Input, [this] { start_ = Clock::now(); }, INT_MIN);
    for (int p = 0; p < kPhases; ++p)
        phaseHooks_.push_back(app_.AddHook(static_cast<engine::Phase>(p), [this, p] { phaseStart_[p] = Clock::now(); }, INT_MIN));
    endHook_ = app_.AddHook(
        engine::Phase::EndOfFrame,
        [this] {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
            frames_.push_back(static_cast<float>(ms));
            if (ms <= kBudgetMs) return;
            ++overBudget_;
            // ms is already taken, so the time spent in describe_ and in logging is not part of
            // this frame's length.
            std::string where = describe_ ? describe_() : std::string();
            if (logSlowFrames_) engine::log::Info("frame {}: {:.1f} ms ({}) {}", app_.GetTime().frameCount, ms, PhaseTimes(), where);
            if (ms > longest_) {
                longest_ = ms;
                longestWhere_ = std::move(where);
            }
        },
        INT_MAX);
}

std::string FrameReport::PhaseTimes() const {
    static constexpr const char* kNames[kPhases] = {"input", "fixed",    "routines", "timers", "tweens",      "update",
                                                    "late",  "http",     "dispatch", "render", "end-of-frame"};
    // A shorter list would still compile, leaving null names for the added phases.
    static_assert(kPhases == 11, "a name for every phase of the loop");
    const Clock::time_point end = Clock::now();
    std::string text;
    for (int p = 0; p < kPhases; ++p) {
        // A phase mark older than the frame's start is a phase that did not run this frame.
        if (phaseStart_[p] < start_) continue;
        // A phase lasts until the next one that ran. With marks at input 0, routines 3 and render
        // 5 ms, input gets 3.0 and routines 2.0, though fixed was skipped.
        Clock::time_point next = end;
        for (int q = p + 1; q < kPhases; ++q)
            if (phaseStart_[q] >= start_) {
                next = phaseStart_[q];
                break;
            }
        const double ms = std::chrono::duration<double, std::milli>(next - phaseStart_[p]).count();
        if (ms < 0.5) continue;
        text += fmt::format("{}{} {:.1f}", text.empty() ? "" : ", ", kNames[p], ms);
    }
    return text;
}

FrameReport::~FrameReport() {
    // The hooks capture this, so they must go before the members do, and app_ must outlive the
    // report.
    for (int id : phaseHooks_) app_.RemoveHook(id);
    app_.RemoveHook(startHook_);
    app_.RemoveHook(endHook_);
}

void FrameReport::LogSummary() const {
    if (frames_.empty()) return;
    std::vector<float> sorted = frames_;
    std::sort(sorted.begin(), sorted.end());
    // The index is q times the count, rounded down: of 200 frames, 0.5 picks index 100 and 0.99
    // picks 198.
    auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())))]; };
    // Only frames over budget set longest_, so here it is still 0 and the last sorted value is
    // reported.
    if (overBudget_ == 0) {
        engine::log::Info("frames: {} drawn, median {:.1f} ms, p99 {:.1f} ms, longest {:.1f} ms, none over {:.1f} ms", sorted.size(),
                          at(0.5), at(0.99), sorted.back(), kBudgetMs);
        return;
    }
    engine::log::Info("frames: {} drawn, median {:.1f} ms, p99 {:.1f} ms, longest {:.1f} ms ({}), {} over {:.1f} ms", sorted.size(),
                      at(0.5), at(0.99), longest_, longestWhere_, overBudget_, kBudgetMs);
}
