// The cash missions and the level cash popup: locks and states of the rows, the claim after the
// WeChat binding and a rewarded video, presses during a claim, and the popup's two ways on.
#include "tests/game/rewards/TasksFixture.h"

#include "engine/base/Services.h"
#include "engine/gui/Selectable.h"
#include "game/games/GambingPage.h"
#include "game/quiz/GuidePage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/CashMessionPage.h"
#include "game/rewards/CashRedPage.h"
#include "game/rewards/UI_Mession.h"
#include "game/ui/BottomCtrl.h"
#include "game/widgets/ImageSelect.h"
#include "game/widgets/ProgressUI.h"
#include "game/widgets/TextSet.h"

namespace tq_rewards_test {
namespace {

using Row = CashMessionPage::VesselItem;

// The page stands alone here, with no task tab around it. The base SetUp has to run before
// AddPage, and the instance is looked up only once the page has been added.
class CashMissionsTest : public TasksFixture {
protected:
    void SetUp() override {
        TasksFixture::SetUp();
        AddPage("CashMessionPage");
        page_ = CashMessionPage::Instance();
        ASSERT_NE(page_, nullptr);
    }
    // Shows the page and runs one frame before checking it. A failed ASSERT leaves only this
    // helper, so the calling test carries on after it.
    void Show() {
        CashMessionPage::Active();
        app_.Step(1.0 / 60);
        ASSERT_TRUE(CashMessionPage::ActiveIs());
    }
    // Searches the live rows by mission id, not by position. The pool keeps ownership, and an id
    // without a live row gives nullptr.
    Row* RowOf(int id) const {
        for (const auto& r : page_->pool->Lives)
            if (r->Id == id) return r.get();
        return nullptr;
    }
    engine::native::ads::OverlayKind Overlay() const { return sdk_->Overlay().kind; }

    CashMessionPage* page_ = nullptr;
};

TEST_F(CashMissionsTest, EachRowUnlocksWhenThePreviousGoalIsReached) {
    // The arguments are id, level goal and cash. Mission 4 has goal 0, which counts as reached at
    // level 0, so its bar is full even while the row is locked.
    ConfigInfo::CashTasks = {Task(1, 2, 0.3f), Task(2, 3, 0.5f), Task(3, 5, 1.0f), Task(4, 0, 2.0f)};
    struct Case {
        int playerLevel;
        std::vector<int32_t> paid;
        std::vector<int> states;
        std::vector<float> bars;
    };
    // A lock depends on the goal of the row before, not on its payment. At level 2 nothing is
    // paid, yet row 2 is open because goal 2 is reached, with a bar of 2/3; row 3 stays locked
    // because goal 3 is not, though its bar already reads 2/5 = 0.4. At level 9 the bars stop at
    // 1.
    const Case cases[] = {
        {0, {}, {Row::InProgress, Row::Lock, Row::Lock, Row::Lock}, {0, 0, 0, 1}},
        {2, {}, {Row::Claimable, Row::InProgress, Row::Lock, Row::Lock}, {1, 2.f / 3, 0.4f, 1}},
        {3, {1}, {Row::Claimed, Row::Claimable, Row::InProgress, Row::Lock}, {1, 1, 0.6f, 1}},
        {9, {1, 2}, {Row::Claimed, Row::Claimed, Row::Claimable, Row::Claimable}, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        UserInfo::PlayerLevel = c.playerLevel;
        UserInfo::ReceivedCashIds = c.paid;
        Show();
        ASSERT_EQ(page_->pool->Length(), 4);
        for (int i = 0; i < 4; ++i) {
            Row* row = page_->pool->Item(i);
            const bool locked = c.states[i] == Row::Lock;
            SCOPED_TRACE("level " + std::to_string(c.playerLevel) + " row " + std::to_string(i + 1));
            EXPECT_EQ(row->Id, i + 1);
            EXPECT_EQ(row->Recive_Select->Value(), c.states[i]);
            EXPECT_EQ(row->Locked->ActiveSelf(), locked);
            EXPECT_EQ(row->Title->element()->ActiveSelf(), !locked);
            // Only a lock disables the button: it stays interactable on a row in progress or
            // already paid, so refusing those presses is the job of the row's Click.
            EXPECT_EQ(row->Btn_Recive->IsInteractable(), !locked);
            EXPECT_NEAR(row->Progress->Value(), c.bars[i], 1e-4);
            EXPECT_EQ(row->element->SiblingIndex(), i) << "rows in table order";
        }
        EXPECT_EQ(page_->Tail->SiblingIndex(), 4) << "the tail stays last";
        EXPECT_EQ(page_->pool->Item(0)->CashNumber->text(), "0.3元现金");
        EXPECT_EQ(page_->pool->Item(3)->CashNumber->text(), "2.0元现金");
        EXPECT_EQ(page_->pool->Item(1)->Title->text(), "达到3级可领 · 当前" + std::to_string(c.playerLevel) + "级");
        // Hiding the page lets the next case go through a full show with its own level and paid
        // ids.
        CashMessionPage::Disable();
        app_.Step(1.0 / 60);
    }
}

TEST_F(CashMissionsTest, OnlyAReachedUnpaidRowTakesAPress) {
    ConfigInfo::CashTasks = {Task(1, 2, 0.3f), Task(2, 9, 0.5f)};
    UserInfo::PlayerLevel = 3;
    UserInfo::ReceivedCashIds = {};
    Show();
    std::vector<int> pressed;
    // Replaces the click handler of the rows, so a press is only recorded and starts no claim.
    for (auto& r : page_->pool->Lives) r->OnClick = [&](int32_t id) { pressed.push_back(id); };
    RowOf(1)->Click();
    RowOf(2)->Click();  // not reached
    // The flag is set on the row itself, which shows that Click reads it at the press. Row 1 is
    // still at level 3 of 2, so nothing but the flag can stop the second press.
    RowOf(1)->Recived = true;
    RowOf(1)->Click();  // paid
    EXPECT_EQ(pressed, std::vector<int>{1});
}

TEST_F(CashMissionsTest, WithoutWeChatThePressBindsAndPlaysNoVideo) {
    StartAds();
    UserInfo::WXOpenid.reset();
    UserInfo::PlayerLevel = 5;
    Show();
    Click(RowOf(1)->Btn_Recive->element());
    app_.Step(1.0 / 60);
    EXPECT_EQ(tips_->Shown(), "看完广告，现金立马到账");
    EXPECT_TRUE(sdkMgr_->Logining) << "the binding starts";
    // Two seconds is well past the 0.8 s a bound claim waits before its video, so a video started
    // by this press would be up by now.
    Run(2);
    EXPECT_NE(Overlay(), engine::native::ads::OverlayKind::RewardVideo);
    // ShowAdId is -1 while no mission is being claimed.
    EXPECT_EQ(page_->ShowAdId, -1);
    EXPECT_EQ(Posts("/game/receiveCashTask"), 0);
}

TEST_F(CashMissionsTest, TheClaimWaitsThenPaysTheMissionClaimedNotTheOnePressedLast) {
    PassLevels(5);
    BindWeChat("wx-cash-missions");
    StartAds();
    ASSERT_GE(UserInfo::PlayerLevel, 2) << "mission 1 is reached on the server";
    // Level 3 meets both goals on the device, so the press on mission 2 below is turned away by
    // the running claim and not by its level.
    UserInfo::PlayerLevel = 3;  // and mission 2 on this screen
    UserInfo::ReceivedCashIds.clear();
    Show();
    Click(RowOf(1)->Btn_Recive->element());
    EXPECT_TRUE(page_->Alive);
    EXPECT_EQ(page_->ShowAdId, 1);
    Run(0.7);
    EXPECT_NE(Overlay(), engine::native::ads::OverlayKind::RewardVideo) << "the video waits 0.8 s";
    // A second reached mission pressed while the first claim runs: ignored, but it is the last press.
    page_->OnClick(2);
    // lastClick follows each press, even an ignored one, while ShowAdId keeps the mission the
    // claim began with. The presses end on 2, so paying by lastClick would pay the wrong mission.
    page_->OnClick(1);
    EXPECT_EQ(page_->lastClick, 1);
    page_->OnClick(2);
    EXPECT_EQ(page_->lastClick, 2);
    EXPECT_EQ(page_->ShowAdId, 1);
    WatchVideo();
    // Alive is set from the press until the claim is paid, so its fall marks the end of the whole
    // exchange.
    ASSERT_TRUE(Run([this] { return !page_->Alive; }, 5));
    EXPECT_EQ(Posts("/game/receiveCashTask"), 1);
    EXPECT_EQ(tips_->Shown(), "领取成功，稍后请去微信查看");
    EXPECT_EQ(UserInfo::ReceivedCashIds, std::vector<int32_t>{1});
    EXPECT_EQ(RowOf(1)->Recive_Select->Value(), Row::Claimed);
    EXPECT_EQ(RowOf(2)->Recive_Select->Value(), Row::Claimable);
    EXPECT_EQ(page_->ShowAdId, -1);
}

TEST_F(CashMissionsTest, ARefusalToastsAndKeepsTheMissionUnpaidUntilTheNextShow) {
    // Neither reached nor bound on the server, though this device thinks so.
    StartAds();
    UserInfo::WXOpenid = "o-only-here";
    UserInfo::PlayerLevel = 5;
    UserInfo::ReceivedCashIds.clear();
    Show();
    Click(RowOf(1)->Btn_Recive->element());
    WatchVideo();
    // Waits for the toast as well as the post, because the post is counted before its answer has
    // reached the page.
    ASSERT_TRUE(Run([this] { return Posts("/game/receiveCashTask") == 1 && tips_->Shown() == "等级还没有达到要求"; }, 5));
    EXPECT_TRUE(UserInfo::ReceivedCashIds.empty());
    EXPECT_TRUE(page_->Alive) << "locked until the page shows again";
    CashMessionPage::Disable();
    app_.Step(1.0 / 60);
    Show();
    // A new show clears the lock, and the row is claimable again because the refusal added no paid
    // id.
    EXPECT_FALSE(page_->Alive);
    EXPECT_EQ(RowOf(1)->Recive_Select->Value(), Row::Claimable);
}

TEST_F(CashMissionsTest, AloneOverTheQuizThePageHasItsCloseButton) {
    Show();
    EXPECT_TRUE(page_->CloseBtn->ActiveSelf());
    EXPECT_TRUE(page_->AloneBg->ActiveSelf());
    Advance(0.6);
    Click(page_->CloseBtn);
    app_.Step(1.0 / 60);
    EXPECT_FALSE(CashMessionPage::ActiveIs());
}

class CashRedPageTest : public TasksFixture {
protected:
    // The popup's buttons lead to other pages, so those pages and the bottom bar are added before
    // the popup itself.
    void SetUp() override {
        TasksFixture::SetUp();
        AddPage("GambingPage");
        AddPage("UI_Mession");
        AddPage("CNYPage");
        AddPage("BottomCtrl");
        AddPage("CashRedPage");
        GambingPage::Instance()->Hide();  // its template starts shown; the game's scene starts it hidden
        page_ = CashRedPage::Instance();
        ASSERT_NE(page_, nullptr);
    }
    // Opens the popup by its bus message, the way the hide mode test needs it: the page itself
    // decides whether to show. The third field of the data turns the guide on.
    void Open(CashRedPageData data) {
        engine::Bus().Broadcast("CashRedPage_ShowUI", data);
        app_.Step(1.0 / 60);
    }
    CashRedPage* page_ = nullptr;
};

TEST_F(CashRedPageTest, ShowsBothAmountsWithTwoDecimals) {
    // Rounding works on the stored float: 12.345f is slightly above 12.345 and gives 12.35, while
    // 1.005f is slightly below 1.005 and gives 1.00.
    const std::tuple<float, float, const char*, const char*> cases[] = {
        {0.3f, 0.3f, "0.30", "0.30"}, {0.5f, 12.345f, "0.50", "12.35"}, {0, 0, "0.00", "0.00"}, {1.005f, 100, "1.00", "100.00"}};
    for (const auto& [cash, total, cashText, totalText] : cases) {
        Open({cash, total, true});
        ASSERT_TRUE(CashRedPage::ActiveIs());
        EXPECT_EQ(page_->CashText(), cashText);
        EXPECT_EQ(page_->TotalText(), totalText);
        EXPECT_TRUE(page_->Guide->ActiveSelf());
        if (cash == 0.3f) Shot("cash_popup");
        CashRedPage::Disable();
        app_.Step(1.0 / 60);
    }
}

TEST_F(CashRedPageTest, HideModeNeverShowsIt) {
    // Set before the message is sent, since the popup has to refuse at the moment it is asked to
    // open.
    game_.IsHideMode = true;
    Open({0.3f, 0.3f, true});
    EXPECT_FALSE(CashRedPage::ActiveIs());
}

TEST_F(CashRedPageTest, TheCashButtonOpensMyWithItsGuide) {
    Open({0.3f, 0.3f, true});
    Advance(0.6);
    Click(page_->element()->Find("child/Card/CashBtn"));
    app_.Step(1.0 / 60);
    EXPECT_FALSE(CashRedPage::ActiveIs());
    // The popup puts its own guide away as it closes, and the guide mask of the My page takes
    // over.
    EXPECT_FALSE(page_->Guide->ActiveSelf());
    EXPECT_EQ(BottomCtrl::NowPage, PageEnum::My);
    EXPECT_TRUE((UIRoot<CNYPage, CNYPageData>::ActiveIs()));
    EXPECT_TRUE(CNYPage::Instance()->Img_Mask->ActiveSelf()) << "opened with the guide mask";
}

TEST_F(CashRedPageTest, NextLevelAfterTheVideoHidesEveryPageAndStartsTheLevel) {
    StartAds();
    std::vector<bool> starts;
    // Listens before the popup opens, so a start sent too early would be recorded too.
    engine::Bus().AddListenerOf<bool>(Constant::MSG_StartLevel, [&](bool play) { starts.push_back(play); });
    Open({0.3f, 0.3f, true});
    Advance(0.6);
    Click(page_->element()->Find("child/Card/NextBtn"));
    EXPECT_TRUE(starts.empty()) << "not before the video";
    WatchVideo();
    ASSERT_TRUE(Run([&] { return !starts.empty(); }, 3));
    // Exactly one start, carrying true.
    EXPECT_EQ(starts, std::vector<bool>{true});
    EXPECT_FALSE(CashRedPage::ActiveIs());
}

}  // namespace
}  // namespace tq_rewards_test
