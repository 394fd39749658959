// The withdraw button of the My page against a real server: what it refuses without posting,
// binding WeChat on the first press, and a press while a withdrawal is on its way.
#include "tests/game/rewards/MyPageFixture.h"

#include "game/core/ConfigInfo.h"
#include "game/core/UserInfo.h"
#include "game/net/HttpHandler.h"
#include "game/rewards/CNYPage.h"

namespace tq_rewards_test {
namespace {

class CNYWithdrawTest : public MyPageFixture {
protected:
    void SetUp() override {
        RewardsFixture::SetUp();
        StartServer();
        BuildDialogs();
        ASSERT_TRUE(Login());
        OpenMyPage();
    }
};

TEST_F(CNYWithdrawTest, RefusedOnTheClientWithoutAPost) {
    struct Case {
        const char* what;
        int amounts, chosen;
        int64_t coins;
    };
    const Case cases[] = {
        {"too few coins", 3, 0, 2999},
        {"the second amount", 3, 1, 1'000'000},
        {"no amounts configured", 0, 0, 1'000'000},
    };
    UserInfo::WXOpenid = "o-bound";
    for (const Case& c : cases) {
        SetAmounts(c.amounts);
        page_->id = c.chosen;
        UserInfo::DiamondCnt = c.coins;
        Advance(4);  // the last toast is gone
        ASSERT_EQ(tips_->Shown(), "") << c.what;
        page_->ToCNY_Btn_Fun();
        app_.Step(1.0 / 60);
        EXPECT_EQ(tips_->Shown(), "金币数量未达到提现要求！") << c.what;
        EXPECT_FALSE(page_->WithdrawInFlight()) << c.what;
    }
    EXPECT_EQ(Posts(), 0);
}

TEST_F(CNYWithdrawTest, WithoutWeChatTheFirstPressBindsAndPostsNothing) {
    UserInfo::WXOpenid.reset();
    UserInfo::DiamondCnt = 3000;
    auto* sdk = engine::Element::Create("SDKMgr")->AddComponent<SDKMgr>();
    pages_.push_back(sdk->element());
    app_.Step(1.0 / 60);
    page_->ToCNY_Btn_Fun();
    EXPECT_TRUE(sdk->Logining) << "the press starts the WeChat binding";
    Advance(4.5);
    page_->ToCNY_Btn_Fun();
    EXPECT_EQ(tips_->Shown(), "绑定微信中，请稍等") << "a press while the binding starts waits for it";
    RunUntil([] { return false; }, 0.3);
    EXPECT_EQ(Posts(), 0) << "and asks for no withdrawal";
    engine::Destroy(sdk->element());
    pages_.pop_back();
    app_.Step(1.0 / 60);
}

TEST_F(CNYWithdrawTest, APressWhileTheWithdrawalIsOnItsWayIsIgnored) {
    // Bound and rich on this device's view, but the server refuses: one post, one toast.
    UserInfo::WXOpenid = "o-bound";
    UserInfo::DiamondCnt = 3000;
    page_->ToCNY_Btn_Fun();
    EXPECT_TRUE(page_->WithdrawInFlight());
    page_->ToCNY_Btn_Fun();
    page_->ToCNY_Btn_Fun();
    ASSERT_TRUE(RunUntil([&] { return !page_->WithdrawInFlight(); }));
    EXPECT_EQ(Posts(), 1);
    EXPECT_EQ(tips_->Shown(), "请先绑定微信");
    // After the answer the button works again.
    page_->ToCNY_Btn_Fun();
    ASSERT_TRUE(RunUntil([&] { return !page_->WithdrawInFlight(); }));
    EXPECT_EQ(Posts(), 2);
}

}  // namespace
}  // namespace tq_rewards_test
