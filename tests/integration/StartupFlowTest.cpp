// The game's start-up against the real server: hide mode, the splash wait, the first-launch
// consent (and the client program whose bot refuses it), the repeated login and the loading bar's
// arithmetic.
#include "tests/integration/StartupHarness.h"
#include "tests/support/ChildProcess.h"

#include "game/audio/RequestMusic.h"
#include "engine/gui/Selectable.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/AgreementPage.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace tq_integration {
namespace {

bool Called(const engine::native::Bridge& bridge, const std::string& cls, const std::string& method) {
    for (const auto& call : bridge.History())
        if (call.className == cls && call.method == method) return true;
    return false;
}

class StartupFlowTest : public StartupHarness {};

TEST_F(StartupFlowTest, HideModeLoadsToDataInitOverWithTheBarFillingToOne) {
    StartServer(/*hideMode=*/true);
    engine::Settings().SetInt("FirstOpen", 1);
    Launch();
    std::vector<float> fills;
    onFrame_ = [&] {
        if (game_->IsHideModeInit && !game_->loadOver) fills.push_back(Fill());
    };
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
    fills.push_back(Fill());

    EXPECT_TRUE(game_->IsHideMode);
    EXPECT_TRUE(game_->loadOver);
    EXPECT_EQ(hideModeInitCount_, 1);
    EXPECT_FALSE(game_->LoadPage->ActiveSelf());
    EXPECT_EQ(game_->LoadText->text(), "100%");
    EXPECT_EQ(game_->loadStep, 2);
    // 0.2 (music table) + 0.2 (configuration) + 0.2 (login) + 0.25 (first song asked) + 0.2 (loaded)
    EXPECT_NEAR(game_->loadPregress, 1.05f, 1e-4);
    EXPECT_GT(UserInfo::PlayerID, 0);
    EXPECT_FALSE(ConfigInfo::MusicConfigList.empty());

    // In hide mode the routine takes over the bar at once: the first value shown is its 30 %
    // (progress 0), then the fill only grows, up to 1.
    ASSERT_GE(fills.size(), 3u);
    EXPECT_NEAR(fills.front(), 0.3f, 1e-4);
    EXPECT_FLOAT_EQ(fills.back(), 1.0f);
    EXPECT_TRUE(std::is_sorted(fills.begin(), fills.end()));

    // No analytics, ad SDK or install report in hide mode.
    EXPECT_FALSE(Called(*bridge_, SDKMgr::UMengClass, "UMengInit"));
    EXPECT_FALSE(Called(*bridge_, SDKMgr::AdApplicationClass, "InitAdSdk"));
    EXPECT_FALSE(engine::Settings().HasKey("FirstOppo"));

    // The watcher broadcast once and ended; nothing more arrives.
    Frames(10);
    EXPECT_EQ(dataInitOverCount_, 1);
    EXPECT_FALSE(game_->WatcherRunning());
}

TEST_F(StartupFlowTest, NormalModeWaitsForTheSplashBeforeAnyConfigurationRequest) {
    StartServer(/*hideMode=*/false);
    Launch();
    ASSERT_TRUE(RunUntil([&] { return game_->IsHideModeInit; }));
    EXPECT_FALSE(game_->IsHideMode);
    EXPECT_NEAR(Fill(), 0.37f, 1e-4);  // Init's 0.1 while the start waits for the splash
    EXPECT_TRUE(Called(*bridge_, SDKMgr::UMengClass, "UMengInit"));
    EXPECT_TRUE(Called(*bridge_, SDKMgr::UMengClass, "UpdateEvent"));
    EXPECT_TRUE(Called(*bridge_, SDKMgr::AdApplicationClass, "InitAdSdk"));

    // Two seconds of frames without the splash: no fetch, no login, the bar only animated by
    // its timer, 5 % every half second (the text stays empty).
    for (int i = 0; i < 119; ++i) Frame();
    EXPECT_NEAR(Fill(), 0.52f, 1e-4);
    EXPECT_EQ(HttpHandler::id, 0);
    EXPECT_TRUE(ConfigInfo::MusicConfigList.empty());
    EXPECT_EQ(UserInfo::PlayerID, -1);
    EXPECT_EQ(game_->LoadText->text(), "");

    // What the player sees: the gold fill up to 52 % of the bar, the dark track after it.
    auto bitmap = graphics_->renderer->ReadPixels();
    ASSERT_EQ(bitmap.width, 750);
    const int barLeft = 375 - 290, barY = 667 + 385;
    auto gold = [](engine::Color c) { return c.r > 0.8f && c.g > 0.45f && c.b < 0.45f; };
    EXPECT_TRUE(gold(bitmap.ColorAt(barLeft + static_cast<int>(580 * 0.25f), barY)));
    EXPECT_TRUE(gold(bitmap.ColorAt(barLeft + static_cast<int>(580 * 0.48f), barY)));
    EXPECT_FALSE(gold(bitmap.ColorAt(barLeft + static_cast<int>(580 * 0.58f), barY)));
    EXPECT_FALSE(gold(bitmap.ColorAt(barLeft + static_cast<int>(580 * 0.90f), barY)));

    engine::Bus().Broadcast(Constant::MSG_SplashPlayerOver);
    EXPECT_TRUE(game_->_splashPlayerOver);
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
    EXPECT_TRUE(game_->loadOver);
    EXPECT_EQ(engine::Settings().GetInt("FirstOppo", 0), 1);  // channel "001": the first-launch report
}

TEST_F(StartupFlowTest, FirstLaunchInHideModeLoadsNothingBeforeConsent) {
    StartServer(/*hideMode=*/true);
    Launch();
    ASSERT_TRUE(RunUntil([&] { return game_->IsHideModeInit; }));
    for (int i = 0; i < 60; ++i) Frame();
    ASSERT_NE(AgreementPage::Instance(), nullptr);
    EXPECT_TRUE(AgreementPage::Instance()->IsShowing());
    EXPECT_EQ(HttpHandler::id, 0);
    EXPECT_TRUE(ConfigInfo::MusicConfigList.empty());
    EXPECT_FALSE(game_->Stimer.Active());
    EXPECT_EQ(engine::Settings().GetInt("FirstOpen", 0), 0);

    gui_->ClickElement(AgreementPage::Instance()->AgreeBtn->element());
    EXPECT_EQ(engine::Settings().GetInt("FirstOpen", 0), 1);
    EXPECT_FALSE(AgreementPage::Instance()->IsShowing());
    AgreementPage::Instance()->AgreeOnclick();  // the action runs once
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
}

TEST_F(StartupFlowTest, ConsentThroughTheAgreementButtonStartsTheLoading) {
    StartServer(/*hideMode=*/true);
    Launch();
    ASSERT_TRUE(RunUntil([&] { return AgreementPage::Instance() && AgreementPage::Instance()->IsShowing(); }));
    ASSERT_NE(AgreementPage::Instance()->AgreeBtn, nullptr);
    gui_->ClickElement(AgreementPage::Instance()->AgreeBtn->element());
    EXPECT_EQ(engine::Settings().GetInt("FirstOpen", 0), 1);
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
}

#ifdef TQ_CLIENT_BINARY
// The client program on a new device in hide mode, where the agreement comes before any loading:
// its bot refuses, and the game quits the way a refusal quits it, with nothing loaded or stored.
TEST_F(StartupFlowTest, TheClientsBotRefusesTheAgreementAndTheGameQuits) {
    using tq_test_support::ChildProcess;
    auto help = ChildProcess::Spawn(TQ_CLIENT_BINARY, {"--help"});
    ASSERT_EQ(help->Wait(10000), 0) << help->text;
    EXPECT_NE(help->text.find("--bot-refuse-agreement"), std::string::npos) << help->text;

    StartServer(/*hideMode=*/true);
    const std::string device = dir_.Path() + "/device";
    auto client = ChildProcess::Spawn(
        TQ_CLIENT_BINARY, {"--headless", "--fresh", "--data-dir", device, "--server", "http://127.0.0.1:" + std::to_string(server_->Port()),
                           "--keys", dir_.Path() + "/server/keys.json", "--autoplay", "1", "--bot-seed", "4", "--bot-refuse-agreement",
                           "--quit-after", "60"});
    const int code = client->Wait(120000);
    std::ifstream in(device + "/tunequiz.log");
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_EQ(code, 0) << "a refusal quits with the game's ordinary exit code\n" << client->text;
    const std::string text = log.str();
    for (const char* line : {"等待玩家同意隐私协议", "bot: agreement → 不同意", "玩家拒绝隐私协议，退出游戏", "tunequiz: exit 0"})
        EXPECT_NE(text.find(line), std::string::npos) << "no log line \"" << line << "\"\n" << text;
    EXPECT_LT(text.find("bot: agreement → 不同意"), text.find("玩家拒绝隐私协议，退出游戏"));
    for (const char* line : {"bot: agreement → 同意", "请求url /login", "bot: 1 levels passed"})
        EXPECT_EQ(text.find(line), std::string::npos) << "\"" << line << "\" after a refusal\n" << text;
}
#endif

TEST_F(StartupFlowTest, RefusedLoginOffersARetryAndTheLoadingGoesOnAfterIt) {
    StartServer(/*hideMode=*/true);
    Launch();
    ASSERT_TRUE(RunUntil([&] { return AgreementPage::Instance()->IsShowing(); }));
    const std::string goodKey = HttpHandler::httpKey;
    HttpHandler::httpKey = std::string(32, '0');  // the server refuses the login's signature
    engine::LogCapture log;
    gui_->ClickElement(AgreementPage::Instance()->AgreeBtn->element());
    ASSERT_TRUE(RunUntil([&] { return FloatPage::Inst->IsShowing(); }));
    EXPECT_EQ(FloatPage::Inst->ContentText(), "签名错误") << "the server's own message stays on screen";
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "/login refused"));
    EXPECT_EQ(UserInfo::PlayerID, -1);
    Frames(30);
    EXPECT_FALSE(game_->loadOver);  // the loading screen waits for the player
    EXPECT_TRUE(game_->LoadPage->ActiveSelf());

    HttpHandler::httpKey = goodKey;
    gui_->ClickElement(FloatPage::Inst->Btn_Enter->element());
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
    EXPECT_GT(UserInfo::PlayerID, 0);
}

TEST_F(StartupFlowTest, RepeatedLoginReloadsTheSongAndAnnouncesDataInitOverAgain) {
    StartServer(/*hideMode=*/true);
    engine::Settings().SetInt("FirstOpen", 1);
    Launch();
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
    auto* music = RequestMusic::Instance();
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(RunUntil([&] { return music->IsLoadDone; }));
    const float before = game_->loadPregress;
    const int64_t player = UserInfo::PlayerID;

    bool reloadSeen = false;
    bool loadDoneAtAnnouncement = true;
    auto h = engine::Bus().AddListener(Constant::MSG_DataInitOver, [&] { loadDoneAtAnnouncement = music->IsLoadDone; });
    game_->Login();
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 2; }));
    engine::Bus().RemoveListener(h);
    reloadSeen = reloadAtDataInitOver_;  // the quiz page clears the flag as it starts the level
    EXPECT_TRUE(reloadSeen);
    EXPECT_EQ(UserInfo::PlayerID, player);
    // The current level's song is asked again (the installed clip left the cache, so it downloads)
    EXPECT_FALSE(loadDoneAtAnnouncement);
    EXPECT_NEAR(game_->loadPregress, before + 0.25f + 0.2f, 1e-4);
    ASSERT_TRUE(RunUntil([&] { return music->IsLoadDone; }));
    // ...and its load completion after the loading screen leaves the counter alone.
    EXPECT_NEAR(game_->loadPregress, before + 0.25f + 0.2f, 1e-4);
    Frames(5);
    EXPECT_EQ(dataInitOverCount_, 2);
}

TEST_F(StartupFlowTest, SongCompletionAfterLoadOverLeavesTheProgressUnchanged) {
    StartServer(/*hideMode=*/true);
    engine::Settings().SetInt("FirstOpen", 1);
    Launch();
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
    auto* music = RequestMusic::Instance();
    ASSERT_TRUE(RunUntil([&] { return music->IsLoadDone; }));
    const float before = game_->loadPregress;
    const int far = 40;  // beyond the read-ahead cache: a real download and decode
    ASSERT_FALSE(music->IsLoading(far));
    music->LoadMusic(far);
    EXPECT_FALSE(music->IsLoadDone);
    ASSERT_TRUE(RunUntil([&] { return music->IsLoadDone; }));
    EXPECT_EQ(game_->loadPregress, before);
}

TEST_F(StartupFlowTest, PlayMusicWaitsThreeSecondsOnlyForTheFirstSong) {
    StartServer(/*hideMode=*/true);
    engine::Settings().SetInt("FirstOpen", 1);
    Launch();
    ASSERT_TRUE(RunUntil([&] { return dataInitOverCount_ == 1; }, 20));
    auto* music = RequestMusic::Instance();
    ASSERT_TRUE(RunUntil([&] { return music->IsLoadDone; }));
    // In hide mode the quiz page starts the first song's wait-and-play routine as the data is
    // initialised (a second routine would share its waiting time).
    const double start = dataInitOverAt_;
    ASSERT_TRUE(RunUntil([&] { return music->IsMusicPlaying(); }, 10));
    EXPECT_GE(app_.GetTime().time - start, 3.0 - 1e-6);
    EXPECT_FALSE(game_->isFirstFlag);

    game_->PauseMusic();
    EXPECT_FALSE(music->IsMusicPlaying());
    const double again = app_.GetTime().time;
    game_->PlayMusic();
    ASSERT_TRUE(RunUntil([&] { return music->IsMusicPlaying(); }, 5));
    EXPECT_LT(app_.GetTime().time - again, 0.1);
}

}  // namespace
}  // namespace tq_integration
