#pragma once
// The rewarded video: keeps one video loaded in the background (a keep-alive timer of 1 s real
// time), shows it on request and runs the caller's success action only when the SDK reports the
// reward verified. SDK callbacks arrive on the SDK's thread and are handled on the main thread.
#include "engine/native/AdSdk.h"
#include "game/ads/AdStat.h"

#include <functional>
#include <memory>

class RewardAd : public std::enable_shared_from_this<RewardAd> {
public:
    using Action = std::function<void()>;

    // State of the rewarded video (declared first: inside the class the type is ::AdStat).
    static ::AdStat AdStat;
    // The success action of the video being shown; replaced by each show, never cleared.
    static Action SucceedAction;

    static std::shared_ptr<RewardAd> _instance;
    // The single service, created (with its keep-alive timer) on first use.
    static RewardAd* inst();
    // Drops the service and its timer and resets the statics (tests).
    static void Reset();

    std::shared_ptr<engine::native::ads::NativeAdManager> mAdManager;

    void LoadRewardVideoAd();
    void ShowRewardAd(Action succeedAction);

    // The video loaded last (the one a show plays); null before the first load.
    const std::shared_ptr<engine::native::ads::RewardVideoAd>& LoadedAd() const { return loadedAd_; }

    ~RewardAd();

private:
    struct LoadListener;
    struct InteractionListener;
    friend struct LoadListener;
    friend struct InteractionListener;

    RewardAd() = default;
    void KeepAlive();

    std::shared_ptr<engine::native::ads::RewardVideoAd> loadedAd_;
};
