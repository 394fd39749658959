/*
 * Sets up the ad services from a clean state for each test and clears the shared state again
 * afterwards. SetUp hooks counters into the bridge, the app hooks and the message bus; StartSdk
 * and StartAdMgr bring up the SDK and then the manager; Run moves both clocks in step. Changes to
 * settings_ belong before StartSdk, which hands them to the SDK.
 */
#include "tests/game/ads/AdFixture.h"

#include "engine/base/MessageBus.h"
#include "game/ads/AdHost.h"
#include "game/ads/AdToast.h"
#include "game/ads/SplashAd.h"
#include "game/core/Constant.h"
#include "game/net/Channel.h"

#include <algorithm>

namespace tq_ads_test {

void AdFixture::SetUp() {
    AdMgr::ResetServices();
    AdToast::SetShowSwitch(true);
    Channel::Reset();
    Channel::SplashUnitId = "887000001";
    Channel::RewardUnitId = "945000002";
    Channel::FeedUnitId = "945000003";
    Channel::InterstitialUnitId = "945000004";
    Channel::FullUnitId = "945000005";
    bridge_ = std::make_unique<engine::native::Bridge>(app_);
    bridge_->RegisterMethod("com.vumo.song.UMengManager", "UpdateEvent", [this](const engine::native::Args& args) {
        if (!args.empty()) events_.push_back(args[0].AsString());
        return engine::native::Value{};
    });
    AdHost::SetAppHooks([this] { ++adShows_; }, [this] { ++adCloses_; });
    engine::Bus().AddListener(Constant::MSG_SplashPlayerOver, [this] { ++splashOver_; });
    settings_.manualClock = true;
    settings_.seed = 5;
}

// The hooks and bus listeners capture this fixture, and the singleton points at its game_holder_,
// so none of them may outlive the test.
void AdFixture::TearDown() {
    AdMgr::ResetServices();
    sdk_.reset();
    AdHost::SetAppHooks({}, {});
    engine::Bus().Reset();
    engine::Singleton<GameMgr>::Clear(&game_holder_);
}

void AdFixture::StartSdk() {
    sdk_ = std::make_unique<sdk::AdSdk>(settings_);
    sdk_->Init();
}

AdMgr* AdFixture::StartAdMgr(bool hideMode, bool coldSplashUsed) {
    if (!sdk_) StartSdk();
    // The game manager has settled hide mode already (its own start-up is not under test here).
    // It stays out of the scene, so its own start-up does not run.
    game_ = &game_holder_;
    engine::Singleton<GameMgr>::Set(game_);
    game_->IsHideMode = hideMode;
    game_->IsHideModeInit = true;
    // A used-up count makes the cold start end at once, without a splash request.
    if (coldSplashUsed) SplashAd::loadedSplashCount = SplashAd::SplashCountCfg;
    ads_ = engine::Element::Create("AdMgr")->AddComponent<AdMgr>();
    return ads_;
}

void AdFixture::Run(double seconds, double frame) {
    // The 1e-9 stops rounding from adding a sliver of a frame; Run(0.12) steps 0.05, 0.05, 0.02.
    for (double t = 0; t < seconds - 1e-9; t += frame) {
        double dt = std::min(frame, seconds - t);
        if (sdk_) {
            // The SDK settles first, so that its queued callbacks are there for this frame's Step.
            sdk_->Advance(dt);
            ASSERT_TRUE(sdk_->WaitIdle());
        }
        app_.Step(dt);
    }
}

bool AdFixture::RunUntil(const std::function<bool()>& done, double seconds, double frame) {
    for (double t = 0; t < seconds; t += frame) {
        if (done()) return true;
        Run(frame, frame);
    }
    return done();
}

int AdFixture::Events(const std::string& id) const {
    return static_cast<int>(std::count(events_.begin(), events_.end(), id));
}

}  // namespace tq_ads_test
