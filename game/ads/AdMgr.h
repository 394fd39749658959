#pragma once
// The single entry point for advertising: rewarded videos (with the success action run only when
// the SDK verifies the reward), full-screen videos (close action), the feed strip and the splash.
// A scene singleton: AdMgr::Instance(). The per-format services are created once hide mode is
// settled, and only outside hide mode; in hide mode every success or close action runs at once.
//
// Linking: the services talk to the ad SDK of engine/native (target engine_native).
#include "engine/base/MessageBus.h"
#include "engine/scene/Component.h"

#include <functional>

class RewardAd;
class SplashAd;
class FeedAd;
class FullAd;
class InterstitalAd;

class AdMgr : public engine::SingletonComponent<AdMgr> {
public:
    using Action = std::function<void()>;

    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    RewardAd* _rewardAd = nullptr;
    SplashAd* _splashAd = nullptr;
    FeedAd* _feedAd = nullptr;
    FullAd* _fullAd = nullptr;
    InterstitalAd* _interstitalAd = nullptr;  // made on the first ShowHalfAd

    // Creation: logs the channel and the unit ids; initialises now if hide mode is settled,
    // otherwise on MSG_HideModeInitOver.
    void Construct();
    void Release();
    // Outside hide mode: the splash service with the cold-start splash, then the full-screen,
    // rewarded and feed services.
    void Init();
    bool Initialised() const { return initialised_; }

    // ---- rewarded videos: the success action runs once the reward is verified (hide mode: now)
    void ShowRewardAd(Action succeedAction);
    void AddHpAD(Action secceed);
    void RedAD(Action secceed);
    void GetWrongAD(Action secceed);
    void RouleRewardAD(Action secceed);
    void DoubleReward(Action secceed);
    void DailyTaskReward(Action secceed);
    void LevelUpReward(Action secceed);

    // ---- other formats
    // Full-screen video; closeCallBack runs when a shown video is closed (hide mode: now).
    void ShowFullAd(Action closeCallBack);
    // The feed strip with its top edge at that fraction of the screen height (0.1…0.8).
    void ShowExpressFeedAd(float showPosRatioForTop);
    void HideFeedAd();
    // Hot-start splash; closeAction runs when it ends (hide mode: now).
    void ShowHotSplash(Action closeAction);
    // Interstitial; closeCallBack runs when it ends or when none can be shown.
    void ShowHalfAd(Action closeCallBack);

    // Drops every ad service and its timers (tests start each case from nothing).
    static void ResetServices();

protected:
    void Awake() override { Construct(); }
    void OnDestroy() override { Release(); }

private:
    engine::ListenerHandle hideModeListener_;
    bool initialised_ = false;
};
