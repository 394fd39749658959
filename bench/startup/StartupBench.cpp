// Start-up speed: from the client's first line of wiring to MSG_DataInitOver in hide mode against
// a local server (the first song's fixed 3-second wait before playing is not part of it), and the
// longest frame while the first song downloads and decodes.
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/base/App.h"
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/gfx/Graphics.h"
#include "engine/gui/GuiSystem.h"
#include "engine/native/AdSdk.h"
#include "engine/native/Bridge.h"
#include "engine/native/StandIns.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "engine/store/SettingsStore.h"
#include "game/audio/RequestMusic.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/GameRegistration.h"
#include "game/core/UserInfo.h"
#include "game/net/Channel.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/net/SDKMgr.h"
#include "game/ui/Bindings.h"
#include "server/Server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct LocalServer {
    std::string dir;
    std::unique_ptr<server::Server> server;
    LocalServer() {
        char tmpl[] = "/tmp/tq-bench-startup-XXXXXX";
        dir = ::mkdtemp(tmpl);
        server::ServerSettings s;
        s.port = 0;
        s.dataDir = dir + "/server";
        s.hideMode = true;
        server = std::make_unique<server::Server>(s);
        if (auto err = server->Start()) {
            std::fprintf(stderr, "bench_startup: %s\n", err->c_str());
            std::exit(1);
        }
    }
    ~LocalServer() {
        server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void BM_StartupToDataInitOver(benchmark::State& state) {
    ::setenv("TQ_NEED_LOG", "0", 1);  // the start-up applies the deployment's log switch
    engine::Logger::SetEnabled(false);
    LocalServer local;
    double worstFrameMs = 0, totalFrames = 0, totalSongFrames = 0, totalMs = 0, worstStartupMs = 0;
    int run = 0;
    for (auto _ : state) {
        // A device that already gave its consent (no agreement step), fresh otherwise.
        std::string data = local.dir + "/client-" + std::to_string(run++);
        engine::SetDataDir(data);
        engine::CloseSettings();
        engine::Settings().SetInt("FirstOpen", 1);
        UserInfo::Reset();
        ConfigInfo::Reset();
        Configuration::Reset();

        const auto start = Clock::now();
        Configuration::UseServer("http://127.0.0.1:" + std::to_string(local.server->Port()));
        HttpHandler::Reset();
        HttpHandler::httpKey = local.server->ServerKeys().httpKey;
        HttpHandler::AESKey = local.server->ServerKeys().aesKey;
        double longestSongFrameMs = 0;
        int frames = 0, songFrames = 0;
        bool songInstalled = false;
        {
            engine::App app;
            engine::gfx::GraphicsOptions go;
            go.offscreen = true;
            go.spriteFolder = engine::SceneFiles::ContentRoot() + "/sprites";
            std::string error;
            auto graphics = engine::gfx::Graphics::Create(go, &error);
            if (!graphics) {
                state.SkipWithError(error.c_str());
                break;
            }
            auto mixer = engine::AudioMixer::Create();
            engine::NullAudioDevice audio(mixer, &app);
            engine::net::HttpClient http(app);
            engine::native::Bridge bridge(app);
            engine::native::ads::AdSdk::Settings adSettings;
            adSettings.manualClock = true;
            engine::native::ads::AdSdk ads(adSettings);
            engine::native::LoginStandIn wx(bridge, {SDKMgr::ReceiverName, SDKMgr::LoginCallbackName, "", 1.0, 1, ""});
            wx.Register(SDKMgr::WXClass);
            engine::native::AnalyticsStandIn umeng({"", "analytics.jsonl", "UMengInit", "UpdateEvent", {}});
            umeng.Register(bridge, SDKMgr::UMengClass);
            ads.Register(bridge, SDKMgr::AdApplicationClass);
            engine::SceneRoot scenes(app);
            engine::gui::GuiSystem gui(app, graphics->renderer.get());
            UIBinding::RegisterBindingComponents();
            RegisterGameComponents();
            RegisterGameComponents();
            bool over = false;
            auto listener = engine::Bus().AddListener(Constant::MSG_DataInitOver, [&over] { over = true; });
            if (std::string err = scenes.LoadSceneImmediate("Main"); !err.empty()) {
                state.SkipWithError(err.c_str());
                break;
            }
            GameMgr* game = GameMgr::Instance();
            auto last = Clock::now();
            while (!over && Clock::now() - start < std::chrono::seconds(30)) {
                http.WaitForActivity(1);
                auto now = Clock::now();
                double dt = std::chrono::duration<double>(now - last).count();
                last = now;
                auto before = Clock::now();
                app.Step(std::max(dt, 1e-4));
                double frameMs = Ms(Clock::now() - before);
                ++frames;
                // Frames from the routine's request of the first song up to the one that
                // installs it (download, decode on the worker, hand-over).
                auto* music = RequestMusic::Instance();
                bool songPhase = game && game->loadStep == 2 && music && !songInstalled;
                if (songPhase) {
                    longestSongFrameMs = std::max(longestSongFrameMs, frameMs);
                    ++songFrames;
                    songInstalled = music->IsLoadDone;
                }
            }
            engine::Bus().RemoveListener(listener);
            if (!over) {
                state.SkipWithError("MSG_DataInitOver did not arrive within 30 s");
                break;
            }
            const double elapsed = Ms(Clock::now() - start);
            state.SetIterationTime(elapsed / 1000.0);
            totalMs += elapsed;
            worstStartupMs = std::max(worstStartupMs, elapsed);
            totalFrames += frames;
            totalSongFrames += songFrames;
            worstFrameMs = std::max(worstFrameMs, longestSongFrameMs);
            scenes.UnloadActiveScene();
        }
        HttpHandler::Reset();
        engine::CloseSettings();
    }
    if (run > 0) {
        state.counters["startup_ms"] = totalMs / run;
        state.counters["startup_worst_ms"] = worstStartupMs;
        state.counters["frames"] = totalFrames / run;
        state.counters["song_frames"] = totalSongFrames / run;
        state.counters["longest_song_frame_ms"] = worstFrameMs;
    }
    engine::SetDataDir("");
    engine::Logger::SetEnabled(true);
}
BENCHMARK(BM_StartupToDataInitOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
