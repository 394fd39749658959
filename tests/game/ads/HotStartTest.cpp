// A return to the app: the application manager asks for the hot-start splash after 30 s away,
// and the ad services make sure it ends; a rewarded video on screen is not an absence.
#include "tests/game/ads/AdFixture.h"

#include "engine/base/Clock.h"
#include "engine/base/MessageBus.h"
#include "game/ads/AdHost.h"
#include "game/ads/RewardAd.h"
#include "game/ads/SplashAd.h"
#include "game/core/AppMgr.h"
#include "game/core/Constant.h"

namespace tq_ads_test {
namespace {

class HotStartTest : public AdFixture {
protected:
    void SetUp() override {
        AdFixture::SetUp();
        AdHost::SetAppHooks({}, {});  // the real application manager
        StartAdMgr();
        loadPage_ = engine::Element::Create("LoadPage");
        loadPage_->SetActive(false);
        game_->LoadPage = loadPage_;
        appMgr_ = engine::Element::Create("AppMgr")->AddComponent<AppMgr>();
        engine::Bus().Broadcast(Constant::MSG_DataInitOver);
        ASSERT_TRUE(appMgr_->isInit);
    }
    void TearDown() override {
        game_->LoadPage = nullptr;
        AdFixture::TearDown();
    }

    // The window loses the focus for `seconds` of wall-clock and loop time.
    void Away(double seconds) {
        appMgr_->OnApplicationFocus(false);
        clock_->AdvanceMs(static_cast<int64_t>(seconds * 1000));
        Run(0.1);
        appMgr_->OnApplicationFocus(true);
    }

    std::shared_ptr<engine::ManualClock> clock_ = std::make_shared<engine::ManualClock>(1'766'400'000'000);
    engine::ScopedClock scopedClock_{clock_};
    engine::Element* loadPage_ = nullptr;
    AppMgr* appMgr_ = nullptr;
};

TEST_F(HotStartTest, TwentyNineSecondsAwayLogTheLineAndShowNothing) {
    Away(29);
    EXPECT_TRUE(log_.Contains("相差秒数 29"));
    Run(2);
    EXPECT_FALSE(loadPage_->ActiveSelf());
    EXPECT_EQ(sdk_->Overlay().kind, sdk::OverlayKind::None);
}

TEST_F(HotStartTest, ThirtySecondsAwayShowTheHotSplashUntilItEnds) {
    Away(30);
    EXPECT_TRUE(loadPage_->ActiveSelf());  // the loading screen covers the game at once
    ASSERT_TRUE(RunUntil([] { return SplashAd::onshow; }, 3));
    EXPECT_EQ(sdk_->Overlay().kind, sdk::OverlayKind::Splash);
    sdk_->PressSkip();
    Run(0.3);
    EXPECT_FALSE(loadPage_->ActiveSelf());
    EXPECT_EQ(sdk_->Overlay().kind, sdk::OverlayKind::None);
    EXPECT_EQ(splashOver_, 1);  // only the cold start's
}

TEST_F(HotStartTest, AHotSplashThatFailsToLoadStillUncoversTheGame) {
    sdk_->Inject(sdk::AdFormat::Splash, sdk::Fault::LoadError);
    Away(45);
    EXPECT_TRUE(loadPage_->ActiveSelf());
    Run(1);
    EXPECT_FALSE(loadPage_->ActiveSelf());
}

TEST_F(HotStartTest, AnAbsenceDuringARewardedVideoIsTheVideosNotAReturn) {
    ASSERT_TRUE(RunUntil([] { return RewardAd::AdStat == AdStat::Complete; }, 10));
    int paid = 0;
    ads_->DoubleReward([&] { ++paid; });
    Run(0.2);
    ASSERT_TRUE(appMgr_->showingAd);
    Away(40);
    EXPECT_FALSE(appMgr_->showingAd);
    Run(16);
    sdk_->PressClose();
    Run(0.3);
    EXPECT_EQ(paid, 1);
    EXPECT_FALSE(loadPage_->ActiveSelf());
    EXPECT_FALSE(log_.Contains("满足热开屏条件"));
    EXPECT_FALSE(SplashAd::onshow);
}

}  // namespace
}  // namespace tq_ads_test
