#pragma once
// The start-up of the game as the client wires it: a real server on a loopback port, the main
// scene drawn offscreen, a null audio device, the native bridge with the login and analytics
// stand-ins, and frames stepped by hand.
#include "tests/support/OffscreenGraphics.h"
#include "tests/support/TempDir.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/base/App.h"
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Image.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "engine/native/AdSdk.h"
#include "engine/native/Bridge.h"
#include "engine/native/StandIns.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "engine/store/SettingsStore.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/GameRegistration.h"
#include "game/core/UserInfo.h"
#include "game/net/Channel.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/rewards/AgreementPage.h"
#include "game/ui/Bindings.h"
#include "game/ui/MainThreadDispatcher.h"
#include "game/widgets/RenderTex.h"
#include "server/Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tq_integration {

using TempDir = tq_test_support::TempDir;

class StartupHarness : public ::testing::Test {
protected:
    // Starts the server (hide mode or ads on) and prepares a fresh device; the scene is loaded by
    // Launch() so a test can set persisted flags first.
    void StartServer(bool hideMode, const server::Clock* clock = nullptr) {
        engine::SetDataDir(dir_.Path() + "/client");
        engine::CloseSettings();
        UserInfo::Reset();
        ConfigInfo::Reset();
        Channel::Reset();
        Configuration::Reset();
        server::ServerSettings s;
        s.port = 0;
        s.dataDir = dir_.Path() + "/server";
        s.hideMode = hideMode;
        s.rules.seed = 7;
        if (configure_) configure_(s);
        server_ = std::make_unique<server::Server>(s, clock);
        auto err = server_->Start();
        ASSERT_FALSE(err.has_value()) << *err;
        Configuration::UseServer("http://127.0.0.1:" + std::to_string(server_->Port()));
        HttpHandler::Reset();
        HttpHandler::httpKey = server_->ServerKeys().httpKey;
        HttpHandler::AESKey = server_->ServerKeys().aesKey;
    }

    // A device past its first launch and first open: no novice pages, no agreement. Call after
    // StartServer (which picks the device's data folder) and before Launch.
    void MarkReturningDevice() {
        engine::Settings().SetInt("FirstOpen", 1);
        engine::Settings().SetInt("OpenGameCount", 2);
    }
    // Milliseconds of game time since the start, for a server clock that follows the game.
    int64_t GameMs() { return static_cast<int64_t>(app_.GetTime().unscaledTime * 1000); }

    void Launch() {
        std::string error;
        graphics_ = tq_test_support::OffscreenGraphics(&error);
        ASSERT_TRUE(graphics_) << error;
        mixer_ = engine::AudioMixer::Create();
        audio_ = std::make_unique<engine::NullAudioDevice>(mixer_, &app_);
        http_ = std::make_unique<engine::net::HttpClient>(app_);
        bridge_ = std::make_unique<engine::native::Bridge>(app_);
        wx_ = std::make_unique<engine::native::LoginStandIn>(
            *bridge_, engine::native::LoginStandIn::Settings{SDKMgr::ReceiverName, SDKMgr::LoginCallbackName, "", 0.5, 3, ""});
        wx_->Register(SDKMgr::WXClass);
        umeng_ = std::make_unique<engine::native::AnalyticsStandIn>(
            engine::native::AnalyticsStandIn::Settings{"", "analytics.jsonl", "UMengInit", "UpdateEvent", {}});
        umeng_->Register(*bridge_, SDKMgr::UMengClass);
        // The ad SDK runs on its manual clock: nothing of it happens unless a test advances it,
        // so the cold-start splash stays pending until the test ends it.
        engine::native::ads::AdSdk::Settings adSettings;
        adSettings.manualClock = true;
        if (configureAds_) configureAds_(adSettings);
        ads_ = std::make_unique<engine::native::ads::AdSdk>(adSettings);
        ads_->Register(*bridge_, SDKMgr::AdApplicationClass);
        scenes_ = std::make_unique<engine::SceneRoot>(app_);
        gui_ = std::make_unique<engine::gui::GuiSystem>(app_, graphics_->renderer.get());
        UIBinding::RegisterBindingComponents();
        RegisterGameComponents();
        UIBinding::MainThreadDispatchHelper::OnRuntimeMethodLoad(&app_);
        // Registered before the scene: it sees the state as announced, before the quiz page acts on it.
        dataInitOver_ = engine::Bus().AddListener(Constant::MSG_DataInitOver, [this] {
            ++dataInitOverCount_;
            reloadAtDataInitOver_ = GameMgr::Instance() && GameMgr::Instance()->IsReload;
            dataInitOverAt_ = app_.GetTime().time;
        });
        hideModeInit_ = engine::Bus().AddListener(Constant::MSG_HideModeInitOver, [this] { ++hideModeInitCount_; });
        ASSERT_EQ(scenes_->LoadSceneImmediate("Main"), "");
        game_ = GameMgr::Instance();
        ASSERT_NE(game_, nullptr);
    }

    // A first launch in hide mode: the player consents on the agreement page and the data loads.
    void ConsentAndLoad() {
        ASSERT_TRUE(RunUntil([&] { return AgreementPage::Instance() && AgreementPage::Instance()->IsShowing(); }));
        gui_->ClickElement(AgreementPage::Instance()->AgreeBtn->element());
        ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
        ASSERT_GT(UserInfo::PlayerID, 0);
    }

    void TearDown() override {
        QuitClient();
        if (server_) server_->Stop();
        server_.reset();
        Configuration::Reset();
        engine::SetDataDir("");
        engine::Logger::SetEnabled(true);
    }

    // The game quits and starts again on the same device: the client's files and the server stay.
    void Relaunch() {
        QuitClient();
        ConfigInfo::Reset();
        Channel::Reset();
        Configuration::Reset();
        Configuration::UseServer("http://127.0.0.1:" + std::to_string(server_->Port()));
        HttpHandler::httpKey = server_->ServerKeys().httpKey;
        HttpHandler::AESKey = server_->ServerKeys().aesKey;
        dataInitOverCount_ = 0;
        hideModeInitCount_ = 0;
        Launch();
    }

    // Everything of the running client goes, as when the game quits.
    void QuitClient() {
        engine::Bus().RemoveListener(dataInitOver_);
        engine::Bus().RemoveListener(hideModeInit_);
        UIBinding::MainThreadDispatchHelper::Shutdown();
        scenes_.reset();
        gui_.reset();
        ads_.reset();
        umeng_.reset();
        wx_.reset();
        bridge_.reset();
        http_.reset();
        audio_.reset();
        mixer_.reset();
        graphics_.reset();
        RenderTex::Reset();  // the figure state is kept for a run; each test is a run
        HttpHandler::Reset();
        UserInfo::Reset();
        ConfigInfo::Reset();
        engine::CloseSettings();
    }

    // One frame of 1/60 s, after waiting (bounded) for network activity.
    void Frame() {
        if (http_) http_->WaitForActivity(2);
        app_.Step(1.0 / 60);
        if (onFrame_) onFrame_();
    }

    // Steps frames until `done`, for at most `seconds` of game time. Frames are stepped, so a slow
    // or loaded machine gives the same answer; the server and the decoder, which work on their own
    // threads, only need real time, and a frame never takes less than they need to answer between
    // two frames. A generous real-time cap ends a run that hangs.
    bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
        const double start = app_.GetTime().unscaledTime;
        const auto cap = std::chrono::steady_clock::now() + std::chrono::duration<double>(60 + 10 * seconds);
        while (app_.GetTime().unscaledTime - start < seconds && std::chrono::steady_clock::now() < cap) {
            Frame();
            if (done()) return true;
        }
        return done();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    // The screen as the player sees it, saved as <name>.png when TQ_SHOTS names a folder.
    void Shot(const std::string& name) {
        if (const char* dir = std::getenv("TQ_SHOTS"); dir && *dir) {
            std::string error;
            EXPECT_TRUE(graphics_->renderer->SavePNG(std::string(dir) + "/" + name + ".png", &error)) << error;
        }
    }

    float Fill() const { return game_->LoadPregress ? game_->LoadPregress->fillAmount() : -1; }

    TempDir dir_;
    engine::App app_;
    std::unique_ptr<server::Server> server_;
    std::unique_ptr<engine::gfx::Graphics> graphics_;
    std::shared_ptr<engine::AudioMixer> mixer_;
    std::unique_ptr<engine::NullAudioDevice> audio_;
    std::unique_ptr<engine::net::HttpClient> http_;
    std::unique_ptr<engine::native::Bridge> bridge_;
    std::unique_ptr<engine::native::LoginStandIn> wx_;
    std::unique_ptr<engine::native::AnalyticsStandIn> umeng_;
    std::unique_ptr<engine::native::ads::AdSdk> ads_;
    std::unique_ptr<engine::SceneRoot> scenes_;
    std::unique_ptr<engine::gui::GuiSystem> gui_;
    GameMgr* game_ = nullptr;
    engine::ListenerHandle dataInitOver_, hideModeInit_;
    int dataInitOverCount_ = 0;
    bool reloadAtDataInitOver_ = false;  // GameMgr.IsReload when MSG_DataInitOver was last announced
    double dataInitOverAt_ = -1;         // game time of that announcement
    int hideModeInitCount_ = 0;
    std::function<void()> onFrame_;
    std::function<void(server::ServerSettings&)> configure_;  // applied before the server starts
    std::function<void(engine::native::ads::AdSdk::Settings&)> configureAds_;  // applied before the ad SDK starts
};

}  // namespace tq_integration
