#pragma once
// The interstitial: created on first use only (no page shows one today). Unlike the full-screen
// video a request never leaves its caller waiting: when nothing is ready, or the show fails, the
// close action runs at once.
#include "engine/native/AdSdk.h"
#include "game/ads/AdStat.h"

#include <functional>
#include <memory>

class InterstitalAd : public std::enable_shared_from_this<InterstitalAd> {
public:
    using Action = std::function<void()>;

    ::AdStat AdStat = ::AdStat::Null;
    Action _closeAction;

    static std::shared_ptr<InterstitalAd> _instance;
    static InterstitalAd* inst();
    static void Reset();  // tests

    std::shared_ptr<engine::native::ads::NativeAdManager> mAdManager;

    void LoadInterstitalAd();
    void ShowInterstitalAd(Action closeAction);

    ~InterstitalAd();

private:
    struct LoadListener;
    struct InteractionListener;
    friend struct LoadListener;
    friend struct InteractionListener;

    InterstitalAd() = default;
    void KeepAlive();
    void RunClose();

    std::shared_ptr<engine::native::ads::InterstitialAd> loadedAd_;
};
