// Level music against the game server on loopback: the wall time from asking for a level's song
// to its clip being installed, and the longest single frame meanwhile (decoding runs on a worker,
// so frames stay short while a song downloads and decodes); and the read-ahead cache filled to
// ten songs: how long that takes and what the cached songs hold (kept encoded) against what they
// would hold decoded. The client's peak memory over a whole run: peak_memory.sh beside this file.
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/base/App.h"
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneRoot.h"
#include "game/audio/RequestMusic.h"
#include "game/core/ConfigInfo.h"
#include "game/core/GameMgr.h"
#include "game/net/Configuration.h"
#include "server/Catalogue.h"
#include "server/Server.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct World {
    World() {
        char tmpl[] = "/tmp/tq-audio-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        engine::SetDataDir(dir + "/client");
        engine::Logger::SetConsole(false);
        server::ServerSettings s;
        s.port = 0;
        s.dataDir = dir + "/server";
        s.contentDir = TQ_CONTENT_DIR;
        s.songsDir = TQ_SONGS_DIR;
        server = std::make_unique<server::Server>(s);
        if (auto err = server->Start()) std::abort();
        Configuration::UseServer("http://127.0.0.1:" + std::to_string(server->Port()));
        server::Catalogue c;
        if (server::Catalogue::Load(std::string(TQ_CONTENT_DIR) + "/songs/catalogue.json", &c)) std::abort();
        ConfigInfo::MusicConfigList.assign(c.MusicJson().begin(), c.MusicJson().end());
        device = std::make_unique<engine::NullAudioDevice>(mixer, &app);
        client = std::make_unique<engine::net::HttpClient>(app);
        engine::Singleton<GameMgr>::Set(&gameMgr);
    }
    ~World() {
        engine::Singleton<GameMgr>::Clear(&gameMgr);
        client.reset();
        server->Stop();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    engine::App app;
    engine::SceneRoot scenes{app};
    std::shared_ptr<engine::AudioMixer> mixer = engine::AudioMixer::Create();
    std::unique_ptr<engine::NullAudioDevice> device;
    std::unique_ptr<server::Server> server;
    std::unique_ptr<engine::net::HttpClient> client;
    GameMgr gameMgr;
};

void BM_LevelSongDownloadAndDecode(benchmark::State& state) {
    World w;
    double longestFrame = 0;
    int level = 1;
    for (auto _ : state) {
        // A fresh service each time, so every level is downloaded (no read-ahead cache yet).
        auto* holder = engine::Element::Create("RequestMusic");
        auto* music = holder->AddComponent<RequestMusic>();
        music->LoadMusic(level++);
        while (!music->IsLoadDone) {
            w.client->WaitForActivity(1);
            const auto start = std::chrono::steady_clock::now();
            w.app.Step(1.0 / 60);
            longestFrame = std::max(longestFrame, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        state.PauseTiming();
        engine::DestroyImmediate(holder);
        w.client->CancelAll();
        state.ResumeTiming();
    }
    state.counters["longest_frame_ms"] = longestFrame * 1000;
}
BENCHMARK(BM_LevelSongDownloadAndDecode)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ReadAheadCacheFill(benchmark::State& state) {
    World w;
    double held = 0, decoded = 0, longestFrame = 0;
    for (auto _ : state) {
        auto* holder = engine::Element::Create("RequestMusic");
        auto* music = holder->AddComponent<RequestMusic>();
        music->LoadMusic(1);
        while (!music->IsLoadDone || music->audioClipDic.Count() < 10 || !music->loadingLevel.empty()) {
            w.client->WaitForActivity(1);
            const auto start = std::chrono::steady_clock::now();
            w.app.Step(1.0 / 60);
            longestFrame = std::max(longestFrame, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        state.PauseTiming();
        held = decoded = 0;
        for (int32_t level : music->audioClipDic.Levels()) {
            const auto clip = music->audioClipDic.Get(level);
            held += static_cast<double>(clip->MemoryBytes());
            decoded += static_cast<double>(clip->samples() * clip->channels()) * sizeof(float);
        }
        engine::DestroyImmediate(holder);
        w.client->CancelAll();
        state.ResumeTiming();
    }
    state.counters["cache_held_MB"] = held / 1e6;
    state.counters["cache_decoded_MB"] = decoded / 1e6;
    state.counters["longest_frame_ms"] = longestFrame * 1000;
}
BENCHMARK(BM_ReadAheadCacheFill)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
