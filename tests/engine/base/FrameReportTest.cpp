#include "engine/base/FrameReport.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::App;
using engine::FrameReport;
using engine::Phase;

namespace {

// An app whose update and render phases take the milliseconds the test asks for, on a clock of
// the test's own.
struct TimedApp {
    App app;
    double clock = 1000;
    double updateMs = 0, renderMs = 0;
    TimedApp() {
        app.AddHook(Phase::Update, [this] { clock += updateMs; });
        app.AddHook(Phase::Render, [this] { clock += renderMs; });
    }
    FrameReport::Now Now() {
        return [this] { return clock; };
    }
    void Frame(double update, double render) {
        updateMs = update;
        renderMs = render;
        app.Step(1.0 / 60);
    }
};

std::vector<std::string> Lines(const engine::LogCapture& log, const std::string& start) {
    std::vector<std::string> out;
    for (const auto& line : log.Lines())
        if (line.text.rfind(start, 0) == 0) out.push_back(line.text);
    return out;
}

// A slow frame is logged with the phases that took its time and what was on screen; the summary
// gives the count, median, 99th percentile and the longest frame with where it was.
TEST(FrameReportTest, SlowFramesAreLoggedWithTheirPhasesAndSummedUp) {
    engine::LogCapture log;
    TimedApp t;
    int page = 0;
    FrameReport report(t.app, [&] { return "page " + std::to_string(page); }, /*logSlowFrames*/ true, t.Now());
    t.Frame(2, 3);
    page = 1;
    t.Frame(1, 29);  // 30 ms
    page = 2;
    t.Frame(12, 8);  // 20 ms
    t.Frame(4, 4);
    report.LogSummary();
    EXPECT_EQ(Lines(log, "frame "),
              (std::vector<std::string>{"frame 1: 30.0 ms (update 1.0, render 29.0) page 1",
                                        "frame 2: 20.0 ms (update 12.0, render 8.0) page 2"}));
    EXPECT_EQ(Lines(log, "frames:"),
              (std::vector<std::string>{"frames: 4 drawn, median 20.0 ms, p99 30.0 ms, longest 30.0 ms (page 1), 2 over 16.7 ms"}));
}

// Without asking, slow frames are only counted; a run within the budget says so.
TEST(FrameReportTest, QuietUnlessAskedAndSaysWhenNoFrameWasOver) {
    for (const double slow : {0.0, 25.0}) {
        engine::LogCapture log;
        TimedApp t;
        FrameReport report(t.app, {}, /*logSlowFrames*/ false, t.Now());
        t.Frame(5, 5);
        t.Frame(0, slow);
        t.Frame(3, 3);
        report.LogSummary();
        EXPECT_TRUE(Lines(log, "frame ").empty()) << slow;
        const std::string expected = slow > 0 ? "frames: 3 drawn, median 10.0 ms, p99 25.0 ms, longest 25.0 ms (), 1 over 16.7 ms"
                                              : "frames: 3 drawn, median 6.0 ms, p99 10.0 ms, longest 10.0 ms, none over 16.7 ms";
        EXPECT_EQ(Lines(log, "frames:"), std::vector<std::string>{expected}) << slow;
    }
}

// Work run through Exclude (a screenshot) does not count in its frame, and only in that frame.
TEST(FrameReportTest, ExcludedWorkDoesNotCount) {
    engine::LogCapture log;
    TimedApp t;
    FrameReport report(t.app, {}, /*logSlowFrames*/ true, t.Now());
    const int hook = t.app.AddHook(Phase::Render, [&] { report.Exclude([&] { t.clock += 40; }); }, 1000);
    t.Frame(2, 3);  // 45 ms, 40 of them excluded
    t.app.RemoveHook(hook);
    t.Frame(2, 3);
    t.Frame(1, 20);
    report.LogSummary();
    EXPECT_EQ(Lines(log, "frame "), std::vector<std::string>{"frame 2: 21.0 ms (update 1.0, render 20.0) "});
    EXPECT_EQ(Lines(log, "frames:"),
              std::vector<std::string>{"frames: 3 drawn, median 5.0 ms, p99 21.0 ms, longest 21.0 ms (), 1 over 16.7 ms"});
}

// A report that goes stops timing the app's frames.
TEST(FrameReportTest, RemovesItsHooks) {
    engine::LogCapture log;
    TimedApp t;
    { FrameReport report(t.app, {}, true, t.Now()); }
    t.Frame(0, 40);
    EXPECT_TRUE(Lines(log, "frame").empty());
}

}  // namespace
