/*
 * Drives coroutines cooperatively from two frame hooks of the App. StartRoutine hands a coroutine
 * to the Scheduler, which runs it at once up to its first wait; the wait records in the Runner
 * what it waits for, and a later RunPhase resumes it once Ready agrees. A routine awaiting another
 * shares its Runner, so just the innermost frame is resumed. Stopping or finishing destroys the
 * frame first, and the Runner leaves the list later, when no pass or start is on the stack. There
 * is no locking around the runner list, so calls must not overlap across threads.
 */
#include "engine/base/Routine.h"

#include "engine/base/Log.h"

#include <atomic>
#include <memory>
#include <vector>

namespace engine {
namespace routine_detail {

struct Runner {
    uint64_t id = 0;
    const void* owner = nullptr;
    std::string ownerName;
    Routine::Handle top;
    std::coroutine_handle<> current;  // innermost suspended frame
    WaitKind kind = WaitKind::NextFrame;
    // Absolute time, not a duration: compared with the scaled clock for Seconds and the unscaled
    // clock for Realtime.
    double target = 0;
    std::function<bool()> predicate;
    int64_t frame = 0;  // frame of the suspension (EndOfFrame: the frame to resume in)
    bool running = false;
    bool stopped = false;
    bool done = false;
};

namespace {
// Starts at 1 because id 0 marks an empty handle.
std::atomic<uint64_t> g_nextId{1};

std::string OwnerText(const Runner& r) {
    if (!r.ownerName.empty()) return r.ownerName;
    if (!r.owner) return "no owner";
    return fmt::format("owner {}", fmt::ptr(r.owner));
}
}  // namespace

class Scheduler : public App::Service {
public:
    explicit Scheduler(App& app) : app_(app) {
        routinesHook_ = app.AddHook(Phase::Routines, [this] { RunPhase(false); });
        endHook_ = app.AddHook(Phase::EndOfFrame, [this] { RunPhase(true); }, -1000);
    }
    ~Scheduler() override {
        // The hooks capture this, so they go before the runners are torn down.
        app_.RemoveHook(routinesHook_);
        app_.RemoveHook(endHook_);
        for (auto& r : runners_) Destroy(*r);
    }

    App& GetApp() { return app_; }
    bool InEndPhase() const { return inEndPhase_; }

    RoutineHandle Start(Routine routine, const void* owner, std::string name) {
        auto runner = std::make_unique<Runner>();
        Runner& r = *runner;
        r.id = g_nextId++;
        r.owner = owner;
        r.ownerName = std::move(name);
        r.top = routine.Release();
        r.top.promise().runner = &r;
        r.current = r.top;
        runners_.push_back(std::move(runner));
        // A raised depth_ keeps a nested Start from erasing runners, this one included, while r is
        // still in use.
        ++depth_;
        Resume(r);
        --depth_;
        // Copied first because Collect frees the Runner if the routine already finished; the
        // handle then simply reports not running.
        uint64_t id = r.id;
        Collect();
        return RoutineHandle{id};
    }

    Runner* Find(uint64_t id) {
        for (auto& r : runners_)
            if (r->id == id && !r->done && !r->stopped) return r.get();
        return nullptr;
    }

    // A routine that stops itself is still executing, so it is just marked here; it runs on to its
    // next suspension and Resume then destroys it.
    void Stop(Runner& r) {
        if (r.stopped || r.done) return;
        r.stopped = true;
        if (!r.running) Destroy(r);
    }

    // A null owner matches only routines started without one, unlike Count, where null counts them
    // all.
    void StopOwner(const void* owner) {
        // Destroying a frame may stop further routines: take the list first.
        std::vector<uint64_t> ids;
        for (auto& r : runners_)
            if (r->owner == owner && !r->stopped && !r->done) ids.push_back(r->id);
        for (uint64_t id : ids)
            if (Runner* r = Find(id)) Stop(*r);
        Collect();
    }

    int Count(const void* owner) const {
        int n = 0;
        for (auto& r : runners_)
            if (!r->stopped && !r->done && (!owner || r->owner == owner)) ++n;
        return n;
    }

private:
    void Destroy(Runner& r) {
        if (r.top) {
            // top is cleared before the destroy, so a nested call reaching this Runner from a
            // destructor in the frame finds nothing left to destroy.
            auto top = std::exchange(r.top, {});
            top.destroy();
        }
        r.current = {};
    }

    void Resume(Runner& r) {
        r.running = true;
        r.current.resume();
        r.running = false;
        // Tests the outermost frame: a finished child passes control to its parent inside the same
        // resume() call.
        if (r.top.done()) {
            r.done = true;
            if (auto error = r.top.promise().error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    log::Exception("routine of {} stopped by an exception: {}", OwnerText(r), e.what());
                } catch (...) {
                    log::Exception("routine of {} stopped by an unknown exception", OwnerText(r));
                }
            }
            Destroy(r);
        } else if (r.stopped) {
            Destroy(r);
        }
    }

    bool Ready(Runner& r, bool endPhase) {
        const Time& t = app_.GetTime();
        const int64_t frame = t.frameCount;
        if (endPhase) return r.kind == WaitKind::EndOfFrame && frame >= r.frame;
        // Other waits need a later frame than the one they began in, even Seconds with 0. A 0.5 s
        // wait begun at time 2.0 in frame 10 has target 2.5 and is first tested in frame 11.
        if (r.kind == WaitKind::EndOfFrame || frame <= r.frame) return false;
        switch (r.kind) {
            case WaitKind::NextFrame: return true;
            // The small tolerance keeps rounding in the summed time from costing an extra frame.
            case WaitKind::Seconds: return t.time + 1e-9 >= r.target;
            case WaitKind::Realtime: return t.unscaledTime + 1e-9 >= r.target;
            case WaitKind::Until:
                try {
                    // An empty predicate counts as met.
                    return !r.predicate || r.predicate();
                } catch (const std::exception& e) {
                    log::Exception("routine of {} stopped: its wait condition threw: {}", OwnerText(r), e.what());
                } catch (...) {
                    log::Exception("routine of {} stopped: its wait condition threw", OwnerText(r));
                }
                Stop(r);
                return false;
            case WaitKind::EndOfFrame: return false;
        }
        return false;
    }

    void RunPhase(bool endPhase) {
        inEndPhase_ = endPhase;
        ++depth_;
        // Routines started during this pass wait at least for the next frame (or this frame's
        // end), so walking the ones present at the start is enough.
        const size_t n = runners_.size();
        for (size_t i = 0; i < n; ++i) {
            // The reference survives growth of runners_ during Resume, since the vector holds
            // pointers to the Runners.
            Runner& r = *runners_[i];
            if (r.stopped || r.done || r.running || !r.top) continue;
            // The predicate run by Ready may itself stop this routine, hence the second look at
            // stopped.
            if (Ready(r, endPhase) && !r.stopped) Resume(r);
        }
        --depth_;
        inEndPhase_ = false;
        Collect();
    }

    void Collect() {
        // Erasing shifts the indexes RunPhase walks by, so only the outermost call cleans up.
        if (depth_ > 0) return;
        std::erase_if(runners_, [](const std::unique_ptr<Runner>& r) { return (r->done || r->stopped) && !r->running; });
    }

    App& app_;
    std::vector<std::unique_ptr<Runner>> runners_;
    int routinesHook_ = 0;
    int endHook_ = 0;
    int depth_ = 0;
    bool inEndPhase_ = false;
};

namespace {
// With create false the result may be null even when an App exists; callers treat that as no
// routines.
Scheduler* Current(bool create) {
    App* app = App::Current();
    if (!app) return nullptr;
    return create ? &app->Get<Scheduler>() : app->Find<Scheduler>();
}
}  // namespace

void WaitAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    Runner* r = h.promise().runner;
    if (!r) return;  // not started through StartRoutine: stays suspended until destroyed
    r->current = h;
    r->kind = kind;
    r->predicate = std::move(predicate);
    Scheduler* s = Current(false);
    App* app = s ? &s->GetApp() : App::Current();
    const int64_t frame = app ? app->CurrentFrame() : 0;
    const Time* t = app ? &app->GetTime() : nullptr;
    r->frame = frame;
    // In frame 7, a wait begun before the end phase resumes at the end of frame 7. Begun during
    // the end phase, or outside a frame while CurrentFrame is 7, it gets 8, so a loop of such
    // waits advances once per frame.
    if (kind == WaitKind::EndOfFrame) r->frame = (s && s->InEndPhase()) ? frame + 1 : frame + (app && !app->InFrame() ? 1 : 0);
    if (kind == WaitKind::Seconds) r->target = (t ? t->time : 0) + seconds;
    if (kind == WaitKind::Realtime) r->target = (t ? t->unscaledTime : 0) + seconds;
}

}  // namespace routine_detail

// A finished child resumes its parent directly; the outermost routine has no continuation, and the
// no-op handle returns control to Resume.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    if (auto c = h.promise().continuation) return c;
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::Awaiter::await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
    // The child inherits the Runner so that a wait inside it can record itself as the frame to
    // resume.
    child.promise().runner = parent.promise().runner;
    child.promise().continuation = parent;
    return child;
}

// Rethrows the child's exception in the parent, which may catch it; uncaught, it climbs to the
// outermost frame, where Resume logs it.
void Routine::Awaiter::await_resume() {
    if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

RoutineHandle StartRoutine(Routine routine, const void* owner, std::string ownerName) {
    if (!routine.Valid()) return {};
    auto* s = routine_detail::Current(true);
    if (!s) {
        log::Error("a routine was started with no running App; it is dropped");
        return {};
    }
    return s->Start(std::move(routine), owner, std::move(ownerName));
}

bool RoutineHandle::Running() const {
    auto* s = routine_detail::Current(false);
    return s && id != 0 && s->Find(id) != nullptr;
}

void RoutineHandle::Stop() const { StopRoutine(*this); }

void StopRoutine(RoutineHandle handle) {
    auto* s = routine_detail::Current(false);
    if (!s || handle.id == 0) return;
    if (auto* r = s->Find(handle.id)) s->Stop(*r);
}

void StopRoutines(const void* owner) {
    if (auto* s = routine_detail::Current(false)) s->StopOwner(owner);
}

int RunningRoutines(const void* owner) {
    auto* s = routine_detail::Current(false);
    return s ? s->Count(owner) : 0;
}

}  // namespace engine
