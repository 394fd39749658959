/*
 * Runs a splash from load to end, for a cold start or a return to the app, with isFirst telling
 * the two apart. Each load gets a LoadListener, a fill leads to ShowSplashAd, and each show gets a
 * ShowListener; both listeners carry isFirst and the close action along. Cold ends lead back to
 * LoadAndShowExpressSplashAdCool, which either loads again or broadcasts that the splash is over.
 * Hot ends run the close action instead. There is no keep-alive here: a splash is loaded only when
 * asked for.
 */
#include "game/ads/SplashAd.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Timer.h"
#include "game/ads/AdHost.h"
#include "game/ads/AdToast.h"
#include "game/core/Constant.h"
#include "game/net/Channel.h"

namespace sdk = engine::native::ads;

namespace {
constexpr const char* kSplashRequest = "splash-request";
constexpr const char* kSplashShow = "splash-show";
constexpr const char* kSplashFailed = "splash-failed";
}  // namespace

int SplashAd::loadedSplashCount = 0;
int SplashAd::SplashCountCfg = 1;
bool SplashAd::onshow = false;
std::shared_ptr<SplashAd> SplashAd::_instance;

// One load. Its first answer ends it: a load that already timed out ignores a late fill.
struct SplashAd::LoadListener : sdk::SplashLoadListener, std::enable_shared_from_this<LoadListener> {
    // Callbacks capture the listener through shared_from_this(), so ended stays valid and shared
    // between them until the last one has run.
    std::weak_ptr<SplashAd> owner;
    bool isFirst = false;
    Action closeAction;
    bool ended = false;  // main thread only

    void OnSplashAdLoad(std::shared_ptr<sdk::SplashAd> ad) override {
        AdHost::OnMain(owner, [self = shared_from_this(), ad](SplashAd& splash) {
            if (self->ended) return;
            self->ended = true;
            // Counted before the show, because the end of the show calls
            // LoadAndShowExpressSplashAdCool again. Without the count that call would load another
            // splash instead of broadcasting, and a show that fails each time would repeat without
            // end.
            if (self->isFirst) ++SplashAd::loadedSplashCount;
            splash.ShowSplashAd(ad, self->isFirst, self->closeAction);
        });
    }
    void OnError(int code, const std::string& message) override {
        AdHost::OnMain(owner, [self = shared_from_this(), code, message](SplashAd& splash) {
            engine::log::Error("splash load error {} {}", code, message);
            AdToast::Show("OnSplashAdLoadError-- code : " + std::to_string(code) + "--message : " + message);
            if (self->ended) return;
            self->ended = true;
            if (self->isFirst) {
                AdHost::UMengEvent(kSplashFailed);
                // A failed load uses up one of the run's splashes too. With a limit of 1 the count
                // goes from 0 to 1, and the call 0.5 s later finds 1 >= 1 and broadcasts. With a
                // limit of 2 the same call would request a second splash.
                ++SplashAd::loadedSplashCount;
                std::weak_ptr<SplashAd> weak = splash.weak_from_this();
                // The timer holds the service weakly and is registered under its address, which is
                // what the destructor's CancelTimers call uses to remove it.
                engine::After(
                    0.5,
                    [weak] {
                        if (auto s = weak.lock()) s->LoadAndShowExpressSplashAdCool();
                    },
                    &splash, engine::TimeMode::Realtime);
            } else if (self->closeAction) {
                Action close = std::move(self->closeAction);
                close();
            }
        });
    }
    // No error follows a time-out, so the time-out itself ends the splash.
    void OnSplashAdLoadTimeout() override {
        AdHost::OnMain(owner, [self = shared_from_this()](SplashAd& splash) {
            engine::log::Warning("splash load timed out");
            AdToast::Show("OnSplashAdLoadTimeout");
            if (self->ended) return;
            self->ended = true;
            if (self->isFirst) {
                ++SplashAd::loadedSplashCount;
                splash.LoadAndShowExpressSplashAdCool();
            } else if (self->closeAction) {
                Action close = std::move(self->closeAction);
                close();
            }
        });
    }
};

// One show. Skip, close, time over and a failed show all end it, once (isFlag).
struct SplashAd::ShowListener : sdk::SplashInteractionListener, std::enable_shared_from_this<ShowListener> {
    std::weak_ptr<SplashAd> owner;
    std::shared_ptr<sdk::SplashAd> ad;
    bool isFirst = false;
    Action closeAction;
    bool isFlag = false;  // main thread only

    void End(SplashAd& splash) {
        if (isFlag) return;
        // Set before the action runs, so a skip followed by a close, or an end raised from inside
        // the action, does nothing more.
        isFlag = true;
        Action close = std::move(closeAction);
        closeAction = nullptr;
        if (close) close();
        // Cleared after the close action, so code in that action can still see onshow as true.
        SplashAd::onshow = false;
        if (isFirst) splash.LoadAndShowExpressSplashAdCool();
    }
    // The text is captured as a bare pointer and read later on the main thread, so pass only
    // string literals or other text that lives as long.
    void Ended(const char* what) {
        AdHost::OnMain(owner, [self = shared_from_this(), what](SplashAd& splash) {
            AdToast::Show(what);
            self->End(splash);
        });
    }

    void OnAdShow() override {
        AdHost::OnMain(owner, [self = shared_from_this()](SplashAd&) {
            // Set only when the SDK reports the splash visible, not when the show is requested;
            // ShowSplashAd itself resets it to false.
            SplashAd::onshow = true;
            sdk::AdInfo info = self->ad ? self->ad->Info() : sdk::AdInfo{};
            engine::log::Info("splash shown: network {} price {} unit {}", info.network, info.priceEstimate, info.networkUnitId);
            if (self->isFirst) AdHost::UMengEvent(kSplashShow);
        });
    }
    void OnAdSkip() override { Ended("splash OnAdSkip"); }
    void OnAdClose() override { Ended("splash OnAdClose"); }
    void OnAdTimeOver() override { Ended("splash OnAdTimeOver"); }
    void OnAdShowFailed(int errcode, const std::string& errorMsg) override {
        engine::log::Error("splash show failed {} {}", errcode, errorMsg);
        Ended("splash OnAdShowFailed");
    }
    void OnAdClicked() override {
        AdHost::OnMain(owner, [](SplashAd&) { AdToast::Show("splash OnAdClicked"); });
    }
    void OnWaterfallRitFillFail(const std::string& info) override {
        AdHost::OnMain(owner, [info](SplashAd&) {
            engine::log::Warning("splash waterfall fill failed: {}", info);
            AdToast::Show("splash OnWaterfallRitFillFail");
        });
    }
};

SplashAd* SplashAd::inst() {
    if (!_instance) _instance.reset(new SplashAd());
    return _instance.get();
}

void SplashAd::Reset() {
    _instance.reset();
    loadedSplashCount = 0;
    SplashCountCfg = 1;
    onshow = false;
}

SplashAd::~SplashAd() { engine::CancelTimers(this); }

sdk::AdUnit SplashAd::Unit() const {
    sdk::AdUnit unit;
    unit.slotType = 2;
    unit.unitId = Channel::SplashUnitId;
    unit.expressIfPossible = true;
    unit.expressViewWidth = 1080;
    unit.expressViewHeight = 1920;
    unit.timeout = LoadTimeout;
    return unit;
}

void SplashAd::LoadSplash(bool isFirst, Action closeAction) {
    auto listener = std::make_shared<LoadListener>();
    listener->owner = weak_from_this();
    listener->isFirst = isFirst;
    listener->closeAction = std::move(closeAction);
    // Without an SDK the listener is given an error directly, so a cold start still counts and
    // moves on and a hot start still runs its close action. The listener's fields must be filled
    // in before this point, since OnError uses them.
    if (sdk::AdSdk* ads = AdHost::Sdk()) ads->LoadSplashAd(Unit(), listener);
    else listener->OnError(sdk::ErrorCode::NotInitialised, "no ad sdk");
}

void SplashAd::LoadAndShowExpressSplashAdCool() {
    engine::log::Info(" ===> 加载开屏广告");
    // Both the entry to a cold start and the point each cold splash returns to. With the default
    // limit of 1, the first call sees 0 >= 1 as false and loads; the call after that splash ends
    // sees 1 >= 1 and broadcasts.
    if (loadedSplashCount >= SplashCountCfg) {
        engine::Bus().Broadcast(Constant::MSG_SplashPlayerOver);
        return;
    }
    AdHost::UMengEvent(kSplashRequest);
    LoadSplash(true, nullptr);
}

void SplashAd::LoadAndShowExpressSplashAdHot(Action closeAction) { LoadSplash(false, std::move(closeAction)); }

void SplashAd::ShowSplashAd(std::shared_ptr<sdk::SplashAd> ad, bool isFirst, Action closeAction) {
    onshow = false;
    auto listener = std::make_shared<ShowListener>();
    listener->owner = weak_from_this();
    listener->ad = ad;
    listener->isFirst = isFirst;
    listener->closeAction = std::move(closeAction);
    // A missing ad is reported as a failed show, so it ends through the same path as a real one
    // and the start-up or the caller is not left waiting.
    if (ad) ad->ShowSplashAd(listener);
    else listener->OnAdShowFailed(sdk::ErrorCode::ShowFailed, "no splash to show");
}
