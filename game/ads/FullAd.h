#pragma once
// Full-screen videos between levels and after sign-in. Keeps one video loaded (keep-alive of 1 s
// real time); a shown video runs the caller's close action when it is closed.
#include "engine/native/AdSdk.h"
#include "game/ads/AdStat.h"

#include <functional>
#include <memory>

class FullAd : public std::enable_shared_from_this<FullAd> {
public:
    using Action = std::function<void()>;

    // State of the full-screen video (declared first: inside the class the type is ::AdStat).
    ::AdStat AdStat = ::AdStat::Null;
    // Run when a shown video is closed; replaced by every show request.
    Action _closeAction;

    static std::shared_ptr<FullAd> _instance;
    static FullAd* inst();
    static void Reset();  // tests

    std::shared_ptr<engine::native::ads::NativeAdManager> mAdManager;

    void LoadFullscreenAd();
    void ShowFullscreenAd(Action closeAction);

    ~FullAd();

private:
    struct LoadListener;
    struct InteractionListener;
    friend struct LoadListener;
    friend struct InteractionListener;

    FullAd() = default;
    void KeepAlive();

    std::shared_ptr<engine::native::ads::FullVideoAd> loadedAd_;
};
