#pragma once
// The splash ad: once at cold start (its end broadcasts MSG_SplashPlayerOver, which the start-up
// waits for) and on a return to the app (hot start: its end runs the caller's close action).
// Every end of a splash counts: closed, skipped, timed out, failed to load or to show, or a load
// that ran past its time-out.
#include "engine/native/AdSdk.h"

#include <functional>
#include <memory>

class SplashAd : public std::enable_shared_from_this<SplashAd> {
public:
    using Action = std::function<void()>;

    // Load time-out handed to the SDK (its unit: seconds).
    static constexpr int LoadTimeout = 4;

    // Cold-start splashes loaded or failed in this run, and how many a run allows.
    static int loadedSplashCount;
    static int SplashCountCfg;
    // A splash is on screen.
    static bool onshow;

    static std::shared_ptr<SplashAd> _instance;
    static SplashAd* inst();
    static void Reset();  // tests: also zeroes the run's splash count

    // Cold start: shows the run's splash, or, once it was used, broadcasts MSG_SplashPlayerOver.
    void LoadAndShowExpressSplashAdCool();
    // Hot start: closeAction runs once when the splash ends, however it ends.
    void LoadAndShowExpressSplashAdHot(Action closeAction);
    void ShowSplashAd(std::shared_ptr<engine::native::ads::SplashAd> ad, bool isFirst, Action closeAction);

    ~SplashAd();

private:
    struct LoadListener;
    struct ShowListener;
    friend struct LoadListener;
    friend struct ShowListener;

    SplashAd() = default;
    engine::native::ads::AdUnit Unit() const;
    void LoadSplash(bool isFirst, Action closeAction);
};
