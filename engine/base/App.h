#pragma once
// The main loop. One frame:
//   Input → FixedUpdate (0 or more steps of 0.02 s from an accumulator) → Routines → Timers →
//   Tweens → Update → LateUpdate → Http (completions) → Dispatch (main-thread queue) → Render →
//   EndOfFrame (end-of-frame routines, deferred destruction).
// Engine services and the scene register hooks for the phases they serve. The loop runs in real
// time for the window (Run) or is stepped by hand (Step / Advance) by tests and the headless mode.
#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

enum class Phase : int {
    Input, FixedUpdate, Routines, Timers, Tweens, Update, LateUpdate, Http, Dispatch, Render, EndOfFrame,
    Count
};

struct Time {
    double time = 0;               // scaled game time since start
    double unscaledTime = 0;       // real time since start
    double deltaTime = 0;          // scaled length of this frame
    double unscaledDeltaTime = 0;  // real length of this frame
    double fixedDeltaTime = 0.02;
    double fixedTime = 0;          // scaled time of the fixed steps done
    double timeScale = 1;          // 0 pauses scaled time
    int64_t frameCount = 0;        // frames completed
    bool inFixedStep = false;
};

class App {
public:
    using Hook = std::function<void()>;

    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The App that runs the current frame (the most recently created one that is alive).
    static App* Current();

    const Time& GetTime() const { return time_; }
    void SetTimeScale(double scale);

    // Registers a hook for a phase; lower `order` runs first, equal orders in registration order.
    // A hook added during a frame runs from the next time its phase comes round.
    int AddHook(Phase phase, Hook hook, int order = 0);
    void RemoveHook(int id);

    // One frame of `dt` real seconds (scaled time advances dt × time scale).
    void Step(double dt);
    // Frames of `frame` seconds until `seconds` have passed (the last one may be shorter).
    void Advance(double seconds, double frame = 1.0 / 60.0);
    // The real-time loop: frames until Quit(); paces to `fps` when the renderer does not vsync.
    int Run(double fps = 60.0);

    void Quit(int exitCode = 0);
    bool QuitRequested() const { return quit_; }
    int ExitCode() const { return exitCode_; }

private:
    struct Entry { int id; int order; Hook hook; bool removed = false; };
    void RunPhase(Phase p);

    Time time_;
    double fixedAccumulator_ = 0;
    std::vector<Entry> hooks_[static_cast<int>(Phase::Count)];
    int nextHook_ = 1;
    bool quit_ = false;
    int exitCode_ = 0;
    App* previous_ = nullptr;
};

}  // namespace engine
