#pragma once
// Desktop stand-in of an ad-mediation SDK: rewarded videos, full-screen videos, splash ads with a
// load time-out, native feed ads placed at a position, interstitials; the native ad manager with
// its video-option objects; the OAID query; ad-unit descriptions.
//
// Like a real SDK it runs on a thread of its own: every listener callback is called on that
// thread, never on the caller's, so the game must hand callbacks to the main thread (for example
// with Bridge::Post). Loads take a configurable delay and fill with a configurable rate (seeded).
// Shows put a full-screen overlay up (see AdOverlay.h): the game's client draws it and routes the
// player's presses to PressAt / PressClose / PressSkip.
//
// Time: the SDK thread runs on real time, or, with Settings::manualClock, only when Advance() is
// called, which is how tests drive it without sleeping (Advance then WaitIdle).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Math.h"
#include "engine/native/AdOverlay.h"

namespace engine {
class App;
}

namespace engine::native {
class Bridge;
}

namespace engine::native::ads {

enum class AdFormat { RewardVideo, FullVideo, Splash, Feed, Interstitial, Count };
const char* ToString(AdFormat format);

// Error codes the stand-in reports.
struct ErrorCode {
    static constexpr int NotInitialised = 40000;
    static constexpr int NoFill = 20001;
    static constexpr int LoadFailed = 40001;
    static constexpr int ShowFailed = 40002;
    static constexpr int RenderFailed = 40003;
    static constexpr int VideoFailed = 40004;
    static constexpr int AlreadyShown = 40005;
    static constexpr int OverlayBusy = 40006;
};

// The video-option object of the native ad manager.
struct VideoOption {
    bool express = false;
    bool muted = false;
    std::string network;  // the mediated network the option is for
};

// The SDK's native ad manager.
class NativeAdManager {
public:
    // The reward-video option (no arguments).
    VideoOption GetRewardVideoOption() const { return {true, false, "desktop"}; }
    // A video option with an express flag and a muted flag.
    VideoOption GetVideoOption(bool express, bool muted) const { return {express, muted, "desktop"}; }
};

// An ad-unit description, sent with each load.
struct AdUnit {
    int slotType = 0;
    std::string unitId;
    std::string rewardName;
    int rewardAmount = 0;
    std::string userId;
    std::optional<VideoOption> videoOption;
    bool express = false;            // express flag
    bool expressIfPossible = false;
    int imageWidth = 0, imageHeight = 0;
    float expressViewWidth = 0, expressViewHeight = 0;
    int timeout = 0;                 // splash load time-out, seconds; 0 = none
    int adCount = 1;                 // feed ads asked for
};

// What the mediation reports about the network that won, readable after a show.
struct AdInfo {
    std::string network;
    std::string priceEstimate;
    std::string networkUnitId;
};

class RewardVideoAd;
class FullVideoAd;
class SplashAd;
class NativeAd;
class InterstitialAd;

// ---- listeners (all called on the SDK thread) ---------------------------------------------------

struct RewardVideoLoadListener {
    virtual ~RewardVideoLoadListener() = default;
    virtual void OnRewardVideoAdLoad(std::shared_ptr<RewardVideoAd>) {}
    virtual void OnRewardVideoAdCached() {}
    virtual void OnError(int /*code*/, const std::string& /*message*/) {}
};

struct RewardAdInteractionListener {
    virtual ~RewardAdInteractionListener() = default;
    virtual void OnAdShow() {}
    virtual void OnRewardVerify(bool /*rewardVerify*/) {}
    virtual void OnAdClose() {}
    virtual void OnViewRenderFail(int /*code*/, const std::string& /*message*/) {}
    virtual void OnVideoError(int /*errCode*/, const std::string& /*errMsg*/) {}
    virtual void OnAdShowFailed(int /*errcode*/, const std::string& /*errorMsg*/) {}
    virtual void OnWaterfallRitFillFail(const std::string& /*fillFailMessageInfo*/) {}
    virtual void OnRewardVerifyFail() {}
    virtual void OnAdVideoBarClick() {}
    virtual void OnVideoComplete() {}
    virtual void OnSkippedVideo() {}
};

struct FullVideoLoadListener {
    virtual ~FullVideoLoadListener() = default;
    virtual void OnFullVideoAdLoad(std::shared_ptr<FullVideoAd>) {}
    virtual void OnFullVideoCached() {}
    virtual void OnError(int /*code*/, const std::string& /*message*/) {}
};

struct FullVideoInteractionListener {
    virtual ~FullVideoInteractionListener() = default;
    virtual void OnAdShow() {}
    virtual void OnAdClose() {}
    virtual void OnVideoError(int /*errCode*/, const std::string& /*errMsg*/) {}
    virtual void OnSkippedVideo() {}
    virtual void OnAdShowFailed(int /*errcode*/, const std::string& /*errorMsg*/) {}
    virtual void OnViewRenderFail(int /*code*/, const std::string& /*message*/) {}
    virtual void OnAdVideoBarClick() {}
    virtual void OnVideoComplete() {}
    virtual void OnWaterfallRitFillFail(const std::string& /*fillFailMessageInfo*/) {}
};

struct SplashLoadListener {
    virtual ~SplashLoadListener() = default;
    virtual void OnSplashAdLoad(std::shared_ptr<SplashAd>) {}
    virtual void OnError(int /*code*/, const std::string& /*message*/) {}
    // The load did not finish within the unit's time-out (no error follows).
    virtual void OnSplashAdLoadTimeout() {}
};

struct SplashInteractionListener {
    virtual ~SplashInteractionListener() = default;
    virtual void OnAdShow() {}
    virtual void OnAdSkip() {}
    virtual void OnAdClose() {}
    virtual void OnAdTimeOver() {}
    virtual void OnAdClicked() {}
    virtual void OnWaterfallRitFillFail(const std::string& /*fillFailMessageInfo*/) {}
    virtual void OnAdShowFailed(int /*errcode*/, const std::string& /*errorMsg*/) {}
};

struct FeedLoadListener {
    virtual ~FeedLoadListener() = default;
    virtual void OnFeedAdLoad(std::vector<std::shared_ptr<NativeAd>> /*nativeAds*/) {}
    virtual void OnError(int /*code*/, const std::string& /*message*/) {}
};

struct FeedInteractionListener {
    virtual ~FeedInteractionListener() = default;
    virtual void OnAdShow() {}
    virtual void OnAdClicked() {}
    virtual void OnAdDismiss() {}
    virtual void OnRenderSuccess(float /*width*/, float /*height*/) {}
    virtual void OnRenderFail(int /*code*/, const std::string& /*message*/) {}
};

struct InterstitialLoadListener {
    virtual ~InterstitialLoadListener() = default;
    virtual void OnInterstitialLoad(std::shared_ptr<InterstitialAd>) {}
    virtual void OnError(int /*code*/, const std::string& /*message*/) {}
};

struct InterstitialInteractionListener {
    virtual ~InterstitialInteractionListener() = default;
    virtual void OnInterstitialShow() {}
    virtual void OnInterstitialShowFail(int /*code*/, const std::string& /*message*/) {}
    virtual void OnAdClicked() {}
    virtual void OnInterstitialClosed() {}
};

// ---- loaded ads -----------------------------------------------------------------------------------

struct AdSdkCore;

class LoadedAd {
public:
    virtual ~LoadedAd() = default;
    AdFormat Format() const { return format_; }
    const AdUnit& Unit() const { return unit_; }
    uint64_t Id() const { return id_; }
    bool IsReady() const;   // loaded and not shown yet
    AdInfo Info() const;    // the winning network; empty before the show

    // Made by the SDK when a load fills.
    LoadedAd(std::weak_ptr<AdSdkCore> core, AdFormat format, AdUnit unit, uint64_t id)
        : core_(std::move(core)), format_(format), unit_(std::move(unit)), id_(id) {}

protected:
    std::weak_ptr<AdSdkCore> core_;
    AdFormat format_;
    AdUnit unit_;
    uint64_t id_;
    friend struct AdSdkCore;
};

class RewardVideoAd : public LoadedAd {
public:
    using LoadedAd::LoadedAd;
    void ShowRewardAd(std::shared_ptr<RewardAdInteractionListener> listener);
};

class FullVideoAd : public LoadedAd {
public:
    using LoadedAd::LoadedAd;
    void ShowFullVideoAd(std::shared_ptr<FullVideoInteractionListener> listener);
};

class SplashAd : public LoadedAd {
public:
    using LoadedAd::LoadedAd;
    void ShowSplashAd(std::shared_ptr<SplashInteractionListener> listener);
};

class NativeAd : public LoadedAd {
public:
    using LoadedAd::LoadedAd;
    void SetInteractionListener(std::shared_ptr<FeedInteractionListener> listener);
    // Shows the ad as a strip: `index` of the ad slot, width and top margin in screen pixels.
    void ShowAd(int index, int widthPx, int topMarginPx);
    void HideAd();  // takes the strip down (no callback)
};

class InterstitialAd : public LoadedAd {
public:
    using LoadedAd::LoadedAd;
    void ShowInterstitialAd(std::shared_ptr<InterstitialInteractionListener> listener);
};

// ---- the SDK ------------------------------------------------------------------------------------

// Failures a test can inject; each injected one is used up by the next matching point.
enum class Fault {
    LoadError,          // the load ends in OnError
    LoadTimeout,        // splash: the load runs past its time-out
    EmptyFill,          // feed: the load answers with an empty list
    ShowFailed,         // OnAdShowFailed / OnInterstitialShowFail instead of the show
    RenderFail,         // OnViewRenderFail (videos) / OnRenderFail (feed) instead of the show
    WaterfallFillFail,  // OnWaterfallRitFillFail reported before the show goes on
    VideoError,         // OnVideoError one second into the video; the overlay goes
    RewardVerifyFail,   // OnRewardVerifyFail instead of the verification at the end
    RewardVerifyFalse,  // OnRewardVerify(false) at the end
    RewardVerifyTwice   // OnRewardVerify(true) twice at the end (a network that repeats its callback)
};

class AdSdk {
public:
    struct Settings {
        double loadDelaySeconds[static_cast<int>(AdFormat::Count)] = {1.0, 1.0, 0.5, 0.5, 1.0};
        double fillRate = 1.0;  // 0…1, drawn from the seeded generator per load
        uint64_t seed = 1;
        int rewardCountdownSeconds = 15;
        int fullCountdownSeconds = 5;
        int splashSeconds = 5;
        bool splashCloseAfterEnd = true;     // a skipped or timed-out splash also reports OnAdClose
        bool autoCloseFinishedVideos = false;  // headless runs: close a video once it finished
        int screenWidthPx = 750;   // the screen the feed ad's pixel sizes refer to
        int screenHeightPx = 1334;
        std::string oaid = "00000000-0000-0000-0000-000000000000";
        bool manualClock = false;
        OverlayTexts texts;
    };

    explicit AdSdk(Settings settings);
    AdSdk();
    ~AdSdk();  // stops the SDK thread; callbacks not yet made are dropped
    AdSdk(const AdSdk&) = delete;
    AdSdk& operator=(const AdSdk&) = delete;

    // The most recently created SDK that is alive (the one the game's ad services use).
    static AdSdk* Current();

    // Registers the static "InitAdSdk" of the application class the wiring names.
    void Register(Bridge& bridge, const std::string& className);
    void Init();
    bool Initialised() const;

    std::shared_ptr<NativeAdManager> GetNativeAdManager() const { return manager_; }
    std::string QueryOaid() const;

    void LoadRewardVideoAd(const AdUnit& unit, std::shared_ptr<RewardVideoLoadListener> listener);
    void LoadFullVideoAd(const AdUnit& unit, std::shared_ptr<FullVideoLoadListener> listener);
    void LoadSplashAd(const AdUnit& unit, std::shared_ptr<SplashLoadListener> listener);
    void LoadFeedAd(const AdUnit& unit, std::shared_ptr<FeedLoadListener> listener, int width, int height);
    void LoadInterstitialAd(const AdUnit& unit, std::shared_ptr<InterstitialLoadListener> listener);

    // ---- the overlay (any thread) ----
    AdOverlayState Overlay() const;
    // A press in canvas coordinates: close/skip buttons, the ad body (click), the feed strip.
    // True when the overlay took the press (a full-screen overlay takes every press).
    bool PressAt(Vector2 canvasPoint);
    void PressClose();
    void PressSkip();
    // Draws the overlay through `view` in the app's Render phase, after everything else.
    void AttachView(App& app, std::shared_ptr<AdOverlayView> view);
    void DetachView();

    // ---- tests ----
    void Inject(AdFormat format, Fault fault, int times = 1);
    void SetFillRate(double rate);
    void SetLoadDelay(AdFormat format, double seconds);
    // Manual clock only: lets `seconds` of SDK time pass (the SDK thread runs what falls due).
    void Advance(double seconds);
    // Waits (bounded) until the SDK thread has nothing due; false on time-out.
    bool WaitIdle(double maxSeconds = 5);
    std::thread::id ThreadId() const;

private:
    std::shared_ptr<AdSdkCore> core_;
    std::shared_ptr<NativeAdManager> manager_ = std::make_shared<NativeAdManager>();
    App* viewApp_ = nullptr;
    int viewHook_ = 0;
    AdSdk* previous_ = nullptr;
};

}  // namespace engine::native::ads
