// Full-screen videos, the splash at cold and hot start, the feed strip and the interstitial.
#include "tests/game/ads/AdFixture.h"

#include "game/ads/FeedAd.h"
#include "game/ads/FullAd.h"
#include "game/ads/InterstitalAd.h"
#include "game/ads/SplashAd.h"

#include <algorithm>
#include <optional>
#include <ostream>

namespace tq_ads_test {
namespace {

// GoogleTest accepts only letters, digits and underscores in a parameterised test's name, so "load
// time out" becomes "load_time_out".
std::string CaseName(std::string n) {
    std::replace(n.begin(), n.end(), ' ', '_');
    return n;
}

// ---- full-screen video -----------------------------------------------------------------------

class FullAdTest : public AdFixture {
protected:
    // A timeout fails the test but returns only from this helper; the calling test body carries
    // on.
    void LoadVideo() {
        ASSERT_TRUE(RunUntil([] { return FullAd::inst()->AdStat == AdStat::Complete; }, 10));
    }
    int closed_ = 0;
    std::function<void()> Close() {
        return [this] { ++closed_; };
    }
};

// The request is dropped, not queued: once the video has loaded, ten more seconds bring neither a
// show nor the action.
TEST_F(FullAdTest, ARequestDuringLoadingToastsAndNeverRunsItsCloseAction) {
    StartAdMgr();
    Run(1.0);
    ASSERT_EQ(FullAd::inst()->AdStat, AdStat::Loading);
    ads_->ShowFullAd(Close());
    EXPECT_EQ(DebugToastCount("全屏广告正在加载中"), 1);
    LoadVideo();
    Run(10);
    EXPECT_EQ(closed_, 0);
    EXPECT_EQ(adShows_, 0);
    EXPECT_FALSE(sdk_->Overlay().Showing());
}

// The unit id is the one SetUp put into Channel::FullUnitId, so a mix-up with another format's
// unit shows here.
TEST_F(FullAdTest, TheUnitAsksForAnExpressFullScreenVideo) {
    StartAdMgr();
    LoadVideo();
    Run(0.5);
    ads_->ShowFullAd(Close());
    Run(0.2);
    auto overlay = sdk_->Overlay();
    EXPECT_EQ(overlay.kind, sdk::OverlayKind::FullVideo);
    EXPECT_EQ(overlay.unitId, "945000005");
    EXPECT_TRUE(overlay.skip.visible);
}

struct FullEnd {
    const char* name;
    bool skip;  // skip, or watch to the end and close
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages
// instead of the raw bytes.
void PrintTo(const FullEnd& end, std::ostream* os) { *os << end.name; }

class FullAdEndTest : public FullAdTest, public ::testing::WithParamInterface<FullEnd> {};

TEST_P(FullAdEndTest, AClosedVideoRunsTheCloseActionOnce) {
    StartAdMgr();
    LoadVideo();
    ads_->ShowFullAd(Close());
    // Read before any frame has run: the show hook fires inside ShowFullAd itself.
    EXPECT_EQ(adShows_, 1);
    Run(0.2);
    ASSERT_EQ(sdk_->Overlay().kind, sdk::OverlayKind::FullVideo);
    if (GetParam().skip) {
        sdk_->PressSkip();
    } else {
        // Together with the 0.2 s above this takes the video to its end, so the close button is
        // what ends it.
        Run(5.2);
        sdk_->PressClose();
    }
    Run(0.3);
    EXPECT_EQ(closed_, 1);
    EXPECT_EQ(adCloses_, 1);
    EXPECT_FALSE(sdk_->Overlay().Showing());
    LoadVideo();  // the next one loads
    // Loading the replacement must not run the finished show's action again.
    EXPECT_EQ(closed_, 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, FullAdEndTest, ::testing::Values(FullEnd{"skipped", true}, FullEnd{"watched", false}),
                         [](const auto& info) { return CaseName(info.param.name); });

// The two ways of reporting an end part here: the app's close hook still runs, while the caller's
// action is left out because the video was not seen through.
TEST_F(FullAdTest, AVideoErrorClosesTheAdWithoutTheCloseAction) {
    StartAdMgr();
    LoadVideo();
    // Injected after the load and before the show, so the loaded video is the one that breaks.
    sdk_->Inject(sdk::AdFormat::FullVideo, sdk::Fault::VideoError);
    ads_->ShowFullAd(Close());
    Run(1.5);
    EXPECT_FALSE(sdk_->Overlay().Showing());
    EXPECT_EQ(adCloses_, 1);
    EXPECT_EQ(closed_, 0);
    LoadVideo();
}

// Both requests count on the same closed_, so a final 1 means that only the second one's action
// ran; the failed show's action is not kept for later.
TEST_F(FullAdTest, AFailedShowLoadsAFreshVideoForTheNextRequest) {
    StartAdMgr();
    LoadVideo();
    sdk_->Inject(sdk::AdFormat::FullVideo, sdk::Fault::ShowFailed);
    ads_->ShowFullAd(Close());
    Run(0.2);
    EXPECT_EQ(adCloses_, 1);
    EXPECT_EQ(closed_, 0);
    LoadVideo();  // the used-up video is replaced
    ads_->ShowFullAd(Close());
    Run(0.2);
    EXPECT_EQ(sdk_->Overlay().kind, sdk::OverlayKind::FullVideo);
    sdk_->PressSkip();
    Run(0.2);
    EXPECT_EQ(closed_, 1);
}

// ---- splash ----------------------------------------------------------------------------------

struct SplashEnd {
    const char* name;
    // Empty means that nothing is injected and the splash runs normally.
    std::optional<sdk::Fault> fault;
    bool skip;           // the player skips it on screen
    bool shown;          // it came on screen
    double notBefore;    // its end comes no earlier than this (seconds after the start)
};

// The times are lower bounds only; the upper bound is the 12 s limit in Drive.
const SplashEnd kSplashEnds[] = {
    {"time over", std::nullopt, false, true, 5.0},
    {"skipped", std::nullopt, true, true, 0.5},
    {"load error", sdk::Fault::LoadError, false, false, 1.0},  // 0.5 s load + 0.5 s retry
    {"load time out", sdk::Fault::LoadTimeout, false, false, 4.0},
    {"show failed", sdk::Fault::ShowFailed, false, false, 0.5},
};

void PrintTo(const SplashEnd& end, std::ostream* os) { *os << end.name; }

class SplashEndTest : public AdFixture, public ::testing::WithParamInterface<SplashEnd> {
protected:
    // Starts the splash and, for "skipped", skips it once it is on screen.
    void Drive(const std::function<bool()>& ended) {
        const SplashEnd& end = GetParam();
        bool skipped = false;
        double t = 0;
        // An end that never comes leaves the loop after 12 s and fails at the caller's count
        // check. The condition is tested before each frame, so endedAt_ is a whole number of 0.05
        // s steps.
        while (t < 12 && !ended()) {
            // Without the skipped flag the button would be pressed again in each frame in which
            // the splash is still up.
            if (end.skip && !skipped && sdk_->Overlay().kind == sdk::OverlayKind::Splash) {
                sdk_->PressSkip();
                skipped = true;
            }
            Run(0.05);
            t += 0.05;
        }
        endedAt_ = t;
    }
    double endedAt_ = 0;
};

TEST_P(SplashEndTest, EveryEndOfTheColdStartSplashEndsTheStartUpOnce) {
    const SplashEnd& end = GetParam();
    StartSdk();
    // The cold-start splash is requested inside StartAdMgr, so the SDK has to exist and hold the
    // fault before that call.
    if (end.fault) sdk_->Inject(sdk::AdFormat::Splash, *end.fault);
    StartAdMgr(false, /*coldSplashUsed*/ false);
    EXPECT_EQ(Events("splash-request"), 1);
    EXPECT_TRUE(log_.Contains(" ===> 加载开屏广告"));
    Drive([this] { return splashOver_ > 0; });
    EXPECT_EQ(splashOver_, 1) << end.name;
    // Adding 0.05 a hundred times may land just under 5.0; the 1e-6 absorbs that.
    EXPECT_GE(endedAt_ + 1e-6, end.notBefore) << end.name;
    EXPECT_EQ(SplashAd::loadedSplashCount, 1);
    EXPECT_EQ(Events("splash-show"), end.shown ? 1 : 0);
    // An empty optional never equals a fault, so the cases without one expect 0. A time-out and a
    // failed show do not count as "splash-failed" either.
    EXPECT_EQ(Events("splash-failed"), end.fault == sdk::Fault::LoadError ? 1 : 0);
    // Eight more seconds give a late second report time to arrive; the count has to stay at 1.
    Run(8);
    EXPECT_EQ(splashOver_, 1) << end.name;
    EXPECT_FALSE(SplashAd::onshow);
    EXPECT_EQ(sdk_->Overlay().kind, sdk::OverlayKind::None);
}

TEST_P(SplashEndTest, EveryEndOfAHotSplashRunsItsCloseActionOnce) {
    const SplashEnd& end = GetParam();
    StartSdk();
    StartAdMgr();
    Run(0.1);
    // The fault can wait until after StartAdMgr here: the cold splash is marked as used, so no
    // earlier splash request takes it.
    if (end.fault) sdk_->Inject(sdk::AdFormat::Splash, *end.fault);
    int closed = 0;
    ads_->ShowHotSplash([&] { ++closed; });
    Drive([&] { return closed > 0; });
    EXPECT_EQ(closed, 1) << end.name;
    Run(8);
    EXPECT_EQ(closed, 1) << end.name;
    EXPECT_EQ(splashOver_, 1);  // only the cold start's (already used) end
    // Zero even for the cases that come on screen: these two events belong to the cold start.
    EXPECT_EQ(Events("splash-request"), 0);
    EXPECT_EQ(Events("splash-show"), 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, SplashEndTest, ::testing::ValuesIn(kSplashEnds),
                         [](const auto& info) { return CaseName(info.param.name); });

TEST_F(AdFixture, ASecondColdStartCallOnlyBroadcastsTheEnd) {
    StartAdMgr(false, /*coldSplashUsed*/ false);
    ASSERT_TRUE(RunUntil([this] { return splashOver_ == 1; }, 10));
    SplashAd::inst()->LoadAndShowExpressSplashAdCool();
    // Checked before any frame: with the count used up, the call broadcasts the end directly. The
    // later checks show that it asked for no second splash.
    EXPECT_EQ(splashOver_, 2);
    Run(3);
    EXPECT_EQ(Events("splash-request"), 1);
    EXPECT_EQ(sdk_->Overlay().kind, sdk::OverlayKind::None);
    EXPECT_EQ(log_.Count(" ===> 加载开屏广告"), 3);  // start, its end, the second call
}

TEST_F(AdFixture, ASplashSkippedAndThenReportedClosedRunsItsCloseActionOnce) {
    // Has to be set before StartAdMgr, which creates the SDK from settings_.
    settings_.splashCloseAfterEnd = true;  // the SDK reports OnAdSkip and then OnAdClose
    StartAdMgr();
    int closed = 0;
    ads_->ShowHotSplash([&] { ++closed; });
    ASSERT_TRUE(RunUntil([] { return SplashAd::onshow; }, 3));  // the game heard of the show
    EXPECT_EQ(sdk_->Overlay().kind, sdk::OverlayKind::Splash);
    sdk_->PressSkip();
    Run(0.5);
    EXPECT_EQ(closed, 1);
    // The two toasts prove that both reports reached the game, so the single run above comes from
    // the game ignoring the second one.
    EXPECT_EQ(DebugToastCount("splash OnAdSkip"), 1);
    EXPECT_EQ(DebugToastCount("splash OnAdClose"), 1);
    EXPECT_FALSE(SplashAd::onshow);
}

// ---- feed ------------------------------------------------------------------------------------

class FeedAdTest : public AdFixture {
protected:
    // Complete means loaded, not visible: a loaded feed may wait unseen until a page asks for it.
    void LoadFeed() {
        ASSERT_TRUE(RunUntil([] { return FeedAd::inst()->feedAdStat == AdStat::Complete; }, 10));
    }
    bool StripVisible() const { return sdk_->Overlay().feed.visible; }
};

// The early request is remembered, so the strip appears without a second call. The position is
// rounded up: 1334 × 0.55 = 733.7 gives 734, and the width 642.86 gives 643.
TEST_F(FeedAdTest, AskedForBeforeItLoadedItShowsWhenItLoads) {
    StartAdMgr();
    ads_->ShowExpressFeedAd(0.55f);
    EXPECT_FALSE(StripVisible());
    ASSERT_TRUE(RunUntil([this] { return StripVisible(); }, 5));
    auto strip = sdk_->Overlay().feed;
    EXPECT_FLOAT_EQ(strip.rect.y, 734);       // ceiling(1334 × 0.55)
    EXPECT_FLOAT_EQ(strip.rect.width, 643);   // ceiling(300 × 750 / 350)
    EXPECT_EQ(FeedAd::inst()->feedAdStat, AdStat::Complete);
}

TEST_F(FeedAdTest, AHideBeforeTheLoadKeepsItHidden) {
    StartAdMgr();
    ads_->ShowExpressFeedAd(0.55f);
    // Still loading after 1.1 s, so the hide below cancels a waiting request, not a visible strip.
    Run(1.1);
    ASSERT_EQ(FeedAd::inst()->feedAdStat, AdStat::Loading);
    ads_->HideFeedAd();
    LoadFeed();
    Run(3);
    EXPECT_FALSE(StripVisible());
    ads_->ShowExpressFeedAd(0.55f);  // a later page still gets the ad that waited
    Run(0.2);
    EXPECT_TRUE(StripVisible());
}

struct FeedRatio {
    float asked;
    float top;  // canvas y of the strip
};

void PrintTo(const FeedRatio& r, std::ostream* os) { *os << "ratio " << r.asked; }

class FeedRatioTest : public FeedAdTest, public ::testing::WithParamInterface<FeedRatio> {};

TEST_P(FeedRatioTest, TheTopEdgeIsClampedToTheScreensMiddleBand) {
    StartAdMgr();
    LoadFeed();
    ads_->ShowExpressFeedAd(GetParam().asked);
    Run(0.2);
    ASSERT_TRUE(StripVisible());
    EXPECT_FLOAT_EQ(sdk_->Overlay().feed.rect.y, GetParam().top);
}

// The ratio is held between 0.1 and 0.8, then rounded up: 0.95 becomes 0.8, 1334 × 0.8 = 1067.2,
// top 1068; 0.05 becomes 0.1, 133.4, top 134. The limits themselves are listed to show that they
// give the same edges.
INSTANTIATE_TEST_SUITE_P(Ratios, FeedRatioTest,
                         ::testing::Values(FeedRatio{0.95f, 1068}, FeedRatio{0.05f, 134}, FeedRatio{0.55f, 734},
                                           FeedRatio{0.1f, 134}, FeedRatio{0.8f, 1068}));

TEST_F(FeedAdTest, TwoHidesInARowHideOnce) {
    StartAdMgr();
    LoadFeed();
    ads_->ShowExpressFeedAd(0.55f);
    Run(0.2);
    ASSERT_TRUE(StripVisible());
    ads_->HideFeedAd();
    Run(0.1);
    EXPECT_FALSE(StripVisible());
    EXPECT_EQ(FeedAd::inst()->expressNativeAd, nullptr);  // a shown ad is used once
    LoadFeed();                                            // the keep-alive brings a fresh one
    auto fresh = FeedAd::inst()->expressNativeAd;
    ASSERT_NE(fresh, nullptr);
    ads_->HideFeedAd();  // nobody shows it: nothing to hide, the fresh ad stays
    Run(0.2);
    // Comparing the object, not just the status, tells the untouched ad from a replacement that
    // has also loaded.
    EXPECT_EQ(FeedAd::inst()->expressNativeAd, fresh);
    EXPECT_EQ(FeedAd::inst()->feedAdStat, AdStat::Complete);
    EXPECT_TRUE(fresh->IsReady());
}

TEST_F(FeedAdTest, ALoadWithoutAnAdIsRetried) {
    StartSdk();
    // Injected before the manager starts, so its first feed load already comes back empty.
    sdk_->Inject(sdk::AdFormat::Feed, sdk::Fault::EmptyFill, 2);
    StartAdMgr();
    ads_->ShowExpressFeedAd(0.55f);
    // The error state has to be seen first; the strip then appears with no new request, so the one
    // above survives the failed load.
    ASSERT_TRUE(RunUntil([] { return FeedAd::inst()->feedAdStat == AdStat::Error; }, 3));
    ASSERT_TRUE(RunUntil([this] { return StripVisible(); }, 10));
}

// The hide must not create the service just to hide it, which is why the instance pointer is
// checked afterwards.
TEST_F(FeedAdTest, AHideWithoutAFeedServiceDoesNothing) {
    StartSdk();
    ads_ = nullptr;
    AdMgr mgr;  // never initialised: no feed service
    mgr.HideFeedAd();
    EXPECT_EQ(FeedAd::_instance, nullptr);
}

// ---- interstitial ----------------------------------------------------------------------------

TEST_F(AdFixture, AnInterstitialNeverLeavesItsCallerWaiting) {
    StartAdMgr();
    EXPECT_EQ(InterstitalAd::_instance, nullptr);  // not made at start-up
    int closed = 0;
    ads_->ShowHalfAd([&] { ++closed; });
    // With no ad ready the action runs inside the call, so the caller can go on. The same call
    // creates the service and starts the load awaited next.
    EXPECT_EQ(closed, 1);  // nothing loaded yet
    ASSERT_TRUE(RunUntil([] { return InterstitalAd::inst()->AdStat == AdStat::Complete; }, 5));
    ads_->ShowHalfAd([&] { ++closed; });
    Run(0.2);
    EXPECT_EQ(sdk_->Overlay().kind, sdk::OverlayKind::Interstitial);
    // Now an ad is on screen, so the second action waits for its close.
    EXPECT_EQ(closed, 1);
    sdk_->PressClose();
    Run(0.2);
    EXPECT_EQ(closed, 2);
    EXPECT_FALSE(sdk_->Overlay().Showing());
}

}  // namespace
}  // namespace tq_ads_test
