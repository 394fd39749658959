// The bottom tab bar: the badge count, the four tabs and what each shows and hides, the presses
// it ignores, hide mode, and the My page's countdown and back button.
#include "tests/game/rewards/RewardsFixture.h"

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/base/Clock.h"
#include "engine/base/DateTime.h"
#include "engine/base/Services.h"
#include "game/audio/AudioMgr.h"
#include "tests/support/TempDir.h"
#include "game/core/ConfigInfo.h"
#include "game/core/UserInfo.h"
#include "game/games/GamblingMainPage.h"
#include "game/games/GambingPage.h"
#include "game/quiz/NextLevelPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/SignPage.h"
#include "game/rewards/UI_Mession.h"
#include "game/ui/BottomCtrl.h"

namespace tq_rewards_test {
namespace {

// Replaces both mission tables with rows numbered from 1, all with the same goal. They are static
// configuration, so the old rows are cleared first. With goal 0 each row counts as reached at
// NowLevel 1 and PlayerLevel 0, the values the fixture sets.
void SetMissions(int daily, int cash, int goal = 0) {
    ConfigInfo::TaskConfigs.clear();
    ConfigInfo::CashTasks.clear();
    for (int i = 0; i < daily; ++i) {
        TaskConfig row;
        row.Id = i + 1;
        row.Goal = goal;
        ConfigInfo::TaskConfigs.push_back(row);
    }
    for (int i = 0; i < cash; ++i) {
        CashTask row;
        row.Id = i + 1;
        row.Goal = goal;
        ConfigInfo::CashTasks.push_back(row);
    }
}

// Resets the static state the tab bar reads: levels, claimed ids, mission tables and the stored
// countdown. The bar is not created here but by AddBar, so a test can change that state before the
// pages start.
class BottomCtrlTest : public RewardsFixture {
protected:
    void SetUp() override {
        RewardsFixture::SetUp();
        // 900 seconds, a full countdown of 15:00. The page picks this key up when it is created,
        // so it is written before AddBar.
        engine::Settings().SetInt(CNYPage::kLastTimeKey, 900);
        UserInfo::NowLevel = 1;
        UserInfo::PlayerLevel = 0;
        UserInfo::ReceivedTaskIds.clear();
        UserInfo::ReceivedCashIds.clear();
        SetMissions(0, 0);
    }
    void TearDown() override {
        SetMissions(0, 0);
        // The flag is static and some tests leave it set; the next test's tabs would then ignore
        // presses.
        SignPage::isSignPageOpen = false;
        RewardsFixture::TearDown();
    }

    // The tab bar, with the pages its tabs open.
    void AddBar() {
        // Can be called again after the pages are destroyed: bar_ and ctrl_ are then fetched anew.
        AddPage("GambingPage");
        AddPage("UI_Mession");
        AddPage("CNYPage");
        bar_ = AddPage("BottomCtrl");
        ctrl_ = BottomCtrl::Inst;
        ASSERT_NE(ctrl_, nullptr);
    }
    engine::Element* Tab(const std::string& name) const { return bar_->Find("Tabs/" + name); }
    // A press on a tab as the player makes it (the buttons take one press each half second).
    void Press(const std::string& tab) {
        // Six steps of 0.1 s outlast the half second for which a button refuses another press.
        for (int i = 0; i < 6; ++i) app_.Step(0.1);
        // The click must land even on a tab that will ignore it. A press that missed would make
        // the tests of ignored presses pass for the wrong reason.
        auto r = gui_->ClickElement(Tab(tab));
        EXPECT_TRUE(r.ok) << tab << ": " << r.reason;
    }
    static bool Shown(engine::Element* page) {
        auto* child = page ? page->Find("child") : nullptr;
        return child && child->ActiveInHierarchy();
    }
    bool MissionsShown() const { return UIRoot<UI_Mession>::ActiveIs(); }
    bool MyShown() const { return UIRoot<CNYPage, CNYPageData>::ActiveIs(); }
    // The main page is a separate element inside the Gambing page, so the instance, its element
    // and the main page are all tested, with null checks before each use.
    static bool GambingShown() {
        auto* page = GambingPage::Instance();
        return page && page->element()->ActiveInHierarchy() && page->MainPage_ &&
               page->MainPage_->element()->ActiveInHierarchy();
    }

    engine::Element* bar_ = nullptr;
    BottomCtrl* ctrl_ = nullptr;
};

TEST_F(BottomCtrlTest, BadgeShowsTheClaimableCountCappedAtTwoDigits) {
    AddBar();
    struct Case {
        int daily, cash;
        const char* text;
        bool active;
    };
    // 60 + 40 = 100 is cut to 99, while 59 + 40 = 99 is shown as it is, so both sides of the cap
    // are covered. At zero the text is still written but the badge is hidden.
    for (const Case& c : {Case{60, 40, "99", true}, Case{59, 40, "99", true}, Case{0, 0, "0", false}, Case{3, 0, "3", true}}) {
        SetMissions(c.daily, c.cash);
        UserInfo::NowLevel = 1;
        ctrl_->UpdateRedPoint();
        app_.Step(1.0 / 60);
        EXPECT_EQ(ctrl_->RedPointText(), c.text) << c.daily << "+" << c.cash;
        EXPECT_EQ(ctrl_->RedPointActive(), c.active) << c.daily << "+" << c.cash;
        // Looks at the element itself as well, so the controller's flag and the scene cannot drift
        // apart unnoticed.
        EXPECT_EQ(Tab("Task/RedPoint")->ActiveSelf(), c.active) << c.daily << "+" << c.cash;
    }
}

TEST_F(BottomCtrlTest, GoalCountsFromTheLevelAfterItForDailyAndFromItForCash) {
    AddBar();
    SetMissions(1, 1, 5);
    struct Case {
        int nowLevel, playerLevel, daily, cash;
    };
    // With goal 5 a daily mission needs NowLevel above 5 and a cash mission needs PlayerLevel of
    // at least 5. So {5, 4} gives none, {6, 4} the daily one, {5, 5} the cash one and {6, 5} both.
    for (const Case& c : {Case{5, 4, 0, 0}, Case{6, 4, 1, 0}, Case{5, 5, 0, 1}, Case{6, 5, 1, 1}}) {
        UserInfo::NowLevel = c.nowLevel;
        UserInfo::PlayerLevel = c.playerLevel;
        ctrl_->UpdateRedPoint();
        EXPECT_EQ(ctrl_->DayMessionCount, c.daily) << c.nowLevel;
        EXPECT_EQ(ctrl_->CashMessionCount, c.cash) << c.playerLevel;
    }
    UserInfo::NowLevel = 6;
    UserInfo::PlayerLevel = 5;
    // Both goals are reached at these levels, but rows with id 1 are already claimed in both
    // lists, so both counts fall to 0.
    UserInfo::ReceivedTaskIds = {1};
    UserInfo::ReceivedCashIds = {1};
    ctrl_->UpdateRedPoint();
    EXPECT_EQ(ctrl_->DayMessionCount, 0);
    EXPECT_EQ(ctrl_->CashMessionCount, 0);
    EXPECT_FALSE(ctrl_->RedPointActive());
}

TEST_F(BottomCtrlTest, DataReadyBadgesAndHidesTheTwoTabsInHideMode) {
    AddBar();
    SetMissions(2, 1);
    // Set before the broadcast, because the bar decides which tabs to hide when the message
    // arrives.
    game_.IsHideMode = true;
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    app_.Step(1.0 / 60);
    // The count is still made in hide mode, 2 + 1 = 3, although the tab that carries the badge is
    // hidden.
    EXPECT_EQ(ctrl_->RedPointText(), "3");
    EXPECT_FALSE(ctrl_->TainmentActive());
    EXPECT_FALSE(ctrl_->TaskBtnActive());
    EXPECT_FALSE(Tab("Entertainment")->ActiveSelf());
    EXPECT_FALSE(Tab("Task")->ActiveSelf());
    // The badge goes with its tab, and the two tabs left share the bar.
    EXPECT_FALSE(Tab("Task/RedPoint")->ActiveInHierarchy());
    const float width = bar_->Size().x;
    EXPECT_NEAR(Tab("Song")->Size().x, width / 2, 1);
    EXPECT_NEAR(Tab("My")->Size().x, width / 2, 1);
}

TEST_F(BottomCtrlTest, DataReadyOutsideHideModeKeepsAllFourTabs) {
    AddBar();
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    app_.Step(1.0 / 60);
    for (const char* tab : {"Song", "Entertainment", "Task", "My"}) EXPECT_TRUE(Tab(tab)->ActiveSelf()) << tab;
    // With no tab hidden, each takes a quarter of the bar.
    EXPECT_NEAR(Tab("Task")->Size().x, bar_->Size().x / 4, 1);
}

TEST_F(BottomCtrlTest, EachTabShowsItsPageAndHidesTheOthers) {
    AddBar();
    struct Case {
        const char* tab;
        PageEnum page;
        int index;
        bool gambing, missions, my;
    };
    // The order matters: each press starts from the page of the row before, so the false columns
    // prove that the earlier page was hidden. Song comes last and leaves none of the three open.
    const Case cases[] = {
        {"Task", PageEnum::Task, 3, false, true, false},
        {"Entertainment", PageEnum::Entertainment, 2, true, false, false},
        {"My", PageEnum::My, 4, false, false, true},
        {"Song", PageEnum::Song, 1, false, false, false},
    };
    for (const Case& c : cases) {
        Press(c.tab);
        // One frame passes before the checks so that the switch has taken effect.
        app_.Step(1.0 / 60);
        EXPECT_EQ(BottomCtrl::NowPage, c.page) << c.tab;
        EXPECT_EQ(ctrl_->ClickBtnIndex(), c.index) << c.tab;
        EXPECT_EQ(GambingShown(), c.gambing) << c.tab;
        EXPECT_EQ(MissionsShown(), c.missions) << c.tab;
        EXPECT_EQ(MyShown(), c.my) << c.tab;
    }
}

TEST_F(BottomCtrlTest, CurrentTabAndOpenSignInIgnorePresses) {
    AddBar();
    Press("Task");
    app_.Step(1.0 / 60);
    UIRoot<UI_Mession>::Disable();  // a press on the current tab must not show it again
    app_.Step(1.0 / 60);
    Press("Task");
    app_.Step(1.0 / 60);
    EXPECT_FALSE(MissionsShown());
    EXPECT_EQ(ctrl_->ClickBtnIndex(), 3);

    SignPage::isSignPageOpen = true;
    // Task is left out because it is the current tab and would be ignored anyway; these three
    // would switch if the sign-in page were not open.
    for (const char* tab : {"Song", "Entertainment", "My"}) {
        Press(tab);
        app_.Step(1.0 / 60);
        EXPECT_EQ(BottomCtrl::NowPage, PageEnum::Task) << tab;
        EXPECT_EQ(ctrl_->ClickBtnIndex(), 3) << tab;
        EXPECT_FALSE(MyShown()) << tab;
        EXPECT_FALSE(GambingShown()) << tab;
    }
}

TEST_F(BottomCtrlTest, MyOpenShowsTheCashPageWhateverTheTab) {
    AddBar();
    // An open sign-in page blocks tab presses but not this call, so the flag is set to show that
    // MyOpen does not pass through that check.
    SignPage::isSignPageOpen = true;
    ctrl_->MyOpen(CNYPageData{.IsFirst = true});
    app_.Step(1.0 / 60);
    EXPECT_EQ(BottomCtrl::NowPage, PageEnum::My);
    EXPECT_TRUE(MyShown());
    EXPECT_EQ(ctrl_->ClickBtnIndex(), 4);
}

TEST_F(BottomCtrlTest, BackFromMyGoesToTheQuizAndMyTakesPressesAgain) {
    AddBar();
    Press("My");
    app_.Step(1.0 / 60);
    ASSERT_TRUE(MyShown());
    CNYPage::Instance()->Back_Btn_Fun();
    app_.Step(1.0 / 60);
    EXPECT_EQ(BottomCtrl::NowPage, PageEnum::Song);
    // The index must move back with the page. If it still said My, the press below would count as
    // one on the current tab and be ignored.
    EXPECT_EQ(ctrl_->ClickBtnIndex(), 1);
    EXPECT_FALSE(MyShown());
    Press("My");
    app_.Step(1.0 / 60);
    EXPECT_TRUE(MyShown());
}

TEST_F(BottomCtrlTest, HideModeShowsNoMissionPage) {
    AddBar();
    game_.IsHideMode = true;
    // Asks for the page directly rather than through its tab, so the refusal has to come from the
    // mission page and not from the hidden tab.
    UIRoot<UI_Mession>::Active();
    app_.Step(1.0 / 60);
    EXPECT_FALSE(MissionsShown());
}

TEST_F(BottomCtrlTest, IgnoredPressesLeaveTheFeedAdAlone) {
    AddBar();
    StartAds();
    // Reads the overlay afresh at each call, so the same check serves both the wait for the ad and
    // the checks after it.
    auto stripShown = [this] { return sdk_->Overlay().feed.visible; };
    Press("Task");
    adMgr_->ShowExpressFeedAd(0.55f);
    ASSERT_TRUE(Run(stripShown, 10));
    Press("Task");  // the current tab
    Run(0.2);
    EXPECT_TRUE(stripShown()) << "a press on the current tab changes nothing";
    SignPage::isSignPageOpen = true;
    for (const char* tab : {"Song", "Entertainment", "My"}) {
        Press(tab);
        Run(0.2);
        EXPECT_TRUE(stripShown()) << tab << " under the open sign-in";
    }
    // Without this the press on My would be ignored as well, and the feed ad would rightly stay.
    SignPage::isSignPageOpen = false;
    Press("My");
    Run(0.2);
    EXPECT_FALSE(stripShown()) << "a real switch hides it";
}

TEST_F(BottomCtrlTest, TheSongTabOverTheResultPageSwitchesWithoutResumingTheSong) {
    AddBar();
    engine::Element* result = AddPage("NextLevelPage");
    ASSERT_NE(result, nullptr);
    Press("Task");
    app_.Step(1.0 / 60);
    ASSERT_TRUE(MissionsShown());
    // Switching on the child is enough for ActiveIs to report the result page as open, without
    // playing a level to its end.
    result->Find("child")->SetActive(true);  // the level result is up under the task tab
    ASSERT_TRUE((UIRoot<NextLevelPage, NextLevelPageData>::ActiveIs()));
    Press("Song");
    app_.Step(1.0 / 60);
    EXPECT_EQ(BottomCtrl::NowPage, PageEnum::Song);
    EXPECT_EQ(ctrl_->ClickBtnIndex(), 1);
    EXPECT_FALSE(MissionsShown()) << "the other pages hide";
    EXPECT_FALSE(MyShown());
    EXPECT_TRUE((UIRoot<NextLevelPage, NextLevelPageData>::ActiveIs())) << "the result stays";
    // Resuming the level song is a routine of the game manager (it waits for the song here).
    EXPECT_EQ(engine::RunningRoutines(&game_), 0) << "the song stays paused under the result";

    result->Find("child")->SetActive(false);
    // Song is the current tab here, so a direct press would be ignored. Going to Task first makes
    // the next press a real switch.
    Press("Task");
    Press("Song");
    app_.Step(1.0 / 60);
    EXPECT_EQ(engine::RunningRoutines(&game_), 1) << "without the result the song resumes";
}

// The background music plays under the entertainment, task and My tabs and stops on the song
// tab, whose level song resumes (a routine of the game manager that waits for the song).
TEST_F(BottomCtrlTest, EachTabPlaysItsMusic) {
    AddBar();
    // No sound files: nothing is decoded, and a second of silence stands in for the music.
    tq_test_support::TempDir sounds;
    AudioMgr::SetSoundsDir(sounds.Path());
    auto* audio = engine::Element::Create("AudioMgr")->AddComponent<AudioMgr>();
    AudioMgr::SetSoundsDir("");
    // No clip may still be loading, or it could replace the one put in by hand below.
    ASSERT_EQ(audio->PendingClips(), 0u);
    audio->AudioClips.resize(AudioMgr::ClipCount);
    // 44100 frames of two channels are 88200 samples, one second of sound.
    audio->AudioClips[AudioMgr::Bgm] = std::make_shared<engine::AudioClip>("bgm", 44100, 2, std::vector<float>(88200));
    struct Case {
        const char* tab;
        bool music;
        int songRoutines;
    };
    // Song appears twice, so the stop of the music and the resumed song are checked coming from
    // both Task and Entertainment.
    for (const Case& c : {Case{"Task", true, 0}, Case{"Song", false, 1}, Case{"My", true, 0}, Case{"Entertainment", true, 0},
                          Case{"Song", false, 1}}) {
        // A song routine left by the row before would be counted again, so each row starts with
        // none.
        engine::StopRoutines(&game_);
        Press(c.tab);
        app_.Step(1.0 / 60);
        EXPECT_EQ(audio->AudioSource->isPlaying(), c.music) << c.tab;
        EXPECT_EQ(engine::RunningRoutines(&game_), c.songRoutines) << c.tab;
    }
    engine::StopRoutines(&game_);
    // This element was not made by AddPage, so the test removes it itself, and at once, before
    // another test can meet it.
    engine::DestroyImmediate(audio->element());
}

TEST(CNYCountdownText, MinutesWithoutZeroFillSecondsWithTwoDigits) {
    // 65 is one minute and 5 seconds and gives 1:05, the minute unpadded and the seconds padded.
    // Under a minute the colon goes but the padding stays, so 5 gives 05. Zero and negative values
    // give no text.
    const std::pair<int, const char*> cases[] = {
        {900, "15:00 后 "}, {65, "1:05 后 "}, {59, "59 后 "}, {5, "05 后 "}, {60, "1:00 后 "}, {0, ""}, {-3, ""}};
    for (const auto& [secs, text] : cases) EXPECT_EQ(CNYPage::CountdownText(secs), text) << secs;
}

// Adds nothing to the tab bar's fixture; the countdown tests take over AddBar and the stored start
// of 900 seconds.
class CNYCountdownTest : public BottomCtrlTest {};

TEST_F(CNYCountdownTest, CountsDownStoresEachFifthSecondAndEnablesAtTheEnd) {
    AddBar();
    auto* page = CNYPage::Instance();
    EXPECT_FALSE(page->CNYBtnInteractable());
    EXPECT_EQ(page->CnybtnText(), "15:00 后 ");
    Advance(2.0);
    EXPECT_EQ(page->CnybtnText(), "14:58 后 ");
    // The screen shows 898 seconds, but that is no multiple of 5, so the stored value is still the
    // old one. The next write comes at 895, three seconds later.
    EXPECT_EQ(engine::Settings().GetInt(CNYPage::kLastTimeKey, -1), 900);
    Advance(3.0);
    EXPECT_EQ(engine::Settings().GetInt(CNYPage::kLastTimeKey, -1), 895);
    // One big frame past the end: 0 is stored and no negative text shows.
    app_.Step(2000);
    EXPECT_EQ(engine::Settings().GetInt(CNYPage::kLastTimeKey, -1), 0);
    EXPECT_EQ(page->CnybtnText(), "");
    // The button is checked one frame after the countdown has ended.
    app_.Step(1.0 / 60);
    EXPECT_TRUE(page->CNYBtnInteractable());
}

TEST_F(CNYCountdownTest, RestartResumesFromTheLastFifthSecond) {
    // 12:03 left at the restart: the last multiple of 5 written was 12:05.
    engine::Settings().SetInt(CNYPage::kLastTimeKey, 900);
    AddBar();
    auto* page = CNYPage::Instance();
    // 12:03 is 723 seconds, so 900 - 723 = 177 seconds must pass, in 708 frames of a quarter
    // second.
    for (int i = 0; i < (900 - 723) * 4; ++i) app_.Step(0.25);
    EXPECT_EQ(page->CnybtnText(), "12:03 后 ");
    EXPECT_EQ(engine::Settings().GetInt(CNYPage::kLastTimeKey, -1), 725);
    for (auto* e : pages_) engine::Destroy(e);
    // The list must not keep pointers to destroyed pages; the second AddBar fills it again.
    pages_.clear();
    // Destroy takes effect with a frame, so one passes before the new pages are created.
    app_.Step(1.0 / 60);
    AddBar();
    // The new page starts from the stored 725 and gives back the two seconds since that write. As
    // the steps are 5 seconds apart, a restart costs the player less than 5 seconds.
    EXPECT_EQ(CNYPage::Instance()->CnybtnText(), "12:05 后 ");
}

TEST_F(CNYCountdownTest, FinishedCountdownStartsEnabled) {
    // Replaces the 900 from SetUp, and does so before AddBar because the page reads the key as it
    // starts.
    engine::Settings().SetInt(CNYPage::kLastTimeKey, 0);
    AddBar();
    EXPECT_TRUE(CNYPage::Instance()->CNYBtnInteractable());
    EXPECT_EQ(CNYPage::Instance()->CnybtnText(), "");
}

}  // namespace
}  // namespace tq_rewards_test
