/*
 * Loads an interstitial in the background and shows it on request, handing control back to the
 * caller through one stored close action. AdStat moves from Loading to Complete or Error, and to
 * Null once the ad is on screen. A request that finds nothing to show, a failed show and a closed
 * ad all meet in RunClose, which empties the stored action before calling it. SDK answers pass
 * through AdHost::OnMain before they change the service.
 */
#include "game/ads/InterstitalAd.h"

#include "engine/base/Log.h"
#include "engine/base/Timer.h"
#include "game/ads/AdHost.h"
#include "game/ads/AdToast.h"
#include "game/net/Channel.h"

namespace sdk = engine::native::ads;

std::shared_ptr<InterstitalAd> InterstitalAd::_instance;

struct InterstitalAd::LoadListener : sdk::InterstitialLoadListener {
    std::weak_ptr<InterstitalAd> owner;

    void OnInterstitialLoad(std::shared_ptr<sdk::InterstitialAd> ad) override {
        AdHost::OnMain(owner, [ad](InterstitalAd& self) {
            AdToast::Show("OnInterstitialLoad");
            self.loadedAd_ = ad;
            self.AdStat = ::AdStat::Complete;
        });
    }
    void OnError(int code, const std::string& message) override {
        AdHost::OnMain(owner, [code, message](InterstitalAd& self) {
            engine::log::Error("interstitial load error {} {}", code, message);
            AdToast::Show("OnInterstitialLoadError-- code : " + std::to_string(code) + "--message : " + message);
            self.AdStat = ::AdStat::Error;
        });
    }
};

struct InterstitalAd::InteractionListener : sdk::InterstitialInteractionListener {
    std::weak_ptr<InterstitalAd> owner;

    void OnInterstitialShow() override {
        AdHost::OnMain(owner, [](InterstitalAd& self) {
            AdToast::Show("OnInterstitialShow");
            // The ad counts as used from the moment it appears, although loadedAd_ still points to
            // it. A second request made now fails the Complete check and goes straight to
            // RunClose.
            self.AdStat = ::AdStat::Null;
        });
    }
    void OnInterstitialShowFail(int code, const std::string& message) override {
        AdHost::OnMain(owner, [code, message](InterstitalAd& self) {
            engine::log::Error("interstitial show failed {} {}", code, message);
            // Error is set before the action runs, so a new request made inside it does not pick
            // the failed ad again.
            self.AdStat = ::AdStat::Error;
            self.RunClose();
        });
    }
    void OnAdClicked() override {
        AdHost::OnMain(owner, [](InterstitalAd&) { AdToast::Show("interstitial OnAdClicked"); });
    }
    void OnInterstitialClosed() override {
        AdHost::OnMain(owner, [](InterstitalAd& self) {
            AdToast::Show("OnInterstitialClosed");
            self.RunClose();
        });
    }
};

InterstitalAd* InterstitalAd::inst() {
    if (!_instance) {
        _instance.reset(new InterstitalAd());
        // The object must already be owned by _instance here, since KeepAlive calls
        // shared_from_this().
        _instance->KeepAlive();
    }
    return _instance.get();
}

void InterstitalAd::Reset() { _instance.reset(); }

InterstitalAd::~InterstitalAd() { engine::CancelTimers(this); }

void InterstitalAd::KeepAlive() {
    KeepAdLoaded(shared_from_this(), [](InterstitalAd& ad) -> ::AdStat& { return ad.AdStat; }, [](InterstitalAd& ad) { ad.LoadInterstitalAd(); });
}

void InterstitalAd::LoadInterstitalAd() {
    AdToast::Show("加载播放插屏广告");
    sdk::AdSdk* ads = AdHost::Sdk();
    if (!mAdManager && ads) mAdManager = ads->GetNativeAdManager();
    sdk::AdUnit unit;
    unit.slotType = 2;
    unit.unitId = Channel::InterstitialUnitId;
    unit.imageWidth = 414;
    unit.imageHeight = 300;
    unit.expressIfPossible = true;
    if (mAdManager) unit.videoOption = mAdManager->GetVideoOption(true, false);
    unit.express = true;
    // Set before the request so that it cannot overwrite the listener's answer. With no SDK it
    // becomes Error at once, as no listener would ever end the Loading state.
    AdStat = ::AdStat::Loading;
    if (!ads) {
        AdStat = ::AdStat::Error;
        return;
    }
    auto listener = std::make_shared<LoadListener>();
    listener->owner = weak_from_this();
    ads->LoadInterstitialAd(unit, listener);
}

void InterstitalAd::ShowInterstitalAd(Action closeAction) {
    _closeAction = std::move(closeAction);
    if (AdStat == ::AdStat::Complete && loadedAd_) {
        auto listener = std::make_shared<InteractionListener>();
        listener->owner = weak_from_this();
        // The close action stays stored from here on; the listener runs it through RunClose when
        // the ad closes or fails to show.
        loadedAd_->ShowInterstitialAd(listener);
        return;
    }
    if (AdStat == ::AdStat::Loading) AdToast::Show("插屏广告正在加载中");
    RunClose();  // nothing to show: the caller goes on at once
}

void InterstitalAd::RunClose() {
    // The member is emptied before the call, for two reasons: a show request made inside the
    // action can store its own action without losing it, and a second end of the same show finds
    // nothing to run. For example, a show failure followed by a close runs the action once. The
    // explicit nullptr is needed because a moved-from std::function is not guaranteed to be empty.
    Action close = std::move(_closeAction);
    _closeAction = nullptr;
    if (close) close();
}
