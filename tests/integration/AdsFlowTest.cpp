// Advertising in the running game against the real server with ads on: the cold-start splash
// ends the start-up wait, a return after 30 s or more covers the game with the hot-start splash
// and resumes the song when it ends, and the time spent in a rewarded video is not an absence.
#include "tests/integration/StartupHarness.h"

#include "engine/base/Clock.h"
#include "game/ads/AdHost.h"
#include "game/ads/AdMgr.h"
#include "game/ads/RewardAd.h"
#include "game/ads/SplashAd.h"
#include "game/audio/RequestMusic.h"
#include "game/core/AppMgr.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tq_integration {
namespace {

namespace sdk = engine::native::ads;

// 2025-12-22 10:40:00 UTC, shown on a device at UTC+8.
constexpr int64_t kStartMs = 1'766'400'000'000;

// How a splash ends: the player skips it, or its display time runs out on the stand-in's clock.
enum class SplashEnd { Skip, OwnTime };

const char* ToString(SplashEnd end) { return end == SplashEnd::Skip ? "Skip" : "OwnTime"; }

class AdsFlowTest : public StartupHarness {
protected:
    void SetUp() override {
        AdMgr::ResetServices();
        AdHost::SetAppHooks({}, {});  // the scene's own application manager
    }

    void TearDown() override {
        for (auto& h : listeners_) engine::Bus().RemoveListener(h);
        listeners_.clear();
        AdMgr::ResetServices();
        StartupHarness::TearDown();
    }

    // One frame of `dt` on both clocks: the ad SDK's manual clock and the loop.
    void AdFrame(double dt = 1.0 / 60) {
        ads_->Advance(dt);
        ASSERT_TRUE(ads_->WaitIdle());
        if (http_) http_->WaitForActivity(2);
        app_.Step(dt);
        gameSeconds_ += dt;
        if (onFrame_) onFrame_();
    }

    // Frames of `dt` until `done`, for at most `seconds` of game time (see RunUntil).
    bool RunAds(const std::function<bool()>& done, double seconds = 15, double dt = 1.0 / 60) {
        const double start = gameSeconds_;
        const auto cap = std::chrono::steady_clock::now() + std::chrono::duration<double>(60 + 10 * seconds);
        while (gameSeconds_ - start < seconds && std::chrono::steady_clock::now() < cap) {
            AdFrame(dt);
            if (done()) return true;
        }
        return done();
    }

    // `seconds` of both clocks in frames of 0.1 s (waits where nothing is looked at per frame).
    void Pass(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) AdFrame(0.1);
    }

    sdk::OverlayKind Overlay() const { return ads_->Overlay().kind; }
    bool SplashOnScreen() const { return Overlay() == sdk::OverlayKind::Splash && SplashAd::onshow; }

    // Normal-mode start-up with its cold-start splash, up to MSG_DataInitOver. Records the order
    // in which the splash showed, ended and the data arrived.
    void StartUp(SplashEnd end = SplashEnd::Skip) {
        StartServer(/*hideMode=*/false);
        Launch();
        listeners_.push_back(engine::Bus().AddListener(Constant::MSG_SplashPlayerOver, [this] {
            order_.push_back("over");
            requestsAtSplashOver_.push_back(HttpHandler::id);
        }));
        listeners_.push_back(
            engine::Bus().AddListener(Constant::MSG_DataInitOver, [this] { order_.push_back("data"); }));
        onFrame_ = [this] {
            if (SplashOnScreen() && (order_.empty() || order_.back() != "shown")) order_.push_back("shown");
        };
        ASSERT_TRUE(RunAds([&] { return SplashOnScreen(); })) << "the cold-start splash never showed";
        const double shownAt = gameSeconds_;
        // It stays up until it ends: the start-up waits meanwhile.
        for (int i = 0; i < 60; ++i) AdFrame();
        ASSERT_TRUE(SplashOnScreen());
        EXPECT_EQ(dataInitOverCount_, 0);
        EXPECT_EQ(HttpHandler::id, 0);
        if (end == SplashEnd::Skip) ads_->PressSkip();
        ASSERT_TRUE(RunAds([&] { return !SplashOnScreen(); }, 15, 0.05));
        splashSeconds_ = gameSeconds_ - shownAt;
        ASSERT_TRUE(RunAds([&] { return dataInitOverCount_ == 1; }, 25, 0.05));
        onFrame_ = nullptr;
        app_mgr_ = AppMgr::Instance();
        ASSERT_NE(app_mgr_, nullptr);
        ASSERT_TRUE(app_mgr_->isInit);
    }

    // The window loses the focus for `seconds` of wall-clock time, with a few frames meanwhile.
    void Away(int64_t seconds) {
        app_mgr_->OnApplicationFocus(false);
        clock_->AdvanceMs(seconds * 1000);
        for (int i = 0; i < 3; ++i) AdFrame();
        app_mgr_->OnApplicationFocus(true);
    }

    // Plays the first level song (three seconds' wait for the first one).
    void PlayLevelSong() {
        auto* music = RequestMusic::Instance();
        ASSERT_NE(music, nullptr);
        ASSERT_TRUE(RunAds([&] { return music->IsLoadDone; }, 20, 0.05));
        game_->PlayMusic();
        ASSERT_TRUE(RunAds([&] { return music->IsMusicPlaying(); }, 10, 0.05));
    }

    std::shared_ptr<engine::ManualClock> clock_ =
        std::make_shared<engine::ManualClock>(kStartMs, engine::TimeZone::Fixed(480));
    engine::ScopedClock scopedClock_{clock_};
    std::vector<engine::ListenerHandle> listeners_;
    std::vector<std::string> order_;
    std::vector<int> requestsAtSplashOver_;
    AppMgr* app_mgr_ = nullptr;
    double gameSeconds_ = 0;    // loop time stepped by AdFrame
    double splashSeconds_ = 0;  // how long the cold-start splash was on screen
};

// ---- cold start ----------------------------------------------------------------------------------

class ColdSplashTest : public AdsFlowTest, public ::testing::WithParamInterface<SplashEnd> {};

TEST_P(ColdSplashTest, DataInitOverComesOnlyAfterTheSplashEnded) {
    engine::LogCapture log;
    StartUp(GetParam());
    ASSERT_FALSE(HasFatalFailure());
    // A skip ends it at once; otherwise it stays its 5 seconds.
    if (GetParam() == SplashEnd::Skip) EXPECT_LT(splashSeconds_, 1.0 + 0.15);
    else EXPECT_NEAR(splashSeconds_, 5.0, 0.15);
    EXPECT_FALSE(game_->IsHideMode);
    EXPECT_EQ(order_, (std::vector<std::string>{"shown", "over", "data"}));
    // Nothing was asked of the server before the splash was over.
    ASSERT_EQ(requestsAtSplashOver_.size(), 1u);
    EXPECT_EQ(requestsAtSplashOver_[0], 0);
    EXPECT_EQ(SplashAd::loadedSplashCount, 1);
    EXPECT_FALSE(SplashAd::onshow);
    EXPECT_EQ(Overlay(), sdk::OverlayKind::None);
    EXPECT_FALSE(game_->LoadPage->ActiveSelf());
    EXPECT_GT(UserInfo::PlayerID, 0);

    // A splash that ended by skip or time and then also reported its close ends the start once.
    Pass(2);
    EXPECT_EQ(dataInitOverCount_, 1);
    EXPECT_EQ(std::count(order_.begin(), order_.end(), "over"), 1);
    EXPECT_EQ(log.Count(" ===> 加载开屏广告"), 2);  // the load, then the end's broadcast
}

INSTANTIATE_TEST_SUITE_P(Ends, ColdSplashTest,
                         ::testing::Values(SplashEnd::Skip, SplashEnd::OwnTime),
                         [](const ::testing::TestParamInfo<SplashEnd>& info) { return ToString(info.param); });

// ---- hot start -------------------------------------------------------------------------------------

TEST_F(AdsFlowTest, ReturnAfter29SecondsLogsOnlyAndAfter30ShowsTheHotSplashThenResumesTheSong) {
    StartUp();
    ASSERT_FALSE(HasFatalFailure());
    PlayLevelSong();
    ASSERT_FALSE(HasFatalFailure());
    auto* music = RequestMusic::Instance();

    engine::LogCapture log;
    Away(29);
    EXPECT_TRUE(log.Contains(" 满足热开屏条件 记录时间 2025-12-22T18:40:00.0000000+08:00 当前时间 "
                             "2025-12-22T18:40:29.0000000+08:00 相差秒数 29"));
    Pass(2);
    EXPECT_FALSE(game_->LoadPage->ActiveSelf());
    EXPECT_EQ(Overlay(), sdk::OverlayKind::None);
    EXPECT_FALSE(SplashAd::onshow);
    EXPECT_FALSE(game_->hotTimmer.Active());
    EXPECT_TRUE(music->IsMusicPlaying());

    log.Clear();
    Away(30);
    EXPECT_TRUE(log.Contains(" 满足热开屏条件 记录时间 2025-12-22T18:40:29.0000000+08:00 当前时间 "
                             "2025-12-22T18:40:59.0000000+08:00 相差秒数 30"));
    // The loading screen covers the game at once, the song pauses, the bar starts from nothing.
    EXPECT_TRUE(game_->LoadPage->ActiveSelf());
    EXPECT_FALSE(music->IsMusicPlaying());
    EXPECT_FLOAT_EQ(Fill(), 0.0f);
    EXPECT_TRUE(game_->hotTimmer.Active());
    ASSERT_TRUE(RunAds([&] { return SplashOnScreen(); }, 5)) << "the hot splash never showed";
    EXPECT_EQ(SplashAd::loadedSplashCount, 1) << "a hot splash is not the run's cold one";

    // The splash runs out on its own clock; the cover stays until then, the song stays paused.
    Pass(4);
    EXPECT_TRUE(SplashOnScreen());
    EXPECT_TRUE(game_->LoadPage->ActiveSelf());
    EXPECT_FALSE(music->IsMusicPlaying());
    EXPECT_NEAR(Fill(), 0.10f, 1e-4);  // two ticks of the 2-second timer
    ASSERT_TRUE(RunAds([&] { return Overlay() == sdk::OverlayKind::None; }, 5));
    ASSERT_TRUE(RunAds([&] { return music->IsMusicPlaying(); }, 2)) << "the song did not resume";
    EXPECT_FALSE(game_->LoadPage->ActiveSelf());
    EXPECT_FALSE(game_->hotTimmer.Active());
    EXPECT_FALSE(SplashAd::onshow);
    EXPECT_EQ(dataInitOverCount_, 1);

    // A second return is handled the same way: the skip ends this one.
    Away(45);
    EXPECT_TRUE(game_->LoadPage->ActiveSelf());
    ASSERT_TRUE(RunAds([&] { return SplashOnScreen(); }, 5));
    ads_->PressSkip();
    ASSERT_TRUE(RunAds([&] { return !game_->LoadPage->ActiveSelf() && music->IsMusicPlaying(); }, 2));
    Pass(1);
    EXPECT_EQ(Overlay(), sdk::OverlayKind::None);
    EXPECT_TRUE(music->IsMusicPlaying());
}

TEST_F(AdsFlowTest, HotSplashWithoutTheSongPlayingLeavesItStopped) {
    StartUp();
    ASSERT_FALSE(HasFatalFailure());
    auto* music = RequestMusic::Instance();
    ASSERT_TRUE(RunAds([&] { return music->IsLoadDone; }, 20));
    ASSERT_FALSE(music->IsMusicPlaying());
    Away(30);
    ASSERT_TRUE(RunAds([&] { return SplashOnScreen(); }, 5));
    ads_->PressSkip();
    ASSERT_TRUE(RunAds([&] { return !game_->LoadPage->ActiveSelf(); }, 2));
    Pass(4);  // longer than the first song's 3-second wait
    EXPECT_FALSE(music->IsMusicPlaying());
}

// ---- rewarded video ----------------------------------------------------------------------------------

TEST_F(AdsFlowTest, ReturningFromARewardedVideoNeverShowsTheHotSplash) {
    StartUp();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(RunAds([] { return RewardAd::AdStat == AdStat::Complete; }, 10));
    auto* adMgr = AdMgr::Instance();
    ASSERT_NE(adMgr, nullptr);
    int paid = 0;
    engine::LogCapture log;
    adMgr->DoubleReward([&] { ++paid; });
    ASSERT_TRUE(RunAds([&] { return Overlay() == sdk::OverlayKind::RewardVideo; }, 3));
    ASSERT_TRUE(app_mgr_->showingAd);

    // The video takes the screen (and the focus) for a minute.
    Away(60);
    EXPECT_FALSE(app_mgr_->showingAd);
    EXPECT_FALSE(log.Contains("满足热开屏条件"));
    EXPECT_FALSE(game_->LoadPage->ActiveSelf());
    Pass(16);  // the video's countdown runs out
    ads_->PressClose();
    ASSERT_TRUE(RunAds([&] { return Overlay() == sdk::OverlayKind::None; }, 3));
    Pass(0.5);
    EXPECT_EQ(paid, 1);
    EXPECT_FALSE(SplashAd::onshow);
    EXPECT_FALSE(game_->LoadPage->ActiveSelf());
    EXPECT_FALSE(log.Contains("满足热开屏条件"));
    EXPECT_FALSE(app_mgr_->showingAd);

    // The video's absence leaves nothing behind: the next real return is a hot start again.
    Away(30);
    EXPECT_TRUE(log.Contains("相差秒数 30"));
    EXPECT_TRUE(game_->LoadPage->ActiveSelf());
    ASSERT_TRUE(RunAds([&] { return SplashOnScreen(); }, 5));
    ads_->PressSkip();
    ASSERT_TRUE(RunAds([&] { return !game_->LoadPage->ActiveSelf(); }, 2));
}

}  // namespace
}  // namespace tq_integration
