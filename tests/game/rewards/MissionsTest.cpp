// The main missions of the task tab: which rows show and in what state, the header, the claim
// after a rewarded video with its reward popup and double, and what a refusal or a skipped
// video leaves behind.
#include "tests/game/rewards/TasksFixture.h"

#include "engine/gui/Selectable.h"
#include "engine/gui/Image.h"
#include "engine/gui/Text.h"
#include "game/core/Utils.h"
#include "game/net/UMengEvent.h"
#include "game/widgets/TextSet.h"
#include "game/quiz/RewardJewelPage.h"
#include "game/rewards/CashMessionPage.h"
#include "game/rewards/DayMession.h"
#include "game/rewards/UI_Mession.h"
#include "game/ui/BottomCtrl.h"
#include "game/ui/ModelView.h"
#include "game/widgets/ImageSelect.h"

namespace tq_rewards_test {
namespace {

using Item = DayMession::MissionItem;

// Builds one row of the mission table; the defaults give a plain type 1 mission worth 100 coins,
// with {0} in the text standing for the goal.
TaskConfig Row(int id, int goal, int type = 1, int reward = 100, std::string text = "闯过{0}关") {
    TaskConfig row;
    row.Id = id;
    row.Goal = goal;
    row.Type1 = type;
    row.Reward = reward;
    row.Text = std::move(text);
    return row;
}

class MissionsTest : public TasksFixture {
protected:
    void SetUp() override {
        TasksFixture::SetUp();
        AddPage("UI_Mession");
        AddPage("CashMessionPage");
        AddPage("RewardJewelPage");
        day_ = DayMession::Instance();
        ASSERT_NE(day_, nullptr);
    }
    // Replaces the table with ids 1 to n, all with the same goal, so that only the claimed ids
    // tell the rows apart.
    void Rows(int n, int goal = 1) {
        ConfigInfo::TaskConfigs.clear();
        for (int i = 1; i <= n; ++i) ConfigInfo::TaskConfigs.push_back(Row(i, goal));
    }
    // The ids in the order of the collection, which is the order the list shows them in.
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const auto& item : day_->DayMessionCollection().Items()) ids.push_back(item->ID);
        return ids;
    }
    // The collection owns the item. A mission that was cut from the list, or is not in the table,
    // gives nullptr.
    Item* ItemOf(int id) const {
        for (const auto& item : day_->DayMessionCollection().Items())
            if (item->ID == id) return item.get();
        return nullptr;
    }
    // The button exists only through the item's view, so this gives nullptr for a row that is not
    // listed or has no view yet.
    engine::Element* ButtonOf(int id) const {
        Item* item = ItemOf(id);
        return item && item->ItemModelView ? item->ItemModelView->element()->Find("RewardBtn") : nullptr;
    }
    // Opens the task tab, not the mission page itself; the tab brings up the main missions as its
    // first sub-page.
    void ShowTasks() {
        UIRoot<UI_Mession>::Active();
        app_.Step(1.0 / 60);
        ASSERT_TRUE(UIRoot<DayMession>::ActiveIs());
    }

    DayMession* day_ = nullptr;
};

TEST_F(MissionsTest, AtMostTenRowsUnclaimedFirstInTableOrder) {
    struct Case {
        const char* what;
        int rows;
        std::vector<int32_t> claimed;
        std::vector<int> shown;
    };
    // Claimed rows only fill the places left by unclaimed ones. In the third case 3, 12 and 21
    // come first, then the first seven claimed ids, 1, 2, 4, 5, 6, 7 and 8, make up the ten.
    const Case cases[] = {
        {"12 unclaimed", 12, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"11 unclaimed, 1 claimed", 12, {1}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"3 unclaimed, 20 claimed", 23, {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23}, {3, 12, 21, 1, 2, 4, 5, 6, 7, 8}},
        {"fewer than 10 rows", 4, {2, 3}, {1, 4, 2, 3}},
        {"no rows", 0, {}, {}},
    };
    // Level 3 means two levels passed. With a goal of 1 every row is reached, so a row can only be
    // claimable or claimed.
    UserInfo::NowLevel = 3;
    for (const Case& c : cases) {
        Rows(c.rows);
        UserInfo::ReceivedTaskIds = c.claimed;
        day_->SetUI();
        EXPECT_EQ(Ids(), c.shown) << c.what;
        for (int id : c.shown) {
            const bool claimed = std::find(c.claimed.begin(), c.claimed.end(), id) != c.claimed.end();
            EXPECT_EQ(ItemOf(id)->RewardBtnImage(), claimed ? Item::Claimed : Item::Claimable) << c.what << " #" << id;
        }
    }
}

TEST_F(MissionsTest, RowStateProgressAndRewardText) {
    struct Case {
        const char* what;
        TaskConfig row;
        int nowLevel;
        bool claimed;
        int state;
        const char* progressText;
        int progress, progressMax;
        const char* reward;
        bool interactable;
    };
    // Progress is the current level less one, and never below 0: level 5 gives 4/5, level 6 gives
    // 5/5. A goal of 0 keeps the text 0/0 but fills the bar as 1 of 1. An unclaimed type 2 row
    // shows the fixed text 100万 in place of its reward of 7000, and the real number once claimed.
    const Case cases[] = {
        {"level 1: nothing passed", Row(1, 5), 1, false, Item::InProgress, "0/5", 0, 5, "100", false},
        {"one short", Row(1, 5), 5, false, Item::InProgress, "4/5", 4, 5, "100", false},
        {"reached", Row(1, 5), 6, false, Item::Claimable, "5/5", 5, 5, "100", true},
        {"past the goal: not capped", Row(1, 5), 9, false, Item::Claimable, "8/5", 8, 5, "100", true},
        {"claimed", Row(1, 5), 9, true, Item::Claimed, "8/5", 8, 5, "100", false},
        {"type 2 unclaimed", Row(1, 5, 2, 7000), 2, false, Item::InProgress, "1/5", 1, 5, "100万", false},
        {"type 2 claimed", Row(1, 5, 2, 7000), 9, true, Item::Claimed, "8/5", 8, 5, "7000", false},
        {"goal 0 is reached", Row(1, 0), 1, false, Item::Claimable, "0/0", 1, 1, "100", true},
        {"level 0 reads as nothing passed", Row(1, 3), 0, false, Item::InProgress, "0/3", 0, 3, "100", false},
    };
    for (const Case& c : cases) {
        ConfigInfo::TaskConfigs = {c.row};
        UserInfo::NowLevel = c.nowLevel;
        UserInfo::ReceivedTaskIds.clear();
        // The claimed id alone decides the Claimed state; the level stays as the case sets it.
        if (c.claimed) UserInfo::ReceivedTaskIds = {c.row.Id};
        day_->SetUI();
        ASSERT_EQ(Ids().size(), 1u) << c.what;
        Item* item = ItemOf(c.row.Id);
        EXPECT_EQ(item->RewardBtnImage(), c.state) << c.what;
        EXPECT_EQ(item->RewardBtnInteractable(), c.interactable) << c.what;
        EXPECT_EQ(item->TextProces(), c.progressText) << c.what;
        EXPECT_EQ(item->Progress(), c.progress) << c.what;
        EXPECT_EQ(item->ProgressMax(), c.progressMax) << c.what;
        EXPECT_EQ(item->RewardCnt(), c.reward) << c.what;
    }
}

TEST_F(MissionsTest, TitlesReplaceOnlyThePlaceholderOfTheGoal) {
    // Each {0} is replaced, and other braces stay as they are. In {{0}} the inner {0} becomes 3
    // and the outer pair remains, giving {3}; a text without a placeholder comes back unchanged.
    const std::pair<TaskConfig, const char*> cases[] = {
        {Row(1, 5), "闯过5关"},
        {Row(1, 12, 1, 1, "{0}关，再{0}关"), "12关，再12关"},
        {Row(1, 3, 1, 1, "闯过{1}关{x}{{0}}"), "闯过{1}关{x}{3}"},
        {Row(1, 3, 1, 1, "没有占位"), "没有占位"},
    };
    for (const auto& [row, title] : cases) EXPECT_EQ(DayMession::TitleOf(row), title) << row.Text;
}

TEST_F(MissionsTest, HeaderShowsCoinsInThousandsAndFollowsTheTotalWhileShown) {
    // Thousands are cut off, not rounded: 1999 / 1000 is 1, so it reads 1K. Below 1000 the number
    // is shown in full.
    const std::pair<int64_t, const char*> coins[] = {{0, "0"}, {999, "999"}, {1000, "1K"}, {1999, "1K"}, {12345, "12K"}};
    for (const auto& [n, text] : coins) EXPECT_EQ(UI_Mession::CoinText(n), text) << n;

    auto* page = UI_Mession::Instance();
    UserInfo::DiamondCnt = 12345;
    UserInfo::PlayerLevel = 4;
    ShowTasks();
    EXPECT_EQ(page->CashNumber->text(), "12K");
    EXPECT_EQ(page->AboutCashNumber->text(), "≈ " + Utils::ToCNY(12345) + " 元");
    EXPECT_EQ(page->LevelText->text(), "Lv.4");
    // The header reads the message's total, not the player state.
    engine::Bus().Broadcast(Constant::MSG_SetDiamondUI, int64_t{2500});
    EXPECT_EQ(page->CashNumber->text(), "2K");
    UIRoot<UI_Mession>::Disable();
    app_.Step(1.0 / 60);
    // A total of 7 would read "7" if the hidden header still took messages.
    engine::Bus().Broadcast(Constant::MSG_SetDiamondUI, int64_t{7});
    EXPECT_EQ(page->CashNumber->text(), "2K") << "hidden, the header waits for the next show";
}

TEST_F(MissionsTest, SubTabsShowOnePageAndLiftTheSelectedTab) {
    auto* page = UI_Mession::Instance();
    ShowTasks();
    struct Case {
        std::function<void()> press;
        bool cash;
    };
    // The tab opens on the main missions, so pressing cash first and main second makes each press
    // a real change.
    const Case cases[] = {{[&] { Click(page->Btn_CashMession->element()); }, true},
                          {[&] { Click(page->Btn_MainMession->element()); }, false}};
    for (const Case& c : cases) {
        Advance(0.6);
        c.press();
        app_.Step(1.0 / 60);
        EXPECT_EQ(UIRoot<DayMession>::ActiveIs(), !c.cash);
        EXPECT_EQ(CashMessionPage::ActiveIs(), c.cash);
        // In selects, index 0 is the main missions tab and index 1 the cash missions tab.
        engine::Element* on = page->selects[c.cash ? 1 : 0];
        engine::Element* off = page->selects[c.cash ? 0 : 1];
        EXPECT_EQ(on->LocalScale().x, 1.0f);
        EXPECT_EQ(off->LocalScale().x, page->NormalScale.x);
        EXPECT_GT(on->SiblingIndex(), off->SiblingIndex()) << "the selected tab is drawn last";
        // SelectColor sits on the image of the tab that is not selected: with the cash page open
        // it is IS_MainMession that has it, and the other way round.
        EXPECT_EQ((c.cash ? page->IS_MainMession : page->IS_CashMession)->color(), page->SelectColor);
        EXPECT_FALSE(page->CashSelected() != c.cash);
    }
    // Under the task tab the cash missions bring no close button of their own.
    Click(page->Btn_CashMession->element());
    app_.Step(1.0 / 60);
    EXPECT_FALSE(CashMessionPage::Instance()->CloseBtn->ActiveSelf());
    UIRoot<UI_Mession>::Disable();
    app_.Step(1.0 / 60);
    EXPECT_FALSE(UIRoot<DayMession>::ActiveIs());
    EXPECT_FALSE(CashMessionPage::ActiveIs()) << "hiding the tab hides both sub-pages";
}

TEST_F(MissionsTest, AClaimPaysShowsThePopupMergesTheIdsAndTheDoubleIsPaidOnce) {
    // The levels are passed on the server, because it checks the goal itself before it pays.
    PassLevels(5);
    StartAds();
    // Points at the latest total announced, so the same pointer is read again after the second
    // payment.
    int64_t* total = LastTotal();
    const int64_t before = ServerBalance();
    ShowTasks();
    ASSERT_EQ(ItemOf(1)->RewardBtnImage(), Item::Claimable);
    Click(ButtonOf(1));
    WatchVideo();
    ASSERT_TRUE(Run([] { return RewardJewelPage::ActiveIs(); }, 5));
    EXPECT_EQ(Posts("/game/receiveTask"), 1);
    // The reward comes from the fixture's table, where mission 1 pays 200, and not from the
    // default of Row.
    EXPECT_EQ(RewardJewelPage::Instance()->number, 200);
    Shot("reward_popup");
    EXPECT_EQ(*total, before + 200);
    EXPECT_EQ(ServerBalance(), before + 200);
    EXPECT_NE(std::find(UserInfo::ReceivedTaskIds.begin(), UserInfo::ReceivedTaskIds.end(), 1), UserInfo::ReceivedTaskIds.end());
    EXPECT_EQ(ItemOf(1)->RewardBtnImage(), Item::Claimed);
    EXPECT_EQ(Ids().back(), 1) << "the claimed row moves behind the unclaimed ones";
    // Task_Click counts the press and task_Receive the paid claim, which is why the two differ
    // when a video is skipped.
    EXPECT_EQ(Events(UMengEvent::Task_Click), 1);
    EXPECT_EQ(Events(UMengEvent::task_Receive), 1);

    // The popup's double: a second video, then the same mission with "isDouble" 1.
    RewardJewelPage::Instance()->DoubleClick();
    WatchVideo();
    // The double adds another 200, so the total ends at 400 above the start.
    ASSERT_TRUE(Run([&] { return *total == before + 400; }, 5));
    EXPECT_EQ(Posts("/game/receiveTask"), 2);
    EXPECT_EQ(ServerBalance(), before + 400);
    // The ledger has to add up to the balance, so neither payment changed one without the other.
    EXPECT_EQ(LedgerSum(), ServerBalance());
}

TEST_F(MissionsTest, AnUnfinishedVideoSendsNothing) {
    PassLevels(5);
    StartAds();
    ShowTasks();
    Click(ButtonOf(1));
    SkipVideo();
    // A second of frames gives a claim that was wrongly sent time to show up in the count.
    Run(1);
    EXPECT_EQ(Posts("/game/receiveTask"), 0);
    EXPECT_EQ(Events(UMengEvent::Task_Click), 1);
    EXPECT_EQ(Events(UMengEvent::task_Receive), 0);
    EXPECT_FALSE(day_->Claiming());
    EXPECT_EQ(ItemOf(1)->RewardBtnImage(), Item::Claimable);
}

TEST_F(MissionsTest, ARefusalToastsItsMessageAndChangesNothing) {
    // The device believes level 6 is reached; the server knows better.
    StartAds();
    UserInfo::NowLevel = 6;
    // A copy taken before the press, so the comparison below catches an id added or removed by the
    // refusal.
    const auto claimed = UserInfo::ReceivedTaskIds;
    ShowTasks();
    Click(ButtonOf(1));
    WatchVideo();
    // The post count alone is not enough: Claiming falls only when the answer has been handled,
    // and the toast is read after that.
    ASSERT_TRUE(Run([this] { return Posts("/game/receiveTask") == 1 && !day_->Claiming(); }, 5));
    EXPECT_EQ(tips_->Shown(), "任务还没有完成");
    EXPECT_EQ(UserInfo::ReceivedTaskIds, claimed);
    EXPECT_FALSE(RewardJewelPage::ActiveIs());
    EXPECT_EQ(ItemOf(1)->RewardBtnImage(), Item::Claimable) << "the row takes a press again";
}

TEST_F(MissionsTest, WithoutAnAnswerTheRetryIsOfferedAndRowsTakeNoPressUntilTheReply) {
    PassLevels(5);
    StartAds();
    const int64_t before = ServerBalance();
    ShowTasks();
    Click(ButtonOf(1));
    // Stopped after the press and before the video ends, so the press itself is normal and only
    // the claim fails.
    StopServer();  // the claim after the video finds nobody
    WatchVideo();
    ASSERT_TRUE(Run([this] { return floatPage_->IsShowing(); }, 10));
    EXPECT_EQ(floatPage_->ContentText(), "无法连接服务器，请检查网络");
    // The claim stays open while the retry is on offer; otherwise another press could start a
    // second claim for the same mission.
    EXPECT_TRUE(day_->Claiming());
    // Presses while the claim waits for its answer start no second video.
    day_->OnClickReward(1);
    day_->OnClickReward(2);
    Run(1);
    EXPECT_EQ(sdk_->Overlay().kind, engine::native::ads::OverlayKind::None);
    EXPECT_EQ(Events(UMengEvent::Task_Click), 1);

    // Comes back on the same port with the same clock, so the retry reaches it at the address the
    // client already uses.
    StartServer(port_, &serverClock_);
    floatPage_->Enter_Fun();
    ASSERT_TRUE(Run([] { return RewardJewelPage::ActiveIs(); }, 10));
    EXPECT_FALSE(day_->Claiming());
    EXPECT_EQ(ServerBalance(), before + 200) << "paid once";
    EXPECT_EQ(RewardJewelPage::Instance()->number, 200);
}

TEST_F(MissionsTest, TheTaskTabShowsEveryRowStateAndTheBadge) {
    AddPage("GambingPage");
    AddPage("CNYPage");
    engine::Element* bar = AddPage("BottomCtrl");
    // Level 6 means five levels passed: goals 2 and 5 are reached, 10 and 20 are not, and mission
    // 5 is already claimed.
    ConfigInfo::TaskConfigs = {Row(1, 2, 1, 200), Row(2, 5, 1, 300), Row(3, 10, 2, 500), Row(4, 20, 1, 800), Row(5, 1, 1, 100)};
    // At player level 3, mission 1 is paid and mission 2 claimable. Mission 3 is open because goal
    // 3 before it is reached, and mission 4 is locked because goal 5 is not.
    ConfigInfo::CashTasks = {Task(1, 2, 0.3f), Task(2, 3, 0.5f), Task(3, 5, 1.0f), Task(4, 7, 2.0f)};
    UserInfo::NowLevel = 6;
    UserInfo::PlayerLevel = 3;
    UserInfo::DiamondCnt = 12345;
    UserInfo::ReceivedTaskIds = {5};
    UserInfo::ReceivedCashIds = {1};
    // Recounts the badge from the fields set just above, before the tab is opened.
    BottomCtrl::Inst->UpdateRedPoint();
    Advance(0.6);
    Click(bar->Find("Tabs/Task"));
    Advance(0.5);
    ASSERT_TRUE(UIRoot<DayMession>::ActiveIs());
    EXPECT_EQ(BottomCtrl::Inst->RedPointText(), "3") << "missions 1 and 2, cash mission 2";
    EXPECT_TRUE(bar->Find("Tabs/Task/RedPoint")->ActiveInHierarchy());
    // Mission 5 comes last because it is claimed, which here matches the table order.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    Shot("task_tab");
    Click(UI_Mession::Instance()->Btn_CashMession->element());
    Advance(0.5);
    ASSERT_TRUE(CashMessionPage::ActiveIs());
    std::vector<int> states;
    for (const auto& r : CashMessionPage::Instance()->pool->Lives) states.push_back(r->Recive_Select->Value());
    EXPECT_EQ(states, (std::vector<int>{3, 2, 1, 0})) << "paid, claimable, in progress, locked";
    Shot("cash_missions");
}

TEST_F(MissionsTest, HideModeShowsNeitherMissionPage) {
    // Both pages are asked to show with hide mode already on, and the frame after that gives a
    // late show its chance before the checks.
    game_.IsHideMode = true;
    UIRoot<UI_Mession>::Active();
    CashMessionPage::Active();
    app_.Step(1.0 / 60);
    EXPECT_FALSE(UIRoot<UI_Mession>::ActiveIs());
    EXPECT_FALSE(CashMessionPage::ActiveIs());
}

}  // namespace
}  // namespace tq_rewards_test
