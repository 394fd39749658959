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

const char* ToString(AdFormat format) {
    switch (format) {
        case AdFormat::RewardVideo: return "reward video";
        case AdFormat::FullVideo: return "full-screen video";
        case AdFormat::Splash: return "splash";
        case AdFormat::Feed: return "feed";
        case AdFormat::Interstitial: return "interstitial";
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

namespace {
constexpr float kCanvasW = 750, kCanvasH = 1334;
const Rect kFullCard{0, 0, kCanvasW, kCanvasH};
const Rect kCornerButton{kCanvasW - 24 - 132, 56, 132, 60};
const Rect kInterstitialCard{75, 317, 600, 700};
const Rect kInterstitialClose{75 + 600 - 76, 317 + 16, 60, 60};
}  // namespace

struct AdSdkCore : std::enable_shared_from_this<AdSdkCore> {
    using Settings = AdSdk::Settings;

    // ---- the SDK thread and its clock ----
    std::mutex qm;
    std::condition_variable cv;
    std::multimap<std::pair<double, uint64_t>, std::function<void()>> tasks;
    uint64_t seq = 0;
    bool stop = false;
    bool busy = false;
    bool manual = false;
    double manualNow = 0, manualTarget = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    std::thread thread;
    std::thread::id threadId;

    // ---- state (guarded by sm) ----
    mutable std::mutex sm;
    Settings settings;
    bool initialised = false;
    std::mt19937_64 rng;
    std::map<std::pair<AdFormat, Fault>, int> faults;
    AdOverlayState overlay;
    uint64_t nextAdId = 1;
    std::set<uint64_t> loaded;  // loaded, not yet shown
    std::map<uint64_t, AdInfo> infos;
    std::map<uint64_t, std::shared_ptr<FeedInteractionListener>> feedListeners;
    uint64_t feedAdId = 0;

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

    explicit AdSdkCore(Settings s) : settings(std::move(s)), rng(settings.seed) { manual = settings.manualClock; }

    void Start() {
        thread = std::thread([this] { Run(); });
        std::unique_lock l(qm);
        cv.wait(l, [this] { return threadId != std::thread::id{}; });
    }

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
        return std::this_thread::get_id() == threadId ? manualNow : manualTarget;
    }

    void Schedule(double delay, std::function<void()> fn) {
        {
            std::lock_guard l(qm);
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
                if (manual) manualNow = manualTarget;
                cv.notify_all();
                cv.wait(l, [this] { return stop || !tasks.empty(); });
                continue;
            }
            double due = tasks.begin()->first.first;
            if (manual) {
                if (due > manualTarget + 1e-9) {
                    manualNow = manualTarget;
                    cv.notify_all();
                    cv.wait(l);
                    continue;
                }
                manualNow = std::max(manualNow, due);
            } else if (due > RealNow()) {
                cv.notify_all();
                cv.wait_until(l, start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(due)));
                continue;
            }
            auto fn = std::move(tasks.begin()->second);
            tasks.erase(tasks.begin());
            busy = true;
            l.unlock();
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

    bool WaitIdle(double maxSeconds) {
        std::unique_lock l(qm);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                                std::chrono::duration<double>(maxSeconds));
        return cv.wait_until(l, deadline, [this] {
            return !busy && !HasDueLocked() && (!manual || manualNow == manualTarget || tasks.empty());
        });
    }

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
        if (TakeFault(f, Fault::LoadError)) {
            message = "load failed";
            return ErrorCode::LoadFailed;
        }
        std::uniform_real_distribution<double> d(0.0, 1.0);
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
        if (current) {
            message = "another ad is on screen";
            return ErrorCode::OverlayBusy;
        }
        loaded.erase(adId);
        return 0;
    }

    void BeginOverlay(Show& show, OverlayKind kind, const AdUnit& unit, int seconds) {
        show.id = nextShowId++;
        overlay.kind = kind;
        overlay.card = kind == OverlayKind::Interstitial ? kInterstitialCard : kFullCard;
        overlay.title = settings.texts.title;
        overlay.secondsLeft = seconds;
        overlay.countdownText = Countdown(seconds);
        overlay.finished = false;
        overlay.unitId = unit.unitId;
        overlay.close = {};
        overlay.skip = {};
        switch (kind) {
            case OverlayKind::RewardVideo: overlay.close = {true, kCornerButton, settings.texts.close}; break;
            case OverlayKind::FullVideo:
            case OverlayKind::Splash: overlay.skip = {true, kCornerButton, settings.texts.skip}; break;
            case OverlayKind::Interstitial: overlay.close = {true, kInterstitialClose, settings.texts.close}; break;
            case OverlayKind::None: break;
        }
        infos[show.adId] = AdInfo{"desktop", "0", unit.unitId};
        current = show;
        Changed();
    }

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
                   std::shared_ptr<FullVideoInteractionListener> full) {
        Schedule(0, [self = shared_from_this(), format, adId, unit, reward, full] {
            std::string message;
            int code = 0;
            bool renderFail = false, waterfall = false, videoError = false;
            uint64_t showId = 0;
            {
                std::lock_guard l(self->sm);
                code = self->TakeAdForShow(adId, message);
                if (!code && self->TakeFault(format, Fault::ShowFailed)) {
                    code = ErrorCode::ShowFailed;
                    message = "show failed";
                }
                if (!code && self->TakeFault(format, Fault::RenderFail)) renderFail = true;
                if (!code && !renderFail) {
                    waterfall = self->TakeFault(format, Fault::WaterfallFillFail);
                    videoError = self->TakeFault(format, Fault::VideoError);
                    Show show;
                    show.format = format;
                    show.adId = adId;
                    show.reward = reward;
                    show.full = full;
                    if (format == AdFormat::RewardVideo) {
                        show.verifyFail = self->TakeFault(format, Fault::RewardVerifyFail);
                        show.verifyFalse = self->TakeFault(format, Fault::RewardVerifyFalse);
                        show.verifyTwice = self->TakeFault(format, Fault::RewardVerifyTwice);
                    }
                    bool isReward = format == AdFormat::RewardVideo;
                    self->BeginOverlay(show, isReward ? OverlayKind::RewardVideo : OverlayKind::FullVideo, unit,
                                       isReward ? self->settings.rewardCountdownSeconds : self->settings.fullCountdownSeconds);
                    showId = self->current->id;
                }
            }
            if (code) {
                if (reward) reward->OnAdShowFailed(code, message);
                if (full) full->OnAdShowFailed(code, message);
                return;
            }
            if (renderFail) {
                if (reward) reward->OnViewRenderFail(ErrorCode::RenderFailed, "render failed");
                if (full) full->OnViewRenderFail(ErrorCode::RenderFailed, "render failed");
                return;
            }
            if (waterfall) {
                if (reward) reward->OnWaterfallRitFillFail("desktop waterfall: a network did not fill");
                if (full) full->OnWaterfallRitFillFail("desktop waterfall: a network did not fill");
            }
            if (reward) reward->OnAdShow();
            if (full) full->OnAdShow();
            if (videoError) {
                self->Schedule(1, [self, showId] {
                    std::shared_ptr<RewardAdInteractionListener> r;
                    std::shared_ptr<FullVideoInteractionListener> f;
                    {
                        std::lock_guard l(self->sm);
                        if (!self->current || self->current->id != showId) return;
                        r = self->current->reward;
                        f = self->current->full;
                        self->EndOverlay();
                    }
                    if (r) r->OnVideoError(ErrorCode::VideoFailed, "video playback failed");
                    if (f) f->OnVideoError(ErrorCode::VideoFailed, "video playback failed");
                });
            }
            self->Schedule(1, [self, showId] { self->Tick(showId); });
        });
    }

    void ShowSplash(uint64_t adId, const AdUnit& unit, std::shared_ptr<SplashInteractionListener> listener) {
        Schedule(0, [self = shared_from_this(), adId, unit, listener] {
            std::string message;
            int code = 0;
            bool waterfall = false;
            uint64_t showId = 0;
            {
                std::lock_guard l(self->sm);
                code = self->TakeAdForShow(adId, message);
                if (!code && self->TakeFault(AdFormat::Splash, Fault::ShowFailed)) {
                    code = ErrorCode::ShowFailed;
                    message = "show failed";
                }
                if (!code) {
                    waterfall = self->TakeFault(AdFormat::Splash, Fault::WaterfallFillFail);
                    Show show;
                    show.format = AdFormat::Splash;
                    show.adId = adId;
                    show.splash = listener;
                    self->BeginOverlay(show, OverlayKind::Splash, unit, self->settings.splashSeconds);
                    showId = self->current->id;
                }
            }
            if (!listener) return;
            if (code) {
                listener->OnAdShowFailed(code, message);
                return;
            }
            if (waterfall) listener->OnWaterfallRitFillFail("desktop waterfall: a network did not fill");
            listener->OnAdShow();
            self->Schedule(1, [self, showId] { self->Tick(showId); });
        });
    }

    void ShowInterstitial(uint64_t adId, const AdUnit& unit, std::shared_ptr<InterstitialInteractionListener> listener) {
        Schedule(0, [self = shared_from_this(), adId, unit, listener] {
            std::string message;
            int code = 0;
            {
                std::lock_guard l(self->sm);
                code = self->TakeAdForShow(adId, message);
                if (!code && self->TakeFault(AdFormat::Interstitial, Fault::ShowFailed)) {
                    code = ErrorCode::ShowFailed;
                    message = "show failed";
                }
                if (!code) {
                    Show show;
                    show.format = AdFormat::Interstitial;
                    show.adId = adId;
                    show.inter = listener;
                    self->BeginOverlay(show, OverlayKind::Interstitial, unit, 0);
                }
            }
            if (!listener) return;
            if (code) listener->OnInterstitialShowFail(code, message);
            else listener->OnInterstitialShow();
        });
    }

    // One second of a countdown.
    void Tick(uint64_t showId) {
        Show show;
        bool done = false;
        bool autoClose = false;
        {
            std::lock_guard l(sm);
            if (!current || current->id != showId || overlay.finished) return;
            show = *current;
            overlay.secondsLeft = std::max(0, overlay.secondsLeft - 1);
            overlay.countdownText = Countdown(overlay.secondsLeft);
            if (overlay.secondsLeft == 0) {
                done = true;
                overlay.finished = true;
                if (show.format == AdFormat::FullVideo) {
                    overlay.skip = {};
                    overlay.close = {true, kCornerButton, settings.texts.close};
                }
                autoClose = settings.autoCloseFinishedVideos;
            }
            if (done && show.format == AdFormat::Splash) EndOverlay();
            Changed();
        }
        if (!done) {
            Schedule(1, [self = shared_from_this(), showId] { self->Tick(showId); });
            return;
        }
        switch (show.format) {
            case AdFormat::RewardVideo:
                if (show.reward) {
                    show.reward->OnVideoComplete();
                    if (show.verifyFail) show.reward->OnRewardVerifyFail();
                    else show.reward->OnRewardVerify(!show.verifyFalse);
                    if (!show.verifyFail && show.verifyTwice) show.reward->OnRewardVerify(!show.verifyFalse);
                }
                break;
            case AdFormat::FullVideo:
                if (show.full) show.full->OnVideoComplete();
                break;
            case AdFormat::Splash:
                if (show.splash) {
                    show.splash->OnAdTimeOver();
                    if (settings.splashCloseAfterEnd) show.splash->OnAdClose();
                }
                return;
            default: break;
        }
        if (autoClose) Close(showId);
    }

    // The close button.
    void Close(uint64_t showId) {
        Show show;
        bool early = false;
        {
            std::lock_guard l(sm);
            if (!current || current->id != showId || !overlay.close.visible) return;
            show = *current;
            early = !overlay.finished;
            EndOverlay();
        }
        switch (show.format) {
            case AdFormat::RewardVideo:
                if (show.reward) {
                    if (early) show.reward->OnSkippedVideo();  // closed before the end: no reward
                    show.reward->OnAdClose();
                }
                break;
            case AdFormat::FullVideo:
                if (show.full) show.full->OnAdClose();
                break;
            case AdFormat::Interstitial:
                if (show.inter) show.inter->OnInterstitialClosed();
                break;
            default: break;
        }
    }

    // The skip button.
    void Skip(uint64_t showId) {
        Show show;
        {
            std::lock_guard l(sm);
            if (!current || current->id != showId || !overlay.skip.visible) return;
            show = *current;
            EndOverlay();
        }
        if (show.format == AdFormat::FullVideo && show.full) {
            show.full->OnSkippedVideo();
            show.full->OnAdClose();
        } else if (show.format == AdFormat::Splash && show.splash) {
            show.splash->OnAdSkip();
            if (settings.splashCloseAfterEnd) show.splash->OnAdClose();
        }
    }

    // A press on the ad itself.
    void Click(uint64_t showId) {
        Show show;
        {
            std::lock_guard l(sm);
            if (!current || current->id != showId) return;
            show = *current;
        }
        if (show.reward) show.reward->OnAdVideoBarClick();
        if (show.full) show.full->OnAdVideoBarClick();
        if (show.splash) show.splash->OnAdClicked();
        if (show.inter) show.inter->OnAdClicked();
    }

    // ---- feed ----
    void ShowFeed(uint64_t adId, int index, int widthPx, int topMarginPx) {
        Schedule(0, [self = shared_from_this(), adId, index, widthPx, topMarginPx] {
            std::shared_ptr<FeedInteractionListener> listener;
            int code = 0;
            std::string message;
            Rect rect;
            {
                std::lock_guard l(self->sm);
                auto it = self->feedListeners.find(adId);
                if (it != self->feedListeners.end()) listener = it->second;
                if (!self->loaded.count(adId)) {
                    code = ErrorCode::AlreadyShown;
                    message = "feed ad already used";
                } else if (self->TakeFault(AdFormat::Feed, Fault::RenderFail)) {
                    code = ErrorCode::RenderFailed;
                    message = "feed render failed";
                    self->loaded.erase(adId);
                } else {
                    self->loaded.erase(adId);
                    const float sx = kCanvasW / static_cast<float>(std::max(1, self->settings.screenWidthPx));
                    const float sy = kCanvasH / static_cast<float>(std::max(1, self->settings.screenHeightPx));
                    float w = std::min(kCanvasW, widthPx * sx);
                    float h = std::round(w * 0.6f);
                    rect = Rect{(kCanvasW - w) / 2, topMarginPx * sy, w, h};
                    FeedStrip& f = self->overlay.feed;
                    f.visible = true;
                    f.index = index;
                    f.rect = rect;
                    f.title = self->settings.texts.title;
                    f.close = {true, Rect{rect.xMax() - 56, rect.y + 8, 48, 48}, "×"};
                    self->feedAdId = adId;
                    self->infos[adId] = AdInfo{"desktop", "0", ""};
                    self->Changed();
                }
            }
            if (!listener) return;
            if (code) {
                listener->OnRenderFail(code, message);
                return;
            }
            listener->OnRenderSuccess(rect.width, rect.height);
            listener->OnAdShow();
        });
    }

    // Takes the strip of that ad down; with `dismissed` the player closed it.
    void HideFeed(uint64_t adId, bool dismissed) {
        Schedule(0, [self = shared_from_this(), adId, dismissed] {
            std::shared_ptr<FeedInteractionListener> listener;
            {
                std::lock_guard l(self->sm);
                self->loaded.erase(adId);  // a hidden feed ad is used up
                if (self->feedAdId != adId || !self->overlay.feed.visible) return;
                self->overlay.feed = FeedStrip{};
                self->feedAdId = 0;
                self->Changed();
                auto it = self->feedListeners.find(adId);
                if (it != self->feedListeners.end()) listener = it->second;
            }
            if (dismissed && listener) listener->OnAdDismiss();
        });
    }

    void ClickFeed(uint64_t adId) {
        Schedule(0, [self = shared_from_this(), adId] {
            std::shared_ptr<FeedInteractionListener> listener;
            {
                std::lock_guard l(self->sm);
                if (self->feedAdId != adId) return;
                auto it = self->feedListeners.find(adId);
                if (it != self->feedListeners.end()) listener = it->second;
            }
            if (listener) listener->OnAdClicked();
        });
    }
};

// ---- loaded ads -----------------------------------------------------------------------------------

bool LoadedAd::IsReady() const {
    auto core = core_.lock();
    if (!core) return false;
    std::lock_guard l(core->sm);
    return core->loaded.count(id_) > 0;
}

AdInfo LoadedAd::Info() const {
    auto core = core_.lock();
    if (!core) return {};
    std::lock_guard l(core->sm);
    auto it = core->infos.find(id_);
    return it == core->infos.end() ? AdInfo{} : it->second;
}

void RewardVideoAd::ShowRewardAd(std::shared_ptr<RewardAdInteractionListener> listener) {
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
        core->feedListeners[id_] = std::move(listener);
    }
}

void NativeAd::ShowAd(int index, int widthPx, int topMarginPx) {
    if (auto core = core_.lock()) core->ShowFeed(id_, index, widthPx, topMarginPx);
}

void NativeAd::HideAd() {
    if (auto core = core_.lock()) core->HideFeed(id_, false);
}

void InterstitialAd::ShowInterstitialAd(std::shared_ptr<InterstitialInteractionListener> listener) {
    if (auto core = core_.lock()) core->ShowInterstitial(id_, unit_, std::move(listener));
}

// ---- AdSdk ----------------------------------------------------------------------------------------

AdSdk::AdSdk() : AdSdk(Settings{}) {}

namespace {
AdSdk* g_currentSdk = nullptr;
}

AdSdk::AdSdk(Settings settings) : core_(std::make_shared<AdSdkCore>(std::move(settings))) {
    core_->Start();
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
    auto core = core_;
    core->Schedule(core->LoadDelay(AdFormat::RewardVideo), [core, unit, listener] {
        std::string message;
        uint64_t id = 0;
        int code = core->DecideLoad(AdFormat::RewardVideo, message, id);
        if (!listener) return;
        if (code) {
            listener->OnError(code, message);
            return;
        }
        listener->OnRewardVideoAdLoad(std::make_shared<RewardVideoAd>(core, AdFormat::RewardVideo, unit, id));
        core->Schedule(0.2, [listener] { listener->OnRewardVideoAdCached(); });
    });
}

void AdSdk::LoadFullVideoAd(const AdUnit& unit, std::shared_ptr<FullVideoLoadListener> listener) {
    auto core = core_;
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
    double delay = core->LoadDelay(AdFormat::Splash);
    bool timesOut = false;
    {
        std::lock_guard l(core->sm);
        timesOut = core->TakeFault(AdFormat::Splash, Fault::LoadTimeout);
    }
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
    AdUnit u = unit;
    u.expressViewWidth = static_cast<float>(width);
    u.expressViewHeight = static_cast<float>(height);
    core->Schedule(core->LoadDelay(AdFormat::Feed), [core, u, listener] {
        bool empty = false;
        {
            std::lock_guard l(core->sm);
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
        for (int i = 1; i < u.adCount; ++i) {
            uint64_t more = 0;
            {
                std::lock_guard l(core->sm);
                more = core->nextAdId++;
                core->loaded.insert(more);
            }
            ads.push_back(std::make_shared<NativeAd>(core, AdFormat::Feed, u, more));
        }
        listener->OnFeedAdLoad(std::move(ads));
    });
}

void AdSdk::LoadInterstitialAd(const AdUnit& unit, std::shared_ptr<InterstitialLoadListener> listener) {
    auto core = core_;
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
        std::lock_guard l(core->sm);
        s = core->overlay;
        if (core->current) showId = core->current->id;
        feedId = core->feedAdId;
    }
    if (showId) {
        if (s.close.visible && s.close.rect.Contains(p)) core->Schedule(0, [core, showId] { core->Close(showId); });
        else if (s.skip.visible && s.skip.rect.Contains(p)) core->Schedule(0, [core, showId] { core->Skip(showId); });
        else if (s.card.Contains(p)) core->Schedule(0, [core, showId] { core->Click(showId); });
        return true;  // a full-screen ad takes every press
    }
    if (s.feed.visible && feedId) {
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
    DetachView();
    viewApp_ = &app;
    std::weak_ptr<AdSdkCore> weak = core_;
    viewHook_ = app.AddHook(
        Phase::Render,
        [weak, view] {
            auto core = weak.lock();
            if (!core || !view) return;
            AdOverlayState s;
            {
                std::lock_guard l(core->sm);
                s = core->overlay;
            }
            if (s.Showing()) view->Draw(s);
        },
        1000);
}

void AdSdk::DetachView() {
    if (viewApp_) viewApp_->RemoveHook(viewHook_);
    viewApp_ = nullptr;
    viewHook_ = 0;
}

void AdSdk::Inject(AdFormat format, Fault fault, int times) {
    std::lock_guard l(core_->sm);
    if (times > 0) core_->faults[{format, fault}] += times;
}

void AdSdk::SetFillRate(double rate) {
    std::lock_guard l(core_->sm);
    core_->settings.fillRate = rate;
}

void AdSdk::SetLoadDelay(AdFormat format, double seconds) {
    std::lock_guard l(core_->sm);
    if (format != AdFormat::Count) core_->settings.loadDelaySeconds[static_cast<int>(format)] = seconds;
}

void AdSdk::Advance(double seconds) { core_->Advance(seconds); }

bool AdSdk::WaitIdle(double maxSeconds) { return core_->WaitIdle(maxSeconds); }

std::thread::id AdSdk::ThreadId() const { return core_->threadId; }

}  // namespace engine::native::ads
