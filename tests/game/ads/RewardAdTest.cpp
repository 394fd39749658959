// The rewarded video: loading in the background, refusals while nothing is ready, and payment
// only after the SDK verified the reward.
#include "tests/game/ads/AdFixture.h"

#include "engine/base/MessageBus.h"
#include "game/ads/AdHost.h"
#include "game/ads/RewardAd.h"
#include "game/core/AppMgr.h"
#include "game/core/Constant.h"

#include <algorithm>
#include <optional>
#include <ostream>

namespace tq_ads_test {
namespace {


class RewardAdTest : public AdFixture {
protected:
    // Waits for a loaded video.
    void LoadVideo() {
        ASSERT_TRUE(RunUntil([] { return RewardAd::AdStat == AdStat::Complete; }, 10));
    }
    // The success action of a video: counts payments and the thread they ran on.
    std::function<void()> Pay() {
        return [this] {
            ++paid_;
            payThread_ = std::this_thread::get_id();
        };
    }
    int paid_ = 0;
    std::thread::id payThread_;
};

TEST_F(RewardAdTest, KeepAliveLoadsAVideoAndAnnouncesIt) {
    int loadOver = 0;
    engine::Bus().AddListener(Constant::MSG_RewardLoadOver, [&] { ++loadOver; });
    StartAdMgr();
    EXPECT_EQ(RewardAd::AdStat, AdStat::Null);
    Run(1.0);  // first keep-alive tick
    EXPECT_EQ(RewardAd::AdStat, AdStat::Loading);
    ASSERT_NE(RewardAd::inst()->mAdManager, nullptr);
    LoadVideo();
    EXPECT_EQ(loadOver, 1);
    ASSERT_NE(RewardAd::inst()->LoadedAd(), nullptr);
    const sdk::AdUnit& unit = RewardAd::inst()->LoadedAd()->Unit();
    EXPECT_EQ(unit.slotType, 1);
    EXPECT_EQ(unit.unitId, "945000002");
    EXPECT_EQ(unit.rewardName, "奖励");
    EXPECT_EQ(unit.rewardAmount, 1);
    EXPECT_EQ(unit.userId, "test");
    ASSERT_TRUE(unit.videoOption.has_value());
    EXPECT_EQ(DebugToastCount("OnRewardVideoAdLoad"), 1);
}

TEST_F(RewardAdTest, RequestsBeforeTheFirstLoadEndsAreRefusedAndPayNothing) {
    StartAdMgr();
    ads_->DoubleReward(Pay());  // nothing loaded yet: asks for a load
    EXPECT_EQ(ToastCount("请先加载广告"), 1);
    EXPECT_EQ(RewardAd::AdStat, AdStat::Loading);
    Run(0.5);
    ads_->AddHpAD(Pay());
    EXPECT_EQ(ToastCount("广告正在加载中"), 1);
    LoadVideo();
    Run(20);  // nothing was queued: no video shows, nothing is paid
    EXPECT_EQ(paid_, 0);
    EXPECT_FALSE(sdk_->Overlay().Showing());
    EXPECT_EQ(adShows_, 0);
}

TEST_F(RewardAdTest, AfterALoadErrorTheStateIsLoadingAgainWithinTwoTicks) {
    StartSdk();
    sdk_->Inject(sdk::AdFormat::RewardVideo, sdk::Fault::LoadError);
    StartAdMgr();
    ASSERT_TRUE(RunUntil([] { return RewardAd::AdStat == AdStat::Error; }, 5));
    EXPECT_EQ(DebugToastCount("OnRewardVideoAdLoadError-- code : 40001--message : load failed"), 1);
    ads_->RedAD(Pay());
    EXPECT_EQ(ToastCount("广告加载报错"), 1);
    bool loadingAgain = RunUntil([] { return RewardAd::AdStat == AdStat::Loading; }, 2.0);
    EXPECT_TRUE(loadingAgain);
    LoadVideo();
    EXPECT_EQ(paid_, 0);
}

// How a shown video ends, and whether the reward is paid.
struct VideoEnd {
    const char* name;
    std::optional<sdk::Fault> fault;
    double closeAfter;  // seconds after the show the player presses close (video: 15 s)
    int paid;
};

void PrintTo(const VideoEnd& end, std::ostream* os) { *os << end.name; }

class RewardVideoEndTest : public RewardAdTest, public ::testing::WithParamInterface<VideoEnd> {};

TEST_P(RewardVideoEndTest, OnlyAVerifiedRewardIsPaidOnceOnTheMainThread) {
    const VideoEnd& end = GetParam();
    StartSdk();
    StartAdMgr();
    LoadVideo();
    if (end.fault) sdk_->Inject(sdk::AdFormat::RewardVideo, *end.fault);
    ads_->DailyTaskReward(Pay());
    EXPECT_EQ(adShows_, 1);
    EXPECT_EQ(RewardAd::AdStat, AdStat::Loading);  // the next video loads at once
    Run(0.2);
    EXPECT_EQ(sdk_->Overlay().kind, sdk::OverlayKind::RewardVideo);
    Run(end.closeAfter);
    sdk_->PressClose();
    Run(0.5);
    EXPECT_FALSE(sdk_->Overlay().Showing());
    EXPECT_EQ(paid_, end.paid) << end.name;
    if (end.paid) {
        EXPECT_EQ(payThread_, mainThread_);
    }
    EXPECT_GE(adCloses_, 1);
    // A new video is ready for the next request.
    LoadVideo();
    Run(5);
    EXPECT_EQ(paid_, end.paid) << end.name;
}

INSTANTIATE_TEST_SUITE_P(Ends, RewardVideoEndTest,
                         ::testing::Values(VideoEnd{"watched", std::nullopt, 15.5, 1},
                                           VideoEnd{"closed early", std::nullopt, 4, 0},
                                           VideoEnd{"verified false", sdk::Fault::RewardVerifyFalse, 15.5, 0},
                                           VideoEnd{"verify failed", sdk::Fault::RewardVerifyFail, 15.5, 0},
                                           VideoEnd{"video error", sdk::Fault::VideoError, 3, 0}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST_F(RewardAdTest, ASkippedVideoToastsAndPaysNothing) {
    StartAdMgr();
    LoadVideo();
    ads_->LevelUpReward(Pay());
    Run(2);
    sdk_->PressClose();
    Run(0.5);
    EXPECT_EQ(paid_, 0);
    EXPECT_EQ(DebugToastCount("expressrewardAd OnSkippedVideo for Android"), 1);
    EXPECT_EQ(DebugToastCount("expressRewardAd close"), 1);
    EXPECT_EQ(DebugToastCount("verify:True"), 0);
}

TEST_F(RewardAdTest, EachVerifiedVideoPaysItsOwnAction) {
    StartAdMgr();
    int first = 0, second = 0;
    LoadVideo();
    ads_->RouleRewardAD([&] { ++first; });
    Run(16);
    sdk_->PressClose();
    LoadVideo();
    ads_->GetWrongAD([&] { ++second; });
    Run(16);
    sdk_->PressClose();
    Run(0.5);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(DebugToastCount("verify:True"), 2);
}

// The network repeats its verification of one show: the show pays once, and the next show pays
// again (the guard belongs to the show, not to the service).
TEST_F(RewardAdTest, ARepeatedVerificationOfOneShowPaysOnce) {
    StartSdk();
    StartAdMgr();
    LoadVideo();
    sdk_->Inject(sdk::AdFormat::RewardVideo, sdk::Fault::RewardVerifyTwice);
    ads_->ShowRewardAd(Pay());
    Run(16);
    sdk_->PressClose();
    Run(0.5);
    EXPECT_EQ(DebugToastCount("verify:True"), 2) << "both verifications reached the game";
    EXPECT_EQ(paid_, 1);
    EXPECT_EQ(payThread_, mainThread_);

    LoadVideo();
    ads_->ShowRewardAd(Pay());
    Run(16);
    sdk_->PressClose();
    Run(0.5);
    EXPECT_EQ(paid_, 2);
}

TEST_F(RewardAdTest, AShowThatFailsPaysNothingAndTheVideoIsReloaded) {
    StartSdk();
    StartAdMgr();
    LoadVideo();
    sdk_->Inject(sdk::AdFormat::RewardVideo, sdk::Fault::ShowFailed);
    ads_->ShowRewardAd(Pay());
    Run(0.3);
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "reward video show failed 40002"));
    EXPECT_EQ(adCloses_, 1);
    LoadVideo();
    Run(20);
    EXPECT_EQ(paid_, 0);
}

TEST_F(RewardAdTest, TheApplicationManagerKnowsWhileAVideoIsOnScreen) {
    AdHost::SetAppHooks({}, {});  // the real application manager this time
    StartAdMgr();
    auto* app = engine::Element::Create("AppMgr")->AddComponent<AppMgr>();
    LoadVideo();
    ads_->DoubleReward(Pay());
    Run(0.2);
    EXPECT_TRUE(app->showingAd);
    EXPECT_TRUE(log_.Contains(" 进入激励广告 "));
    Run(15.5);
    sdk_->PressClose();
    Run(0.2);
    EXPECT_FALSE(app->showingAd);
    EXPECT_TRUE(log_.Contains(" 进入退出广告 "));
    EXPECT_EQ(paid_, 1);
}

}  // namespace
}  // namespace tq_ads_test
