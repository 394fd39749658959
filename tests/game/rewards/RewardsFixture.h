#pragma once
// The reward pages of the start-up chain, instantiated from their scene files, against a real
// server on a loopback port (the request layer's fixture), with stepped frames, a fixed clock and
// the game manager settled outside the scene.
#include "tests/game/net/ClientFixture.h"
#include "engine/base/Services.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "engine/native/AdSdk.h"
#include "engine/native/Bridge.h"
#include "engine/native/Browser.h"
#include "game/ads/AdMgr.h"
#include "game/ads/AdToast.h"
#include "game/ads/RewardAd.h"
#include "game/ads/SplashAd.h"
#include "game/net/SDKMgr.h"
#include "engine/scene/Element.h"
#include "engine/store/SettingsStore.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/GameRegistration.h"
#include "game/ui/Bindings.h"
#include "game/ui/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace tq_rewards_test {

class RewardsFixture : public tq_client_test::ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        UIBinding::RegisterBindingComponents();
        RegisterGameComponents();
        std::string error;
        engine::gfx::GraphicsOptions go;
        go.offscreen = true;
        go.spriteFolder = engine::SceneFiles::ContentRoot() + "/sprites";
        graphics_ = engine::gfx::Graphics::Create(go, &error);
        ASSERT_TRUE(graphics_) << error;
        gui_ = std::make_unique<engine::gui::GuiSystem>(app_, graphics_->renderer.get());
        UIBinding::MainThreadDispatchHelper::OnRuntimeMethodLoad(&app_);
        engine::Singleton<GameMgr>::Set(&game_);
        game_.IsHideModeInit = true;
        game_.IsHideMode = false;
        opener_ = std::make_shared<engine::native::RecordingUrlOpener>();
        engine::native::SetUrlOpener(opener_);
    }

    void TearDown() override {
        for (auto* e : pages_) engine::Destroy(e);
        pages_.clear();
        app_.Step(1.0 / 60);
        engine::native::SetUrlOpener(nullptr);
        AdMgr::ResetServices();
        sdk_.reset();
        bridge_.reset();
        engine::StopEverything(&game_);
        engine::Singleton<GameMgr>::Clear(&game_);
        UIBinding::MainThreadDispatchHelper::Shutdown();
        gui_.reset();
        graphics_.reset();
        engine::Bus().Reset();
        engine::CloseSettings();
        ClientFixture::TearDown();
    }

    // A copy of the page's scene file, live in the scene.
    engine::Element* AddPage(const std::string& scene) {
        std::string error;
        engine::Element* source = scenes_.Template(scene, &error);
        EXPECT_NE(source, nullptr) << error;
        if (!source) return nullptr;
        engine::Element* page = engine::Instantiate(source);
        pages_.push_back(page);
        app_.Step(1.0 / 60);
        return page;
    }

    // The ad manager with the desktop ad SDK on its manual clock (videos load and play only as
    // Run() advances it).
    void StartAds() {
        AdMgr::ResetServices();
        AdToast::SetShowSwitch(false);  // the SDK's debug toasts would hide the game's own
        Channel::RewardUnitId = "945000002";
        Channel::FeedUnitId = "945000003";
        Channel::FullUnitId = "945000005";
        bridge_ = std::make_unique<engine::native::Bridge>(app_);
        bridge_->RegisterMethod("com.vumo.song.UMengManager", "UpdateEvent", [this](const engine::native::Args& args) {
            if (!args.empty()) events_.push_back(args[0].AsString());
            return engine::native::Value{};
        });
        engine::native::ads::AdSdk::Settings settings;
        settings.manualClock = true;
        settings.seed = 5;
        sdk_ = std::make_unique<engine::native::ads::AdSdk>(settings);
        sdk_->Init();
        SplashAd::loadedSplashCount = SplashAd::SplashCountCfg;  // the cold-start splash is over
        sdkMgr_ = engine::Element::Create("SDKMgr")->AddComponent<SDKMgr>();
        adMgr_ = engine::Element::Create("AdMgr")->AddComponent<AdMgr>();
        pages_.push_back(sdkMgr_->element());
        pages_.push_back(adMgr_->element());
        ASSERT_TRUE(Run([] { return RewardAd::AdStat == AdStat::Complete; }, 10)) << "no video loaded";
    }

    // Frames of 1/20 s on both clocks (the ad SDK's and the loop's) until `done`, at most `seconds`.
    bool Run(const std::function<bool()>& done, double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            if (done()) return true;
            if (sdk_) {
                sdk_->Advance(0.05);
                EXPECT_TRUE(sdk_->WaitIdle());
            }
            client_->WaitForActivity(sdk_ ? 1 : 5);
            app_.Step(0.05);
        }
        return done();
    }
    void Run(double seconds) {
        Run([] { return false; }, seconds);
    }

    // The rewarded (or full-screen) video on screen plays to its end and the player closes it.
    void WatchVideo(engine::native::ads::OverlayKind kind = engine::native::ads::OverlayKind::RewardVideo) {
        ASSERT_TRUE(Run([this, kind] { return sdk_->Overlay().kind == kind; }, 3));
        Run(16);
        sdk_->PressClose();
        Run(0.5);
    }
    // The video is closed before its end: no reward.
    void SkipVideo() {
        ASSERT_TRUE(Run([this] { return sdk_->Overlay().kind == engine::native::ads::OverlayKind::RewardVideo; }, 3));
        Run(2);
        sdk_->PressClose();
        Run(0.5);
    }

    int Events(const std::string& id) const { return static_cast<int>(std::count(events_.begin(), events_.end(), id)); }

    // Game time in frames of 1/60 s.
    void Advance(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) app_.Step(1.0 / 60);
    }

    void Click(engine::Element* e) {
        ASSERT_NE(e, nullptr);
        gui_->ClickElement(e);
    }

    // The screen as the player sees it, saved as <name>.png when TQ_SHOTS names a folder.
    void Shot(const std::string& name) {
        app_.Step(1.0 / 60);
        if (const char* dir = std::getenv("TQ_SHOTS"); dir && *dir) {
            std::string error;
            EXPECT_TRUE(graphics_->renderer->SavePNG(std::string(dir) + "/" + name + ".png", &error)) << error;
        }
    }

    // Counts the broadcasts of a message without argument.
    int* Count(const char* message) {
        auto counter = std::make_shared<int>(0);
        counters_.push_back(counter);
        engine::Bus().AddListener(message, [counter] { ++*counter; });
        return counter.get();
    }

    std::string Site() const { return "http://127.0.0.1:" + std::to_string(port_); }

    engine::LogCapture log_;
    GameMgr game_;
    std::unique_ptr<engine::gfx::Graphics> graphics_;
    std::unique_ptr<engine::gui::GuiSystem> gui_;
    std::shared_ptr<engine::native::RecordingUrlOpener> opener_;
    std::vector<engine::Element*> pages_;
    std::unique_ptr<engine::native::Bridge> bridge_;
    std::unique_ptr<engine::native::ads::AdSdk> sdk_;
    SDKMgr* sdkMgr_ = nullptr;
    AdMgr* adMgr_ = nullptr;
    std::vector<std::string> events_;
    std::vector<std::shared_ptr<int>> counters_;
};

}  // namespace tq_rewards_test
