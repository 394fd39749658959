// The level flow after a right answer: what opens, the red-packet counters, the free first
// packet, hide mode, the next-level presses with their full-screen video, the player's rank and
// the level-up reward that comes before the result.
#include "tests/game/quiz/ResultScreen.h"

namespace quiz_test {
namespace {

class LevelFlow : public ResultScreen {};

// One row of the table: the two counters before PassLevel, the same counters after it, and what is
// on the screen one step later.
struct PassCase {
    const char* name;
    int32_t redProgress;
    int32_t adRedCount;
    int32_t redProgressAfter;
    int32_t adRedCountAfter;
    bool result;       // the result page is up at once
    bool coins;        // with flying coins
    bool redPack;      // the red-packet page is up
    bool freeClaim;    // the packet is claimed without a video
};

TEST_F(LevelFlow, PassLevelOpensWhatTheRedPacketBarSays) {
    // RedProgress 2 just goes to 3. A bar at 5 goes back to 1 and adds one to AdRedCount. A count
    // of 2 becomes 3 and the red-packet page comes instead of the result; a count of 0 becomes 1,
    // the packet is claimed at once and the result opens without coins.
    const PassCase cases[] = {
        {"bar not full", 2, 0, 3, 0, true, true, false, false},
        {"bar full, packets taken before", 5, 2, 1, 3, false, false, true, false},
        {"bar full, the first packet", 5, 0, 1, 1, true, false, false, true},
    };
    SettleAds(false);
    StartGame(false);
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one running game, so a page left open by the row before would pass for
        // one opened by this row.
        UIBase::HidenAll();
        Step();
        // The posts pile up over the rows. Remembering their number here lets the claim check
        // below look at this row's requests alone.
        const size_t postsBefore = Posts().size();
        UserInfo::RedProgress = c.redProgress;
        UserInfo::AdRedCount = c.adRedCount;
        // Amounts show in yuan at 10000 to one, so 500 becomes the "+0.05元" expected on the result
        // page.
        game_->NextAddDiamond = 500;
        const int32_t level = UserInfo::NowLevel;
        startLevels_ = 0;
        game_->PassLevel();
        Step();
        EXPECT_EQ(UserInfo::NowLevel, level + 1);
        EXPECT_EQ(UserInfo::RedProgress, c.redProgressAfter);
        EXPECT_EQ(UserInfo::AdRedCount, c.adRedCountAfter);
        EXPECT_EQ(ResultShown(), c.result);
        EXPECT_EQ(RedPackShown(), c.redPack);
        EXPECT_EQ(startLevels_, 0) << "the next level waits for the player";
        if (c.result) {
            EXPECT_EQ(Result()->GoldText(), "+0.05元");
        }
        EXPECT_EQ(Result()->CoinsFlying() > 0, c.coins);
        EXPECT_EQ(Overlay(), sdk::OverlayKind::None) << "no video opens by itself";
        // The claim is sent over the network and may still be under way when PassLevel returns, so
        // the posts are read after the last request is done.
        ASSERT_TRUE(RunUntil([&] { return http_->InFlight() == 0; }));
        const auto posts = Posts();
        // The path must stand at the start of the post, and the semicolon closes the value, so a
        // longer number that begins with 0 does not match.
        const bool claimed = std::any_of(posts.begin() + static_cast<long>(postsBefore), posts.end(),
                                         [](const std::string& p) { return p.find("/game/update?") == 0 && p.find("adType=0;") != std::string::npos; });
        EXPECT_EQ(claimed, c.freeClaim);
    }
}

TEST_F(LevelFlow, ARefusedFreeClaimToastsAndChangesNoCoins) {
    SettleAds(false);
    StartGame(false);
    UserInfo::RedProgress = 5;
    UserInfo::AdRedCount = 0;
    engine::LogCapture log;
    game_->PassLevel();
    // The refusal comes with the server's reply. The checks below say that nothing else happened,
    // and before the reply they would pass without proving anything.
    ASSERT_TRUE(RunUntil([&] { return log.Contains("toast: 红包已领取"); }));
    EXPECT_EQ(UserInfo::DiamondCnt, 12345);
    EXPECT_FALSE(log.Contains(" RedDiamond "));
    EXPECT_FALSE(DoubleRewardCtrl::Instance()->Showing());
}

TEST_F(LevelFlow, HideModeOpensNoPageStartsAtOnceAndStillClaimsTheFreePacket) {
    SettleAds(true);
    StartGame(true);
    // The same three situations as in the table above: bar not full, bar full with packets taken
    // before, and bar full with the first packet still to take.
    const std::pair<int32_t, int32_t> bars[] = {{2, 0}, {5, 3}, {5, 0}};
    for (auto [progress, count] : bars) {
        SCOPED_TRACE(testing::Message() << "RedProgress " << progress << " AdRedCount " << count);
        UserInfo::RedProgress = progress;
        UserInfo::AdRedCount = count;
        startLevels_ = 0;
        game_->PassLevel();
        // There is no Step between PassLevel and this check, so the start has to happen inside the
        // call itself.
        EXPECT_EQ(startLevels_, 1) << "the next level starts in the same step";
        EXPECT_FALSE(ResultShown());
        EXPECT_FALSE(RedPackShown());
    }
    ASSERT_TRUE(RunUntil([&] { return http_->InFlight() == 0; }));
    const auto posts = Posts();
    // The count runs over all three rounds. Just the last one, a full bar with AdRedCount 0, sends
    // the free claim; the full bar with 3 packets taken sends none.
    EXPECT_EQ(std::count_if(posts.begin(), posts.end(), [](const std::string& p) { return p.find("adType=0;") != std::string::npos; }), 1);
}

TEST_F(LevelFlow, EveryThirdNextLevelPressPlaysAFullScreenVideoAndADoublePressResetsTheCount) {
    SettleAds(false);
    StartGame(false);
    // Opens a fresh result page for each press, since a press that goes on to the next level
    // closes it.
    auto open = [&] {
        NextLevelPage::Active(NextLevelPage::Data{300, false, false});
        Run(1.1);  // the next-level button comes after Duration
        ASSERT_TRUE(ResultShown());
        ASSERT_TRUE(Result()->NextLevelActive());
    };
    auto press = [&] { return Click(std::string(kResult) + "Normal/NextBtn"); };
    // Presses 1 and 2 go straight on, press 3 brings the video, and press 4 shows that the count
    // began again after it.
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        open();
        startLevels_ = 0;
        ASSERT_TRUE(press()) << lastClickFailure_;
        Step();
        if (n == 3) {
            EXPECT_EQ(startLevels_, 0);
            // The press alone must not start the level. The video has to appear first, and the
            // start is then awaited until it has closed by itself.
            ASSERT_TRUE(RunUntil([&] { return Overlay() == sdk::OverlayKind::FullVideo; }, 3));
            ASSERT_TRUE(RunUntil([&] { return startLevels_ == 1; }, 10)) << "the level starts when the video closes";
            EXPECT_EQ(Events("answer-passLevelFullAd"), 1);
        } else {
            EXPECT_EQ(startLevels_, 1);
            EXPECT_EQ(Overlay(), sdk::OverlayKind::None);
        }
        EXPECT_FALSE(ResultShown());
        // Waits until AdStat is Complete again, so that each press meets the same state. A press
        // while the video is not ready takes another path, which the next test covers.
        ASSERT_TRUE(RunUntil([&] { return FullAd::inst()->AdStat == AdStat::Complete; }));
    }
    // One press, then a double: the count starts again, so two more presses go straight on.
    open();
    // Press 4 and this one make two since the video, so without the reset by the double the very
    // next press would be the third and play one.
    ASSERT_TRUE(press());
    open();
    ASSERT_TRUE(Click(std::string(kResult) + "Normal/DoubleBtn")) << lastClickFailure_;
    // Read right after the click, before any time passes: the count is cleared by the press on the
    // double button, not by the end of its video.
    EXPECT_EQ(NextLevelPage::AdNumber, 0);
    EXPECT_EQ(Events("answer-doubleClick"), 1);
    // Lets the double's reward arrive before the page is opened again for the two closing presses.
    ASSERT_TRUE(RunUntil([&] { return Events("answer-doubleReceive") == 1; }, 10));
    for (int n = 1; n <= 2; ++n) {
        open();
        startLevels_ = 0;
        ASSERT_TRUE(press());
        Step();
        EXPECT_EQ(startLevels_, 1) << "press " << n << " after the double";
    }
}

TEST_F(LevelFlow, AFullScreenVideoThatIsNotReadyLeavesThePageAndTheNextPressGoesOn) {
    SettleAds(false);
    // With a fill rate of 0 no new video can be had, and the Error state set below replaces what
    // SettleAds left.
    sdk_->SetFillRate(0);
    FullAd::inst()->AdStat = AdStat::Error;
    StartGame(false);
    // Two presses are already counted, so the next one is the third and asks for the video.
    NextLevelPage::AdNumber = 2;
    NextLevelPage::Active(NextLevelPage::Data{300, false, false});
    Run(1.1);
    startLevels_ = 0;
    ASSERT_TRUE(Click(std::string(kResult) + "Normal/NextBtn")) << lastClickFailure_;
    Run(kClickGap);
    EXPECT_EQ(startLevels_, 0);
    EXPECT_TRUE(ResultShown()) << "the page stays as it was";
    // The second press starts the level without a video, so a player for whom no video can be had
    // is not held on this page.
    ASSERT_TRUE(Click(std::string(kResult) + "Normal/NextBtn"));
    EXPECT_EQ(startLevels_, 1);
    EXPECT_FALSE(ResultShown());
}

TEST_F(LevelFlow, ThePlayerRankIsTheFigureWhoseLevelBandHoldsTheLevel) {
    struct RankCase { int32_t level; int32_t before; int32_t after; };
    // The rows probe the edges of the bands: 10 still belongs to the first figure, 11 opens the
    // second and 31 the third. Level 0 lies in no band and leaves the rank at 2. The rank
    // beforehand differs from the expected one in the other rows, so a calculation that did
    // nothing would be noticed.
    const RankCase cases[] = {{11, 1, 2}, {10, 3, 1}, {31, 1, 3}, {1, 2, 1}, {0, 2, 2}};
    int updates = 0;
    auto h = engine::Bus().AddListener(Constant::MSG_UpdatePlayerLevel, [&] { ++updates; });
    for (const RankCase& c : cases) {
        SCOPED_TRACE(c.level);
        UserInfo::NowLevel = c.level;
        UserInfo::PlayerLevel = c.before;
        updates = 0;
        Result()->CalculationPlayerLevel();
        EXPECT_EQ(UserInfo::PlayerLevel, c.after);
        // The message goes out once per calculation, also for level 0, where the rank stays the
        // same.
        EXPECT_EQ(updates, 1);
    }
    // The listener holds a reference to the local counter and must be gone before the counter is.
    engine::Bus().RemoveListener(h);
}

TEST_F(LevelFlow, ANewFigureOpensTheLevelUpRewardFirstAndTheResultAfterItCloses) {
    SettleAds(false);
    StartGame(false);
    engine::LogCapture log;
    UserInfo::NowLevel = 11;  // the band of the figure of level 10
    NextLevelPage::Active(NextLevelPage::Data{300, true, true});
    // Checked with no step in between: the change of figure is noted inside Active, while the
    // pages follow later.
    EXPECT_TRUE(Result()->isChangeRole);
    EXPECT_FALSE(ResultShown()) << "not before the new figure is in place";
    ASSERT_TRUE(RunUntil([&] { return NewManShown(); }, 1));
    EXPECT_EQ(NewManPage::Instance()->JewelCount(), "+0.2 元") << "the figure's reward of 2000";
    EXPECT_TRUE(log.Contains("打开升级奖励"));
    EXPECT_TRUE(Result()->JewelActive());
    EXPECT_FALSE(ResultShown());
    EXPECT_EQ(Result()->ManUp(), "20") << "levels 11…30 to the next figure";
    Run(kClickGap);
    ASSERT_TRUE(Click(std::string(kNewMan) + "CloseBtn")) << lastClickFailure_;
    EXPECT_FALSE(NewManShown());
    // Closing the level-up page opens the result within the same click, with no further step.
    EXPECT_TRUE(ResultShown());
    EXPECT_EQ(Result()->PlayerLevel(), "2");
    Result()->HidenUI();
    NewManPage::Instance()->Close_Btn_Fun();  // a late second close opens nothing
    EXPECT_FALSE(ResultShown());
}

TEST_F(LevelFlow, ANewFigureWithoutAModelStillOpensTheLevelUpPageAndThenTheResult) {
    SettleAds(false);
    StartGame(false);
    Configuration::Instance().Mens.clear();  // the new figure has no model to show
    UserInfo::NowLevel = 11;
    NextLevelPage::Active(NextLevelPage::Data{300, false, true});
    ASSERT_TRUE(RunUntil([&] { return NewManShown(); }, 1)) << "the page does not wait for a model that never comes";
    // Leaves the page by its other button, which must lead to the result just as CloseBtn does in
    // the test above.
    NewManPage::Instance()->ContinueGame_Btn_Fun();
    EXPECT_TRUE(ResultShown());
    EXPECT_EQ(UserInfo::PlayerLevel, 2);
}

TEST_F(LevelFlow, WithoutALevelUpPageInTheSceneTheResultStillOpens) {
    SettleAds(false);
    StartGame(false);
    // The result normally waits for this page to close. With the page gone nothing would ever
    // close, so the result has to open by itself, and the rank must still move to 2.
    engine::Destroy(Find("Main/Pages/NewManPage"));
    Step();
    UserInfo::NowLevel = 11;
    NextLevelPage::Active(NextLevelPage::Data{300, false, true});
    ASSERT_TRUE(RunUntil([&] { return ResultShown(); }, 1));
    EXPECT_EQ(UserInfo::PlayerLevel, 2);
}

}  // namespace
}  // namespace quiz_test
