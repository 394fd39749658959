#pragma once
// The game's request layer against a real tunequiz server on a loopback port, with stepped frames,
// a fresh data folder and the two dialogs in the scene.
#include "tests/support/GameDialogs.h"
#include "tests/support/StepUntil.h"
#include "tests/support/TempDir.h"
#include "engine/base/App.h"
#include "engine/base/DataDir.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneRoot.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "game/core/ConfigInfo.h"
#include "game/core/UserInfo.h"
#include "game/net/Channel.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/TipsPage.h"
#include "server/Catalogue.h"
#include "server/Server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace tq_client_test {

using TempDir = tq_test_support::TempDir;

class ClientFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetDataDir(dir_.Path() + "/client");
        UserInfo::Reset();
        ConfigInfo::Reset();
        Channel::Reset();
        Configuration::Reset();
        StartServer();
        client_ = std::make_unique<engine::net::HttpClient>(app_);
        BuildDialogs();
        UserInfo::Version = "1.0.0";
    }

    void TearDown() override {
        client_.reset();
        if (server_) server_->Stop();
        server_.reset();
        HttpHandler::Reset();
        UserInfo::Reset();
        Configuration::Reset();
        engine::SetDataDir("");
    }

    // A new server (port 0: any free port; the same port and data folder: a restart), on the
    // system clock or on a test's clock.
    void StartServer(int port = 0, const server::Clock* clock = nullptr) {
        server::ServerSettings s;
        s.port = port;
        s.dataDir = dir_.Path() + "/server";
        s.contentDir = TQ_CONTENT_DIR;
        s.songsDir = dir_.Path() + "/songs";
        s.rules.seed = 7;
        if (configure_) configure_(s);
        std::filesystem::create_directories(s.songsDir);
        server::Catalogue c;
        if (!server::Catalogue::Load(std::string(TQ_CONTENT_DIR) + "/songs/catalogue.json", &c).has_value())
            for (const auto& song : c.Songs()) std::ofstream(s.songsDir + "/" + song.key + ".mp3") << "ID3-" << song.key;
        server_ = std::make_unique<server::Server>(s, clock);
        auto err = server_->Start();
        ASSERT_FALSE(err.has_value()) << *err;
        port_ = server_->Port();
        Configuration::UseServer("http://127.0.0.1:" + std::to_string(port_));
        if (port == 0) HttpHandler::Reset();
        HttpHandler::ResServerUrl = Configuration::Instance().ResServerAddr;
        HttpHandler::httpKey = server_->ServerKeys().httpKey;
        HttpHandler::AESKey = server_->ServerKeys().aesKey;
    }

    void StopServer() {
        server_->Stop();
        server_.reset();
    }

    void BuildDialogs() {
        auto dialogs = tq_test_support::BuildGameDialogs();
        floatPage_ = dialogs.floatPage;
        tips_ = dialogs.tips;
        app_.Step(1.0 / 60);
    }

    // Steps frames until `done` or `seconds` of real time passed (the server answers on its own threads).
    bool RunUntil(const std::function<bool()>& done, double seconds = 5) {
        return tq_test_support::StepUntil(app_, *client_, done, seconds);
    }

    bool Login() {
        bool done = false;
        HttpHandler::Login([&](const nlohmann::json& data) {
            if (UserInfo::MissingLoginKey(data).empty()) UserInfo::ApplyLogin(data);
            done = true;
        });
        return RunUntil([&] { return done; });
    }

    TempDir dir_;
    engine::App app_;
    engine::SceneRoot scenes_{app_};
    std::unique_ptr<server::Server> server_;
    std::unique_ptr<engine::net::HttpClient> client_;
    FloatPage* floatPage_ = nullptr;
    TipsPage* tips_ = nullptr;
    std::function<void(server::ServerSettings&)> configure_;  // applied before the server starts
    int port_ = 0;
};

}  // namespace tq_client_test
