#pragma once
// The native feed ad: a strip over some pages. A page asks for it with the top edge as a fraction
// of the screen height and hides it when it closes; an ad asked for before it has loaded shows
// as soon as it loads (unless it was hidden in between). Every shown ad is used once: hiding
// drops it and the keep-alive (1 s real time) loads a fresh one.
#include "engine/native/AdSdk.h"
#include "game/ads/AdStat.h"

#include <memory>

class FeedAd : public std::enable_shared_from_this<FeedAd> {
public:
    static std::shared_ptr<FeedAd> _instance;
    static FeedAd* inst();
    static void Reset();  // tests

    // The device screen in pixels that the ad's width and top margin are computed for.
    static int ScreenWidthPx;
    static int ScreenHeightPx;

    std::shared_ptr<engine::native::ads::NativeAdManager> mAdManager;
    std::shared_ptr<engine::native::ads::NativeAd> expressNativeAd;
    AdStat feedAdStat = AdStat::Null;
    bool _isHideFeed = true;
    float nowShowPosRatioForTop = 0;
    int nowLoadWtidth = 300;
    int nowLoadHeight = 0;

    void LoadFeedAd();
    void ShowExpressFeedAd(float nowShowPosRatioForTop);
    void HideFeedAd();

    // The ad's width and top margin in screen pixels for a ratio.
    int ShowWidthPx() const;
    int ShowTopMarginPx(float ratio) const;

    ~FeedAd();

private:
    struct LoadListener;
    struct InteractionListener;
    friend struct LoadListener;
    friend struct InteractionListener;

    FeedAd() = default;
    void KeepAlive();
    void ShowHeldAd();
};
