#pragma once
// Routines: C++20 coroutines run by the main loop.
//
//   engine::Routine Blink(Widget* w) {
//       for (int i = 0; i < 3; ++i) {
//           w->SetVisible(false);
//           co_await engine::WaitSeconds(0.2);          // scaled game time
//           w->SetVisible(true);
//           co_await engine::NextFrame();
//       }
//   }
//   engine::StartRoutine(Blink(this), this, "Widget");  // owner token and a name for the log
//   engine::StopRoutines(this);                          // in the owner's destructor, or any time
//
// A routine runs synchronously up to its first co_await when it is started, then in the
// Routines phase of later frames (EndOfFrame() resumes in the EndOfFrame phase). Waits:
//   NextFrame()               the next frame
//   EndOfFrame()              the end of this frame (of the next one when already there)
//   WaitSeconds(s)            the first frame whose scaled time is at or after now + s
//   WaitSecondsRealtime(s)    the same in unscaled time
//   WaitUntil(pred)           the first frame (after this one) in which pred() is true
//   co_await OtherRoutine()   runs a nested routine to its end; its exception comes back here
// Every wait resumes no earlier than the next frame, except EndOfFrame().
//
// Stopping a routine destroys its frame (locals are destroyed, nothing after the co_await runs).
// A routine may stop itself or its owner's routines; the frame goes at the next safe point.
// An exception that leaves a routine is logged with the owner's name and ends that routine only.
// Routines attach to App::Current(); starting one without an App logs an error and drops it.
#include "engine/base/App.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace engine {

namespace routine_detail {
struct Runner;
}

class Routine {
public:
    struct promise_type {
        routine_detail::Runner* runner = nullptr;
        std::coroutine_handle<> continuation;  // the routine that awaits this one
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) { Reset(); handle_ = std::exchange(o.handle_, {}); }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    bool Valid() const { return static_cast<bool>(handle_); }
    Handle Release() { return std::exchange(handle_, {}); }

    // Awaiting a routine runs it inside the awaiting one.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
        void await_resume();
    };
    Awaiter operator co_await() && { return Awaiter{handle_}; }

private:
    void Reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

// Handle to a started routine; copyable, safe to use after the routine ended.
struct RoutineHandle {
    uint64_t id = 0;
    bool Running() const;
    void Stop() const;
    explicit operator bool() const { return id != 0; }
};

RoutineHandle StartRoutine(Routine routine, const void* owner = nullptr, std::string ownerName = {});
void StopRoutine(RoutineHandle handle);
void StopRoutines(const void* owner);
// Routines still running for that owner (every owner when null).
int RunningRoutines(const void* owner = nullptr);

// ---- waits ----
namespace routine_detail {
enum class WaitKind { NextFrame, EndOfFrame, Seconds, Realtime, Until };
struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0;
    std::function<bool()> predicate;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};
}  // namespace routine_detail

inline routine_detail::WaitAwaiter NextFrame() { return {routine_detail::WaitKind::NextFrame, 0, {}}; }
inline routine_detail::WaitAwaiter EndOfFrame() { return {routine_detail::WaitKind::EndOfFrame, 0, {}}; }
inline routine_detail::WaitAwaiter WaitSeconds(double s) { return {routine_detail::WaitKind::Seconds, s, {}}; }
inline routine_detail::WaitAwaiter WaitSecondsRealtime(double s) { return {routine_detail::WaitKind::Realtime, s, {}}; }
inline routine_detail::WaitAwaiter WaitUntil(std::function<bool()> pred) {
    return {routine_detail::WaitKind::Until, 0, std::move(pred)};
}
inline routine_detail::WaitAwaiter WaitWhile(std::function<bool()> pred) {
    return WaitUntil([p = std::move(pred)] { return !p(); });
}

}  // namespace engine
