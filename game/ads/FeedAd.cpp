/*
 * Keeps one feed ad loaded and shows it as a strip when asked. A timer starts loads through
 * LoadFeedAd; LoadListener stores the ad that comes back and gives it an InteractionListener,
 * whose dismiss and render-failure callbacks set the state back so that the timer loads again. The
 * wish to show and the loaded ad may come in either order: ShowExpressFeedAd records the wish and
 * the ratio, and whichever comes last leads to ShowHeldAd.
 */
#include "game/ads/FeedAd.h"

#include "engine/base/Log.h"
#include "engine/base/Timer.h"
#include "game/ads/AdHost.h"
#include "game/ads/AdToast.h"
#include "game/net/Channel.h"

#include <cmath>

namespace sdk = engine::native::ads;

std::shared_ptr<FeedAd> FeedAd::_instance;
int FeedAd::ScreenWidthPx = 750;
int FeedAd::ScreenHeightPx = 1334;

// Callbacks of one ad; those of an ad the service no longer holds change nothing.
struct FeedAd::InteractionListener : sdk::FeedInteractionListener {
    std::weak_ptr<FeedAd> owner;
    std::shared_ptr<sdk::NativeAd> ad;

    void OnAdDismiss() override {
        AdHost::OnMain(owner, [ad = ad](FeedAd& self) {
            AdToast::Show("feed OnAdDismiss");
            if (self.expressNativeAd != ad) return;
            // _isHideFeed stays as it is, so unless HideFeedAd is called, the next ad loaded shows
            // itself at the last ratio.
            self.feedAdStat = AdStat::Null;
            self.expressNativeAd.reset();
        });
    }
    void OnRenderFail(int code, const std::string& message) override {
        AdHost::OnMain(owner, [ad = ad, code, message](FeedAd& self) {
            engine::log::Error("feed ad render failed {} {}", code, message);
            AdToast::Show("feed OnRenderFail-- code : " + std::to_string(code) + "--message : " + message);
            if (self.expressNativeAd != ad) return;
            // The failed ad stays held until another load replaces it or HideFeedAd lets it go.
            self.feedAdStat = AdStat::Null;
        });
    }
    void OnAdClicked() override {
        AdHost::OnMain(owner, [](FeedAd&) { AdToast::Show("feed OnAdClicked"); });
    }
    void OnAdShow() override {
        AdHost::OnMain(owner, [ad = ad](FeedAd&) {
            sdk::AdInfo info = ad ? ad->Info() : sdk::AdInfo{};
            engine::log::Info("feed ad shown: network {} price {} unit {}", info.network, info.priceEstimate, info.networkUnitId);
            AdToast::Show("feed OnAdShow");
        });
    }
    void OnRenderSuccess(float width, float height) override {
        AdHost::OnMain(owner, [width, height](FeedAd&) {
            AdToast::Show("feed OnRenderSuccess " + std::to_string(static_cast<int>(width)) + "x" +
                          std::to_string(static_cast<int>(height)));
        });
    }
};

struct FeedAd::LoadListener : sdk::FeedLoadListener {
    std::weak_ptr<FeedAd> owner;

    void OnFeedAdLoad(std::vector<std::shared_ptr<sdk::NativeAd>> nativeAds) override {
        AdHost::OnMain(owner, [nativeAds](FeedAd& self) {
            if (nativeAds.empty() || !nativeAds.front()) {
                // Nothing filled: count it as a failed load so the keep-alive asks again.
                engine::log::Warning("feed ad load returned no ad");
                AdToast::Show("OnFeedAdLoad: no ad");
                self.feedAdStat = AdStat::Error;
                return;
            }
            // An ad whose rendering failed may still be held; it must be hidden before its pointer
            // is overwritten.
            if (self.expressNativeAd && self.expressNativeAd != nativeAds.front()) self.expressNativeAd->HideAd();
            self.expressNativeAd = nativeAds.front();
            auto listener = std::make_shared<InteractionListener>();
            listener->owner = self.weak_from_this();
            listener->ad = self.expressNativeAd;
            self.expressNativeAd->SetInteractionListener(listener);
            self.feedAdStat = AdStat::Complete;
            AdToast::Show("OnFeedAdLoad");
            // Serves a show requested during the load; a HideFeedAd since then has withdrawn it.
            if (!self._isHideFeed) self.ShowHeldAd();
        });
    }
    void OnError(int code, const std::string& message) override {
        AdHost::OnMain(owner, [code, message](FeedAd& self) {
            engine::log::Error("feed ad load error {} {}", code, message);
            AdToast::Show("OnFeedAdLoadError-- code : " + std::to_string(code) + "--message : " + message);
            // One tick turns Error into Null and the following one loads, so a retry comes one to
            // two seconds later.
            self.feedAdStat = AdStat::Error;
        });
    }
};

FeedAd* FeedAd::inst() {
    if (!_instance) {
        _instance.reset(new FeedAd());
        // Must follow the assignment: KeepAlive uses shared_from_this, which needs an owning
        // shared_ptr.
        _instance->KeepAlive();
    }
    return _instance.get();
}

void FeedAd::Reset() {
    _instance.reset();
    ScreenWidthPx = 750;
    ScreenHeightPx = 1334;
}

FeedAd::~FeedAd() { engine::CancelTimers(this); }

void FeedAd::KeepAlive() {
    KeepAdLoaded(shared_from_this(), [](FeedAd& ad) -> ::AdStat& { return ad.feedAdStat; }, [](FeedAd& ad) { ad.LoadFeedAd(); });
}

void FeedAd::LoadFeedAd() {
    sdk::AdSdk* ads = AdHost::Sdk();
    if (!mAdManager && ads) mAdManager = ads->GetNativeAdManager();
    sdk::AdUnit unit;
    unit.slotType = 2;
    unit.unitId = Channel::FeedUnitId;
    unit.expressIfPossible = true;
    if (mAdManager) unit.videoOption = mAdManager->GetVideoOption(false, true);
    unit.expressViewWidth = static_cast<float>(nowLoadWtidth);
    unit.expressViewHeight = static_cast<float>(nowLoadHeight);
    unit.adCount = 1;
    // Set before the SDK call, so that a result delivered during the call is not overwritten and
    // no tick starts a second load.
    feedAdStat = AdStat::Loading;
    if (!ads) {
        feedAdStat = AdStat::Error;
        return;
    }
    auto listener = std::make_shared<LoadListener>();
    listener->owner = weak_from_this();
    ads->LoadFeedAd(unit, listener, nowLoadWtidth, nowLoadHeight);
}

// Scales the load width from a 350-unit-wide screen to pixels, rounding up: 300 on a 750-pixel
// screen gives 642.86, hence 643.
int FeedAd::ShowWidthPx() const {
    return static_cast<int>(std::ceil(static_cast<double>(nowLoadWtidth) * ScreenWidthPx / 350.0));
}

// Rounds up too: 0.1 of 1334 pixels is 133.4, hence 134.
int FeedAd::ShowTopMarginPx(float ratio) const {
    return static_cast<int>(std::ceil(static_cast<double>(ScreenHeightPx) * ratio));
}

void FeedAd::ShowExpressFeedAd(float ratio) {
    _isHideFeed = false;
    nowShowPosRatioForTop = ratio;
    if (feedAdStat != AdStat::Complete) return;  // shown when it has loaded
    ShowHeldAd();
}

void FeedAd::ShowHeldAd() {
    if (expressNativeAd) expressNativeAd->ShowAd(0, ShowWidthPx(), ShowTopMarginPx(nowShowPosRatioForTop));
}

void FeedAd::HideFeedAd() {
    // After a hide the timer loads a replacement; without this return a repeated hide would throw
    // that ready ad away.
    if (_isHideFeed) return;
    _isHideFeed = true;
    // With a load under way and no ad held, the flag alone keeps the arriving ad off the screen.
    if (!expressNativeAd) return;
    expressNativeAd->HideAd();
    expressNativeAd.reset();
    feedAdStat = AdStat::Null;
}
