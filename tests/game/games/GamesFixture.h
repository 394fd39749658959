#pragma once
// The entertainment page built in code (the shape of its scene file, without artwork) against a
// fake game server, with stepped frames, a fresh data folder, a set clock and zone and a seeded
// random source.
#include "tests/support/FakeServer.h"
#include "tests/support/GameDialogs.h"
#include "tests/support/StepUntil.h"
#include "tests/support/TempDir.h"
#include "tests/game/games/GamesPage.h"
#include "engine/base/App.h"
#include "engine/base/Clock.h"
#include "engine/base/DataDir.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Random.h"
#include "engine/gfx/Sprite.h"
#include "engine/gui/Image.h"
#include "engine/gui/ScratchSurface.h"
#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneRoot.h"
#include "engine/store/SettingsStore.h"
#include "game/ads/AdMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/games/GambingPage.h"
#include "game/games/GamblingMainPage.h"
#include "game/games/GamblingSubPage.h"
#include "game/games/ScratchCardBtn.h"
#include "game/games/LotteryCtrl.h"
#include "game/games/ScratchCtrl.h"
#include "game/games/ScratchImageCtrl.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/TipsPage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tq_games_test {

using nlohmann::json;

// 2026-03-02 10:00:00 China time.
inline constexpr int64_t kStartMs = 1772416800000;

class GamesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetDataDir(dir_.Path() + "/client");
        engine::SetSettingsPath(dir_.Path() + "/settings.db");
        clock_ = std::make_shared<engine::ManualClock>(kStartMs, engine::TimeZone::Fixed(8 * 60));
        engine::SetWallClock(clock_);
        engine::SharedRandom().Seed(11);
        UserInfo::Reset();
        ConfigInfo::Reset();
        Configuration::Reset();
        ConfigInfo::GuaGuaLeRefreshTime = 1800;
        ConfigInfo::LuckyNumberRefreshTime = "20:00:00";
        UserInfo::DiamondCnt = 1000;
        // The game manager settles hide mode; outside it a video gate waits for an SDK this test
        // does not start.
        engine::Singleton<GameMgr>::Set(&game_);
        game_.IsHideModeInit = true;
        game_.IsHideMode = false;

        AddRoutes();  // first: a fixture's own answer to a path wins
        Route("/game/beforeGuaGuaLe", [this](const httplib::Request&) {
            if (refusePrize_) return Refused("本轮刮刮卡已刮完，请等待刷新");
            return Ok({{"type", prizeType_.load()}, {"value", prizeValue_.load()}});
        });
        Route("/game/afterGuaGuaLe", [this](const httplib::Request&) {
            if (refuseClose_) return Refused("请先刮开卡片");
            return Ok({{"guagualeDate", kStartMs + 1000}});
        });
        Route("/game/getNumber", [this](const httplib::Request&) {
            std::lock_guard lock(mutex_);
            return Ok(numberData_);
        });
        Route("/game/selectNumber", [this](const httplib::Request&) {
            if (refuseSelect_) return Refused("本期选号次数已用完");
            return Ok(nullptr);
        });
        Route("/game/receiveReward", [this](const httplib::Request&) { return Ok({{"gold", 300}}); });
        Route("/game/update", [this](const httplib::Request&) {
            if (refuseRenew_) return Refused("刮刮卡还未刷新，请稍后再来");
            return Ok(json::object());
        });
        const std::string base = server_.Start();
        Configuration::UseServer(base);
        HttpHandler::Reset();
        HttpHandler::httpKey = "test-key";
        HttpHandler::AESKey = "0123456789abcdef";
        client_ = std::make_unique<engine::net::HttpClient>(app_);
        auto dialogs = tq_test_support::BuildGameDialogs();
        tips_ = dialogs.tips;
        diamondListener_ = engine::Bus().AddListener(Constant::MSG_SetDiamondUI, [this](int64_t v) { diamondShown_.push_back(v); });
        ads_ = engine::Element::Create("Managers")->AddComponent<AdMgr>();
        app_.Step(1.0 / 60);
    }

    void TearDown() override {
        server_.Stop();  // its routes read the fixture's members
        AdMgr::ResetServices();
        engine::Bus().RemoveListener(diamondListener_);
        client_.reset();
        engine::Singleton<GameMgr>::Clear(&game_);
        HttpHandler::Reset();
        UserInfo::Reset();
        ConfigInfo::Reset();
        Configuration::Reset();
        engine::SetWallClock(nullptr);
        engine::SetSettingsPath("");  // back to the data folder's store for the next test
        engine::SetDataDir("");
    }

    // A fixture's own routes, added before the server starts and before the page's (Route, Ok and
    // Refused below); its answer to a path both give is the one sent.
    virtual void AddRoutes() {}

    // ---- the fake server ----
    static std::string Ok(const json& data) { return json{{"ret", 200}, {"msg", "ok"}, {"data", data}}.dump(); }
    static std::string Refused(const std::string& msg) { return json{{"ret", 400}, {"msg", msg}, {"data", nullptr}}.dump(); }
    void Route(const std::string& path, std::function<std::string(const httplib::Request&)> answer) {
        server_.http.Post(path, [this, path, answer](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                posts_.push_back({path, req.has_param("gold") ? req.get_param_value("gold") : std::string()});
            }
            res.set_content(answer(req), "application/json");
        });
    }
    struct Post {
        std::string path;
        std::string gold;
    };
    std::vector<Post> Posts(const std::string& path) {
        std::lock_guard lock(mutex_);
        std::vector<Post> out;
        for (auto& p : posts_)
            if (p.path == path) out.push_back(p);
        return out;
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 5) {
        return tq_test_support::StepUntil(app_, *client_, done, seconds);
    }
    // Lets the replies of every request sent so far arrive (a fixed number of frames).
    void Settle(int frames = 20) {
        for (int i = 0; i < frames; ++i) {
            client_->WaitForActivity(20);
            app_.Step(1.0 / 60);
        }
    }

    void BuildPage() {
        built_.BuildPage();
        app_.Step(1.0 / 60);
    }

    std::vector<int32_t> GridIds() const {
        std::vector<int32_t> ids;
        for (auto* b : main_->Buttons()) ids.push_back(b->BtnID);
        return ids;
    }
    static std::vector<int32_t> Range(int from, int to) {
        std::vector<int32_t> v;
        for (int i = from; i <= to; ++i) v.push_back(i);
        return v;
    }
    // Opens card `id` from the grid and waits for its prize.
    void OpenCard(int32_t id) {
        main_->CardBtnClick(id);
        ASSERT_TRUE(RunUntil([&] { return scratch_->PrizeReady(); })) << "card " << id << " got no prize";
    }
    void ScratchBoth() {
        scratch_->card1->RevealAll();
        scratch_->card2->RevealAll();
    }
    void Advance(double seconds) {
        const int frames = static_cast<int>(seconds * 20 + 0.5);
        for (int i = 0; i < frames; ++i) {
            clock_->SetUtcNowMs(clock_->UtcNowMs() + 50);
            app_.Step(0.05);
        }
    }

    tq_test_support::TempDir dir_;
    engine::LogCapture log_;
    engine::App app_;
    engine::SceneRoot scenes_{app_};
    std::shared_ptr<engine::ManualClock> clock_;
    tq_test_support::FakeServer server_;
    std::unique_ptr<engine::net::HttpClient> client_;
    GameMgr game_;
    TipsPage* tips_ = nullptr;
    AdMgr* ads_ = nullptr;
    engine::ListenerHandle diamondListener_;
    std::vector<int64_t> diamondShown_;
    GamesPage built_;
    // The page's parts, as built (a scene test points them at the loaded scene's).
    GambingPage*& page_ = built_.page_;
    GamblingMainPage*& main_ = built_.main_;
    GamblingSubPage*& sub_ = built_.sub_;
    ScratchCtrl*& scratch_ = built_.scratch_;
    ScratchImageCtrl*& images_ = built_.images_;
    LotteryCtrl*& lottery_ = built_.lottery_;

    std::mutex mutex_;
    std::vector<Post> posts_;
    std::atomic<int> prizeType_{1};
    std::atomic<int64_t> prizeValue_{2000};
    std::atomic<bool> refuseClose_{false};
    std::atomic<bool> refusePrize_{false};
    std::atomic<bool> refuseSelect_{false};
    json numberData_ = {{"type", 0}, {"currentNumber", json::array()}};  // under mutex_
    std::atomic<bool> refuseRenew_{false};
};

}  // namespace tq_games_test
