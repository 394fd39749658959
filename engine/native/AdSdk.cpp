// The desktop ad SDK's public objects: the SDK, its ad manager and the loaded ads. The shared
// state and its thread are in AdSdkCore.h, the shows in AdSdkShows.cpp.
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
#include "engine/native/AdSdkCore.h"
#include "engine/native/Bridge.h"

namespace engine::native::ads {

const char* ToString(AdFormat format) {
    switch (format) {
        case AdFormat::RewardVideo: return "reward video";
        case AdFormat::FullVideo: return "full-screen video";
        case AdFormat::Splash: return "splash";
        case AdFormat::Feed: return "feed";
        case AdFormat::Interstitial: return "interstitial";
        // Count is no real format, so it falls through to "?".
        case AdFormat::Count: break;
    }
    return "?";
}

const char* ToString(OverlayKind kind) {
    switch (kind) {
        case OverlayKind::None: return "none";
        case OverlayKind::RewardVideo: return "reward video";
        case OverlayKind::FullVideo: return "full-screen video";
        case OverlayKind::Splash: return "splash";
        case OverlayKind::Interstitial: return "interstitial";
    }
    return "?";
}


// ---- loaded ads -----------------------------------------------------------------------------------

bool LoadedAd::IsReady() const {
    // An ad holds the core weakly, so it does not keep the core alive. Once the core is gone the
    // ad reports not ready, and the show methods below do nothing.
    auto core = core_.lock();
    if (!core) return false;
    std::lock_guard l(core->sm);
    return core->loaded.count(id_) > 0;
}

AdInfo LoadedAd::Info() const {
    auto core = core_.lock();
    if (!core) return {};
    std::lock_guard l(core->sm);
    // An id without an entry yields a default AdInfo. The result is a copy, so it stays usable
    // after the lock is released.
    auto it = core->infos.find(id_);
    return it == core->infos.end() ? AdInfo{} : it->second;
}

void RewardVideoAd::ShowRewardAd(std::shared_ptr<RewardAdInteractionListener> listener) {
    // Reward and full-screen videos share ShowVideo. The format says which one is meant, and the
    // listener slot of the other kind is passed as null.
    if (auto core = core_.lock()) core->ShowVideo(AdFormat::RewardVideo, id_, unit_, std::move(listener), nullptr);
}

void FullVideoAd::ShowFullVideoAd(std::shared_ptr<FullVideoInteractionListener> listener) {
    if (auto core = core_.lock()) core->ShowVideo(AdFormat::FullVideo, id_, unit_, nullptr, std::move(listener));
}

void SplashAd::ShowSplashAd(std::shared_ptr<SplashInteractionListener> listener) {
    if (auto core = core_.lock()) core->ShowSplash(id_, unit_, std::move(listener));
}

void NativeAd::SetInteractionListener(std::shared_ptr<FeedInteractionListener> listener) {
    if (auto core = core_.lock()) {
        std::lock_guard l(core->sm);
        // Kept per ad id, so a second call for the same ad replaces the first listener and ads
        // from one load can have different ones.
        core->feedListeners[id_] = std::move(listener);
    }
}

void NativeAd::ShowAd(int index, int widthPx, int topMarginPx) {
    if (auto core = core_.lock()) {
        // Announces the strip with the same index, width and margin that ShowFeed gets next. Only
        // the feed part is filled in, so the overlay kind stays None.
        core->Announce([&](const AdSdkCore& c) {
            AdOverlayState s;
            s.feed = c.FeedLook(index, widthPx, topMarginPx);
            return s;
        });
        core->ShowFeed(id_, index, widthPx, topMarginPx);
    }
}

void NativeAd::HideAd() {
    // The flag is false for a hide asked for by the game; PressAt passes true when the strip's
    // close button is pressed.
    if (auto core = core_.lock()) core->HideFeed(id_, false);
}

void InterstitialAd::ShowInterstitialAd(std::shared_ptr<InterstitialInteractionListener> listener) {
    if (auto core = core_.lock()) core->ShowInterstitial(id_, unit_, std::move(listener));
}

// ---- AdSdk ----------------------------------------------------------------------------------------

AdSdk::AdSdk() : AdSdk(Settings{}) {}

namespace {
// A plain pointer that does not own the SDK it points to.
AdSdk* g_currentSdk = nullptr;
}

AdSdk::AdSdk(Settings settings) : core_(std::make_shared<AdSdkCore>(std::move(settings))) {
    core_->Start();
    // The newest SDK becomes the current one and remembers the one it displaced, so that its
    // destructor can bring that one back.
    previous_ = g_currentSdk;
    g_currentSdk = this;
}

AdSdk::~AdSdk() {
    if (g_currentSdk == this) g_currentSdk = previous_;
    DetachView();
    core_->Stop();
}

AdSdk* AdSdk::Current() { return g_currentSdk; }

void AdSdk::Register(Bridge& bridge, const std::string& className) {
    // The bridge keeps this handler, so it captures the core weakly: the registration does not
    // prolong the core's life, and a call after the core is gone just returns an empty Value.
    std::weak_ptr<AdSdkCore> weak = core_;
    bridge.RegisterMethod(className, "InitAdSdk", [weak](const Args&) {
        if (auto core = weak.lock()) {
            std::lock_guard l(core->sm);
            core->initialised = true;
        }
        return Value{};
    });
}

void AdSdk::Init() {
    std::lock_guard l(core_->sm);
    core_->initialised = true;
}

bool AdSdk::Initialised() const {
    std::lock_guard l(core_->sm);
    return core_->initialised;
}

std::string AdSdk::QueryOaid() const {
    std::lock_guard l(core_->sm);
    return core_->settings.oaid;
}

void AdSdk::LoadRewardVideoAd(const AdUnit& unit, std::shared_ptr<RewardVideoLoadListener> listener) {
    // The task captures the core by shared pointer, so the core exists for as long as the task
    // does, even if the AdSdk object has gone by then.
    auto core = core_;
    core->Announce(OverlayKind::RewardVideo, unit);
    core->Schedule(core->LoadDelay(AdFormat::RewardVideo), [core, unit, listener] {
        std::string message;
        uint64_t id = 0;
        // A zero code means success and leaves the new ad's id in `id`; otherwise `message` goes
        // with the code to OnError. The listener is tested only afterwards, so a load without one
        // is still decided.
        int code = core->DecideLoad(AdFormat::RewardVideo, message, id);
        if (!listener) return;
        if (code) {
            listener->OnError(code, message);
            return;
        }
        listener->OnRewardVideoAdLoad(std::make_shared<RewardVideoAd>(core, AdFormat::RewardVideo, unit, id));
        // The cached event is scheduled from within the load task, after the load callback has
        // returned, so a listener gets the ad first and hears that it is cached 0.2 seconds later.
        core->Schedule(0.2, [listener] { listener->OnRewardVideoAdCached(); });
    });
}

void AdSdk::LoadFullVideoAd(const AdUnit& unit, std::shared_ptr<FullVideoLoadListener> listener) {
    auto core = core_;
    core->Announce(OverlayKind::FullVideo, unit);
    // Same course as the reward video: decide, report an error or hand over the ad, then send the
    // cached event later.
    core->Schedule(core->LoadDelay(AdFormat::FullVideo), [core, unit, listener] {
        std::string message;
        uint64_t id = 0;
        int code = core->DecideLoad(AdFormat::FullVideo, message, id);
        if (!listener) return;
        if (code) {
            listener->OnError(code, message);
            return;
        }
        listener->OnFullVideoAdLoad(std::make_shared<FullVideoAd>(core, AdFormat::FullVideo, unit, id));
        core->Schedule(0.2, [listener] { listener->OnFullVideoCached(); });
    });
}

void AdSdk::LoadSplashAd(const AdUnit& unit, std::shared_ptr<SplashLoadListener> listener) {
    auto core = core_;
    core->Announce(OverlayKind::Splash, unit);
    double delay = core->LoadDelay(AdFormat::Splash);
    bool timesOut = false;
    {
        std::lock_guard l(core->sm);
        // TakeFault is called with `sm` held, here and in LoadFeedAd. The lock ends with this
        // block, before anything is scheduled.
        timesOut = core->TakeFault(AdFormat::Splash, Fault::LoadTimeout);
    }
    // A timeout replaces the load altogether: DecideLoad is not run and no ad is made. With a
    // timeout of 3 and a delay of 5 the listener hears of the timeout after 3 seconds; a delay of
    // exactly 3 still loads. A timeout of zero or less turns this off.
    if (unit.timeout > 0 && (timesOut || delay > unit.timeout)) {
        core->Schedule(unit.timeout, [listener] {
            if (listener) listener->OnSplashAdLoadTimeout();
        });
        return;
    }
    core->Schedule(delay, [core, unit, listener] {
        std::string message;
        uint64_t id = 0;
        int code = core->DecideLoad(AdFormat::Splash, message, id);
        if (!listener) return;
        if (code) listener->OnError(code, message);
        else listener->OnSplashAdLoad(std::make_shared<SplashAd>(core, AdFormat::Splash, unit, id));
    });
}

void AdSdk::LoadFeedAd(const AdUnit& unit, std::shared_ptr<FeedLoadListener> listener, int width, int height) {
    auto core = core_;
    // The requested size is written into a copy, which every ad of this load then carries. Unlike
    // the other loads this one announces nothing, because the strip's place is known only when
    // ShowAd is called.
    AdUnit u = unit;
    u.expressViewWidth = static_cast<float>(width);
    u.expressViewHeight = static_cast<float>(height);
    core->Schedule(core->LoadDelay(AdFormat::Feed), [core, u, listener] {
        bool empty = false;
        {
            std::lock_guard l(core->sm);
            // The fault is looked at only once the SDK is initialised; before that, the load goes
            // on to DecideLoad. An empty fill is reported as a successful load with an empty list,
            // not as an error.
            empty = core->initialised && core->TakeFault(AdFormat::Feed, Fault::EmptyFill);
        }
        if (empty) {
            if (listener) listener->OnFeedAdLoad({});
            return;
        }
        std::string message;
        uint64_t id = 0;
        int code = core->DecideLoad(AdFormat::Feed, message, id);
        if (!listener) return;
        if (code) {
            listener->OnError(code, message);
            return;
        }
        std::vector<std::shared_ptr<NativeAd>> ads;
        ads.push_back(std::make_shared<NativeAd>(core, AdFormat::Feed, u, id));
        // DecideLoad supplied the first ad's id, so the loop starts at 1 and draws the others from
        // the same counter. An adCount of 3 runs it twice; an adCount of 0 still gives one ad.
        // Each extra id goes into `loaded`, which is what IsReady looks at.
        for (int i = 1; i < u.adCount; ++i) {
            uint64_t more = 0;
            {
                std::lock_guard l(core->sm);
                more = core->nextAdId++;
                core->loaded.insert(more);
            }
            ads.push_back(std::make_shared<NativeAd>(core, AdFormat::Feed, u, more));
        }
        // The listener is called with `sm` released, so it may call back into methods that take
        // the lock, such as IsReady.
        listener->OnFeedAdLoad(std::move(ads));
    });
}

void AdSdk::LoadInterstitialAd(const AdUnit& unit, std::shared_ptr<InterstitialLoadListener> listener) {
    auto core = core_;
    core->Announce(OverlayKind::Interstitial, unit);
    core->Schedule(core->LoadDelay(AdFormat::Interstitial), [core, unit, listener] {
        std::string message;
        uint64_t id = 0;
        int code = core->DecideLoad(AdFormat::Interstitial, message, id);
        if (!listener) return;
        if (code) listener->OnError(code, message);
        else listener->OnInterstitialLoad(std::make_shared<InterstitialAd>(core, AdFormat::Interstitial, unit, id));
    });
}

AdOverlayState AdSdk::Overlay() const {
    std::lock_guard l(core_->sm);
    return core_->overlay;
}

bool AdSdk::PressAt(Vector2 p) {
    auto core = core_;
    uint64_t showId = 0, feedId = 0;
    AdOverlayState s;
    {
        // The overlay, the running show and the feed id are read under one lock, so they belong to
        // the same moment. The hit tests then work on the copy.
        std::lock_guard l(core->sm);
        s = core->overlay;
        if (core->current) showId = core->current->id;
        feedId = core->feedAdId;
    }
    if (showId) {
        // Buttons are tested before the card, since the card can cover the same point: a press on
        // close must not count as a click on the ad. The task carries the show's id, so it names
        // the show that was pressed even if another is current when it runs.
        if (s.close.visible && s.close.rect.Contains(p)) core->Schedule(0, [core, showId] { core->Close(showId); });
        else if (s.skip.visible && s.skip.rect.Contains(p)) core->Schedule(0, [core, showId] { core->Skip(showId); });
        else if (s.card.Contains(p)) core->Schedule(0, [core, showId] { core->Click(showId); });
        return true;  // a full-screen ad takes every press
    }
    if (s.feed.visible && feedId) {
        // Reached only when no full-screen show is running. The close button is tested first
        // because it belongs to the strip. A press outside the strip returns false, leaving it to
        // the caller.
        if (s.feed.close.visible && s.feed.close.rect.Contains(p)) {
            core->HideFeed(feedId, true);
            return true;
        }
        if (s.feed.rect.Contains(p)) {
            core->ClickFeed(feedId);
            return true;
        }
    }
    return false;
}

// Takes the same route as a hit on the close button in PressAt, but without a position and without
// checking that the button is visible. With no show running it does nothing.
void AdSdk::PressClose() {
    auto core = core_;
    uint64_t showId = 0;
    {
        std::lock_guard l(core->sm);
        if (core->current) showId = core->current->id;
    }
    if (showId) core->Schedule(0, [core, showId] { core->Close(showId); });
}

void AdSdk::PressSkip() {
    auto core = core_;
    uint64_t showId = 0;
    {
        std::lock_guard l(core->sm);
        if (core->current) showId = core->current->id;
    }
    if (showId) core->Schedule(0, [core, showId] { core->Skip(showId); });
}

void AdSdk::AttachView(App& app, std::shared_ptr<AdOverlayView> view) {
    // Removes the hook of an earlier view first; otherwise its id would be overwritten below and
    // the old view would go on drawing.
    DetachView();
    viewApp_ = &app;
    {
        std::lock_guard l(core_->sm);
        core_->view = view;
    }
    // The hook owns the view but not the core. After the core is gone it returns without drawing.
    std::weak_ptr<AdSdkCore> weak = core_;
    viewHook_ = app.AddHook(
        Phase::Render,
        [weak, view, drew = std::make_shared<bool>(false)] {  // the loop may run a copy of the hook
            auto core = weak.lock();
            if (!core || !view) return;
            AdOverlayState s;
            {
                std::lock_guard l(core->sm);
                s = core->overlay;
            }
            // Drawing uses the copy taken above, so `sm` is not held while the view runs. The
            // shared `drew` flag makes Hidden come once after a run of drawn frames, and not at
            // all if nothing was drawn.
            if (s.Showing()) {
                view->Draw(s);
                *drew = true;
            } else if (*drew) {
                view->Hidden();
                *drew = false;
            }
        },
        1000);
}

void AdSdk::DetachView() {
    {
        std::lock_guard l(core_->sm);
        core_->view.reset();
    }
    // The app pointer doubles as the sign that a hook exists, so calling this with no view
    // attached, as the first AttachView does, is harmless.
    if (viewApp_) viewApp_->RemoveHook(viewHook_);
    viewApp_ = nullptr;
    viewHook_ = 0;
}

void AdSdk::Inject(AdFormat format, Fault fault, int times) {
    std::lock_guard l(core_->sm);
    // Counts add up: injecting 2 and then 3 of the same fault before any is used leaves 5. Zero or
    // negative counts are ignored.
    if (times > 0) core_->faults[{format, fault}] += times;
}

void AdSdk::SetFillRate(double rate) {
    std::lock_guard l(core_->sm);
    core_->settings.fillRate = rate;
}

void AdSdk::SetLoadDelay(AdFormat format, double seconds) {
    std::lock_guard l(core_->sm);
    // The format serves as the array index, so Count, which names no format, is turned away.
    if (format != AdFormat::Count) core_->settings.loadDelaySeconds[static_cast<int>(format)] = seconds;
}

void AdSdk::Advance(double seconds) { core_->Advance(seconds); }

bool AdSdk::WaitIdle(double maxSeconds) { return core_->WaitIdle(maxSeconds); }

std::thread::id AdSdk::ThreadId() const { return core_->threadId; }

}  // namespace engine::native::ads
