/*
 * Moves values from a start to an end over time, once per frame in the Tweens phase. The factory
 * functions wrap the setter in a closure and store it in a TweenData owned by the App's Tweens
 * service; a Tween holds just the id, and its methods look the data up on each call. Run calls
 * Advance, which spends the delay, moves pos and handles rounds; Apply then passes on the eased
 * value, and Finish ends the tween. Killing sets dead, and Collect frees such tweens when depth_
 * is zero, so loops over tweens_ are not disturbed.
 */
#include "engine/base/Tween.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

std::atomic<uint64_t> g_nextTween{1};

struct TweenData {
    uint64_t id = 0;
    const void* owner = nullptr;
    double duration = 0;
    double delay = 0;
    // Counts down to 0 in Advance, while delay keeps the full value for Restart.
    double delayLeft = 0;
    double pos = 0;
    Ease ease = Ease::Linear;
    TimeMode mode = TimeMode::Scaled;
    bool autoKill = true;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    int roundsDone = 0;
    // The direction the caller asked for. A yoyo round reverses the motion through flipped alone,
    // so Finish can still tell completing from rewinding.
    bool userForward = true;
    bool flipped = false;  // moving against userForward during a yoyo round
    bool playing = true;
    bool completed = false;
    bool dead = false;
    int64_t createdFrame = 0;
    // Receives the eased progress, and -1 / +1 when the tween stands exactly at its start / end.
    std::function<void(float, int)> apply;
    std::function<void()> onUpdate, onComplete, onRewind;

    bool MovingForward() const { return userForward != flipped; }
};

class Tweens : public App::Service {
public:
    explicit Tweens(App& app) : app_(app) { hook_ = app.AddHook(Phase::Tweens, [this] { Run(); }); }
    ~Tweens() override { app_.RemoveHook(hook_); }

    Tween Add(double duration, std::function<void(float, int)> apply, const void* owner) {
        auto t = std::make_unique<TweenData>();
        t->id = g_nextTween++;
        t->duration = std::max(0.0, duration);
        t->apply = std::move(apply);
        t->owner = owner;
        t->createdFrame = app_.CurrentFrame();
        TweenData* raw = t.get();
        byId_[raw->id] = raw;
        tweens_.push_back(std::move(t));
        return Tween(raw->id);
    }

    TweenData* Find(uint64_t id) {
        auto it = byId_.find(id);
        return it == byId_.end() || it->second->dead ? nullptr : it->second;
    }

    // Maps pos to progress and calls the setter, then OnUpdate unless the setter threw. A zero
    // duration counts as progress 1, so the setter gets the end value in either direction.
    void Apply(TweenData& t) {
        const float progress = t.duration > 0 ? static_cast<float>(t.pos / t.duration) : 1.f;
        // The ends are written exactly, whatever the curve does in between.
        const int end = progress <= 0 ? -1 : progress >= 1 ? 1 : 0;
        const float eased = end < 0 ? 0.f : end > 0 ? 1.f : Evaluate(t.ease, progress);
        Call(t, [&] { if (t.apply) t.apply(eased, end); });
        if (!t.dead && t.onUpdate) Call(t, t.onUpdate);
    }

    // Rewinding to the start neither sets completed nor auto-kills, so the tween stays for another
    // PlayForward or Restart. A yoyo of two rounds stops at the start value but still completes,
    // because userForward is tested and not the direction of motion.
    void Finish(TweenData& t) {
        t.playing = false;
        t.flipped = false;
        if (t.userForward) {
            t.completed = true;
            // Runs before the auto-kill, so the tween is still active here; a Restart from this
            // callback does not spare it while autoKill is on.
            if (t.onComplete) Call(t, t.onComplete);
            if (t.autoKill) Kill(t);
        } else {
            if (t.onRewind) Call(t, t.onRewind);
        }
    }

    // Skips the remaining delay and rounds, even endless ones, and finishes forward. The completed
    // test keeps a second call from running OnComplete again.
    void CompleteNow(TweenData& t) {
        if (t.completed) return;
        t.userForward = true;
        t.flipped = false;
        t.delayLeft = 0;
        t.pos = t.duration;
        Apply(t);
        if (!t.dead) Finish(t);
    }

    void Kill(TweenData& t) {
        t.dead = true;
        Collect();
    }

    // Raises depth_ so that kills made by callbacks free nothing during the walk. The size is read
    // afresh each time, so tweens those callbacks add for the same owner are killed too. A null
    // owner matches just the tweens without one.
    void KillOwner(const void* owner, bool complete) {
        ++depth_;
        for (size_t i = 0; i < tweens_.size(); ++i) {
            TweenData& t = *tweens_[i];
            if (t.dead || t.owner != owner) continue;
            if (complete) CompleteNow(t);
            t.dead = true;
        }
        --depth_;
        Collect();
    }

    int Count(const void* owner) const {
        int n = 0;
        for (auto& t : tweens_)
            if (!t->dead && (!owner || t->owner == owner)) ++n;
        return n;
    }

private:
    // Unlike a timer, a tween whose callback throws is given up. Only the flag is set here and a
    // later Collect frees the data, so the caller can still read t.dead afterwards.
    template <class F>
    void Call(TweenData& t, F&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            log::Exception("tween callback threw: {}; the tween is killed", e.what());
            t.dead = true;
        } catch (...) {
            log::Exception("tween callback threw an unknown exception; the tween is killed");
            t.dead = true;
        }
    }

    void Advance(TweenData& t, double dt) {
        if (t.delayLeft > 0) {
            t.delayLeft -= dt;
            if (t.delayLeft > 1e-12) return;
            // The part of the frame beyond the delay goes into the motion: 0.1 left and a frame of
            // 0.25 give 0.15.
            dt = -t.delayLeft;
            t.delayLeft = 0;
            if (dt <= 1e-12 && t.duration > 0) return;  // the delay took the whole frame
        }
        t.pos += t.MovingForward() ? dt : -dt;
        const bool atEnd = t.MovingForward() ? t.pos + 1e-9 >= t.duration : t.pos <= 1e-9;
        if (!atEnd) {
            Apply(t);
            return;
        }
        // Time past the end goes into the next round: with duration 1, pos 1.2 carries 0.2, so
        // Restart goes on at 0.2 and a yoyo at 0.8, moving back. A very long frame still counts as
        // one round, with its carry clamped to the duration.
        const double carry = std::clamp(t.MovingForward() ? t.pos - t.duration : -t.pos, 0.0, t.duration);
        const bool moreRounds = t.loops < 0 || t.roundsDone + 1 < t.loops;
        // A zero duration takes no further rounds and finishes at once, even with endless loops.
        if (moreRounds && t.duration > 0) {
            ++t.roundsDone;
            if (t.loopType == LoopType::Yoyo) {
                t.flipped = !t.flipped;
                t.pos = t.MovingForward() ? carry : t.duration - carry;
            } else {
                t.pos = t.MovingForward() ? carry : t.duration - carry;
            }
            Apply(t);
            return;
        }
        t.pos = t.MovingForward() ? t.duration : 0;
        Apply(t);
        if (!t.dead) Finish(t);
    }

    void Run() {
        const Time& time = app_.GetTime();
        const int64_t frame = time.frameCount;
        ++depth_;
        // Tweens added by callbacks lie beyond n and wait for a later frame.
        const size_t n = tweens_.size();
        for (size_t i = 0; i < n; ++i) {
            TweenData& t = *tweens_[i];
            if (t.dead || !t.playing || t.createdFrame >= frame) continue;
            Advance(t, t.mode == TimeMode::Scaled ? time.deltaTime : time.unscaledDeltaTime);
        }
        --depth_;
        Collect();
    }

    void Collect() {
        if (depth_ > 0) return;
        for (auto& t : tweens_)
            if (t->dead) byId_.erase(t->id);
        std::erase_if(tweens_, [](const std::unique_ptr<TweenData>& t) { return t->dead; });
    }

    App& app_;
    int hook_ = 0;
    int depth_ = 0;
    std::vector<std::unique_ptr<TweenData>> tweens_;
    std::unordered_map<uint64_t, TweenData*> byId_;

};

Tweens* Current(bool create) {
    App* app = App::Current();
    if (!app) return nullptr;
    return create ? &app->Get<Tweens>() : app->Find<Tweens>();
}

TweenData* Data(uint64_t id) {
    auto* s = Current(false);
    return s && id ? s->Find(id) : nullptr;
}

// An end of +1 or -1 passes to or from untouched, so rounding in the interpolation cannot make the
// value miss its target.
template <class T>
Tween Make(T from, T to, double duration, std::function<void(T)> setter, const void* owner) {
    auto* s = Current(true);
    if (!s) {
        log::Error("a tween was started with no running App; it is dropped");
        return {};
    }
    return s->Add(duration, [from, to, setter = std::move(setter)](float e, int end) {
        if (!setter) return;
        if (end > 0) setter(to);
        else if (end < 0) setter(from);
        else setter(from + (to - from) * e);
    }, owner);
}

template <class T>
Tween MakeFromCurrent(std::function<T()> getter, T to, double duration, std::function<void(T)> setter, const void* owner) {
    auto* s = Current(true);
    if (!s) {
        log::Error("a tween was started with no running App; it is dropped");
        return {};
    }
    struct Start { bool known = false; T value{}; };
    // Shared because the lambda's captures are const and std::function may copy it; copies then
    // use one start value.
    auto start = std::make_shared<Start>();
    return s->Add(duration, [start, getter = std::move(getter), to, setter = std::move(setter)](float e, int end) {
        // The first Apply reads the getter, be it from Advance, Restart or Complete, and later
        // restarts reuse that value. Without a getter the start is T{}.
        if (!start->known) {
            start->value = getter ? getter() : T{};
            start->known = true;
        }
        if (!setter) return;
        const T from = start->value;
        if (end > 0) setter(to);
        else if (end < 0) setter(from);
        else setter(from + (to - from) * e);
    }, owner);
}

}  // namespace

Tween& Tween::SetEase(Ease ease) {
    if (auto* t = Data(id_)) t->ease = ease;
    return *this;
}
// Also sets delayLeft, so a call on a tween that is already moving holds it for the new delay.
Tween& Tween::SetDelay(double seconds) {
    if (auto* t = Data(id_)) t->delay = t->delayLeft = std::max(0.0, seconds);
    return *this;
}
Tween& Tween::SetTimeMode(TimeMode mode) {
    if (auto* t = Data(id_)) t->mode = mode;
    return *this;
}
Tween& Tween::SetAutoKill(bool autoKill) {
    if (auto* t = Data(id_)) t->autoKill = autoKill;
    return *this;
}
Tween& Tween::SetLoops(int loops, LoopType type) {
    if (auto* t = Data(id_)) {
        // A count of 0 becomes one round; a negative count never runs out in Advance.
        t->loops = loops == 0 ? 1 : loops;
        t->loopType = type;
    }
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (auto* t = Data(id_)) t->onUpdate = std::move(fn);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
    if (auto* t = Data(id_)) t->onComplete = std::move(fn);
    return *this;
}
Tween& Tween::OnRewind(std::function<void()> fn) {
    if (auto* t = Data(id_)) t->onRewind = std::move(fn);
    return *this;
}

void Tween::Play() {
    auto* t = Data(id_);
    if (!t) return;
    // Tests completed as well, because a zero-length tween that has not run yet already has pos
    // equal to its duration.
    const bool atBoundary = t->MovingForward() ? t->pos >= t->duration && t->completed : t->pos <= 0;
    if (!atBoundary) t->playing = true;
}
void Tween::Pause() {
    if (auto* t = Data(id_)) t->playing = false;
}
void Tween::PlayForward() {
    auto* t = Data(id_);
    if (!t) return;
    t->userForward = true;
    t->flipped = false;
    // Already at the end there is nothing left to play; a zero-length tween may still run if it
    // has not completed.
    if (t->pos < t->duration || t->duration == 0) {
        if (!(t->duration == 0 && t->completed)) {
            t->playing = true;
            t->completed = false;
        }
    }
}
// Drops any delay left. At pos 0 there is no way back to travel, so playing stays as it was.
void Tween::PlayBackwards() {
    auto* t = Data(id_);
    if (!t) return;
    t->userForward = false;
    t->flipped = false;
    t->delayLeft = 0;
    if (t->pos > 0) {
        t->playing = true;
        t->completed = false;
    }
}
// Calls the setter right here instead of waiting for the next frame. completed must be cleared, or
// a later Complete would return early.
void Tween::Restart(bool includeDelay) {
    auto* s = Current(false);
    auto* t = Data(id_);
    if (!s || !t) return;
    t->pos = 0;
    t->userForward = true;
    t->flipped = false;
    t->roundsDone = 0;
    t->completed = false;
    t->delayLeft = includeDelay ? t->delay : 0;
    t->playing = true;
    s->Apply(*t);
}
void Tween::Complete() {
    auto* s = Current(false);
    if (auto* t = Data(id_); s && t) s->CompleteNow(*t);
}
void Tween::Kill(bool complete) {
    auto* s = Current(false);
    auto* t = Data(id_);
    if (!s || !t) return;
    if (complete) s->CompleteNow(*t);
    // Looked up again because completing may have auto-killed and freed the tween, leaving t
    // dangling.
    if (auto* still = Data(id_)) s->Kill(*still);
}

bool Tween::Active() const { return Data(id_) != nullptr; }
bool Tween::Playing() const {
    auto* t = Data(id_);
    return t && t->playing;
}
bool Tween::IsBackwards() const {
    auto* t = Data(id_);
    return t && !t->userForward;
}
double Tween::Elapsed() const {
    auto* t = Data(id_);
    return t ? t->pos : 0;
}
double Tween::Duration() const {
    auto* t = Data(id_);
    return t ? t->duration : 0;
}

Tween TweenFloat(float from, float to, double duration, std::function<void(float)> setter, const void* owner) {
    return Make<float>(from, to, duration, std::move(setter), owner);
}
Tween TweenVector2(Vector2 from, Vector2 to, double duration, std::function<void(Vector2)> setter, const void* owner) {
    return Make<Vector2>(from, to, duration, std::move(setter), owner);
}
Tween TweenVector3(Vector3 from, Vector3 to, double duration, std::function<void(Vector3)> setter, const void* owner) {
    return Make<Vector3>(from, to, duration, std::move(setter), owner);
}

Tween TweenFloatTo(std::function<float()> getter, std::function<void(float)> setter, float to, double duration, const void* owner) {
    return MakeFromCurrent<float>(std::move(getter), to, duration, std::move(setter), owner);
}
Tween TweenVector2To(std::function<Vector2()> getter, std::function<void(Vector2)> setter, Vector2 to, double duration, const void* owner) {
    return MakeFromCurrent<Vector2>(std::move(getter), to, duration, std::move(setter), owner);
}
Tween TweenVector3To(std::function<Vector3()> getter, std::function<void(Vector3)> setter, Vector3 to, double duration, const void* owner) {
    return MakeFromCurrent<Vector3>(std::move(getter), to, duration, std::move(setter), owner);
}

void KillTweens(const void* owner, bool complete) {
    if (auto* s = Current(false)) s->KillOwner(owner, complete);
}

int ActiveTweens(const void* owner) {
    auto* s = Current(false);
    return s ? s->Count(owner) : 0;
}

}  // namespace engine
