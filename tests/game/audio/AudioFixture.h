#pragma once
// Level music and sounds against real servers on loopback: the game server with the built song
// files, or a small song server of the test's own that answers as a test needs (failures, garbage,
// recorded paths). Frames are stepped by hand; the mixer renders into the null device.
#include "tests/support/GameDialogs.h"
#include "tests/support/TempDir.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioMixer.h"
#include "engine/base/App.h"
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneRoot.h"
#include "game/audio/RequestMusic.h"
#include "game/core/ConfigInfo.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/TipsPage.h"
#include "server/Catalogue.h"
#include "server/Server.h"

#include <httplib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tq_audio_test {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Any built song, as bytes.
inline std::string SomeSongBytes() {
    for (const auto& entry : std::filesystem::directory_iterator(TQ_SONGS_DIR))
        if (entry.path().extension() == ".mp3") return ReadFile(entry.path().string());
    return {};
}

inline engine::AudioClipPtr DecodeBytes(const std::string& bytes, const std::string& name = "clip") {
    auto r = engine::DecodeMp3(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), name);
    return r.clip;
}

using TempDir = tq_test_support::TempDir;

// A song server of the test's own. `answer` decides each reply; every raw request target is kept.
class SongServer {
public:
    using Answer = std::function<void(int hit, const httplib::Request&, httplib::Response&)>;

    explicit SongServer(Answer answer) : answer_(std::move(answer)) {
        server_.Get(R"(/music/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            int hit = ++hits_;
            {
                std::lock_guard lock(mutex_);
                targets_.push_back(req.target);
            }
            answer_(hit, req, res);
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server_.is_running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~SongServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    int Port() const { return port_; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Hits() const { return hits_.load(); }
    std::vector<std::string> Targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }

private:
    Answer answer_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> hits_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
};

class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetDataDir(dir_.Path() + "/client");
        engine::SharedRandom().Seed(7);
        UserInfo::Reset();
        ConfigInfo::Reset();
        Configuration::Reset();
        HttpHandler::Reset();
        device_ = std::make_unique<engine::NullAudioDevice>(mixer_, &app_);
        device_->SetAwaitStreams(5000);  // songs and the background music stream: hear every frame
        client_ = std::make_unique<engine::net::HttpClient>(app_);
        // The level records and the loading-bar step come from the game manager; it runs here
        // without its start-up (no element, no life cycle).
        gameMgr_ = std::make_unique<GameMgr>();
        engine::Singleton<GameMgr>::Set(gameMgr_.get());
        BuildDialogs();
    }

    void TearDown() override {
        if (music_) engine::DestroyImmediate(music_->element());
        music_ = nullptr;
        client_.reset();
        if (server_) server_->Stop();
        server_.reset();
        engine::Singleton<GameMgr>::Clear(gameMgr_.get());
        HttpHandler::Reset();
        ConfigInfo::Reset();
        Configuration::Reset();
        engine::SetDataDir("");
    }

    // The game server with the built songs; the music table is the one it serves.
    void StartGameServer() {
        server::ServerSettings s;
        s.port = 0;
        s.dataDir = dir_.Path() + "/server";
        s.contentDir = TQ_CONTENT_DIR;
        s.songsDir = TQ_SONGS_DIR;
        s.rules.seed = 7;
        server_ = std::make_unique<server::Server>(s);
        auto err = server_->Start();
        ASSERT_FALSE(err.has_value()) << *err;
        Configuration::UseServer("http://127.0.0.1:" + std::to_string(server_->Port()));
        server::Catalogue c;
        auto loadErr = server::Catalogue::Load(std::string(TQ_CONTENT_DIR) + "/songs/catalogue.json", &c);
        ASSERT_FALSE(loadErr.has_value()) << *loadErr;
        ConfigInfo::MusicConfigList.clear();
        for (const auto& rec : c.MusicJson()) ConfigInfo::MusicConfigList.push_back(rec);
    }

    // A music table of plain records: level n → {"id": n + 1, "answer": 1, "1": "歌<n>"...}.
    static void SimpleTable(int count) {
        ConfigInfo::MusicConfigList.clear();
        for (int i = 0; i < count; ++i)
            ConfigInfo::MusicConfigList.push_back(
                {{"id", i + 1}, {"answer", 1}, {"1", "歌" + std::to_string(i)}, {"2", "错"}, {"3", "误"}});
    }

    RequestMusic* MakeMusic() {
        auto* e = engine::Element::Create("RequestMusic");
        music_ = e->AddComponent<RequestMusic>();
        return music_;
    }

    void BuildDialogs() {
        floatPage_ = tq_test_support::BuildGameDialogs().floatPage;
        app_.Step(1.0 / 60);
    }

    // Steps frames until `done` or `seconds` of real time passed (servers and the decoder work on
    // their own threads).
    bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            client_->WaitForActivity(2);
            app_.Step(1.0 / 60);
            if (done()) return true;
        }
        return done();
    }
    // Steps until no download or decode is outstanding.
    bool RunUntilQuiet(double seconds = 10) {
        return RunUntil([this] { return client_->InFlight() == 0 && music_->loadingLevel.empty(); }, seconds);
    }

    TempDir dir_;
    engine::App app_;
    engine::SceneRoot scenes_{app_};
    std::shared_ptr<engine::AudioMixer> mixer_ = engine::AudioMixer::Create();
    std::unique_ptr<engine::NullAudioDevice> device_;
    std::unique_ptr<server::Server> server_;
    std::unique_ptr<engine::net::HttpClient> client_;
    std::unique_ptr<GameMgr> gameMgr_;
    FloatPage* floatPage_ = nullptr;
    RequestMusic* music_ = nullptr;
};

}  // namespace tq_audio_test
