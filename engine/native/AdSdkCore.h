/*
 * Runs queued tasks one at a time on a single thread, in order of due time, and keeps the ad state
 * that those tasks read and change. A show enters through Schedule, takes its ad and sets the
 * overlay under sm, then calls its listener with sm released; timed shows continue through Tick
 * tasks that queue their own successor. qm guards the queue and clock, sm the ads, faults and
 * overlay. Start has to run before queued work can happen, and Stop drops whatever is still
 * waiting.
 */
#pragma once
// The desktop ad SDK's shared state and its thread (inside engine/native only): loads, faults and
// the clock here; the full-screen shows, their countdown and the feed strip in AdSdkShows.cpp;
// the public objects in AdSdk.cpp.
#include "engine/native/AdSdk.h"
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/native/Bridge.h"

namespace engine::native::ads {

inline constexpr float kCanvasW = 750, kCanvasH = 1334;
inline constexpr Rect kFullCard{0, 0, kCanvasW, kCanvasH};
// The left edge is 750 - 24 - 132 = 594, so the button ends 24 short of the canvas's right edge.
inline constexpr Rect kCornerButton{kCanvasW - 24 - 132, 56, 132, 60};
inline constexpr Rect kInterstitialCard{75, 317, 600, 700};
// Comes to x 599, y 333, which leaves a margin of 16 to the card's top and right edges.
inline constexpr Rect kInterstitialClose{75 + 600 - 76, 317 + 16, 60, 60};

// Must be owned by a shared_ptr, because the show and feed methods capture shared_from_this() in
// their tasks to keep the core alive until they have run.
struct AdSdkCore : std::enable_shared_from_this<AdSdkCore> {
    using Settings = AdSdk::Settings;

    // ---- the SDK thread and its clock ----
    std::mutex qm;
    // One condition serves Start, Run and WaitIdle, so wake-ups use notify_all; notify_one could
    // wake the wrong waiter.
    std::condition_variable cv;
    // Keyed by due time, then by sequence number, so tasks due at the same moment run in the order
    // they were scheduled.
    std::multimap<std::pair<double, uint64_t>, std::function<void()>> tasks;
    uint64_t seq = 0;
    bool stop = false;
    bool busy = false;
    bool manual = false;
    // manualTarget is how far Advance has let time go; manualNow is how far the thread has got,
    // and it trails the target while due tasks remain.
    double manualNow = 0, manualTarget = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::thread thread;
    std::thread::id threadId;

    // ---- state (guarded by sm) ----
    mutable std::mutex sm;
    Settings settings;
    bool initialised = false;
    std::mt19937_64 rng;
    // Uses left for each injected fault; TakeFault removes an entry when its count reaches 0.
    std::map<std::pair<AdFormat, Fault>, int> faults;
    AdOverlayState overlay;
    uint64_t nextAdId = 1;
    std::set<uint64_t> loaded;  // loaded, not yet shown
    std::map<uint64_t, AdInfo> infos;
    std::map<uint64_t, std::shared_ptr<FeedInteractionListener>> feedListeners;
    // The ad whose strip is up, or 0 for none; ad ids start at 1, so 0 is free for this.
    uint64_t feedAdId = 0;

    // Tick, Close, Skip and Click copy this under sm, so the listener pointers stay valid after
    // EndOverlay has reset current.
    struct Show {
        uint64_t id = 0;
        AdFormat format{};
        uint64_t adId = 0;
        bool verifyFail = false, verifyFalse = false, verifyTwice = false;
        std::shared_ptr<RewardAdInteractionListener> reward;
        std::shared_ptr<FullVideoInteractionListener> full;
        std::shared_ptr<SplashInteractionListener> splash;
        std::shared_ptr<InterstitialInteractionListener> inter;
    };
    std::optional<Show> current;
    uint64_t nextShowId = 1;
    std::weak_ptr<AdOverlayView> view;  // the attached view, told of ads that may show soon

    // rng is seeded from the member, not from the moved-from parameter, which needs settings to be
    // declared before rng.
    explicit AdSdkCore(Settings s) : settings(std::move(s)), rng(settings.seed) { manual = settings.manualClock; }

    // Returns only once Run has recorded threadId, which NowLocked compares against to tell a task
    // from an outside caller.
    void Start() {
        thread = std::thread([this] { Run(); });
        std::unique_lock l(qm);
        cv.wait(l, [this] { return threadId != std::thread::id{}; });
    }

    // Lets a running task finish and discards the rest, along with the shared pointers to the core
    // that they hold. Call it from another thread, since a thread cannot join itself.
    void Stop() {
        {
            std::lock_guard l(qm);
            stop = true;
            tasks.clear();
        }
        cv.notify_all();
        if (thread.joinable()) thread.join();
    }

    double RealNow() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // The SDK time a new task counts from: inside a task its own due time, outside the present.
    double NowLocked() const {
        if (!manual) return RealNow();
        // Under one Advance(10), a task due at 3 that schedules a 1 second delay gets 4, not 11,
        // so chained ticks keep their spacing.
        return std::this_thread::get_id() == threadId ? manualNow : manualTarget;
    }

    void Schedule(double delay, std::function<void()> fn) {
        {
            std::lock_guard l(qm);
            // A task that is still running during Stop may schedule more work; it is dropped here.
            if (stop) return;
            double due = NowLocked() + (delay > 0 ? delay : 0);
            tasks.emplace(std::make_pair(due, seq++), std::move(fn));
        }
        cv.notify_all();
    }

    bool HasDueLocked() const {
        if (tasks.empty()) return false;
        double limit = manual ? manualTarget : RealNow();
        return tasks.begin()->first.first <= limit + 1e-9;
    }

    void Run() {
        std::unique_lock l(qm);
        threadId = std::this_thread::get_id();
        cv.notify_all();
        while (!stop) {
            if (tasks.empty()) {
                // With nothing queued the clock jumps straight to the target.
                if (manual) manualNow = manualTarget;
                cv.notify_all();
                cv.wait(l, [this] { return stop || !tasks.empty(); });
                continue;
            }
            double due = tasks.begin()->first.first;
            if (manual) {
                // The tolerance absorbs rounding: ten advances of 0.1 add up to slightly less than
                // 1.0, yet a task due at 1.0 must run.
                if (due > manualTarget + 1e-9) {
                    manualNow = manualTarget;
                    cv.notify_all();
                    cv.wait(l);
                    continue;
                }
                // Time moves to each task's due time in turn and does not step back.
                manualNow = std::max(manualNow, due);
            } else if (due > RealNow()) {
                cv.notify_all();
                // Any notification ends this wait early, and the loop then looks at the front of
                // the queue again, so a newly added earlier task is not held up by a later one.
                cv.wait_until(l, start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(due)));
                continue;
            }
            auto fn = std::move(tasks.begin()->second);
            tasks.erase(tasks.begin());
            // Set before the lock is released: the task has left the queue, so without this flag
            // WaitIdle could report idle while it runs.
            busy = true;
            l.unlock();
            // A std::exception from a listener costs only the rest of that task; uncaught, it
            // would end the process.
            try {
                fn();
            } catch (const std::exception& e) {
                log::Exception("ad sdk callback threw: {}", e.what());
            }
            fn = nullptr;  // listeners it held go here, off the lock
            l.lock();
            busy = false;
            cv.notify_all();
        }
    }

    // Tasks due in the future do not count as work. Called from inside a task it can only time
    // out, because busy stays true until that task returns.
    bool WaitIdle(double maxSeconds) {
        std::unique_lock l(qm);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                std::chrono::duration<double>(maxSeconds));
        return cv.wait_until(l, deadline, [this] {
            return !busy && !HasDueLocked() && (!manual || manualNow == manualTarget || tasks.empty());
        });
    }

    // Only moves the target and wakes the thread, so tasks may still be running on return.
    // Negative amounts count as 0.
    void Advance(double seconds) {
        {
            std::lock_guard l(qm);
            if (!manual) {
                log::Warning("ad sdk: Advance needs the manual clock");
                return;
            }
            manualTarget += seconds > 0 ? seconds : 0;
        }
        cv.notify_all();
    }

    // ---- helpers on state (sm held) ----
    bool TakeFault(AdFormat f, Fault fault) {
        auto it = faults.find({f, fault});
        if (it == faults.end() || it->second <= 0) return false;
        if (--it->second == 0) faults.erase(it);
        return true;
    }

    void Changed() { ++overlay.revision; }

    std::string Countdown(int s) const { return s > 0 ? std::to_string(s) + settings.texts.secondsSuffix : std::string(); }

    // The outcome of a load, decided on the SDK thread. 0 = filled.
    int DecideLoad(AdFormat f, std::string& message, uint64_t& id) {
        std::lock_guard l(sm);
        if (!initialised) {
            message = "ad sdk not initialised";
            return ErrorCode::NotInitialised;
        }
        // Checked before the random draw, so an injected failure does not shift the seeded
        // sequence for later loads.
        if (TakeFault(f, Fault::LoadError)) {
            message = "load failed";
            return ErrorCode::LoadFailed;
        }
        std::uniform_real_distribution<double> d(0.0, 1.0);
        // The draw lies in [0, 1), so a rate of 1 fills every time and a rate of 0 never does.
        if (!(d(rng) < settings.fillRate)) {
            message = "no ad to fill";
            return ErrorCode::NoFill;
        }
        id = nextAdId++;
        loaded.insert(id);
        return 0;
    }

    double LoadDelay(AdFormat f) {
        std::lock_guard l(sm);
        return settings.loadDelaySeconds[static_cast<int>(f)];
    }

    // ---- shows of full-screen formats ----

    // Checks an ad before its show; returns the error code (0 = may show) and takes the ad.
    int TakeAdForShow(uint64_t adId, std::string& message) {
        if (!loaded.count(adId)) {
            message = "ad already shown or not loaded";
            return ErrorCode::AlreadyShown;
        }
        // Tested before the ad is taken, so an ad refused because the overlay is busy stays loaded
        // and can be shown later.
        if (current) {
            message = "another ad is on screen";
            return ErrorCode::OverlayBusy;
        }
        loaded.erase(adId);
        return 0;
    }

    // What a show of `kind` puts up first (sm held).
    AdOverlayState Look(OverlayKind kind, const AdUnit& unit) const {
        AdOverlayState o;
        o.kind = kind;
        o.card = kind == OverlayKind::Interstitial ? kInterstitialCard : kFullCard;
        o.title = settings.texts.title;
        o.secondsLeft = kind == OverlayKind::RewardVideo ? settings.rewardCountdownSeconds
                        : kind == OverlayKind::FullVideo ? settings.fullCountdownSeconds
                        : kind == OverlayKind::Splash    ? settings.splashSeconds
                                                         : 0;
        o.countdownText = Countdown(o.secondsLeft);
        o.unitId = unit.unitId;
        // A reward video can be closed from the start, while a full video starts with skip and
        // gets its close button from Tick at the end.
        switch (kind) {
            case OverlayKind::RewardVideo: o.close = {true, kCornerButton, settings.texts.close}; break;
            case OverlayKind::FullVideo:
            case OverlayKind::Splash: o.skip = {true, kCornerButton, settings.texts.skip}; break;
            case OverlayKind::Interstitial: o.close = {true, kInterstitialClose, settings.texts.close}; break;
            case OverlayKind::None: break;
        }
        return o;
    }

    // The feed strip of a show at `widthPx` and `topMarginPx` of the screen (sm held).
    FeedStrip FeedLook(int index, int widthPx, int topMarginPx) const {
        // Converts screen pixels to canvas units; max(1, …) prevents division by zero. On a 1500 ×
        // 2668 screen both scales are 0.5, so a width of 1200 and a margin of 200 give a strip 600
        // wide and 360 high at x 75, y 100.
        const float sx = kCanvasW / static_cast<float>(std::max(1, settings.screenWidthPx));
        const float sy = kCanvasH / static_cast<float>(std::max(1, settings.screenHeightPx));
        const float w = std::min(kCanvasW, widthPx * sx);
        const float h = std::round(w * 0.6f);
        FeedStrip f;
        f.visible = true;
        f.index = index;
        f.rect = Rect{(kCanvasW - w) / 2, topMarginPx * sy, w, h};
        f.title = settings.texts.title;
        f.close = {true, Rect{f.rect.xMax() - 56, f.rect.y + 8, 48, 48}, "×"};
        return f;
    }

    // Tells the attached view what may show soon (on the caller's thread, sm not held).
    void Announce(const std::function<AdOverlayState(const AdSdkCore&)>& look) {
        std::shared_ptr<AdOverlayView> v;
        AdOverlayState s;
        {
            std::lock_guard l(sm);
            v = view.lock();
            if (v) s = look(*this);
        }
        // Called after the lock is released, with v keeping the view alive in the meantime.
        if (v) v->Upcoming(s);
    }
    void Announce(OverlayKind kind, const AdUnit& unit) {
        Announce([kind, &unit](const AdSdkCore& c) { return c.Look(kind, unit); });
    }

    // Needs sm held. Look replaces the whole overlay, so the feed strip and revision are saved and
    // put back: the strip survives a full-screen ad and the revision keeps rising.
    void BeginOverlay(Show& show, OverlayKind kind, const AdUnit& unit, int seconds) {
        show.id = nextShowId++;
        const FeedStrip feed = overlay.feed;
        const uint64_t revision = overlay.revision;
        overlay = Look(kind, unit);
        overlay.secondsLeft = seconds;
        overlay.countdownText = Countdown(seconds);
        overlay.feed = feed;
        overlay.revision = revision;
        infos[show.adId] = AdInfo{"desktop", "0", unit.unitId};
        current = show;
        Changed();
    }

    // Needs sm held. Callers copy current first, because the listeners are gone from it
    // afterwards.
    void EndOverlay() {
        current.reset();
        AdFeedKeep keep{overlay.feed, overlay.revision};
        overlay = AdOverlayState{};
        overlay.feed = keep.feed;
        overlay.revision = keep.revision;
        Changed();
    }
    struct AdFeedKeep {
        FeedStrip feed;
        uint64_t revision;
    };

    void ShowVideo(AdFormat format, uint64_t adId, const AdUnit& unit, std::shared_ptr<RewardAdInteractionListener> reward,
                   std::shared_ptr<FullVideoInteractionListener> full);

    void ShowSplash(uint64_t adId, const AdUnit& unit, std::shared_ptr<SplashInteractionListener> listener);

    void ShowInterstitial(uint64_t adId, const AdUnit& unit, std::shared_ptr<InterstitialInteractionListener> listener);

    // One second of a countdown.
    void Tick(uint64_t showId);

    // The close button.
    void Close(uint64_t showId);

    // The skip button.
    void Skip(uint64_t showId);

    // A press on the ad itself.
    void Click(uint64_t showId);

    // ---- feed ----
    void ShowFeed(uint64_t adId, int index, int widthPx, int topMarginPx);

    // Takes the strip of that ad down; with `dismissed` the player closed it.
    void HideFeed(uint64_t adId, bool dismissed);

    void ClickFeed(uint64_t adId);
};

}  // namespace engine::native::ads
