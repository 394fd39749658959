// Hide mode and the ad manager's start-up.
#include "tests/game/ads/AdFixture.h"

#include "engine/base/MessageBus.h"
#include "game/ads/FeedAd.h"
#include "game/ads/FullAd.h"
#include "game/ads/InterstitalAd.h"
#include "game/ads/RewardAd.h"
#include "game/ads/SplashAd.h"
#include "game/core/Constant.h"

namespace tq_ads_test {
namespace {

using Wrapper = void (*)(AdMgr&, AdMgr::Action);

struct Entry {
    const char* name;
    Wrapper wrapper;
};

// Lambdas without captures convert to the plain function pointer in Entry, which lets one loop
// drive methods of different names. A new method that takes an action is covered only once it has
// a row here.
const Entry kActionWrappers[] = {
    {"ShowRewardAd", [](AdMgr& m, AdMgr::Action a) { m.ShowRewardAd(std::move(a)); }},
    {"AddHpAD", [](AdMgr& m, AdMgr::Action a) { m.AddHpAD(std::move(a)); }},
    {"RedAD", [](AdMgr& m, AdMgr::Action a) { m.RedAD(std::move(a)); }},
    {"GetWrongAD", [](AdMgr& m, AdMgr::Action a) { m.GetWrongAD(std::move(a)); }},
    {"RouleRewardAD", [](AdMgr& m, AdMgr::Action a) { m.RouleRewardAD(std::move(a)); }},
    {"DoubleReward", [](AdMgr& m, AdMgr::Action a) { m.DoubleReward(std::move(a)); }},
    {"DailyTaskReward", [](AdMgr& m, AdMgr::Action a) { m.DailyTaskReward(std::move(a)); }},
    {"LevelUpReward", [](AdMgr& m, AdMgr::Action a) { m.LevelUpReward(std::move(a)); }},
    {"ShowFullAd", [](AdMgr& m, AdMgr::Action a) { m.ShowFullAd(std::move(a)); }},
    {"ShowHotSplash", [](AdMgr& m, AdMgr::Action a) { m.ShowHotSplash(std::move(a)); }},
    {"ShowHalfAd", [](AdMgr& m, AdMgr::Action a) { m.ShowHalfAd(std::move(a)); }},
};

// Looks only at the instance pointers, so asking creates no service.
bool AnyService() {
    return RewardAd::_instance || FullAd::_instance || SplashAd::_instance || FeedAd::_instance || InterstitalAd::_instance;
}

// The cold splash is left unused on purpose: a splash would still be due, so its absence comes
// from hide mode and not from a spent count.
TEST_F(AdFixture, HideModeRunsEveryActionAtOnceAndShowsNothing) {
    StartAdMgr(/*hideMode*/ true, /*coldSplashUsed*/ false);
    EXPECT_TRUE(ads_->Initialised());
    for (const Entry& e : kActionWrappers) {
        int ran = 0;
        e.wrapper(*ads_, [&] { ++ran; });
        // Read straight after the call, with no frame between: the action runs synchronously.
        EXPECT_EQ(ran, 1) << e.name;
        e.wrapper(*ads_, nullptr);  // no action: nothing to run, nothing breaks
    }
    ads_->ShowExpressFeedAd(0.55f);
    ads_->HideFeedAd();
    // Six seconds give a load or splash started by mistake time to show itself.
    Run(6);
    EXPECT_FALSE(AnyService());
    EXPECT_FALSE(sdk_->Overlay().Showing());
    EXPECT_EQ(splashOver_, 0);  // hide mode does not wait for a splash
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(adShows_ + adCloses_, 0);
    EXPECT_EQ(ToastCount("请先加载广告") + ToastCount("广告正在加载中"), 0);
}

TEST_F(AdFixture, OutsideHideModeTheServicesStartWithTheColdSplash) {
    StartAdMgr(false, /*coldSplashUsed*/ false);
    EXPECT_NE(SplashAd::_instance, nullptr);
    EXPECT_NE(FullAd::_instance, nullptr);
    EXPECT_NE(RewardAd::_instance, nullptr);
    EXPECT_NE(FeedAd::_instance, nullptr);
    EXPECT_EQ(InterstitalAd::_instance, nullptr);
    // The manager's own pointer and the shared instance have to be the same object.
    EXPECT_EQ(ads_->_rewardAd, RewardAd::_instance.get());
    EXPECT_EQ(Events("splash-request"), 1);
    EXPECT_TRUE(log_.Contains("AdMgr 渠道 001 开屏广告位 887000001 激励视频广告位 945000002 信息流广告位 945000003 插屏广告位 945000004"));
    // An action is not run before its ad.
    int ran = 0;
    // Asked for right after start-up, before any video has loaded; in hide mode both actions would
    // have run at once.
    ads_->ShowFullAd([&] { ++ran; });
    ads_->DoubleReward([&] { ++ran; });
    Run(0.2);
    EXPECT_EQ(ran, 0);
}

// Built by hand because StartAdMgr settles hide mode before it creates the manager, and the wait
// would never be seen.
TEST_F(AdFixture, TheManagerWaitsForHideModeToBeSettled) {
    StartSdk();
    game_ = &game_holder_;
    engine::Singleton<GameMgr>::Set(game_);
    ads_ = engine::Element::Create("AdMgr")->AddComponent<AdMgr>();
    Run(2);
    EXPECT_FALSE(ads_->Initialised());
    EXPECT_FALSE(AnyService());
    game_->IsHideMode = false;
    // Both flags are set before the broadcast, since the manager starts inside it: the checks
    // below follow without a frame.
    game_->IsHideModeInit = true;
    engine::Bus().Broadcast(Constant::MSG_HideModeInitOver);
    EXPECT_TRUE(ads_->Initialised());
    EXPECT_NE(RewardAd::_instance, nullptr);
    EXPECT_EQ(Events("splash-request"), 1);
    engine::Bus().Broadcast(Constant::MSG_HideModeInitOver);  // a second one changes nothing
    EXPECT_EQ(Events("splash-request"), 1);
}

// The late path has to honour hide mode as well: the manager counts as initialised, yet no service
// exists three seconds after the message.
TEST_F(AdFixture, HideModeSettledLaterStillCreatesNothing) {
    StartSdk();
    game_ = &game_holder_;
    engine::Singleton<GameMgr>::Set(game_);
    ads_ = engine::Element::Create("AdMgr")->AddComponent<AdMgr>();
    game_->IsHideMode = true;
    game_->IsHideModeInit = true;
    engine::Bus().Broadcast(Constant::MSG_HideModeInitOver);
    Run(3);
    EXPECT_TRUE(ads_->Initialised());
    EXPECT_FALSE(AnyService());
}

}  // namespace
}  // namespace tq_ads_test
