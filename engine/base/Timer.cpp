/*
 * Counts down one-shot and repeating callbacks once per frame in the Timers phase of the current
 * App. StartTimer stores a TimerData in the App's Timers service and hands out just its id; handle
 * calls look that id up again, so a stale handle finds nothing. Run advances the timers and fires
 * those that are due. Cancelling marks a timer dead, and Collect frees the dead ones once Run is
 * off the stack, so callbacks may start or cancel timers.
 */
#include "engine/base/Timer.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {
namespace {

// Ids start at 1 because 0 means no timer, and all Timers instances share the counter, so a handle
// kept from an earlier App cannot match a new timer.
std::atomic<uint64_t> g_nextTimer{1};

struct TimerData {
    uint64_t id = 0;
    double duration = 0;
    double elapsed = 0;
    TimerOptions options;
    std::function<void()> onDone;
    int64_t createdFrame = 0;
    bool dead = false;
};

// Stops exceptions here so that Run still lowers depth_ and goes on to the later timers; a
// repeating timer that threw stays active.
void Guarded(const char* what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log::Exception("timer {} threw: {}", what, e.what());
    } catch (...) {
        log::Exception("timer {} threw an unknown exception", what);
    }
}

class Timers : public App::Service {
public:
    explicit Timers(App& app) : app_(app) { hook_ = app.AddHook(Phase::Timers, [this] { Run(); }); }
    ~Timers() override { app_.RemoveHook(hook_); }

    TimerHandle Start(double seconds, std::function<void()> onDone, TimerOptions options) {
        auto t = std::make_unique<TimerData>();
        t->id = g_nextTimer++;
        t->duration = std::max(0.0, seconds);
        t->options = std::move(options);
        t->onDone = std::move(onDone);
        t->createdFrame = app_.CurrentFrame();
        TimerData* raw = t.get();
        byId_[raw->id] = raw;
        timers_.push_back(std::move(t));
        return {raw->id};
    }

    bool Active(uint64_t id) const {
        auto it = byId_.find(id);
        return it != byId_.end() && !it->second->dead;
    }

    void Cancel(uint64_t id) {
        auto it = byId_.find(id);
        if (it != byId_.end()) it->second->dead = true;
        Collect();
    }

    // A null owner matches just the timers started without one, whereas in Count null means every
    // owner.
    void CancelOwner(const void* owner) {
        for (auto& t : timers_)
            if (t->options.owner == owner) t->dead = true;
        Collect();
    }

    int Count(const void* owner) const {
        int n = 0;
        for (auto& t : timers_)
            if (!t->dead && (!owner || t->options.owner == owner)) ++n;
        return n;
    }

private:
    void Run() {
        const Time& time = app_.GetTime();
        const int64_t frame = time.frameCount;
        ++depth_;
        const size_t n = timers_.size();  // timers made by the callbacks below start next frame
        for (size_t i = 0; i < n; ++i) {
            // The TimerData sits behind a unique_ptr, so this reference survives a callback that
            // makes timers_ reallocate.
            TimerData& t = *timers_[i];
            if (t.dead || t.createdFrame >= frame) continue;
            const double dt = t.options.mode == TimeMode::Scaled ? time.deltaTime : time.unscaledDeltaTime;
            // Paused time holds back timers with a length, while zero-length ones still fire.
            if (dt <= 0 && t.duration > 0) continue;
            t.elapsed += dt;
            if (!t.options.repeat) {
                // The tolerance absorbs rounding: ten frames of 0.1 add up to slightly less than
                // 1.0 and still fire a 1.0 timer.
                const bool fire = t.elapsed + 1e-9 >= t.duration;
                if (fire) t.elapsed = t.duration;
                if (t.options.onTick) Guarded("tick", [&] { t.options.onTick(t.elapsed); });
                if (fire && !t.dead) {
                    // Set before the call, so the timer already counts as finished inside its own
                    // callback.
                    t.dead = true;
                    if (t.onDone) Guarded("callback", t.onDone);
                }
                continue;
            }
            if (t.duration <= 0) {  // a zero interval fires once per frame
                if (t.options.onTick) Guarded("tick", [&] { t.options.onTick(0); });
                if (!t.dead && t.onDone) Guarded("callback", t.onDone);
                t.elapsed = 0;
                continue;
            }
            int fires = 0;
            // With an interval of 0.5, elapsed 0.4 and a frame of 1.2, the sum 1.6 gives three
            // firings and leaves 0.1, which is what onTick receives.
            while (t.elapsed + 1e-9 >= t.duration) {
                t.elapsed = std::max(0.0, t.elapsed - t.duration);
                ++fires;
            }
            if (t.options.onTick) Guarded("tick", [&] { t.options.onTick(t.elapsed); });
            // Tests dead before each firing, since onTick or an earlier firing may have cancelled
            // the timer.
            for (int k = 0; k < fires && !t.dead; ++k)
                if (t.onDone) Guarded("callback", t.onDone);
        }
        --depth_;
        Collect();
    }

    void Collect() {
        if (depth_ > 0) return;
        for (auto& t : timers_)
            if (t->dead) byId_.erase(t->id);
        std::erase_if(timers_, [](const std::unique_ptr<TimerData>& t) { return t->dead; });
    }

    App& app_;
    int hook_ = 0;
    int depth_ = 0;
    std::vector<std::unique_ptr<TimerData>> timers_;
    std::unordered_map<uint64_t, TimerData*> byId_;
};

Timers* Current(bool create) {
    App* app = App::Current();
    if (!app) return nullptr;
    return create ? &app->Get<Timers>() : app->Find<Timers>();
}

}  // namespace

TimerHandle StartTimer(double seconds, std::function<void()> onDone, TimerOptions options) {
    auto* t = Current(true);
    if (!t) {
        log::Error("a timer was started with no running App; it is dropped");
        return {};
    }
    return t->Start(seconds, std::move(onDone), std::move(options));
}

bool TimerHandle::Active() const {
    auto* t = Current(false);
    return t && id != 0 && t->Active(id);
}

void TimerHandle::Cancel() const { CancelTimer(*this); }

void CancelTimer(TimerHandle handle) {
    if (auto* t = Current(false); t && handle.id != 0) t->Cancel(handle.id);
}

void CancelTimers(const void* owner) {
    if (auto* t = Current(false)) t->CancelOwner(owner);
}

int ActiveTimers(const void* owner) {
    auto* t = Current(false);
    return t ? t->Count(owner) : 0;
}

}  // namespace engine
