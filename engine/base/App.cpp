#include "engine/base/App.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace engine {
namespace {
// Apps alive, oldest first: the newest is the current one, whatever order they die in.
std::vector<App*>& Alive() {
    static std::vector<App*> apps;
    return apps;
}
}  // namespace

// What other threads touch: the wake flag and the waiters' wake functions, under one lock.
struct App::Waking {
    std::mutex mutex;
    std::condition_variable woken;
    bool flag = false;
    std::vector<std::pair<int, std::function<void()>>> wakes;
};

App::App() : waking_(std::make_unique<Waking>()) { Alive().push_back(this); }

App::~App() {
    while (!services_.empty()) {
        auto last = std::move(services_.back().second);
        services_.pop_back();
        last.reset();
    }
    std::erase(Alive(), this);
}

App* App::Current() { return Alive().empty() ? nullptr : Alive().back(); }

void App::SetTimeScale(double scale) { time_.timeScale = scale < 0 ? 0 : scale; }

int App::AddHook(Phase phase, Hook hook, int order) {
    auto& list = hooks_[static_cast<int>(phase)];
    int id = nextHook_++;
    auto pos = std::upper_bound(list.begin(), list.end(), order, [](int o, const Entry& e) { return o < e.order; });
    list.insert(pos, Entry{id, order, std::move(hook)});
    return id;
}

void App::RemoveHook(int id) {
    for (auto& list : hooks_)
        for (auto& e : list)
            if (e.id == id) e.removed = true;
}

void App::RunPhase(Phase p) {
    auto& list = hooks_[static_cast<int>(p)];
    // Hooks added while this phase runs wait for the next round: remember the ids present now.
    std::vector<int> ids;
    ids.reserve(list.size());
    for (auto& e : list)
        if (!e.removed) ids.push_back(e.id);
    for (int id : ids) {
        auto it = std::find_if(list.begin(), list.end(), [id](const Entry& e) { return e.id == id; });
        if (it == list.end() || it->removed) continue;
        Hook hook = it->hook;  // a hook may remove itself or add others while it runs
        hook();
    }
    std::erase_if(list, [](const Entry& e) { return e.removed; });
}

void App::Step(double dt) {
    if (dt < 0) dt = 0;
    time_.unscaledDeltaTime = dt;
    time_.deltaTime = dt * time_.timeScale;
    time_.unscaledTime += dt;
    time_.time += time_.deltaTime;

    inFrame_ = true;
    RunPhase(Phase::Input);
    fixedAccumulator_ += time_.deltaTime;
    const double fixed = time_.fixedDeltaTime;
    while (fixedAccumulator_ + 1e-9 >= fixed) {
        fixedAccumulator_ -= fixed;
        time_.fixedTime += fixed;
        time_.inFixedStep = true;
        RunPhase(Phase::FixedUpdate);
        time_.inFixedStep = false;
    }
    for (Phase p : {Phase::Routines, Phase::Timers, Phase::Tweens, Phase::Update, Phase::LateUpdate, Phase::Http,
                    Phase::Dispatch, Phase::Render, Phase::EndOfFrame})
        RunPhase(p);
    ++time_.frameCount;
    inFrame_ = false;
}

void App::Advance(double seconds, double frame) {
    if (frame <= 0) frame = 1.0 / 60.0;
    double left = seconds;
    while (left > 1e-12 && !quit_) {
        double dt = std::min(frame, left);
        Step(dt);
        left -= dt;
    }
}

int App::Run(double fps) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    Pacing pacing;
    pacing.now = [start] { return std::chrono::duration<double>(clock::now() - start).count(); };
    pacing.sleep = [this](double seconds) {
        std::unique_lock lock(waking_->mutex);
        waking_->woken.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return waking_->flag; });
    };
    return Run(fps, pacing);
}

int App::Run(double fps, const Pacing& pacing) {
    constexpr double kShortest = 1e-4;  // a wait shorter than this is not worth a system call
    const double frameLength = 1.0 / (fps > 0 ? fps : 60.0);
    double last = pacing.now();
    while (!quit_) {
        const double frameStart = pacing.now();
        const double dt = frameStart - last;
        last = frameStart;
        {
            std::lock_guard lock(waking_->mutex);
            waking_->flag = false;  // from here on, a wake ends the wait after this frame
        }
        Step(std::min(dt, 0.25));  // a long stall (debugger, suspended window) is not replayed
        if (quit_) break;
        if (Woken()) continue;
        // Wait out the rest of the frame, but start the next one at once when a reply or other
        // outside work is ready: a chain of requests then moves at the speed of its replies while
        // idle frames stay paced.
        double left = frameStart + frameLength - pacing.now();
        if (left < kShortest) continue;
        if (!waiters_.empty()) {
            FrameWaiter waiter = waiters_.back().second;  // it may remove itself while it waits
            if (waiter(left)) continue;
            left = frameStart + frameLength - pacing.now();
        }
        if (left >= kShortest) pacing.sleep(left);
    }
    return exitCode_;
}

int App::AddFrameWaiter(FrameWaiter waiter, std::function<void()> wake) {
    int id = nextHook_++;
    waiters_.emplace_back(id, std::move(waiter));
    std::lock_guard lock(waking_->mutex);
    waking_->wakes.emplace_back(id, std::move(wake));
    return id;
}

void App::RemoveFrameWaiter(int id) {
    std::erase_if(waiters_, [id](const auto& w) { return w.first == id; });
    std::lock_guard lock(waking_->mutex);
    std::erase_if(waking_->wakes, [id](const auto& w) { return w.first == id; });
}

void App::Wake() {
    std::lock_guard lock(waking_->mutex);
    waking_->flag = true;
    // Only the newest waiter waits; its wake function is safe to call from any thread.
    if (!waking_->wakes.empty() && waking_->wakes.back().second) waking_->wakes.back().second();
    waking_->woken.notify_all();
}

bool App::Woken() const {
    std::lock_guard lock(waking_->mutex);
    return waking_->flag;
}

void App::Quit(int exitCode) {
    quit_ = true;
    exitCode_ = exitCode;
}

}  // namespace engine
