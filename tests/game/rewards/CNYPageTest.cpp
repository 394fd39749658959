// The My page as the player uses it: the amount list and its flags, choosing an amount, the
// history buttons, the settings panel, hide mode's cover, and what a paid withdrawal changes.
#include "tests/game/rewards/CashAmounts.h"
#include "tests/game/rewards/RewardsFixture.h"

#include "game/core/ConfigInfo.h"
#include "game/core/DataUtil.h"
#include "game/core/UserInfo.h"
#include "game/core/Utils.h"
#include "game/rewards/CNYListPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/WalletPage.h"

namespace tq_rewards_test {
namespace {

// Runs the My page with three amounts, a finished countdown and no WeChat account bound, along
// with the two history pages it can open. Tests change the static UserInfo values and then call
// Show or UpdateUI to have the page draw them. Results are read from the items, the toast and the
// request log.
class CNYPageTest : public RewardsFixture {
protected:
    void SetUp() override {
        RewardsFixture::SetUp();
        // A stored 0 means the countdown is over, so it does not keep the withdraw button locked
        // in these tests.
        engine::Settings().SetInt(CNYPage::kLastTimeKey, 0);
        SetAmounts(3);
        UserInfo::RedNum = 0;
        UserInfo::WXOpenid.reset();
        AddPage("CNYListPage");
        AddPage("WalletPage");
        root_ = AddPage("CNYPage");
        page_ = CNYPage::Instance();
        ASSERT_NE(page_, nullptr);
    }
    void TearDown() override {
        // The amounts are static configuration and would otherwise still be there for the next
        // test.
        ConfigInfo::CashConfigs.clear();
        RewardsFixture::TearDown();
    }
    void Show() {
        CNYPage::Active(CNYPageData{});
        Advance(0.1);
    }
    CNYVesselItem* Item(int i) { return page_->CNYVesselItemCollection().GetItem(i); }
    engine::Element* At(const std::string& path) const { return root_->Find("child/" + path); }
    // A press where the element is on screen: whatever is on top there takes it.
    engine::gui::InputResult PressAt(const std::string& path) {
        engine::Element* e = At(path);
        EXPECT_NE(e, nullptr) << path;
        for (int i = 0; i < 6; ++i) app_.Step(0.1);  // buttons take one press each half second
        // The check above does not stop the helper, so a missing element falls back to a default
        // point instead of being dereferenced.
        return gui_->ClickAt(e ? e->WorldRect().center() : engine::Vector2{});
    }
    // A press on the element itself, as the bot makes it.
    void Press(engine::Element* e) {
        ASSERT_NE(e, nullptr);
        for (int i = 0; i < 6; ++i) app_.Step(0.1);
        auto r = gui_->ClickElement(e);
        EXPECT_TRUE(r.ok) << e->Name() << ": " << r.reason;
    }
    // Counts sent requests by their lines in the log. The path follows the prefix directly, so it
    // has to start with its slash.
    int Posts(const char* path) const { return log_.Count(std::string("请求url ") + path); }

    engine::Element* root_ = nullptr;
    CNYPage* page_ = nullptr;
};

TEST_F(CNYPageTest, AmountsShowTheirShortestFormAndTheWithdrawnOrNewFlag) {
    struct Case {
        int redNum;
        bool flag[3];
        int image[3];  // 0 withdrawn, 1 new
    };
    // RedNum is the number of amounts already withdrawn, and items below it carry the withdrawn
    // flag. With none withdrawn the first item is marked as new instead. Items with no flag still
    // report image 0, which is why visibility and image are checked apart.
    const Case cases[] = {
        {0, {true, false, false}, {1, 0, 0}},
        {1, {true, false, false}, {0, 0, 0}},
        {2, {true, true, false}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        UserInfo::RedNum = c.redNum;
        page_->UpdateUI();
        // The same page is updated for each row, so a count that stays at 3 shows that the items
        // are reused or replaced, not added to.
        ASSERT_EQ(page_->CNYVesselItemCollection().Count(), 3);
        const char* shown[] = {"0.3", "0.6", "0.9"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Item(i)->RedNumber(), shown[i]) << "RedNum " << c.redNum << " item " << i;
            EXPECT_EQ(Item(i)->FlagActive(), c.flag[i]) << "RedNum " << c.redNum << " item " << i;
            EXPECT_EQ(Item(i)->FlagImage(), c.image[i]) << "RedNum " << c.redNum << " item " << i;
            EXPECT_EQ(Item(i)->IsGetted, i < c.redNum);
        }
        EXPECT_EQ(page_->StartItem, Item(0));
    }
}

TEST(CNYVesselItemText, ShortestDecimalOfTheAmount) {
    // A float such as 0.3f is not exactly 0.3, so the text must be the shortest one that stands
    // for it, with no tail of digits and no trailing zeros.
    const std::pair<float, const char*> cases[] = {{0.3f, "0.3"}, {0.9f, "0.9"}, {5.0f, "5"}, {0.25f, "0.25"}, {20.5f, "20.5"}, {0, "0"}};
    for (const auto& [yuan, text] : cases) EXPECT_EQ(CNYVesselItem::ShortAmount(yuan), text) << yuan;
}

TEST_F(CNYPageTest, ChoosingTheSecondAmountMovesTheSelectionAndIsRefused) {
    // Plenty of coins and a bound account rule out the other grounds for refusal, so the refusal
    // below comes from the choice of the second amount.
    UserInfo::DiamondCnt = 1'000'000;
    UserInfo::WXOpenid = "o-bound";
    Show();
    auto* rows = At("Amounts/List");
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->ChildCount(), 3);
    Press(rows->GetChild(1));
    EXPECT_EQ(page_->id, 1);
    EXPECT_TRUE(Item(1)->IndexImage());
    // The background index is 0 for the chosen amount and 1 for the others, so both the old and
    // the new choice have to be redrawn.
    EXPECT_EQ(Item(1)->RedPackIndex(), 0);
    EXPECT_FALSE(Item(0)->IndexImage()) << "the first amount is no longer drawn as chosen";
    EXPECT_EQ(Item(0)->RedPackIndex(), 1);
    EXPECT_EQ(page_->Last, Item(1));
    Press(At("Amounts/Withdraw"));
    EXPECT_EQ(tips_->Shown(), "金币数量未达到提现要求！");
    // The condition is never true, so this simply lets 0.2 s pass in which a wrongly sent request
    // would reach the log.
    RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(Posts("/game/redWithdraw"), 0);
}

TEST_F(CNYPageTest, CashHistoryNeedsWeChatTheCoinHistoryDoesNot) {
    Show();
    Press(At("Entries/CashHistory"));
    EXPECT_EQ(tips_->Shown(), "请先绑定微信");
    EXPECT_FALSE(CNYListPage::ActiveIs());
    UserInfo::WXOpenid = "o-bound";
    Press(At("Entries/CashHistory"));
    EXPECT_TRUE(CNYListPage::ActiveIs());
    CNYListPage::Instance()->Close_Btn_Fun();
    EXPECT_FALSE(CNYListPage::ActiveIs());
    Press(At("Entries/CoinHistory"));
    EXPECT_TRUE(WalletPage::ActiveIs()) << "the coin-history entry opens the coin history";
    // Leaving My takes the history pages with it.
    CNYListPage::Active();
    Advance(0.1);
    // Both history pages are open here: the list was just reopened and the wallet page is still up
    // from the press on its entry.
    CNYPage::Disable();
    Advance(0.1);
    EXPECT_FALSE(CNYListPage::ActiveIs());
    EXPECT_FALSE(WalletPage::ActiveIs());
}

TEST_F(CNYPageTest, SettingsPanelShowsTheVersionAndOpensThePolicyPages) {
    Channel::ChannelID = "001";
    Show();
    EXPECT_FALSE(At("SetPanel")->ActiveSelf());
    Press(At("SetBtn"));
    ASSERT_TRUE(page_->SetPanelActive());
    EXPECT_TRUE(At("SetPanel")->ActiveInHierarchy());
    EXPECT_EQ(page_->VersionText(), "version:1.0.0 channel:001");
    Press(At("SetPanel/Card/Privacy"));
    Press(At("SetPanel/Card/Service"));
    const auto opened = opener_->Opened();
    // Stops the test before the two index accesses below if a link did not open.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].ends_with("/policy.html")) << opened[0];
    EXPECT_TRUE(opened[1].ends_with("/service.html")) << opened[1];
    Press(At("SetPanel/Card/Close"));
    EXPECT_FALSE(page_->SetPanelActive());
}

TEST_F(CNYPageTest, HideModeCoverTakesEveryMoneyPressButKeepsTheIdAndSettings) {
    // Set before Show, so the page comes up with its cover already in place.
    game_.IsHideMode = true;
    UserInfo::DiamondCnt = 1'000'000;
    UserInfo::WXOpenid = "o-bound";
    auto* sdk = engine::Element::Create("SDKMgr")->AddComponent<SDKMgr>();
    // Puts the element in the fixture's list beside the pages, so it is handled together with
    // them.
    pages_.push_back(sdk->element());
    Show();
    ASSERT_TRUE(page_->SetHidePanelActive());
    EXPECT_TRUE(At("HideCover")->ActiveInHierarchy());
    for (const char* spot : {"Amounts/Withdraw", "Entries/CashHistory", "Entries/CoinHistory", "Amounts/List", "Balance"}) {
        auto r = PressAt(spot);
        // The cover may take the press or nothing may; any other target means that a control under
        // it can still be reached.
        EXPECT_TRUE(r.target == nullptr || r.target == At("HideCover")) << spot << " reached " << (r.target ? r.target->Name() : "");
    }
    EXPECT_EQ(tips_->Shown(), "");
    EXPECT_FALSE(sdk->Logining) << "no WeChat binding starts";
    EXPECT_FALSE(CNYListPage::ActiveIs());
    EXPECT_FALSE(WalletPage::ActiveIs());
    // The buttons' own calls do nothing either.
    page_->ToCNY_Btn_Fun();
    page_->ToCNYList_Btn_Fun();
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(Posts("/game/redWithdraw"), 0);
    EXPECT_EQ(Posts("/wxBind"), 0);
    EXPECT_FALSE(sdk->Logining);
    // What stays: the short id and the settings.
    EXPECT_EQ(page_->Text_ID->text(), Utils::GetDeviceMD5().substr(0, 8));
    // Pressed by position, unlike a press on the element itself, so this also shows that the cover
    // does not lie over the settings button.
    EXPECT_TRUE(PressAt("SetBtn").ok);
    EXPECT_TRUE(page_->SetPanelActive());
}

TEST_F(CNYPageTest, PaidWithdrawalStoresTheCountBroadcastsTheTotalAndMarksTheFirstAmount) {
    struct Case {
        const char* what;
        nlohmann::json reply;
        int32_t redNumBefore, redNumAfter;
        int64_t coinsAfter;
    };
    const Case cases[] = {
        {"the count moves on", {{"diamondTotal", 500}, {"redNum", 1}}, 0, 1, 500},
        {"the count as it was", {{"diamondTotal", 700}, {"redNum", 1}}, 1, 1, 700},
        {"a total that is not a number keeps the shown one", {{"diamondTotal", "x"}, {"redNum", 1}}, 0, 1, 3500},
    };
    std::vector<int64_t> broadcast;
    engine::Bus().AddListenerOf<int64_t>(Constant::MSG_SetDiamondUI, [&](const int64_t& v) { broadcast.push_back(v); });
    for (const Case& c : cases) {
        broadcast.clear();
        UserInfo::RedNum = c.redNumBefore;
        UserInfo::DiamondCnt = 3500;
        Show();
        // The reply is handed over directly, so the case needs no server and covers just what
        // follows a successful payment.
        page_->OnWithdrawn(c.reply);
        EXPECT_EQ(tips_->Shown(), "提现成功，请在微信查看") << c.what;
        EXPECT_EQ(UserInfo::RedNum, c.redNumAfter) << c.what;
        EXPECT_EQ(UserInfo::DiamondCnt, c.coinsAfter) << c.what;
        // 3500 is the total before the withdrawal, and it remains in the row whose total is not a
        // number. Nothing may be broadcast there, while the other rows broadcast their new total
        // once.
        EXPECT_EQ(broadcast, c.coinsAfter == 3500 ? std::vector<int64_t>{} : std::vector<int64_t>{c.coinsAfter}) << c.what;
        EXPECT_TRUE(Item(0)->IsGetted) << c.what;
        EXPECT_EQ(Item(0)->FlagImage(), 0) << c.what;
        // The label must agree with the stored total even when the reply's total was unusable, so
        // that row still shows the amount for 3500.
        EXPECT_EQ(page_->CNYNumber->text(), Utils::ToCNY(c.coinsAfter)) << c.what;
        Advance(4);
    }
}

}  // namespace
}  // namespace tq_rewards_test
