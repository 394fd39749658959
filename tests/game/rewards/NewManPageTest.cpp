// The level-up reward: the new figure's cash reward taken after a rewarded video and paid by the
// server once; closing, continuing or the claim's reply hand on to the level result once per
// opening.
#include "tests/game/rewards/RewardsFixture.h"

#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/NewManPage.h"
#include "game/rewards/TipsPage.h"

namespace tq_rewards_test {
namespace {

class NewManPageTest : public RewardsFixture {
protected:
    void SetUp() override {
        configure_ = [](server::ServerSettings& s) { s.rules.minLevelMillis = 0; };  // levels reported back to back
        RewardsFixture::SetUp();
        ASSERT_TRUE(Login());
        StartAds();
        AddPage("NewManPage");
        page_ = NewManPage::Instance();
        ASSERT_NE(page_, nullptr);
        totals_ = std::make_shared<std::vector<int64_t>>();
        engine::Bus().AddListener(Constant::MSG_SetDiamondUI, [t = totals_](int64_t total) { t->push_back(total); });
    }
    void TearDown() override {
        NewManPage::CloseCallBack = nullptr;
        RewardsFixture::TearDown();
    }

    // The server's player has passed `levels` levels (past level 5 comes the second figure).
    void PassLevels(int32_t levels) {
        for (int32_t level = 1; level <= levels; ++level) {
            bool done = false;
            HttpHandler::LevelSync(true, level, false, [&](const nlohmann::json&) { done = true; });
            ASSERT_TRUE(Run([&] { return done; }, 5)) << "level " << level;
        }
    }
    // Opens the page as the result page does, counting the hand-overs.
    void Open(int32_t reward) {
        NewManPage::CloseCallBack = [this] { ++handedOn_; };
        NewManPage::Active(reward);
        app_.Step(1.0 / 60);
    }
    bool Shown() const { return NewManPage::ActiveIs(); }
    engine::Element* CloseBtn() const { return page_->element()->Find("child/CloseBtn"); }

    NewManPage* page_ = nullptr;
    int handedOn_ = 0;
    std::shared_ptr<std::vector<int64_t>> totals_;
};

TEST_F(NewManPageTest, TheRewardShowsItsAmountAndANothingRewardOnlyContinues) {
    struct Case {
        int32_t reward;
        const char* text;
        bool claimable;
    };
    for (const Case& c : {Case{2000, "+0.2 元", true}, Case{12345, "+1.23 元", true}, Case{0, "", false}}) {
        handedOn_ = 0;
        Open(c.reward);
        ASSERT_TRUE(Shown()) << c.reward;
        if (c.claimable) {
            EXPECT_EQ(page_->JewelCount(), c.text);
        }
        EXPECT_EQ(page_->JewelObj->ActiveSelf(), c.claimable) << c.reward;
        EXPECT_EQ(page_->GetRewardObj->ActiveSelf(), c.claimable) << c.reward;
        EXPECT_EQ(page_->ContinueObj->ActiveSelf(), !c.claimable) << c.reward;
        EXPECT_TRUE(CloseBtn()->ActiveInHierarchy()) << "the close button is always there";
        if (!c.claimable) Shot("level-up-nothing");
        Click(c.claimable ? CloseBtn() : page_->ContinueObj);
        EXPECT_FALSE(Shown());
        EXPECT_EQ(handedOn_, 1) << c.reward;
        page_->Close_Btn_Fun();  // a second press after the page is gone
        EXPECT_EQ(handedOn_, 1) << c.reward;
        Advance(0.6);  // buttons take one press per half second
    }
}

TEST_F(NewManPageTest, InHideModeThePageIsSkippedAndTheResultFollowsAtOnce) {
    game_.IsHideMode = true;
    Open(2000);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(handedOn_, 1);
}

TEST_F(NewManPageTest, TheVideoPaysTheRewardOnceAndASecondClaimIsRefusedWithThePageLeftOpen) {
    PassLevels(5);
    Open(2000);
    Shot("level-up");
    Click(page_->GetRewardObj);
    WatchVideo();
    ASSERT_TRUE(Run([&] { return !page_->Claiming() && !Shown(); }, 5));
    EXPECT_EQ(handedOn_, 1);
    ASSERT_EQ(totals_->size(), 1u);
    EXPECT_TRUE(log_.Contains("获得奖励<Color=#F68A56>+0.2</Color>元")) << "the banner shows what was paid";

    // The figure was paid: the server refuses it again and the page stays for another try.
    Advance(0.6);
    Open(2000);
    Click(page_->GetRewardObj);
    WatchVideo();
    ASSERT_TRUE(Run([&] { return !page_->Claiming() && !tips_->Shown().empty(); }, 5));
    EXPECT_EQ(tips_->Shown(), "暂无可领取的升级奖励");
    EXPECT_TRUE(Shown());
    EXPECT_EQ(handedOn_, 1);
    EXPECT_EQ(totals_->size(), 1u);
}

TEST_F(NewManPageTest, ClosingWhileTheClaimIsInFlightHandsOnOnceAndTheReplyStillPays) {
    PassLevels(5);
    Open(2000);
    game_.IsHideMode = true;  // from here videos pay at once: the claim leaves in the press itself
    Click(page_->GetRewardObj);
    ASSERT_TRUE(page_->Claiming()) << "the claim is on its way";
    page_->Reward_Btn_Fun();  // pressed again while the claim is in flight: nothing
    Click(CloseBtn());
    EXPECT_FALSE(Shown());
    EXPECT_EQ(handedOn_, 1);
    ASSERT_TRUE(Run([&] { return !totals_->empty(); }, 5)) << "the server paid: the total follows";
    Run(0.5);
    EXPECT_EQ(handedOn_, 1) << "the reply does not hand on a second time";
    EXPECT_FALSE(Shown());
    EXPECT_EQ(totals_->size(), 1u);
    EXPECT_EQ(log_.Count("请求url /game/update"), 1) << "one claim went out";
}

}  // namespace
}  // namespace tq_rewards_test
