#pragma once
// Tweens: values driven from a start to an end over a duration by the main loop (Tweens phase).
//
//   engine::TweenFloat(0.f, 1.f, 0.3, [img](float a) { img->SetAlpha(a); }, this)
//       .SetEase(engine::Ease::OutBack)
//       .SetDelay(0.1)
//       .OnComplete([] { ... });
//   engine::TweenVector2(from, to, 0.5, [rt](engine::Vector2 p) { rt->SetAnchoredPosition(p); }, this);
//   engine::KillTweens(this);   // every tween of that owner (call it in the owner's destructor)
//
// A Tween is a copyable handle; every call on a finished or killed tween does nothing.
// Behaviour:
// - A tween starts in the frame after the one it was created in; it first waits out its delay,
//   then moves by the frame time (scaled by default, SetTimeMode(Realtime) for real time).
// - Each frame it advances, the setter receives the eased value, then OnUpdate runs. On reaching
//   the end the setter receives exactly the end value (the start value when playing backwards).
// - Reaching the end forward calls OnComplete once; reaching the start backwards calls OnRewind.
//   With auto-kill (the default) a tween that completed is discarded; SetAutoKill(false) keeps it
//   for reuse with Restart(), PlayBackwards() and so on.
// - SetLoops(n, Restart|Yoyo): n rounds in all (-1: forever); OnComplete after the last one.
// - Pause() stops where it is; Play() goes on in the current direction; PlayForward() /
//   PlayBackwards() set the direction and play; Restart() jumps to the start (with the delay
//   again) and plays forward; Complete() jumps to the end; Kill(complete) discards it, first
//   jumping to the end and calling OnComplete when `complete` is true.
// Tweens attach to App::Current(); without an App a tween is dropped with a logged error.
#include "engine/base/App.h"
#include "engine/base/Ease.h"
#include "engine/base/Math.h"

#include <cstdint>
#include <functional>

namespace engine {

enum class LoopType { Restart, Yoyo };

class Tween {
public:
    Tween() = default;
    explicit Tween(uint64_t id) : id_(id) {}

    Tween& SetEase(Ease ease);
    Tween& SetDelay(double seconds);
    Tween& SetTimeMode(TimeMode mode);
    Tween& SetRealtime(bool realtime = true) { return SetTimeMode(realtime ? TimeMode::Realtime : TimeMode::Scaled); }
    Tween& SetAutoKill(bool autoKill);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& OnUpdate(std::function<void()> fn);
    Tween& OnComplete(std::function<void()> fn);
    Tween& OnRewind(std::function<void()> fn);

    void Play();
    void Pause();
    void PlayForward();
    void PlayBackwards();
    void Restart(bool includeDelay = true);
    void Complete();
    void Kill(bool complete = false);

    bool Active() const;    // not killed (a kept tween stays active after completing)
    bool Playing() const;   // active and moving (not paused, not at its end)
    bool IsBackwards() const;
    double Elapsed() const; // position in seconds, delay not included
    double Duration() const;
    uint64_t Id() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

private:
    uint64_t id_ = 0;
};

Tween TweenFloat(float from, float to, double duration, std::function<void(float)> setter, const void* owner = nullptr);
Tween TweenVector2(Vector2 from, Vector2 to, double duration, std::function<void(Vector2)> setter, const void* owner = nullptr);
Tween TweenVector3(Vector3 from, Vector3 to, double duration, std::function<void(Vector3)> setter, const void* owner = nullptr);
// The same names as overloads, for generic code.
inline Tween TweenTo(float from, float to, double d, std::function<void(float)> s, const void* owner = nullptr) { return TweenFloat(from, to, d, std::move(s), owner); }
inline Tween TweenTo(Vector2 from, Vector2 to, double d, std::function<void(Vector2)> s, const void* owner = nullptr) { return TweenVector2(from, to, d, std::move(s), owner); }
inline Tween TweenTo(Vector3 from, Vector3 to, double d, std::function<void(Vector3)> s, const void* owner = nullptr) { return TweenVector3(from, to, d, std::move(s), owner); }

// From the current value to `to`: the getter is read once, when the tween first moves (after its
// delay), so a tween made now picks up whatever the value is when it really starts.
Tween TweenFloatTo(std::function<float()> getter, std::function<void(float)> setter, float to, double duration, const void* owner = nullptr);
Tween TweenVector2To(std::function<Vector2()> getter, std::function<void(Vector2)> setter, Vector2 to, double duration, const void* owner = nullptr);
Tween TweenVector3To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 to, double duration, const void* owner = nullptr);

void KillTweens(const void* owner, bool complete = false);
// Active tweens of that owner (every owner when null).
int ActiveTweens(const void* owner = nullptr);

}  // namespace engine
