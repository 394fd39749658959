#pragma once
// The mini-games against a real tunequiz server on a loopback port: the entertainment page built in
// code, one manual wall clock (China time) for client and server, a seeded random source, hide mode
// (a video pays at once; the ad flows have their own tests).
#include "tests/game/games/GamesPage.h"
#include "tests/support/GameDialogs.h"
#include "tests/support/StepUntil.h"
#include "tests/support/TempDir.h"
#include "engine/base/App.h"
#include "engine/base/Clock.h"
#include "engine/base/DataDir.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Random.h"
#include "engine/net/Http.h"
#include "engine/scene/SceneRoot.h"
#include "engine/store/SettingsStore.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/TipsPage.h"
#include "game/ads/AdMgr.h"
#include "game/core/ConfigInfo.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"
#include "game/core/UserInfo.h"
#include "game/net/Channel.h"
#include "game/net/Configuration.h"
#include "game/net/HttpHandler.h"
#include "server/Game.h"
#include "server/Server.h"
#include "server/SqliteStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tq_games_flow {

using tq_games_test::GamesPage;

// 2026-03-02 10:00:00 China time.
inline constexpr int64_t kStartMs = 1772416800000;
inline constexpr int64_t kDayMs = 24 * 3600 * 1000LL;

struct SharedClock : server::Clock {
    std::shared_ptr<engine::ManualClock> client;
    int64_t NowMs() const override { return client->UtcNowMs(); }
};

class GamesFlowHarness : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SetDataDir(dir_.Path() + "/client");
        engine::SetSettingsPath(dir_.Path() + "/settings.db");
        clock_.client = std::make_shared<engine::ManualClock>(kStartMs, engine::TimeZone::Fixed(8 * 60));
        engine::SetWallClock(clock_.client);
        engine::SharedRandom().Seed(5);
        UserInfo::Reset();
        ConfigInfo::Reset();
        Channel::Reset();
        Configuration::Reset();
        ConfigInfo::GuaGuaLeRefreshTime = 1800;
        ConfigInfo::LuckyNumberRefreshTime = "20:00:00";
        server::ServerSettings s;
        s.port = 0;
        s.dataDir = dir_.Path() + "/server";
        s.rules.seed = 7;
        server_ = std::make_unique<server::Server>(s, &clock_);
        auto err = server_->Start();
        ASSERT_FALSE(err.has_value()) << *err;
        Configuration::UseServer("http://127.0.0.1:" + std::to_string(server_->Port()));
        HttpHandler::Reset();
        HttpHandler::httpKey = server_->ServerKeys().httpKey;
        HttpHandler::AESKey = server_->ServerKeys().aesKey;
        client_ = std::make_unique<engine::net::HttpClient>(app_);
        const auto dialogs = tq_test_support::BuildGameDialogs();
        tips_ = dialogs.tips;
        dialog_ = dialogs.floatPage;
        // Hide mode: the third card's video pays at once (the ad flows have their own tests).
        engine::Singleton<GameMgr>::Set(&game_);
        game_.IsHideModeInit = game_.IsHideMode = true;
        engine::Element::Create("Managers")->AddComponent<AdMgr>();
        coins_ = engine::Bus().AddListener(Constant::MSG_SetDiamondUI, [](int64_t v) { UserInfo::DiamondCnt = v; });
        app_.Step(1.0 / 60);
    }
    void TearDown() override {
        engine::Bus().RemoveListener(coins_);
        AdMgr::ResetServices();
        client_.reset();
        if (server_) server_->Stop();
        engine::Singleton<GameMgr>::Clear(&game_);
        HttpHandler::Reset();
        UserInfo::Reset();
        Configuration::Reset();
        engine::SetWallClock(nullptr);
        engine::SetSettingsPath("");  // back to the data folder's store for the next test
        engine::SetDataDir("");
    }

    bool RunUntil(const std::function<bool()>& done, double seconds = 10) {
        return tq_test_support::StepUntil(app_, *client_, done, seconds);
    }
    void Advance(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 20 + 0.5); ++i) {
            clock_.client->SetUtcNowMs(clock_.client->UtcNowMs() + 50);
            app_.Step(0.05);
        }
    }
    bool Login() {
        bool done = false;
        HttpHandler::Login([&](const nlohmann::json& data) {
            UserInfo::ApplyLogin(data);
            done = true;
        });
        return RunUntil([&] { return done; });
    }
    // A new page, as after a client start.
    void OpenPage() {
        if (page_) engine::DestroyImmediate(page_->page_->element());
        page_ = std::make_unique<GamesPage>();
        page_->BuildPage();
        app_.Step(1.0 / 60);
        page_->page_->Show();
        app_.Step(1.0 / 60);
    }
    // Opens, scratches and collects card `id`; `multiply` presses the video multiplier first.
    int64_t PlayCard(int32_t id, bool multiply) {
        ScratchCtrl* s = page_->scratch_;
        page_->main_->CardBtnClick(id);
        EXPECT_TRUE(RunUntil([&] { return s->PrizeReady(); })) << "card " << id;
        Advance(0.3);
        s->card1->RevealAll();
        s->card2->RevealAll();
        EXPECT_TRUE(s->RewardOpen());
        if (multiply) s->ShowADDouble();
        const int64_t paid = s->RewardAmount;
        Advance(3.1);
        s->CloseRewardPanel();
        EXPECT_TRUE(RunUntil([&] { return !s->RewardOpen(); })) << "card " << id << " was not closed";
        Advance(0.5);
        return paid;
    }
    // Sets both clocks to hh:mm:ss China time, `days` after the start day.
    void SetChinaTime(int days, int h, int m, int s) {
        const int64_t midnight = kStartMs - 10 * 3600 * 1000LL;
        clock_.client->SetUtcNowMs(midnight + days * kDayMs + ((h * 60LL + m) * 60 + s) * 1000);
    }
    // The day number the server keeps lottery draws under (China days since 1970).
    int64_t ChinaDay() const { return (clock_.client->UtcNowMs() + 8 * 3600 * 1000LL) / kDayMs; }
    // A second handle on the server's database, for what a test sets or reads behind its back.
    std::unique_ptr<server::SqliteStore> ServerStore() { return std::make_unique<server::SqliteStore>(dir_.Path() + "/server"); }
    // A new page with the draw's state in, then the lottery view from its button.
    LotteryCtrl* OpenLottery() {
        OpenPage();
        EXPECT_TRUE(RunUntil([&] { return page_->main_->getNumberData.is_object(); }));
        page_->main_->LotteryButtonClick();
        return page_->lottery_;
    }
    // One group through the picking view: five lucky numbers, then the extra one.
    static void PickGroup(LotteryCtrl& lottery, const std::vector<int32_t>& numbers) {
        for (size_t k = 0; k < numbers.size(); ++k) {
            lottery.AllSelectBall[static_cast<size_t>(numbers[k] - 1)]->SetIsOn(true);
            if (k == 4 || k == 5) lottery.NextStep();
        }
    }

    std::vector<int32_t> GridIds() const {
        std::vector<int32_t> ids;
        for (auto* b : page_->main_->Buttons()) ids.push_back(b->BtnID);
        return ids;
    }

    tq_test_support::TempDir dir_;
    engine::App app_;
    engine::SceneRoot scenes_{app_};
    SharedClock clock_;
    std::unique_ptr<server::Server> server_;
    std::unique_ptr<engine::net::HttpClient> client_;
    GameMgr game_;
    engine::ListenerHandle coins_;
    std::unique_ptr<GamesPage> page_;
    TipsPage* tips_ = nullptr;
    FloatPage* dialog_ = nullptr;  // the message dialog (a lost reply offers the retry there)
};

}  // namespace tq_games_flow
