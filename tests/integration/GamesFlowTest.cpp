// The mini-games against a real tunequiz server on a loopback port, one manual wall clock (China
// time) for client and server: three scratch cards paid, a restart, the card after; lottery
// groups up to the server's limit.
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

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

using tq_games_test::GamesPage;

// 2026-03-02 10:00:00 China time.
constexpr int64_t kStartMs = 1772416800000;

struct SharedClock : server::Clock {
    std::shared_ptr<engine::ManualClock> client;
    int64_t NowMs() const override { return client->UtcNowMs(); }
};

class GamesFlowTest : public ::testing::Test {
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
        tips_ = tq_test_support::BuildGameDialogs().tips;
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
};

TEST_F(GamesFlowTest, ThreeCardsArePaidOnceAndARestartShowsTheRest) {
    ASSERT_TRUE(Login());
    const int64_t start = UserInfo::DiamondCnt;
    OpenPage();
    ASSERT_EQ(GridIds().size(), 20u);

    int64_t sum = 0;
    sum += PlayCard(1, false);
    sum += PlayCard(2, false);
    sum += PlayCard(3, true);  // the third card after a video, with the multiplier
    EXPECT_EQ(engine::Settings().GetString("overCardList"), "[1,2,3]");
    EXPECT_EQ(UserInfo::DiamondCnt, start + sum) << "the coin display adds what was reported";
    EXPECT_EQ(GridIds().size(), 17u);

    // The server's balance is the same.
    ASSERT_TRUE(Login());
    EXPECT_EQ(UserInfo::DiamondCnt, start + sum);
    EXPECT_EQ(UserInfo::guagualeCount, 3);

    // A client restart: the stored list and the server's count give the same 17 cards; card 4
    // of the batch is free.
    OpenPage();
    EXPECT_EQ(GridIds(), (std::vector<int32_t>{4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    page_->main_->CardBtnClick(4);
    EXPECT_TRUE(page_->sub_->IsOpen());
}

TEST_F(GamesFlowTest, AMultipliedPrizeIsThreeOrFourTimesWhatTheServerDecided) {
    ASSERT_TRUE(Login());
    const int64_t start = UserInfo::DiamondCnt;
    OpenPage();
    ScratchCtrl* s = page_->scratch_;
    page_->main_->CardBtnClick(1);
    ASSERT_TRUE(RunUntil([&] { return s->PrizeReady(); }));
    const int64_t decided = s->RewardAmount;
    ASSERT_GT(decided, 0);
    s->card1->RevealAll();
    s->card2->RevealAll();
    s->ShowADDouble();
    EXPECT_TRUE(s->RewardAmount == 3 * decided || s->RewardAmount == 4 * decided) << s->RewardAmount;
    const int64_t paid = s->RewardAmount;
    Advance(3.1);
    s->CloseRewardPanel();
    ASSERT_TRUE(RunUntil([&] { return !s->RewardOpen(); }));
    ASSERT_TRUE(Login());
    EXPECT_EQ(UserInfo::DiamondCnt, start + paid) << "the server accepted the multiplied amount";
}

TEST_F(GamesFlowTest, LotteryGroupsUpToTheServersLimit) {
    ASSERT_TRUE(Login());
    OpenPage();
    ASSERT_TRUE(RunUntil([&] { return page_->main_->getNumberData.is_object(); }));
    page_->main_->LotteryButtonClick();
    LotteryCtrl* lottery = page_->lottery_;
    ASSERT_TRUE(lottery->SelectGo->ActiveSelf());
    auto pick = [&](int first) {
        for (int k = 0; k < 5; ++k) lottery->AllSelectBall[static_cast<size_t>(first + k - 1)]->SetIsOn(true);
        lottery->NextStep();
        lottery->AllSelectBall[static_cast<size_t>(first + 5 - 1)]->SetIsOn(true);
        lottery->NextStep();
    };
    for (int group = 1; group <= 10; ++group) {
        if (group > 1) {
            lottery->MoreOnclick();  // hide mode: the video pays at once
            ASSERT_TRUE(lottery->SelectGo->ActiveSelf()) << "group " << group;
        }
        pick(group);
        ASSERT_TRUE(RunUntil([&] { return lottery->NowSelectBall.size() == static_cast<size_t>(group); })) << "group " << group;
        Advance(61);  // the wait between groups
    }
    lottery->MoreOnclick();
    pick(11);
    ASSERT_TRUE(RunUntil([&] { return tips_->Shown() == "本期选号次数已用完"; })) << "an 11th group is refused";
    EXPECT_EQ(lottery->NowSelectBall.size(), 10u);
    EXPECT_TRUE(lottery->WaitGo->ActiveSelf()) << "the refusal shows the groups again";

    // The server holds the ten groups.
    nlohmann::json data;
    HttpHandler::GetNumber([&](const nlohmann::json& d) { data = d; });
    ASSERT_TRUE(RunUntil([&] { return data.is_object(); }));
    EXPECT_EQ(data["type"], 0);
    EXPECT_EQ(data["currentNumber"].size(), 10u);
}

}  // namespace
