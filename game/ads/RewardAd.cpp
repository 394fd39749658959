/*
 * Loads rewarded videos ahead of time, plays one on request and pays through SucceedAction when
 * the SDK verifies the reward. ShowRewardAd accepts a request only in Complete, stores the action,
 * starts the video and at once asks for the next one. Payment and closing are separate paths:
 * verification runs the action, while closing only reports to AdHost. AdStat and SucceedAction are
 * static and so outlive the instance, whereas the loaded video belongs to it.
 */
#include "game/ads/RewardAd.h"

#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Timer.h"
#include "game/ads/AdHost.h"
#include "game/ads/AdToast.h"
#include "game/core/Constant.h"
#include "game/net/Channel.h"
#include "game/rewards/TipsPage.h"

namespace sdk = engine::native::ads;

::AdStat RewardAd::AdStat = ::AdStat::Null;
RewardAd::Action RewardAd::SucceedAction;
std::shared_ptr<RewardAd> RewardAd::_instance;

struct RewardAd::LoadListener : sdk::RewardVideoLoadListener {
    std::weak_ptr<RewardAd> owner;

    void OnRewardVideoAdLoad(std::shared_ptr<sdk::RewardVideoAd> ad) override {
        AdHost::OnMain(owner, [ad](RewardAd& self) {
            AdToast::Show("OnRewardVideoAdLoad");
            // The video is stored before the broadcast, so a handler that calls LoadedAd() gets
            // the new one.
            self.loadedAd_ = ad;
            engine::Bus().Broadcast(Constant::MSG_RewardLoadOver);
            RewardAd::AdStat = ::AdStat::Complete;
        });
    }
    void OnRewardVideoAdCached() override {
        AdHost::OnMain(owner, [](RewardAd& self) {
            AdToast::Show("OnRewardVideoCached");
            // The media of a video that was already shown is of no use: only a ready one counts.
            if (self.loadedAd_ && self.loadedAd_->IsReady()) RewardAd::AdStat = ::AdStat::Complete;
        });
    }
    void OnError(int code, const std::string& message) override {
        AdHost::OnMain(owner, [code, message](RewardAd&) {
            engine::log::Error("reward video load error {} {}", code, message);
            AdToast::Show("OnRewardVideoAdLoadError-- code : " + std::to_string(code) + "--message : " + message);
            RewardAd::AdStat = ::AdStat::Error;
        });
    }
};

// A new listener is made for each show, which gives every show its own paid flag. It must be owned
// by a shared_ptr, because OnRewardVerify calls shared_from_this() to keep that flag alive until
// the main thread has handled the answer.
struct RewardAd::InteractionListener : sdk::RewardAdInteractionListener, std::enable_shared_from_this<InteractionListener> {
    std::weak_ptr<RewardAd> owner;
    bool paid = false;  // main thread only: one show pays at most once

    void OnAdShow() override {
        AdHost::OnMain(owner, [](RewardAd&) {
            RewardAd::AdStat = ::AdStat::Null;
            AdToast::Show("expressRewardAd show");
            AdHost::ADOnShow();
        });
    }
    void OnRewardVerify(bool rewardVerify) override {
        AdHost::OnMain(owner, [rewardVerify, self = shared_from_this()](RewardAd&) {
            AdToast::Show(std::string("verify:") + (rewardVerify ? "True" : "False"));
            // A negative answer does not use up the payment: false followed by true pays once,
            // while true followed by true pays on the first and returns here on the second. The
            // flag is needed because SucceedAction itself stays set after paying.
            if (!rewardVerify || self->paid || !RewardAd::SucceedAction) return;
            // Marked before the action runs, so a repeated verification cannot pay again even if
            // it arrives while the action is still working.
            self->paid = true;
            Action pay = RewardAd::SucceedAction;  // the action may start the next show
            pay();
        });
    }
    // AdStat is left alone here, since ShowRewardAd has already started the next load and the
    // state may describe that video. Closing does not pay either; a player who leaves without a
    // verified reward gets nothing.
    void OnAdClose() override {
        AdHost::OnMain(owner, [](RewardAd&) {
            AdToast::Show("expressRewardAd close");
            AdHost::ADClose();
        });
    }
    void OnViewRenderFail(int code, const std::string& message) override {
        AdHost::OnMain(owner, [code, message](RewardAd&) {
            AdToast::Show("code : " + std::to_string(code) + "--message = " + message);
            RewardAd::AdStat = ::AdStat::Error;
            AdHost::ADClose();
        });
    }
    void OnVideoError(int errCode, const std::string& errMsg) override {
        AdHost::OnMain(owner, [errCode, errMsg](RewardAd&) {
            engine::log::Error("reward video error {} {}", errCode, errMsg);
            AdToast::Show("OnVideoError-- code : " + std::to_string(errCode) + "--message : " + errMsg);
            RewardAd::AdStat = ::AdStat::Error;
            AdHost::ADClose();  // the video is gone: returning to the app is the player's again
        });
    }
    void OnAdShowFailed(int errcode, const std::string& errorMsg) override {
        AdHost::OnMain(owner, [errcode, errorMsg](RewardAd&) {
            engine::log::Error("reward video show failed {} {}", errcode, errorMsg);
            RewardAd::AdStat = ::AdStat::Error;
            AdHost::ADClose();
        });
    }
    void OnWaterfallRitFillFail(const std::string& info) override {
        AdHost::OnMain(owner, [info](RewardAd&) {
            engine::log::Warning("reward video waterfall fill failed: {}", info);
            RewardAd::AdStat = ::AdStat::Error;
        });
    }
    void OnRewardVerifyFail() override {
        AdHost::OnMain(owner, [](RewardAd&) { AdToast::Show("OnRewardVerifyFail"); });
    }
    void OnAdVideoBarClick() override {
        AdHost::OnMain(owner, [](RewardAd&) { AdToast::Show("expressRewardAd bar click"); });
    }
    void OnVideoComplete() override {
        AdHost::OnMain(owner, [](RewardAd&) { AdToast::Show("expressRewardAd complete"); });
    }
    void OnSkippedVideo() override {
        AdHost::OnMain(owner, [](RewardAd&) { AdToast::Show("expressrewardAd OnSkippedVideo for Android"); });
    }
};

RewardAd* RewardAd::inst() {
    if (!_instance) {
        _instance.reset(new RewardAd());
        // Called after _instance takes ownership, because shared_from_this() in KeepAlive needs an
        // owning shared_ptr.
        _instance->KeepAlive();
    }
    return _instance.get();
}

void RewardAd::Reset() {
    // Dropping the instance releases the loaded video, but the two statics would survive it. A
    // leftover Complete would let the next service accept a show with no video held.
    _instance.reset();
    AdStat = ::AdStat::Null;
    SucceedAction = nullptr;
}

RewardAd::~RewardAd() { engine::CancelTimers(this); }

void RewardAd::KeepAlive() {
    KeepAdLoaded(shared_from_this(), [](RewardAd&) -> ::AdStat& { return RewardAd::AdStat; },
                 [](RewardAd& ad) { ad.LoadRewardVideoAd(); });
}

void RewardAd::LoadRewardVideoAd() {
    sdk::AdSdk* ads = AdHost::Sdk();
    if (!mAdManager && ads) mAdManager = ads->GetNativeAdManager();
    sdk::AdUnit unit;
    unit.slotType = 1;
    unit.unitId = Channel::RewardUnitId;
    unit.rewardName = "奖励";
    unit.rewardAmount = 1;
    unit.userId = "test";
    if (mAdManager) unit.videoOption = mAdManager->GetRewardVideoOption();
    // Set before the request so that it cannot overwrite an answer from the listener.
    AdStat = ::AdStat::Loading;
    if (!ads) {
        AdStat = ::AdStat::Error;  // the keep-alive tries again
        return;
    }
    auto listener = std::make_shared<LoadListener>();
    listener->owner = weak_from_this();
    ads->LoadRewardVideoAd(unit, listener);
}

void RewardAd::ShowRewardAd(Action succeedAction) {
    switch (AdStat) {
        case ::AdStat::Null:
            TipsPage::ShowTip("请先加载广告");
            // The request itself is not remembered: this starts a load, and the player has to ask
            // again once it is done. The Error case only shows a tip and leaves the reload to the
            // keep-alive.
            LoadRewardVideoAd();
            return;
        case ::AdStat::Loading: TipsPage::ShowTip("广告正在加载中"); return;
        case ::AdStat::Error: TipsPage::ShowTip("广告加载报错"); return;
        case ::AdStat::Complete: break;
    }
    // Stored only after the state check, so a refused request cannot replace the action of a video
    // that is still playing.
    SucceedAction = std::move(succeedAction);
    AdHost::ADOnShow();
    auto listener = std::make_shared<InteractionListener>();
    listener->owner = weak_from_this();
    if (loadedAd_) loadedAd_->ShowRewardAd(listener);
    // The next load starts without waiting for this video to close. It also takes AdStat out of
    // Complete within the same call, so an immediate second request does not start the same video
    // again.
    LoadRewardVideoAd();
}
