// The bot through every page a run can open, against a real server on loopback with a small
// table (a red packet after every level, a new figure every two levels, one figure that brings
// nothing): it takes each page's buttons in turn, so two runs see every path, each logged
// "bot: …", and the server's ledger holds what each path pays, once. The server's rule clock
// moves with game time; the ad SDK runs on its manual clock.
#include "tests/integration/StartupHarness.h"

#include "game/ads/AdMgr.h"
#include "game/bot/QuizBot.h"
#include "game/quiz/NextLevelPage.h"
#include "game/quiz/RewardJewelPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/NewManPage.h"
#include "server/Game.h"

#include <fstream>
#include <map>
#include <vector>
#include <nlohmann/json.hpp>

namespace tq_integration {
namespace {

namespace fs = std::filesystem;

class RewardsBotFlowTest : public StartupHarness {
protected:
    void SetUp() override { AdMgr::ResetServices(); }
    void TearDown() override {
        AdMgr::ResetServices();
        StartupHarness::TearDown();
    }

    // The shipped content with the small table in its config.json.
    std::string SmallContent() {
        const fs::path shipped = TQ_CONTENT_DIR;
        const fs::path small = dir_.Path() + "/content";
        fs::create_directories(small / "config");
        for (const auto& entry : fs::directory_iterator(shipped))
            if (entry.path().filename() != "config") fs::create_directory_symlink(entry.path(), small / entry.path().filename());
        std::ifstream in(shipped / "config" / "config.json");
        nlohmann::json config = nlohmann::json::parse(in);
        for (auto& row : config["redpocket"]) row["interval"] = 1;
        nlohmann::json figures = nlohmann::json::array();
        for (int id = 1; id <= 6; ++id)
            figures.push_back({{"id", id}, {"figure", id}, {"level", 2 * (id - 1)}, {"reward_num", id == 1 || id == 3 ? 0 : 1000 * id},
                               {"reward_type", 1}});
        config["figure"] = figures;
        std::ofstream(small / "config" / "config.json") << config.dump(1);
        return small.string();
    }

    // A first launch with ads on, played by the bot for `levels` levels taking the paths from
    // turn `firstPath`; the reward page, which nothing opens yet, is shown once on the way.
    std::string PlayEveryPath(int levels, int firstPath) {
        const std::string content = SmallContent();
        configure_ = [content](server::ServerSettings& s) { s.contentDir = content; };
        configureAds_ = [](engine::native::ads::AdSdk::Settings& a) {
            a.rewardCountdownSeconds = 2;  // short videos: the paths, not the waiting, are under test
            a.fullCountdownSeconds = 1;
        };
        StartServer(/*hideMode=*/false, &serverClock_);
        Launch();
        onFrame_ = [this] {
            serverClock_.Set(kServerStart + GameMs());
            if (ads_) ads_->Advance(1.0 / 60);
            if (CNYPage::ActiveIs() && CNYPage::Instance()->Img_Mask && CNYPage::Instance()->Img_Mask->ActiveInHierarchy())
                myPageWithMaskSeen_ = true;
        };
        engine::LogCapture log;
        // The pages a passed level opens are under test: no trips to the tabs in between.
        QuizBot bot(app_, *gui_, {.levels = levels, .seed = 3, .wrongShare = 0, .aidShare = 0, .quitApp = false,
                                  .trips = false, .everyPath = true, .firstPath = firstPath});
        bot.Start();
        bool rewardPageShown = false;
        EXPECT_TRUE(RunUntil([&] {
            if (!rewardPageShown && bot.Passed() >= 1 && !UIBase::AllUI().empty() && !NextLevelPage::ActiveIs()) {
                RewardJewelPage::Active("", 50);
                rewardPageShown = true;
            }
            return bot.Done();
        }, 400)) << QuizBot::DescribeScreen();
        EXPECT_EQ(bot.ExitCode(), 0) << bot.Failure();
        EXPECT_TRUE(RunUntil([&] { return http_->InFlight() == 0 && ads_->Overlay().kind == engine::native::ads::OverlayKind::None; }, 30));
        auto [balance, ledger] = server_->GetGame().BalanceAndLedger(UserInfo::PlayerID);
        EXPECT_EQ(balance, ledger) << "every coin paid is in the ledger";
        EXPECT_EQ(engine::Settings().GetInt("FirstOpen", 0), 1) << "the consent is stored";
        std::string lines;
        for (const auto& line : log.Lines())
            if (line.text.rfind("bot: ", 0) == 0) lines += line.text + "\n";
        return lines;
    }

    // The server's ledger of the player, as the reward history shows it: amounts by entry name.
    std::map<std::string, std::vector<int64_t>> Ledger() {
        std::map<std::string, std::vector<int64_t>> out;
        bool done = false;
        HttpHandler::RewardHistory([&](const nlohmann::json& rows) {
            for (const auto& row : rows) out[row.value("name", "")].push_back(row.value("diamond", int64_t{0}));
            done = true;
        });
        EXPECT_TRUE(RunUntil([&] { return done; }, 5));
        return out;
    }
    static int Count(const std::string& lines, const std::string& path) {
        int n = 0;
        for (size_t at = lines.find(path); at != std::string::npos; at = lines.find(path, at + 1)) ++n;
        return n;
    }
    // The choices of `path` whose video then ran: a page covered before its press (the level cash
    // popup over the first result page goes straight on to the next level) pays nothing.
    static int CountWatched(const std::string& lines, const std::string& path) {
        return Count(lines, path + "\nbot: closes the ad (reward video)");
    }
    using Amounts = std::vector<int64_t>;

    static constexpr int64_t kServerStart = 1'800'000'000'000;
    server::ManualClock serverClock_{kServerStart};
    bool myPageWithMaskSeen_ = false;  // the My page shown with its guide mask, as the cash popup opens it
};

TEST_F(RewardsBotFlowTest, TheFirstTurnsOfEveryPage) {
    const std::string lines = PlayEveryPath(7, 0);
    for (const char* path : {"novice red packet → claim", "novice red packet → double", "sign-in → double", "agreement → 《隐私政策》",
                             "agreement → 《用户协议》", "agreement → 同意", "result page → double", "result page → next",
                             "red packet → open", "red packet → close", "red packet → next", "level-up page → reward",
                             "level-up page → continue", "level-up page → close", "reward page → double", "cash popup → next"})
        EXPECT_NE(lines.find(path), std::string::npos) << path << "\n" << lines;
    EXPECT_FALSE(myPageWithMaskSeen_);
    auto ledger = Ledger();
    EXPECT_EQ(ledger["新人红包"], Amounts{3000});
    EXPECT_EQ(ledger["新人红包翻倍"], Amounts{3000});
    EXPECT_EQ(ledger["签到翻倍奖励"], Amounts{200}) << "day 1 doubled";
    EXPECT_EQ(ledger["升级奖励"], Amounts{2000}) << "the figure of level 2, taken once";
    EXPECT_EQ(ledger["闯关翻倍奖励"].size(), static_cast<size_t>(CountWatched(lines, "result page → double"))) << "each double paid once";
    EXPECT_EQ(ledger["红包奖励"].size(), 1u + CountWatched(lines, "red packet → open")) << "the free first packet and each opened one; a closed one is forfeit";
}

TEST_F(RewardsBotFlowTest, TheSecondTurnsOfThePagesOfTheStart) {
    const std::string lines = PlayEveryPath(2, 1);
    for (const char* path : {"novice red packet → claim", "novice red packet → close", "sign-in → normal", "agreement → 同意",
                             "reward page → close", "cash popup → cash", "off the song tab → press 猜歌"})
        EXPECT_NE(lines.find(path), std::string::npos) << path << "\n" << lines;
    EXPECT_TRUE(myPageWithMaskSeen_) << "the popup's cash button opens the My page with its guide mask";
    auto ledger = Ledger();
    EXPECT_EQ(ledger["新人红包"], Amounts{3000});
    EXPECT_TRUE(ledger["新人红包翻倍"].empty()) << "closed before the second packet";
    EXPECT_EQ(ledger["签到奖励"], Amounts{100});
    EXPECT_TRUE(ledger["升级奖励"].empty()) << "closed without the video";
}

TEST_F(RewardsBotFlowTest, APageThatNeverChangesEndsTheRunNamingIt) {
    configureAds_ = [](engine::native::ads::AdSdk::Settings& a) { a.rewardCountdownSeconds = 2; };
    StartServer(/*hideMode=*/false, &serverClock_);
    MarkReturningDevice();
    Launch();
    onFrame_ = [this] {
        serverClock_.Set(kServerStart + GameMs());
        if (ads_) ads_->Advance(1.0 / 60);
    };
    QuizBot bot(app_, *gui_, {.levels = 3, .seed = 5, .quitApp = false});
    bot.Start();
    ASSERT_TRUE(RunUntil([&] { return bot.Passed() >= 1; }, 60)) << QuizBot::DescribeScreen();
    // A level-up page whose buttons are all gone: no press can change it.
    NewManPage::CloseCallBack = nullptr;
    NewManPage::Active(0);
    Frames(1);
    ASSERT_TRUE(NewManPage::ActiveIs());
    for (const char* button : {"Card/ContinueObj", "Card/GetRewardObj", "CloseBtn"}) NewManPage::Instance()->Child()->Find(button)->SetActive(false);
    const double shownAt = app_.GetTime().time;
    ASSERT_TRUE(RunUntil([&] { return bot.Done(); }, 40));
    EXPECT_EQ(bot.ExitCode(), QuizBot::kExitStuck);
    EXPECT_NE(bot.Failure().find("level-up page"), std::string::npos) << bot.Failure();
    EXPECT_NEAR(app_.GetTime().time - shownAt, 30, 1.0);
}

}  // namespace
}  // namespace tq_integration
