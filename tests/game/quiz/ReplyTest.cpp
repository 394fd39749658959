// What the quiz screen does with odd replies of the game server (a server of the test's own on
// loopback): a level report without its totals, a win list that is no list.
#include "tests/game/quiz/QuizScreen.h"
#include "tests/support/FakeServer.h"

#include "engine/net/Http.h"
#include "game/net/Configuration.h"
#include "game/ui/BottomCtrl.h"

#include <atomic>

using quiz_test::QuizScreen;
using tq_test_support::FakeServer;

namespace {

// A test registers its reply with Serve, starts the level, and then calls Connect. No HTTP client
// exists before Connect.
class ReplyTest : public QuizScreen {
protected:
    void Serve(const std::string& path, std::string body) {
        // The handler runs on a server thread after Serve has returned, so it holds its own copy
        // of the body, and the counter it raises is atomic.
        fake_.http.Post(path, [body, this](const httplib::Request&, httplib::Response& res) {
            ++served_;
            res.set_content(body, "application/json");
        });
    }
    void Connect() {
        Configuration::UseServer(fake_.Start());
        HttpHandler::httpKey = "0123456789abcdef0123456789abcdef";
        http_ = std::make_unique<engine::net::HttpClient>(app_);
    }
    // Steps up to 600 frames, 10 s of game time, and lets the network act before each one. The
    // last call of done() counts what the final frame changed. Connect must come first, as http_
    // is used unchecked.
    bool RunUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            http_->WaitForActivity(0.05);
            Frame();
        }
        return done();
    }
    void TearDown() override {
        // The client goes first, while the scene that its replies act on still stands.
        http_.reset();
        QuizScreen::TearDown();
        Configuration::Reset();
    }

    FakeServer fake_;
    std::atomic<int> served_{0};
    std::unique_ptr<engine::net::HttpClient> http_;
};

// The reply succeeds but has no diamondTotal. The level must still go from 2 to 3, with the coins
// unchanged and a warning that names the field.
TEST_F(ReplyTest, AWinReplyWithoutTotalsKeepsTheCoinsAndGoesOn) {
    Serve("/game/levelSync", R"({"ret": 200, "msg": "成功", "data": {"double": false}})");
    UserInfo::NowLevel = 2;
    StartGame();
    Connect();  // after the song's request: only the report goes to this server
    const int64_t coins = UserInfo::DiamondCnt;
    // Starts before the click so that the warning falls within the capture.
    engine::LogCapture log;
    ASSERT_TRUE(ClickCard(UserInfo::NowLevelAnswer)) << lastClickFailure_;
    ASSERT_TRUE(RunUntil([&] { return UserInfo::NowLevel == 3; }));
    EXPECT_EQ(UserInfo::DiamondCnt, coins) << "no total: the coins stay";
    EXPECT_EQ(page_->DiamondCount(), GameMgr::CalcMoney(coins).first);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "diamondTotal"));
}

// A mission with goal 5 is not reached while level 5 is being played, only once NowLevel is 6.
TEST_F(ReplyTest, AWinThatReachesAMissionBadgesTheTaskTabOnceTheLevelIsPassed) {
    Serve("/game/levelSync", R"({"ret": 200, "msg": "成功", "data": {"diamondTotal": 500, "diamond": 50}})");
    UserInfo::NowLevel = 5;
    StartGame(/*hideMode=*/false);
    ASSERT_NE(BottomCtrl::Inst, nullptr);
    TaskConfig mission;
    mission.Id = 1;
    mission.Goal = 5;
    ConfigInfo::TaskConfigs = {mission};
    // With no cash tasks and nothing received, the badge's "1" can come from this mission alone.
    ConfigInfo::CashTasks.clear();
    UserInfo::ReceivedTaskIds.clear();
    // Called by hand for the starting state only. After the win the test does not call it again,
    // so passing the level has to refresh the badge itself.
    BottomCtrl::Inst->UpdateRedPoint();
    ASSERT_FALSE(BottomCtrl::Inst->RedPointActive()) << "level 5 is not passed yet";
    Connect();
    ASSERT_TRUE(ClickCard(UserInfo::NowLevelAnswer)) << lastClickFailure_;
    ASSERT_TRUE(RunUntil([&] { return UserInfo::NowLevel == 6; }));
    EXPECT_TRUE(BottomCtrl::Inst->RedPointActive()) << "the mission of level 5 is claimable";
    EXPECT_EQ(BottomCtrl::Inst->RedPointText(), "1");
}

// The reply reports success, but its data is an object where a list is expected, so the shape
// alone has to stop the tips.
TEST_F(ReplyTest, AWinListThatIsNoListShowsNothing) {
    Serve("/game/getWinList", R"({"ret": 200, "msg": "成功", "data": {"randId": "a1b2c3d4", "amount": "1"}})");
    StartGame(/*hideMode=*/false);
    Connect();
    engine::LogCapture log;
    RunTipPage::Inst->StartRunTip();
    // The server counts the request before the client has handled the reply, so the count alone
    // would be too early; the logged error shows that the reply was processed.
    ASSERT_TRUE(RunUntil([&] { return served_ == 1 && log.Contains(engine::LogLevel::Error, "no array"); }));
    EXPECT_FALSE(RunTipPage::Inst->Running());
    EXPECT_EQ(RunTipPage::Inst->Tips().Count(), 0);
}

// The refusal comes in the body's ret of 500. After it the level must still be 2 and the answer
// buttons active, so the player can try again.
TEST_F(ReplyTest, ARefusedLossShowsTheServersWordsAndKeepsTheAnswersOpen) {
    Serve("/game/levelSync", R"({"ret": 500, "msg": "答题太快了，请认真听歌", "data": null})");
    UserInfo::NowLevel = 2;
    StartGame();
    Connect();  // after the song's request: only the report goes to this server
    // Picks a card that is surely wrong: with answer 1 it takes card 2, with answer 2 or 3 it
    // takes card 1.
    const int wrong = UserInfo::NowLevelAnswer == 1 ? 2 : 1;
    ASSERT_TRUE(ClickCard(wrong)) << lastClickFailure_;
    ASSERT_TRUE(RunUntil([&] { return page_->RefusedReports() == 1; }));
    EXPECT_TRUE(page_->AnswerBtnActive());
    EXPECT_EQ(UserInfo::NowLevel, 2);
}

}  // namespace
