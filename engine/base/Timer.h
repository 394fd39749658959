#pragma once
// Timers run by the main loop (Timers phase); no threads.
//
//   auto h = engine::After(1.5, [this] { Close(); }, this);            // one shot, scaled time
//   engine::Every(0.5, [this] { Blink(); }, this, engine::TimeMode::Realtime);
//   engine::StartTimer(3.0, done, {.repeat = false, .owner = this,
//                                  .onTick = [](double elapsed) { ... }});
//   h.Cancel();                  // safe after the timer ended, and more than once
//   engine::CancelTimers(this);  // every timer of that owner (call it in the owner's destructor)
//
// A timer counts the frame times of the frames after the one it was created in (a timer created
// inside a timer callback therefore starts in the next frame). A one-shot timer fires in the
// first frame in which its elapsed time reaches its duration; a repeating one fires every time
// the elapsed time passes another interval (several times in one long frame) and keeps the
// remainder. Scaled timers stand still while the time scale is 0; real-time ones do not.
// onTick runs every frame the timer advances, before the firing, with the elapsed time of the
// current round (one-shot: since the start, at most the duration).
// Timers attach to App::Current(); without an App a timer is dropped with a logged error.
#include "engine/base/App.h"

#include <cstdint>
#include <functional>

namespace engine {

struct TimerHandle {
    uint64_t id = 0;
    bool Active() const;  // created and neither finished nor cancelled
    void Cancel() const;
    explicit operator bool() const { return id != 0; }
};

struct TimerOptions {
    bool repeat = false;
    TimeMode mode = TimeMode::Scaled;
    const void* owner = nullptr;
    std::function<void(double elapsed)> onTick;
};

TimerHandle StartTimer(double seconds, std::function<void()> onDone, TimerOptions options = {});
inline TimerHandle After(double seconds, std::function<void()> onDone, const void* owner = nullptr,
                         TimeMode mode = TimeMode::Scaled) {
    return StartTimer(seconds, std::move(onDone), {.repeat = false, .mode = mode, .owner = owner, .onTick = {}});
}
inline TimerHandle Every(double interval, std::function<void()> onFire, const void* owner = nullptr,
                         TimeMode mode = TimeMode::Scaled) {
    return StartTimer(interval, std::move(onFire), {.repeat = true, .mode = mode, .owner = owner, .onTick = {}});
}
void CancelTimer(TimerHandle handle);
void CancelTimers(const void* owner);
// Timers not yet finished for that owner (every owner when null).
int ActiveTimers(const void* owner = nullptr);

}  // namespace engine
