#pragma once
// The ad manager in a scene with the desktop ad SDK on a manual clock: the loop and the SDK are
// stepped together, SDK callbacks reach the game through the bridge's main-thread queue.
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/native/AdSdk.h"
#include "engine/native/Bridge.h"
#include "engine/scene/SceneRoot.h"
#include "game/ads/AdMgr.h"
#include "game/core/GameMgr.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tq_ads_test {

namespace sdk = engine::native::ads;

class AdFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings of the SDK made by StartSdk (tests change them first).
    sdk::AdSdk::Settings settings_;
    void StartSdk();
    // The ad manager joins the scene (hide mode is settled as `hideMode` says).
    AdMgr* StartAdMgr(bool hideMode = false, bool coldSplashUsed = true);

    // Lets `seconds` pass on both clocks, in frames of `frame`.
    void Run(double seconds, double frame = 0.05);
    // Runs frames until `done` (at most `seconds`); true when it came.
    bool RunUntil(const std::function<bool()>& done, double seconds = 30, double frame = 0.05);

    int Events(const std::string& id) const;
    int ToastCount(const std::string& text) const { return log_.Count("toast: " + text); }
    int DebugToastCount(const std::string& text) const { return log_.Count(std::string("[ad-toast] ") + text); }

    engine::LogCapture log_;
    engine::App app_;
    engine::SceneRoot scenes_{app_};
    std::unique_ptr<engine::native::Bridge> bridge_;
    std::unique_ptr<sdk::AdSdk> sdk_;
    GameMgr game_holder_;
    GameMgr* game_ = nullptr;
    AdMgr* ads_ = nullptr;
    std::vector<std::string> events_;
    int adShows_ = 0, adCloses_ = 0;
    int splashOver_ = 0;
    std::thread::id mainThread_ = std::this_thread::get_id();
};

}  // namespace tq_ads_test
