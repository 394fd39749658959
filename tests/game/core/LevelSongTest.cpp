// The game manager asking for a level's song: a level without a song record asks for nothing and
// says so once; a song reply over its limit is cut and ends in the network dialog.
#include "tests/support/FakeServer.h"
#include "tests/support/GameDialogs.h"
#include "tests/support/StepUntil.h"
#include "tests/support/TempDir.h"
#include "engine/base/App.h"
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"
#include "engine/net/Http.h"
#include "engine/scene/Element.h"
#include "engine/scene/SceneRoot.h"
#include "game/audio/RequestMusic.h"
#include "game/core/ConfigInfo.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace {

class LevelSongTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetDataDir(dir_.Path());
        UserInfo::Reset();
        ConfigInfo::Reset();
        Configuration::Reset();
        songs_.http.Get(R"(/music/.*)", [this](const httplib::Request&, httplib::Response& res) {
            ++songHits_;
            res.set_content(std::string(songBytes_, 'x'), "audio/mpeg");
        });
        songs_.http.Get("/game-music/config/music.json", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[]", "application/json");
        });
        Configuration::UseServer(songs_.Start());
        HttpHandler::Reset();
        Configuration::Instance().MaxSongBytes = kSongLimit;
        client_ = std::make_unique<engine::net::HttpClient>(app_, HttpHandler::ClientOptions());
        // The game manager without its start-up (no element, no life cycle).
        game_ = std::make_unique<GameMgr>();
        engine::Singleton<GameMgr>::Set(game_.get());
        music_ = engine::Element::Create("RequestMusic")->AddComponent<RequestMusic>();
        floatPage_ = tq_test_support::BuildGameDialogs().floatPage;
        app_.Step(1.0 / 60);
    }

    void TearDown() override {
        engine::DestroyImmediate(music_->element());
        client_.reset();
        engine::Singleton<GameMgr>::Clear(game_.get());
        HttpHandler::Reset();
        ConfigInfo::Reset();
        Configuration::Reset();
        UserInfo::Reset();
        engine::SetDataDir("");
    }

    bool RunUntil(const std::function<bool()>& done) { return tq_test_support::StepUntil(app_, *client_, done); }

    static void OneSongTable() {
        ConfigInfo::MusicConfigList = {{{"id", 1}, {"answer", 1}, {"1", "歌"}, {"2", "错"}, {"3", "误"}}};
    }

    static constexpr uint64_t kSongLimit = 256 * 1024;
    tq_test_support::TempDir dir_;
    tq_test_support::FakeServer songs_;
    std::atomic<int> songHits_{0};
    size_t songBytes_ = 1000;
    engine::App app_;
    engine::SceneRoot scenes_{app_};
    std::unique_ptr<engine::net::HttpClient> client_;
    std::unique_ptr<GameMgr> game_;
    RequestMusic* music_ = nullptr;
    FloatPage* floatPage_ = nullptr;
};

TEST_F(LevelSongTest, ALevelWithoutASongRecordAsksForNothingAndSaysSoOnce) {
    struct Case {
        const char* what;
        int32_t level;
        bool emptyTable;
    };
    for (const Case& c : {Case{"an empty music table", 1, true}, Case{"a negative level", -3, false}}) {
        SCOPED_TRACE(c.what);
        if (c.emptyTable) ConfigInfo::MusicConfigList.clear();
        else OneSongTable();
        UserInfo::NowLevel = c.level;
        engine::LogCapture log;
        game_->LoadMusic();
        game_->LoadMusic();  // the level flow asking again
        for (int i = 0; i < 30; ++i) app_.Step(1.0 / 60);
        EXPECT_EQ(songHits_.load(), 0) << "no \"/music/.mp3\" request";
        EXPECT_EQ(client_->InFlight(), 0u);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "has no song record"));
        ASSERT_TRUE(floatPage_->IsShowing());
        EXPECT_EQ(floatPage_->ContentText(), "请求音乐失败，请检查网络");
        size_t asks = 0;
        for (auto& line : log.Lines()) asks += line.text.find("has no song record") != std::string::npos;
        EXPECT_EQ(asks, 2u) << "each ask is logged, the dialog shown once";

        // Its button fetches the music table again (still empty here) and shows the dialog once more.
        floatPage_->Enter_Fun();
        EXPECT_FALSE(floatPage_->IsShowing());
        if (c.emptyTable) {
            ASSERT_TRUE(RunUntil([&] { return floatPage_->IsShowing(); }));
            EXPECT_EQ(songHits_.load(), 0);
        }
        floatPage_->Didable();
        game_ = std::make_unique<GameMgr>();  // a fresh manager for the next case
        engine::Singleton<GameMgr>::Set(game_.get());
    }
}

TEST_F(LevelSongTest, ASongOverItsLimitEndsInTheRetryDialog) {
    OneSongTable();
    UserInfo::NowLevel = 0;
    songBytes_ = 50u << 20;  // a 50 MB "song"
    engine::LogCapture log;
    game_->LoadMusic();
    ASSERT_TRUE(RunUntil([&] { return floatPage_->IsShowing(); }));
    EXPECT_EQ(floatPage_->ContentText(), "请求音乐失败，请检查网络");
    EXPECT_FALSE(music_->IsLoadDone);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "longer than the limit of 262144 bytes"));
    // The cut is logged with what arrived: never more than the limit was kept.
    long long kept = -1;
    for (auto& line : log.Lines()) {
        auto end = line.text.find(" bytes received)");
        if (end == std::string::npos) continue;
        auto start = line.text.rfind('(', end);
        kept = std::stoll(line.text.substr(start + 1, end - start - 1));
    }
    EXPECT_GE(kept, 0);
    EXPECT_LE(kept, static_cast<long long>(kSongLimit));

    // Fixed on the server: the dialog's button fetches the same song again, now within the limit.
    songBytes_ = 1000;
    floatPage_->Enter_Fun();
    ASSERT_TRUE(RunUntil([&] { return songHits_.load() >= 2; }));
}

}  // namespace
