/*
 * Drives the confirm dialog and the toast that the fixture builds, and checks when they show,
 * which action a button runs and how long a text lasts. Texts and actions go in through the static
 * SetContent and ShowTip, and the outcome is read back from floatPage_ and tips_. Toast timing is
 * moved by hand with app_.Advance, and no request is sent.
 */
#include "ClientFixture.h"

using namespace tq_client_test;

class DialogTest : public ClientFixture {};

TEST_F(DialogTest, CancelButtonOnlyWithACancelAction) {
    int ok = 0, no = 0;
    FloatPage::SetContent("一", [&] { ++ok; }, nullptr)->Show();
    EXPECT_TRUE(floatPage_->IsShowing());
    EXPECT_FALSE(floatPage_->Cancel->ActiveSelf());
    // Set while the first message is still up, so a hidden cancel button has to come back.
    FloatPage::SetContent("二", [&] { ++ok; }, [&] { ++no; })->Show();
    EXPECT_TRUE(floatPage_->Cancel->ActiveSelf());
    EXPECT_EQ(floatPage_->ContentText(), "二");
    floatPage_->Cancel_Fun();
    EXPECT_EQ(no, 1);
    EXPECT_EQ(ok, 0);
    EXPECT_FALSE(floatPage_->IsShowing());
}

TEST_F(DialogTest, LabelsLastUntilTheNextMessage) {
    // An empty name keeps the default, so the cancel label stays "取消" while the other becomes
    // "重试".
    FloatPage::SetContent("一", nullptr, nullptr)->SetNames("重试", "")->Show();
    EXPECT_EQ(floatPage_->Text_Enter->text(), "重试");
    EXPECT_EQ(floatPage_->Text_Cancel->text(), "取消");
    FloatPage::SetContent("二", nullptr, nullptr);
    EXPECT_EQ(floatPage_->Text_Enter->text(), "确定");
}

TEST_F(DialogTest, SetContentFillsButDoesNotShow) {
    FloatPage::SetContent("一", nullptr, nullptr);
    EXPECT_FALSE(floatPage_->IsShowing());
    floatPage_->Show()->Enter_Fun();
    EXPECT_FALSE(floatPage_->IsShowing());
}

TEST_F(DialogTest, ItsButtonsRunTheirActionsOnce) {
    int ok = 0, no = 0;
    FloatPage::SetContent("一", [&] { ++ok; }, [&] { ++no; })->Show();
    floatPage_->Btn_Enter->Press();
    EXPECT_EQ(ok, 1);
    EXPECT_FALSE(floatPage_->IsShowing());
    FloatPage::SetContent("二", [&] { ++ok; }, [&] { ++no; })->Show();
    floatPage_->Btn_Cancel->Press();
    EXPECT_EQ(no, 1);
    EXPECT_EQ(ok, 1) << "cancel runs only the cancel action";
    EXPECT_FALSE(floatPage_->IsShowing());
}

TEST_F(DialogTest, SecondToastWithinTwoSecondsIsDropped) {
    TipsPage::ShowTip("第一条");
    app_.Advance(0.3);
    EXPECT_EQ(tips_->Shown(), "第一条");
    EXPECT_NEAR(tips_->Rtf->LocalScale().x, 1.0f, 1e-4f) << "grown in after 0.2 s";
    TipsPage::ShowTip("第二条");
    EXPECT_EQ(tips_->Shown(), "第一条");
    // 0.3 + 1.8 = 2.1 s after the first toast; the dropped one did not extend its time.
    app_.Advance(1.8);
    EXPECT_EQ(tips_->Shown(), "") << "gone after two seconds";
    app_.Advance(0.3);
    EXPECT_NEAR(tips_->Rtf->LocalScale().x, 0.0f, 1e-4f) << "shrunk away";
    TipsPage::ShowTip("第三条");
    EXPECT_EQ(tips_->Shown(), "第三条");
}
