/*
 * Keeps one full-screen video at hand and plays it on request, with AdStat as the state every step
 * reads or moves. A load sets Loading, the load listener turns that into Complete or Error, and a
 * show is accepted only in Complete with a video held. SDK answers go through AdHost::OnMain
 * before they touch the service. The keep-alive is started by inst(), so the service should be
 * reached through it. The close action stays stored in the service while the video plays.
 */
#include "game/ads/FullAd.h"

#include "engine/base/Log.h"
#include "engine/base/Timer.h"
#include "game/ads/AdHost.h"
#include "game/ads/AdToast.h"
#include "game/net/Channel.h"

namespace sdk = engine::native::ads;

std::shared_ptr<FullAd> FullAd::_instance;

// Holds the service weakly, so a pending load does not keep it alive after Reset.
struct FullAd::LoadListener : sdk::FullVideoLoadListener {
    std::weak_ptr<FullAd> owner;

    void OnFullVideoAdLoad(std::shared_ptr<sdk::FullVideoAd> ad) override {
        AdHost::OnMain(owner, [ad](FullAd& self) {
            AdToast::Show("OnFullVideoAdLoad");
            self.loadedAd_ = ad;
            self.AdStat = ::AdStat::Complete;
        });
    }
    void OnFullVideoCached() override {
        AdHost::OnMain(owner, [](FullAd& self) {
            AdToast::Show("OnFullVideoCached");
            // The load answer has already set Complete, so this matters only when the state has
            // moved on since. The IsReady check keeps a late cache report for a used video from
            // making it look showable again.
            if (self.loadedAd_ && self.loadedAd_->IsReady()) self.AdStat = ::AdStat::Complete;
        });
    }
    void OnError(int code, const std::string& message) override {
        AdHost::OnMain(owner, [code, message](FullAd& self) {
            engine::log::Error("full-screen video load error {} {}", code, message);
            AdToast::Show("OnFullScreenError-- code : " + std::to_string(code) + "--message : " + message);
            self.AdStat = ::AdStat::Error;
        });
    }
};

struct FullAd::InteractionListener : sdk::FullVideoInteractionListener {
    std::weak_ptr<FullAd> owner;
    std::shared_ptr<sdk::FullVideoAd> ad;

    // A show that did not happen: an ad the SDK has used up cannot be shown again, so the service
    // loads a fresh one instead of holding on to it.
    static void ShowDidNotHappen(FullAd& self, const std::shared_ptr<sdk::FullVideoAd>& ad) {
        // The state is touched only if the failed video is still the one held; if a newer one has
        // replaced it, AdStat describes that one. A held video that is still ready keeps its
        // state, so Complete stays Complete and the next request can try it again.
        if (self.loadedAd_ == ad && (!ad || !ad->IsReady())) self.AdStat = ::AdStat::Error;
        AdHost::ADClose();
    }

    void OnAdShow() override {
        AdHost::OnMain(owner, [ad = ad](FullAd&) {
            sdk::AdInfo info = ad ? ad->Info() : sdk::AdInfo{};
            engine::log::Info("full-screen video shown: network {} price {} unit {}", info.network, info.priceEstimate,
                              info.networkUnitId);
        });
    }
    void OnAdClose() override {
        AdHost::OnMain(owner, [](FullAd& self) {
            // The state leaves Complete before the action runs, so a show request made inside the
            // action cannot replay the video just closed. Calling a copy matters too, because such
            // a request assigns _closeAction while the old action is still running.
            self.AdStat = ::AdStat::Null;
            Action close = self._closeAction;  // the action may ask for the next video
            if (close) close();
            AdHost::ADClose();
        });
    }
    void OnVideoError(int errCode, const std::string& errMsg) override {
        AdHost::OnMain(owner, [errCode, errMsg](FullAd& self) {
            engine::log::Error("full-screen video error {} {}", errCode, errMsg);
            self.AdStat = ::AdStat::Error;
            AdHost::ADClose();
        });
    }
    void OnSkippedVideo() override {
        AdHost::OnMain(owner, [](FullAd& self) { self.AdStat = ::AdStat::Null; });
    }
    void OnAdShowFailed(int errcode, const std::string& errorMsg) override {
        AdHost::OnMain(owner, [errcode, errorMsg, ad = ad](FullAd& self) {
            engine::log::Error("full-screen video show failed {} {}", errcode, errorMsg);
            ShowDidNotHappen(self, ad);
        });
    }
    void OnViewRenderFail(int code, const std::string& message) override {
        AdHost::OnMain(owner, [code, message, ad = ad](FullAd& self) {
            engine::log::Error("full-screen video render failed {} {}", code, message);
            AdToast::Show("OnFullScreenRenderFail-- code : " + std::to_string(code) + "--message : " + message);
            ShowDidNotHappen(self, ad);
        });
    }
    void OnAdVideoBarClick() override {
        AdHost::OnMain(owner, [](FullAd&) { AdToast::Show("fullScreenAd bar click"); });
    }
    void OnVideoComplete() override {
        AdHost::OnMain(owner, [](FullAd&) { AdToast::Show("fullScreenAd complete"); });
    }
    void OnWaterfallRitFillFail(const std::string& info) override {
        AdHost::OnMain(owner, [info](FullAd&) {
            engine::log::Warning("full-screen video waterfall fill failed: {}", info);
            AdToast::Show("fullScreenAd waterfall fill fail");
        });
    }
};

FullAd* FullAd::inst() {
    if (!_instance) {
        _instance.reset(new FullAd());
        // KeepAlive uses shared_from_this(), which works only once a shared_ptr owns the object,
        // so it is called here and not from the constructor.
        _instance->KeepAlive();
    }
    return _instance.get();
}

void FullAd::Reset() { _instance.reset(); }

FullAd::~FullAd() { engine::CancelTimers(this); }

void FullAd::KeepAlive() {
    KeepAdLoaded(shared_from_this(), [](FullAd& ad) -> ::AdStat& { return ad.AdStat; }, [](FullAd& ad) { ad.LoadFullscreenAd(); });
}

void FullAd::LoadFullscreenAd() {
    sdk::AdSdk* ads = AdHost::Sdk();
    if (!mAdManager && ads) mAdManager = ads->GetNativeAdManager();
    sdk::AdUnit unit;
    unit.slotType = 2;
    unit.unitId = Channel::FullUnitId;
    unit.express = true;
    unit.imageWidth = 1080;
    unit.imageHeight = 1920;
    if (mAdManager) unit.videoOption = mAdManager->GetVideoOption(true, false);
    // Loading is set before the request goes out, so an answer from the listener cannot be
    // overwritten by it. Without an SDK the state ends as Error instead of staying in Loading with
    // no answer to come.
    AdStat = ::AdStat::Loading;
    if (!ads) {
        AdStat = ::AdStat::Error;
        return;
    }
    auto listener = std::make_shared<LoadListener>();
    listener->owner = weak_from_this();
    ads->LoadFullVideoAd(unit, listener);
}

void FullAd::ShowFullscreenAd(Action closeAction) {
    // The action is stored before the state is checked, so even a refused request replaces the
    // previous one. In Loading the caller gets a toast, in Null or Error nothing at all, and in
    // neither case is the action run here.
    _closeAction = std::move(closeAction);
    if (AdStat == ::AdStat::Loading) {
        AdToast::Show("全屏广告正在加载中");
        return;
    }
    if (AdStat != ::AdStat::Complete || !loadedAd_) return;
    // ADOnShow comes before the SDK call; the close and failure callbacks answer it with ADClose.
    AdHost::ADOnShow();
    auto listener = std::make_shared<InteractionListener>();
    listener->owner = weak_from_this();
    listener->ad = loadedAd_;
    loadedAd_->ShowFullVideoAd(listener);
}
