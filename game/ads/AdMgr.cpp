/*
 * Passes each request to show an ad to the service for its kind, unless hide mode is on. In hide
 * mode no ad is requested: a callback, if given, runs at once, so the reward or next step still
 * follows. Setup waits until hide mode is known, because that decides whether the splash ad is
 * loaded at start. Requests fetch their service again through inst(), so they do not rely on Init
 * having run.
 */
#include "game/ads/AdMgr.h"

#include "engine/base/Log.h"
#include "game/ads/AdHost.h"
#include "game/ads/FeedAd.h"
#include "game/ads/FullAd.h"
#include "game/ads/InterstitalAd.h"
#include "game/ads/RewardAd.h"
#include "game/ads/SplashAd.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/net/Channel.h"

#include <algorithm>
#include <cmath>

const engine::meta::TypeInfo& AdMgr::StaticType() {
    static const auto type =
        engine::meta::TypeInfo::Make<AdMgr, engine::Component>("AdMgr").Method("HideFeedAd", &AdMgr::HideFeedAd);
    return type;
}

void AdMgr::Construct() {
    engine::log::Info("AdMgr 渠道 {} 开屏广告位 {} 激励视频广告位 {} 信息流广告位 {} 插屏广告位 {}", Channel::ChannelID,
                      Channel::SplashUnitId, Channel::RewardUnitId, Channel::FeedUnitId, Channel::InterstitialUnitId);
    GameMgr* game = GameMgr::Instance();
    if (game && game->IsHideModeInit) {
        Init();
        return;
    }
    // The listener captures this, so its handle is kept for Release to remove it if the message
    // never came.
    hideModeListener_ = engine::Bus().AddListener(Constant::MSG_HideModeInitOver, [this] {
        engine::Bus().RemoveListener(hideModeListener_);
        hideModeListener_ = {};
        Init();
    });
}

void AdMgr::Release() {
    if (hideModeListener_) engine::Bus().RemoveListener(hideModeListener_);
    hideModeListener_ = {};
}

void AdMgr::Init() {
    if (initialised_) return;
    // Set before the hide mode test, so a first call in hide mode also counts and later calls do
    // nothing.
    initialised_ = true;
    if (AdHost::IsHideMode()) return;
    _splashAd = SplashAd::inst();
    _splashAd->LoadAndShowExpressSplashAdCool();
    _fullAd = FullAd::inst();
    _rewardAd = RewardAd::inst();
    _feedAd = FeedAd::inst();
}

void AdMgr::ShowRewardAd(Action succeedAction) {
    if (AdHost::IsHideMode()) {
        if (succeedAction) succeedAction();
        return;
    }
    _rewardAd = RewardAd::inst();
    _rewardAd->ShowRewardAd(std::move(succeedAction));
}

// These entry points share one path, so in hide mode each of them grants its reward immediately.
void AdMgr::AddHpAD(Action secceed) { ShowRewardAd(std::move(secceed)); }
void AdMgr::RedAD(Action secceed) { ShowRewardAd(std::move(secceed)); }
void AdMgr::GetWrongAD(Action secceed) { ShowRewardAd(std::move(secceed)); }
void AdMgr::RouleRewardAD(Action secceed) { ShowRewardAd(std::move(secceed)); }
void AdMgr::DoubleReward(Action secceed) { ShowRewardAd(std::move(secceed)); }
void AdMgr::DailyTaskReward(Action secceed) { ShowRewardAd(std::move(secceed)); }
void AdMgr::LevelUpReward(Action secceed) { ShowRewardAd(std::move(secceed)); }

void AdMgr::ShowFullAd(Action closeCallBack) {
    if (AdHost::IsHideMode()) {
        if (closeCallBack) closeCallBack();
        return;
    }
    _fullAd = FullAd::inst();
    _fullAd->ShowFullscreenAd(std::move(closeCallBack));
}

void AdMgr::ShowExpressFeedAd(float showPosRatioForTop) {
    if (AdHost::IsHideMode()) return;
    // std::clamp would let NaN through, so it is replaced by the minimum first. Otherwise 0.05
    // becomes 0.1, 0.5 stays and 0.95 becomes 0.8.
    float ratio = std::isnan(showPosRatioForTop) ? 0.1f : std::clamp(showPosRatioForTop, 0.1f, 0.8f);
    _feedAd = FeedAd::inst();
    _feedAd->ShowExpressFeedAd(ratio);
}

void AdMgr::HideFeedAd() {
    // Looks only at an instance that already exists, and does so in hide mode too.
    if (FeedAd::_instance) FeedAd::_instance->HideFeedAd();
}

void AdMgr::ShowHotSplash(Action closeAction) {
    if (AdHost::IsHideMode()) {
        if (closeAction) closeAction();
        return;
    }
    _splashAd = SplashAd::inst();
    _splashAd->LoadAndShowExpressSplashAdHot(std::move(closeAction));
}

void AdMgr::ShowHalfAd(Action closeCallBack) {
    if (AdHost::IsHideMode()) {
        if (closeCallBack) closeCallBack();
        return;
    }
    _interstitalAd = InterstitalAd::inst();
    _interstitalAd->ShowInterstitalAd(std::move(closeCallBack));
}

void AdMgr::ResetServices() {
    RewardAd::Reset();
    FullAd::Reset();
    SplashAd::Reset();
    FeedAd::Reset();
    InterstitalAd::Reset();
}
