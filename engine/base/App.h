#pragma once
// The main loop. One frame:
//   Input → FixedUpdate (0 or more steps of 0.02 s from an accumulator) → Routines → Timers →
//   Tweens → Update → LateUpdate → Http (completions) → Dispatch (main-thread queue) → Render →
//   EndOfFrame (end-of-frame routines, deferred destruction).
// Engine services and the scene register hooks for the phases they serve. The loop runs in real
// time for the window (Run) or is stepped by hand (Step / Advance) by tests and the headless mode.
#include <cstdint>
#include <functional>
#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

namespace engine {

enum class Phase : int {
    Input, FixedUpdate, Routines, Timers, Tweens, Update, LateUpdate, Http, Dispatch, Render, EndOfFrame,
    Count
};

// Which clock a timer, tween or wait follows: scaled game time (stops while the time scale is 0)
// or unscaled real time.
enum class TimeMode { Scaled, Realtime };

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

    // Services of the loop (routines, timers, tweens...) attach themselves to an App through
    // Get<T>(): the first call creates T(App&), later calls return the same object. Services are
    // destroyed with the App, newest first, before its hooks.
    class Service {
    public:
        virtual ~Service() = default;
    };

    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The App that runs the current frame (the most recently created one that is alive).
    static App* Current();

    const Time& GetTime() const { return time_; }
    // True while Step() runs a frame. Between frames, frameCount is the index of the next frame.
    bool InFrame() const { return inFrame_; }
    // Index of the frame that runs now, or of the last frame when called between frames.
    int64_t CurrentFrame() const { return inFrame_ ? time_.frameCount : time_.frameCount - 1; }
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
    // Between frames it waits in the newest frame waiter (see AddFrameWaiter), so a frame starts
    // at once when work it must handle is ready instead of sleeping through it.
    int Run(double fps = 60.0);

    // Pacing, made injectable so the loop's timing can be tested without real time.
    // `now` reads a monotonic clock in seconds; `sleep` waits that many seconds.
    struct Pacing {
        std::function<double()> now;
        std::function<void(double)> sleep;
    };
    int Run(double fps, const Pacing& pacing);

    // A frame waiter blocks up to `seconds` for outside work (a socket's reply, ...) and returns
    // true as soon as something is ready for the next frame, or false (at once when it has
    // nothing to wait on) after which the loop sleeps out the rest of the frame. Only the newest
    // waiter is used. Returns an id for RemoveFrameWaiter.
    // `wake`, when given, cuts the waiter's wait short from any thread (see Wake).
    using FrameWaiter = std::function<bool(double seconds)>;
    int AddFrameWaiter(FrameWaiter waiter, std::function<void()> wake = {});
    void RemoveFrameWaiter(int id);

    // Any thread: work for the main thread is ready (a decoded clip, a queued callback), so the
    // wait between frames ends and the next frame starts at once. A wake during a frame makes the
    // wait after it end at once.
    void Wake();
    // Main thread: whether Wake was called since the current frame started.
    bool Woken() const;

    template <class T>
    T& Get() {
        if (T* found = Find<T>()) return *found;
        auto made = std::make_unique<T>(*this);
        T* raw = made.get();
        services_.emplace_back(std::type_index(typeid(T)), std::move(made));
        return *raw;
    }
    template <class T>
    T* Find() const {
        for (auto& [type, service] : services_)
            if (type == std::type_index(typeid(T))) return static_cast<T*>(service.get());
        return nullptr;
    }

    void Quit(int exitCode = 0);
    bool QuitRequested() const { return quit_; }
    int ExitCode() const { return exitCode_; }

private:
    struct Entry { int id; int order; Hook hook; bool removed = false; };
    void RunPhase(Phase p);

    Time time_;
    double fixedAccumulator_ = 0;
    std::vector<Entry> hooks_[static_cast<int>(Phase::Count)];
    std::vector<std::pair<int, FrameWaiter>> waiters_;
    struct Waking;
    std::unique_ptr<Waking> waking_;
    int nextHook_ = 1;
    bool quit_ = false;
    bool inFrame_ = false;
    int exitCode_ = 0;
    std::vector<std::pair<std::type_index, std::unique_ptr<Service>>> services_;
};

}  // namespace engine
