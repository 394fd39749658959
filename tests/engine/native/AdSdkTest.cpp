/*
 * Drives a simulated ad SDK through loading, showing, pressing and closing ads, and checks which
 * callbacks arrive, in what order and on which thread. The fixture owns an SDK with a hand-driven
 * clock and a recorder that takes the role of every listener. A test loads an ad, shows the handle
 * the recorder kept, moves the clock, presses buttons and compares the recorded names with the
 * overlay state. Callbacks run on the SDK's own thread, so results are read after the SDK has gone
 * idle. A table of injected faults covers the failure paths, and one test near the end runs on
 * real time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine/base/App.h"
#include "engine/native/AdSdk.h"
#include "engine/native/Bridge.h"

using namespace engine::native;
using namespace engine::native::ads;

namespace {

// Implements every listener; records each callback with the thread it came on.
struct Recorder : RewardVideoLoadListener,
                  RewardAdInteractionListener,
                  FullVideoLoadListener,
                  FullVideoInteractionListener,
                  SplashLoadListener,
                  SplashInteractionListener,
                  FeedLoadListener,
                  FeedInteractionListener,
                  InterstitialLoadListener,
                  InterstitialInteractionListener {
    // Guards the two vectors below, which the SDK thread fills while the test thread may be
    // reading. The ad handles are stored without it, so read them after WaitIdle.
    mutable std::mutex m;
    std::vector<std::string> names;
    std::vector<std::thread::id> threads;
    // The load callbacks store the handle before adding their name, so once a name such as
    // OnRewardVideoAdLoad is visible its handle has been set.
    std::shared_ptr<RewardVideoAd> reward;
    std::shared_ptr<FullVideoAd> full;
    std::shared_ptr<SplashAd> splash;
    std::vector<std::shared_ptr<NativeAd>> feed;
    std::shared_ptr<InterstitialAd> inter;

    void Add(std::string name) {
        // One lock covers both pushes, which keeps names[i] and threads[i] describing the same
        // callback.
        std::lock_guard l(m);
        names.push_back(std::move(name));
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> Names() const {
        // Returns a copy, so callers can search or compare it without holding the lock while
        // callbacks go on arriving.
        std::lock_guard l(m);
        return names;
    }
    bool Has(const std::string& n) const {
        // Searches a snapshot from Names(). Taking the lock here as well would deadlock, because
        // std::mutex is not recursive. Names must match in full, so "OnAdShow" does not match
        // "OnAdShowFailed:" with a code.
        auto v = Names();
        return std::find(v.begin(), v.end(), n) != v.end();
    }
    int Count(const std::string& n) const {
        auto v = Names();
        return static_cast<int>(std::count(v.begin(), v.end(), n));
    }

    void OnRewardVideoAdLoad(std::shared_ptr<RewardVideoAd> ad) override { reward = ad; Add("OnRewardVideoAdLoad"); }
    void OnRewardVideoAdCached() override { Add("OnRewardVideoAdCached"); }
    // Several listener interfaces share callbacks such as this one, and a single override serves
    // them all, so a recorded name does not tell which interface was called. The code is part of
    // the name, which lets tests tell one error from another.
    void OnError(int code, const std::string&) override { Add("OnError:" + std::to_string(code)); }
    void OnAdShow() override { Add("OnAdShow"); }
    void OnRewardVerify(bool v) override { Add(v ? "OnRewardVerify:true" : "OnRewardVerify:false"); }
    void OnAdClose() override { Add("OnAdClose"); }
    void OnViewRenderFail(int, const std::string&) override { Add("OnViewRenderFail"); }
    void OnVideoError(int, const std::string&) override { Add("OnVideoError"); }
    void OnAdShowFailed(int code, const std::string&) override { Add("OnAdShowFailed:" + std::to_string(code)); }
    void OnWaterfallRitFillFail(const std::string&) override { Add("OnWaterfallRitFillFail"); }
    void OnRewardVerifyFail() override { Add("OnRewardVerifyFail"); }
    void OnAdVideoBarClick() override { Add("OnAdVideoBarClick"); }
    void OnVideoComplete() override { Add("OnVideoComplete"); }
    void OnSkippedVideo() override { Add("OnSkippedVideo"); }
    void OnFullVideoAdLoad(std::shared_ptr<FullVideoAd> ad) override { full = ad; Add("OnFullVideoAdLoad"); }
    void OnFullVideoCached() override { Add("OnFullVideoCached"); }
    void OnSplashAdLoad(std::shared_ptr<SplashAd> ad) override { splash = ad; Add("OnSplashAdLoad"); }
    void OnSplashAdLoadTimeout() override { Add("OnSplashAdLoadTimeout"); }
    void OnAdSkip() override { Add("OnAdSkip"); }
    void OnAdTimeOver() override { Add("OnAdTimeOver"); }
    void OnAdClicked() override { Add("OnAdClicked"); }
    void OnFeedAdLoad(std::vector<std::shared_ptr<NativeAd>> ads) override {
        feed = ads;
        // The count is part of the name, so an empty fill ("OnFeedAdLoad:0") can be told from a
        // load that brought one ad.
        Add("OnFeedAdLoad:" + std::to_string(ads.size()));
    }
    void OnAdDismiss() override { Add("OnAdDismiss"); }
    void OnRenderSuccess(float, float) override { Add("OnRenderSuccess"); }
    void OnRenderFail(int, const std::string&) override { Add("OnRenderFail"); }
    void OnInterstitialLoad(std::shared_ptr<InterstitialAd> ad) override { inter = ad; Add("OnInterstitialLoad"); }
    void OnInterstitialShow() override { Add("OnInterstitialShow"); }
    void OnInterstitialShowFail(int, const std::string&) override { Add("OnInterstitialShowFail"); }
    void OnInterstitialClosed() override { Add("OnInterstitialClosed"); }
};

AdSdk::Settings Manual() {
    AdSdk::Settings s;
    // With the manual clock, SDK time moves by Advance alone, so a countdown of many seconds costs
    // no waiting and lands on exact values.
    s.manualClock = true;
    s.seed = 11;
    return s;
}

// Also serves as the default unit for the other formats. It leaves the timeout unset, which Load()
// makes up for when the format is splash.
AdUnit RewardUnit() {
    AdUnit u;
    u.slotType = 1;
    u.unitId = "900000001";
    u.rewardName = "coins";
    u.rewardAmount = 1;
    u.userId = "test";
    u.videoOption = NativeAdManager{}.GetRewardVideoOption();
    return u;
}

class AdSdkTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so sdk already exists. Without Init each load
    // would end in a NotInitialised error.
    AdSdkTest() { sdk.Init(); }

    // Lets SDK time pass and waits for its thread to finish what fell due.
    void Run(double seconds) {
        sdk.Advance(seconds);
        // A failed ASSERT returns from this helper alone. The calling test goes on with the
        // failure recorded.
        ASSERT_TRUE(sdk.WaitIdle());
    }

    // Starts a load with the shared recorder and returns after five SDK seconds, so the load
    // callbacks are already recorded and the handle is set if the load succeeded.
    void Load(AdFormat f, const AdUnit& unit = RewardUnit()) {
        switch (f) {
            case AdFormat::RewardVideo: sdk.LoadRewardVideoAd(unit, rec); break;
            case AdFormat::FullVideo: sdk.LoadFullVideoAd(unit, rec); break;
            case AdFormat::Splash: {
                AdUnit splash = unit;
                // The unit is copied so that the caller's stays unchanged. Four seconds is less
                // than the five run below, so an injected load time-out has also been reported by
                // the time Load returns.
                if (splash.timeout == 0) splash.timeout = 4;
                sdk.LoadSplashAd(splash, rec);
                break;
            }
            case AdFormat::Feed: sdk.LoadFeedAd(unit, rec, 300, 0); break;
            case AdFormat::Interstitial: sdk.LoadInterstitialAd(unit, rec); break;
            case AdFormat::Count: break;
        }
        Run(5);
    }
    // Shows what was loaded; true when there was something to show.
    bool Show(AdFormat f) {
        switch (f) {
            case AdFormat::RewardVideo: if (!rec->reward) return false; rec->reward->ShowRewardAd(rec); break;
            case AdFormat::FullVideo: if (!rec->full) return false; rec->full->ShowFullVideoAd(rec); break;
            case AdFormat::Splash: if (!rec->splash) return false; rec->splash->ShowSplashAd(rec); break;
            case AdFormat::Feed:
                if (rec->feed.empty()) return false;
                // ShowAd takes no listener, so it has to be set first or the show callbacks would
                // not reach the recorder.
                rec->feed[0]->SetInteractionListener(rec);
                // The size and position match the feed strip test once scaled to a 750 by 1334
                // layout: 926 * 750 / 1080 is about 643 and 1056 * 1334 / 1920 is about 734.
                rec->feed[0]->ShowAd(0, 643, 734);
                break;
            case AdFormat::Interstitial: if (!rec->inter) return false; rec->inter->ShowInterstitialAd(rec); break;
            case AdFormat::Count: return false;
        }
        // Processes the show without moving the clock, so a countdown read right after Show is
        // still at its full length.
        Run(0);
        return true;
    }

    AdSdk sdk{Manual()};
    std::shared_ptr<Recorder> rec = std::make_shared<Recorder>();
};

TEST_F(AdSdkTest, CallbacksComeFromTheSdkThreadAndReachTheMainThreadThroughTheBridge) {
    engine::App app;
    Bridge bridge(app);
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::thread::id> handled;
    struct HandOff : RewardVideoLoadListener {
        Bridge& bridge;
        std::vector<std::thread::id>& handled;
        // A default-constructed id stands for no thread, so it doubles as the mark for "not called
        // yet".
        std::thread::id called;
        HandOff(Bridge& b, std::vector<std::thread::id>& h) : bridge(b), handled(h) {}
        void OnRewardVideoAdLoad(std::shared_ptr<RewardVideoAd>) override {
            called = std::this_thread::get_id();
            // The lambda captures this and writes through a reference to a local of the test, so
            // it has to run while both are alive. The Step call below makes sure of that.
            bridge.Post([this] { handled.push_back(std::this_thread::get_id()); });
        }
    };
    auto listener = std::make_shared<HandOff>(bridge, handled);
    sdk.LoadRewardVideoAd(RewardUnit(), listener);
    Run(0.5);
    EXPECT_EQ(listener->called, std::thread::id{});  // the load takes its delay
    // Brings the total to 1.1 seconds. The load callback therefore falls due somewhere between 0.5
    // and 1.1 seconds.
    Run(0.6);
    EXPECT_NE(listener->called, mainThread);
    EXPECT_EQ(listener->called, sdk.ThreadId());
    // Although the SDK is idle, the posted work is still waiting, because the bridge runs it on
    // the main thread during App::Step.
    EXPECT_TRUE(handled.empty());
    app.Step(0.016);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], mainThread);
}

TEST_F(AdSdkTest, RewardIsVerifiedOnlyWhenTheCountdownFinished) {
    Load(AdFormat::RewardVideo);
    EXPECT_EQ(rec->Names(), (std::vector<std::string>{"OnRewardVideoAdLoad", "OnRewardVideoAdCached"}));
    ASSERT_TRUE(rec->reward->IsReady());
    Show(AdFormat::RewardVideo);
    // Showing uses the ad up at once, not when it is closed.
    EXPECT_FALSE(rec->reward->IsReady());
    AdOverlayState s = sdk.Overlay();
    EXPECT_EQ(s.kind, OverlayKind::RewardVideo);
    EXPECT_EQ(s.title, "广告");
    EXPECT_EQ(s.secondsLeft, 15);
    EXPECT_EQ(s.countdownText, "15秒");
    EXPECT_TRUE(s.close.visible);
    EXPECT_EQ(s.card, (engine::Rect{0, 0, 750, 1334}));
    EXPECT_EQ(rec->reward->Info().networkUnitId, "900000001");

    // 15 - 14 leaves one second, which pins the verification to the very end of the countdown and
    // not to some earlier point.
    Run(14);
    EXPECT_EQ(sdk.Overlay().secondsLeft, 1);
    EXPECT_FALSE(rec->Has("OnRewardVerify:true"));
    Run(1);
    EXPECT_TRUE(sdk.Overlay().finished);
    EXPECT_EQ(rec->Count("OnRewardVerify:true"), 1);
    EXPECT_TRUE(rec->Has("OnVideoComplete"));
    EXPECT_EQ(sdk.Overlay().kind, OverlayKind::RewardVideo);  // stays until closed

    // Pressing by position also checks that the reported close rectangle is where the overlay
    // takes the press. The press is handled on the SDK thread, so Run(0) must come before the
    // result is read.
    EXPECT_TRUE(sdk.PressAt(sdk.Overlay().close.rect.center()));
    Run(0);
    EXPECT_EQ(sdk.Overlay().kind, OverlayKind::None);
    auto names = rec->Names();
    EXPECT_EQ(names.back(), "OnAdClose");
    EXPECT_FALSE(rec->Has("OnSkippedVideo"));
    for (auto t : rec->threads) EXPECT_EQ(t, sdk.ThreadId());
}

TEST_F(AdSdkTest, EarlyCloseNeverVerifiesTheReward) {
    Load(AdFormat::RewardVideo);
    Show(AdFormat::RewardVideo);
    Run(5);
    EXPECT_EQ(sdk.Overlay().secondsLeft, 10);
    sdk.PressAt(sdk.Overlay().card.center());  // the ad body: a click, not a close
    Run(0);
    EXPECT_TRUE(rec->Has("OnAdVideoBarClick"));
    EXPECT_EQ(sdk.Overlay().kind, OverlayKind::RewardVideo);
    sdk.PressClose();
    Run(0);
    EXPECT_EQ(sdk.Overlay().kind, OverlayKind::None);
    // Reaches 35 seconds after the show, well past the 15 of the countdown, so a timer left
    // running by the close would show up in the checks below.
    Run(30);  // the countdown that would have run out
    EXPECT_TRUE(rec->Has("OnSkippedVideo"));
    EXPECT_TRUE(rec->Has("OnAdClose"));
    EXPECT_FALSE(rec->Has("OnRewardVerify:true"));
    // An early close gives no verdict at all, so a game must not wait for a negative verification
    // to learn that the reward is lost.
    EXPECT_FALSE(rec->Has("OnRewardVerify:false"));
    EXPECT_FALSE(rec->Has("OnVideoComplete"));
}

TEST_F(AdSdkTest, AnAdIsShownOnceAndOneFullScreenAdAtATime) {
    Load(AdFormat::RewardVideo);
    auto first = rec->reward;
    // Clears the slot so that the second handle can only come from the second load.
    rec->reward = nullptr;
    Load(AdFormat::RewardVideo);
    auto second = rec->reward;
    first->ShowRewardAd(rec);
    Run(0);
    second->ShowRewardAd(rec);  // the first is still on screen
    first->ShowRewardAd(rec);   // and was used already
    Run(0);
    EXPECT_EQ(rec->Count("OnAdShow"), 1);
    EXPECT_TRUE(rec->Has("OnAdShowFailed:" + std::to_string(ErrorCode::OverlayBusy)));
    EXPECT_TRUE(rec->Has("OnAdShowFailed:" + std::to_string(ErrorCode::AlreadyShown)));
    // It got OverlayBusy, not AlreadyShown, so it can still be shown once the first ad has gone.
    EXPECT_TRUE(second->IsReady());  // a refused show does not use the ad up
}

TEST_F(AdSdkTest, LoadsFailBeforeInitialisationAndInitIsABridgeCall) {
    // The fixture's SDK is already initialised, so this test needs one of its own.
    AdSdk fresh(Manual());
    auto r = std::make_shared<Recorder>();
    fresh.LoadRewardVideoAd(RewardUnit(), r);
    fresh.Advance(2);
    ASSERT_TRUE(fresh.WaitIdle());
    EXPECT_EQ(r->Names(), (std::vector<std::string>{"OnError:" + std::to_string(ErrorCode::NotInitialised)}));

    engine::App app;
    Bridge bridge(app);
    fresh.Register(bridge, "com.example.App");
    bridge.CallStatic("com.example.App", "InitAdSdk");
    // Holds straight after the call, with no Advance or WaitIdle, so initialisation is complete
    // when the bridge call returns.
    EXPECT_TRUE(fresh.Initialised());
    fresh.LoadRewardVideoAd(RewardUnit(), r);
    fresh.Advance(2);
    ASSERT_TRUE(fresh.WaitIdle());
    // The recorder still holds the earlier error, so this looks for the name instead of comparing
    // the whole list.
    EXPECT_TRUE(r->Has("OnRewardVideoAdLoad"));
}

TEST_F(AdSdkTest, FillRateIsSeededAndDeterministic) {
    // Builds a new SDK on each call, so the random sequence starts again from the seed and two
    // calls with the same rate can be compared.
    auto fills = [](double rate) {
        AdSdk::Settings s = Manual();
        s.fillRate = rate;
        s.seed = 99;
        AdSdk a(s);
        a.Init();
        auto r = std::make_shared<Recorder>();
        // All hundred loads are queued before the clock moves, and one Advance of two seconds
        // answers them. Each gives exactly one callback, a fill or an error, hence the size check
        // of 100.
        for (int i = 0; i < 100; ++i) a.LoadInterstitialAd(RewardUnit(), r);
        a.Advance(2);
        EXPECT_TRUE(a.WaitIdle());
        return r->Names();
    };
    auto half = fills(0.5);
    ASSERT_EQ(half.size(), 100u);
    int filled = static_cast<int>(std::count(half.begin(), half.end(), "OnInterstitialLoad"));
    // A wide band around the expected 50 checks that the rate has an effect without tying the test
    // to one random sequence.
    EXPECT_GT(filled, 30);
    EXPECT_LT(filled, 70);
    EXPECT_EQ(std::count(half.begin(), half.end(), "OnError:" + std::to_string(ErrorCode::NoFill)), 100 - filled);
    EXPECT_EQ(fills(0.5), half);  // same seed, same answers
    auto none = fills(0);
    EXPECT_EQ(std::count(none.begin(), none.end(), "OnInterstitialLoad"), 0);
}

// One injected failure per row: the callback it must produce and one that must not follow.
struct FaultCase {
    AdFormat format;
    Fault fault;
    // Both names are compared in full with recorded ones, including any code or count after the
    // colon. The pointers are not owned.
    const char* expected;
    // An empty string means that the row rules out no callback.
    const char* forbidden;
};

class AdFaultTest : public AdSdkTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(AdFaultTest, InjectedFailureProducesItsCallback) {
    const FaultCase& c = GetParam();
    // Injected before the load even when the fault belongs to the show or the end of the video. It
    // waits until the format reaches that stage.
    sdk.Inject(c.format, c.fault);
    Load(c.format);
    // Show returns false when the fault left nothing to show, as after LoadError or EmptyFill.
    // Otherwise 30 seconds outlasts the reward countdown of 15, so faults at the end of a video
    // also surface.
    if (Show(c.format)) {
        Run(30);
    }
    EXPECT_TRUE(rec->Has(c.expected)) << ::testing::PrintToString(rec->Names());
    if (c.forbidden[0]) {
        EXPECT_FALSE(rec->Has(c.forbidden)) << ::testing::PrintToString(rec->Names());
    }
    // used up: the next load and show of the format go through
    auto again = std::make_shared<Recorder>();
    // A fresh recorder keeps callbacks of the first round from being mistaken for new ones.
    rec = again;
    Load(c.format);
    EXPECT_FALSE(rec->Has(c.expected)) << ::testing::PrintToString(rec->Names());
}

// The table keeps c_str() pointers into these strings, so they need static lifetime and must not
// be changed.
const std::string kLoadFailed = "OnError:" + std::to_string(ErrorCode::LoadFailed);
const std::string kShowFailed = "OnAdShowFailed:" + std::to_string(ErrorCode::ShowFailed);

// Each row gives the format, the fault, the expected callback and the forbidden one. To add a
// fault, pick a forbidden name that would otherwise follow it: a failed reward video show, for
// example, must not be followed by OnAdShow.
INSTANTIATE_TEST_SUITE_P(
    Table, AdFaultTest,
    ::testing::Values(
        FaultCase{AdFormat::RewardVideo, Fault::LoadError, kLoadFailed.c_str(), "OnRewardVideoAdLoad"},
        FaultCase{AdFormat::RewardVideo, Fault::ShowFailed, kShowFailed.c_str(), "OnAdShow"},
        FaultCase{AdFormat::RewardVideo, Fault::RenderFail, "OnViewRenderFail", "OnAdShow"},
        FaultCase{AdFormat::RewardVideo, Fault::WaterfallFillFail, "OnWaterfallRitFillFail", ""},
        FaultCase{AdFormat::RewardVideo, Fault::VideoError, "OnVideoError", "OnRewardVerify:true"},
        FaultCase{AdFormat::RewardVideo, Fault::RewardVerifyFail, "OnRewardVerifyFail", "OnRewardVerify:true"},
        FaultCase{AdFormat::RewardVideo, Fault::RewardVerifyFalse, "OnRewardVerify:false", "OnRewardVerify:true"},
        FaultCase{AdFormat::RewardVideo, Fault::RewardVerifyTwice, "OnRewardVerify:true", "OnRewardVerify:false"},
        FaultCase{AdFormat::FullVideo, Fault::LoadError, kLoadFailed.c_str(), "OnFullVideoAdLoad"},
        FaultCase{AdFormat::FullVideo, Fault::ShowFailed, kShowFailed.c_str(), "OnAdShow"},
        FaultCase{AdFormat::FullVideo, Fault::RenderFail, "OnViewRenderFail", "OnAdShow"},
        FaultCase{AdFormat::FullVideo, Fault::VideoError, "OnVideoError", "OnVideoComplete"},
        FaultCase{AdFormat::FullVideo, Fault::WaterfallFillFail, "OnWaterfallRitFillFail", ""},
        FaultCase{AdFormat::Splash, Fault::LoadError, kLoadFailed.c_str(), "OnSplashAdLoad"},
        FaultCase{AdFormat::Splash, Fault::LoadTimeout, "OnSplashAdLoadTimeout", "OnSplashAdLoad"},
        FaultCase{AdFormat::Splash, Fault::ShowFailed, kShowFailed.c_str(), "OnAdShow"},
        FaultCase{AdFormat::Splash, Fault::WaterfallFillFail, "OnWaterfallRitFillFail", ""},
        FaultCase{AdFormat::Feed, Fault::LoadError, kLoadFailed.c_str(), "OnFeedAdLoad:1"},
        FaultCase{AdFormat::Feed, Fault::EmptyFill, "OnFeedAdLoad:0", "OnAdShow"},
        FaultCase{AdFormat::Feed, Fault::RenderFail, "OnRenderFail", "OnAdShow"},
        FaultCase{AdFormat::Interstitial, Fault::LoadError, kLoadFailed.c_str(), "OnInterstitialLoad"},
        FaultCase{AdFormat::Interstitial, Fault::ShowFailed, "OnInterstitialShowFail", "OnInterstitialShow"}));

// Skip and close take turns on a full-screen video: skip is offered while the countdown runs,
// close once it has finished. Either way the last callback is OnAdClose.
TEST_F(AdSdkTest, FullVideoSkipEndsItAndCloseComesOnlyAfterTheCountdown) {
    Load(AdFormat::FullVideo);
    Show(AdFormat::FullVideo);
    AdOverlayState s = sdk.Overlay();
    EXPECT_EQ(s.kind, OverlayKind::FullVideo);
    EXPECT_TRUE(s.skip.visible);
    EXPECT_FALSE(s.close.visible);
    sdk.PressClose();  // no close button yet
    Run(0);
    EXPECT_EQ(sdk.Overlay().kind, OverlayKind::FullVideo);
    sdk.PressAt(s.skip.rect.center());
    Run(0);
    EXPECT_EQ(sdk.Overlay().kind, OverlayKind::None);
    EXPECT_EQ(rec->Names().back(), "OnAdClose");
    EXPECT_TRUE(rec->Has("OnSkippedVideo"));

    // Starts a new list, so the exact comparison at the end covers the second run alone.
    rec = std::make_shared<Recorder>();
    Load(AdFormat::FullVideo);
    Show(AdFormat::FullVideo);
    Run(5);
    s = sdk.Overlay();
    EXPECT_TRUE(s.finished);
    EXPECT_TRUE(s.close.visible);
    EXPECT_FALSE(s.skip.visible);
    sdk.PressClose();
    Run(0);
    EXPECT_EQ(rec->Names(), (std::vector<std::string>{"OnFullVideoAdLoad", "OnFullVideoCached", "OnAdShow",
                                                      "OnVideoComplete", "OnAdClose"}));
}

TEST_F(AdSdkTest, ARepeatedVerificationArrivesTwice) {
    // The fault table only checks that a verification arrived. Here the count matters, since a
    // game that pays out on each callback would pay twice.
    sdk.Inject(AdFormat::RewardVideo, Fault::RewardVerifyTwice);
    Load(AdFormat::RewardVideo);
    ASSERT_TRUE(Show(AdFormat::RewardVideo));
    Run(30);
    const auto names = rec->Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "OnRewardVerify:true"), 2) << ::testing::PrintToString(names);
}

TEST_F(AdSdkTest, SplashEndsByItselfBySkipOrByLoadTimeOut) {
    AdUnit unit;
    unit.unitId = "900000002";
    unit.timeout = 4;
    // by itself
    Load(AdFormat::Splash, unit);
    Show(AdFormat::Splash);
    EXPECT_EQ(sdk.Overlay().kind, OverlayKind::Splash);
    EXPECT_TRUE(sdk.Overlay().skip.visible);
    // Still showing after four seconds and gone after five, which places the end of the splash
    // between the two.
    Run(4);
    EXPECT_FALSE(rec->Has("OnAdTimeOver"));
    Run(1);
    EXPECT_EQ(sdk.Overlay().kind, OverlayKind::None);
    EXPECT_EQ(rec->Names(), (std::vector<std::string>{"OnSplashAdLoad", "OnAdShow", "OnAdTimeOver", "OnAdClose"}));
    // by skip
    rec = std::make_shared<Recorder>();
    Load(AdFormat::Splash, unit);
    Show(AdFormat::Splash);
    sdk.PressSkip();
    // Runs well past the natural end, so the exact list also proves that OnAdTimeOver does not
    // follow a skip.
    Run(10);
    EXPECT_EQ(rec->Names(), (std::vector<std::string>{"OnSplashAdLoad", "OnAdShow", "OnAdSkip", "OnAdClose"}));
    // a load slower than the time-out
    rec = std::make_shared<Recorder>();
    sdk.SetLoadDelay(AdFormat::Splash, 6);
    // Calls the SDK directly because Load() would run five seconds at once and jump over the
    // four-second limit under test.
    sdk.LoadSplashAd(unit, rec);
    Run(3.9);
    EXPECT_TRUE(rec->Names().empty());
    // Reaches 13.9 seconds, past the time-out at 4 and the slow load at 6. The late ad is dropped,
    // so the time-out stays the only callback.
    Run(10);
    EXPECT_EQ(rec->Names(), (std::vector<std::string>{"OnSplashAdLoadTimeout"}));
}

TEST_F(AdSdkTest, FeedStripSitsAtTheTopMarginAndIsUsedOnce) {
    AdSdk::Settings s = Manual();
    s.screenWidthPx = 1080;
    s.screenHeightPx = 1920;
    AdSdk big(s);
    big.Init();
    AdUnit unit;
    unit.unitId = "900000003";
    big.LoadFeedAd(unit, rec, 300, 0);
    big.Advance(2);
    ASSERT_TRUE(big.WaitIdle());
    ASSERT_EQ(rec->feed.size(), 1u);
    auto ad = rec->feed[0];
    ad->SetInteractionListener(rec);
    // 300 * 1080 / 350 is 925.7, rounded up to 926 pixels. The top margin below comes to 1056
    // pixels.
    const int width = static_cast<int>(std::ceil(300.0 * 1080 / 350));
    const int top = static_cast<int>(std::ceil(1920 * 0.55));
    ad->ShowAd(0, width, top);
    big.Advance(0);
    ASSERT_TRUE(big.WaitIdle());
    AdOverlayState o = big.Overlay();
    EXPECT_EQ(o.kind, OverlayKind::None);  // the feed strip is not a full-screen overlay
    ASSERT_TRUE(o.feed.visible);
    // ShowAd takes screen pixels, while the overlay reports a layout of 750 by 1334: 1056 becomes
    // about 733.7 and 926 becomes about 643.1.
    EXPECT_NEAR(o.feed.rect.y, top * 1334.0 / 1920, 0.01);
    EXPECT_NEAR(o.feed.rect.width, width * 750.0 / 1080, 0.01);
    // Half of 750, so the strip is centred across the layout.
    EXPECT_NEAR(o.feed.rect.center().x, 375, 0.01);
    EXPECT_TRUE(rec->Has("OnRenderSuccess"));
    EXPECT_TRUE(rec->Has("OnAdShow"));

    EXPECT_FALSE(big.PressAt({375, 100}));  // above the strip: not the ad's
    EXPECT_TRUE(big.PressAt(o.feed.rect.center()));
    // Both presses are accepted before the SDK runs again. The first becomes the click and the
    // second the dismissal, checked together below.
    EXPECT_TRUE(big.PressAt(o.feed.close.rect.center()));
    big.Advance(0);
    ASSERT_TRUE(big.WaitIdle());
    EXPECT_TRUE(rec->Has("OnAdClicked"));
    EXPECT_TRUE(rec->Has("OnAdDismiss"));
    EXPECT_FALSE(big.Overlay().feed.visible);

    ad->ShowAd(0, width, top);  // a dismissed feed ad does not come back
    big.Advance(0);
    ASSERT_TRUE(big.WaitIdle());
    EXPECT_TRUE(rec->Has("OnRenderFail"));
    EXPECT_FALSE(big.Overlay().feed.visible);
}

TEST_F(AdSdkTest, HiddenFeedAdGivesNoDismissAndInterstitialCloses) {
    AdUnit unit;
    Load(AdFormat::Feed, unit);
    Show(AdFormat::Feed);
    ASSERT_TRUE(sdk.Overlay().feed.visible);
    rec->feed[0]->HideAd();
    Run(0);
    EXPECT_FALSE(sdk.Overlay().feed.visible);
    // OnAdDismiss reports a close by the user, so code that hides the ad itself must do its own
    // clean-up.
    EXPECT_FALSE(rec->Has("OnAdDismiss"));

    Load(AdFormat::Interstitial, unit);
    Show(AdFormat::Interstitial);
    AdOverlayState o = sdk.Overlay();
    EXPECT_EQ(o.kind, OverlayKind::Interstitial);
    EXPECT_TRUE(o.card.Contains(o.close.rect.center()));
    // A full-screen overlay takes presses everywhere, so they do not reach the game underneath.
    // The feed strip, by contrast, lets go of presses outside its rectangle.
    EXPECT_TRUE(sdk.PressAt({5, 5}));  // outside the card, still taken by the overlay
    sdk.PressAt(o.close.rect.center());
    Run(0);
    EXPECT_EQ(sdk.Overlay().kind, OverlayKind::None);
    EXPECT_TRUE(rec->Has("OnInterstitialClosed"));
    // Neither the press outside the card nor the one on the close button counts as a click on the
    // ad.
    EXPECT_FALSE(rec->Has("OnAdClicked"));
}

TEST_F(AdSdkTest, AutoCloseEndsAFinishedVideoForHeadlessRuns) {
    AdSdk::Settings s = Manual();
    s.autoCloseFinishedVideos = true;
    s.rewardCountdownSeconds = 3;
    AdSdk headless(s);
    headless.Init();
    headless.LoadRewardVideoAd(RewardUnit(), rec);
    headless.Advance(2);
    ASSERT_TRUE(headless.WaitIdle());
    rec->reward->ShowRewardAd(rec);
    // The show and the whole three-second countdown are handled in this single step, and the
    // overlay then closes without any press.
    headless.Advance(3);
    ASSERT_TRUE(headless.WaitIdle());
    EXPECT_EQ(headless.Overlay().kind, OverlayKind::None);
    auto names = rec->Names();
    // Guards the index below: size() is unsigned, so subtracting 2 from a shorter list would wrap
    // round to a huge value.
    ASSERT_GE(names.size(), 3u);
    // The verification comes before the close, so a listener that settles the reward in OnAdClose
    // already knows the result.
    EXPECT_EQ(names[names.size() - 2], "OnRewardVerify:true");
    EXPECT_EQ(names.back(), "OnAdClose");
}

TEST_F(AdSdkTest, OverlayIsDrawnThroughTheAttachedViewOnlyWhileShowing) {
    struct View : AdOverlayView {
        // Keeps a copy of every state drawn, so its size is the number of frames in which the
        // overlay was visible.
        std::vector<AdOverlayState> drawn;
        int hidden = 0;
        void Draw(const AdOverlayState& s) override { drawn.push_back(s); }
        void Hidden() override { ++hidden; }
    };
    engine::App app;
    auto view = std::make_shared<View>();
    sdk.AttachView(app, view);
    app.Step(0.016);
    EXPECT_TRUE(view->drawn.empty());
    EXPECT_EQ(view->hidden, 0) << "nothing was drawn, nothing to let go";
    Load(AdFormat::RewardVideo);
    Show(AdFormat::RewardVideo);
    app.Step(0.016);
    ASSERT_EQ(view->drawn.size(), 1u);
    EXPECT_EQ(view->drawn[0].kind, OverlayKind::RewardVideo);
    EXPECT_EQ(view->hidden, 0);
    // Closed: the first frame without it tells the view once.
    Run(5);
    sdk.PressClose();
    Run(0);
    ASSERT_EQ(sdk.Overlay().kind, OverlayKind::None);
    app.Step(0.016);
    // The second frame after the close shows that Hidden is called on the change, not on every
    // frame without an ad.
    app.Step(0.016);
    EXPECT_EQ(view->drawn.size(), 1u);
    EXPECT_EQ(view->hidden, 1);
    Load(AdFormat::RewardVideo);
    Show(AdFormat::RewardVideo);
    app.Step(0.016);
    ASSERT_EQ(view->drawn.size(), 2u);
    // Detached while the ad is still on screen, so the unchanged count below comes from the
    // detaching and not from a closed overlay.
    sdk.DetachView();
    app.Step(0.016);
    EXPECT_EQ(view->drawn.size(), 2u);
}

TEST(AdSdkRealClock, LoadsCompleteOnRealTime) {
    AdSdk::Settings s;
    // The array is indexed by the enum value. The short delay keeps this test quick, because the
    // clock is real here.
    s.loadDelaySeconds[static_cast<int>(AdFormat::RewardVideo)] = 0.05;
    AdSdk sdk(s);
    sdk.Init();
    auto rec = std::make_shared<Recorder>();
    sdk.LoadRewardVideoAd(RewardUnit(), rec);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for the later of the two callbacks, so both are recorded when the loop ends. The
    // five-second limit keeps a stuck load from hanging the test run.
    while (!rec->Has("OnRewardVideoAdCached") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(rec->Names(), (std::vector<std::string>{"OnRewardVideoAdLoad", "OnRewardVideoAdCached"}));
    EXPECT_NE(rec->threads[0], std::this_thread::get_id());
}

TEST(AdSdkOaid, QueryGivesTheConfiguredIdentifier) {
    AdSdk::Settings s;
    s.oaid = "a1b2c3";
    AdSdk sdk(s);
    // Constructing the SDK is enough to make it the current one. Neither this nor the identifier
    // query needs Init.
    EXPECT_EQ(AdSdk::Current(), &sdk);
    EXPECT_EQ(sdk.QueryOaid(), "a1b2c3");
    auto manager = sdk.GetNativeAdManager();
    ASSERT_TRUE(manager);
    // The two arguments differ, so the checks below would notice if express and muted were
    // swapped.
    VideoOption o = manager->GetVideoOption(false, true);
    EXPECT_FALSE(o.express);
    EXPECT_TRUE(o.muted);
}

}  // namespace
