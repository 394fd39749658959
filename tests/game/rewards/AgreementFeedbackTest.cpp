// The privacy agreement (the last link of the start-up chain, and the hide-mode consent) and the
// feedback page.
#include "tests/game/rewards/RewardsFixture.h"
#include "tests/support/FakeServer.h"

#include "engine/gui/InputField.h"
#include "engine/gui/Selectable.h"
#include "game/rewards/AgreementPage.h"
#include "game/rewards/FeedBackPageCtrl.h"

namespace tq_rewards_test {
namespace {

// Opens the agreement page by message or by ShowPage, then answers it with its buttons. The
// results are read in three places: the page's own state, the FirstOpen setting that stores
// consent, and the opener that records links. page_ is taken after AddPage, which creates the
// instance.
class AgreementTest : public RewardsFixture {
protected:
    void SetUp() override {
        RewardsFixture::SetUp();
        AddPage("AgreementPage");
        page_ = AgreementPage::Instance();
        ASSERT_NE(page_, nullptr);
    }
    AgreementPage* page_ = nullptr;
};

TEST_F(AgreementTest, FirstLaunchShowsThePageOverTheSongAndConsentIsStored) {
    EXPECT_FALSE(page_->IsShowing());
    engine::Bus().Broadcast(Constant::MSG_OpenAgreementPage);
    EXPECT_TRUE(page_->IsShowing());
    EXPECT_TRUE(page_->Mask->ActiveSelf());
    Shot("agreement");
    Click(page_->AgreeBtn->element());
    EXPECT_FALSE(page_->IsShowing());
    EXPECT_FALSE(page_->Mask->ActiveSelf());
    EXPECT_EQ(engine::Settings().GetInt("FirstOpen", 0), 1);

    // A second message in the same run (a repeated login) shows nothing again.
    engine::Settings().SetInt("FirstOpen", 0);
    // The stored consent has just been wiped, so what holds the page back here is the page's
    // memory of having been shown in this run.
    engine::Bus().Broadcast(Constant::MSG_OpenAgreementPage);
    EXPECT_FALSE(page_->IsShowing());
}

TEST_F(AgreementTest, ConsentGivenEarlierShowsNothing) {
    engine::Settings().SetInt("FirstOpen", 1);
    engine::Bus().Broadcast(Constant::MSG_OpenAgreementPage);
    EXPECT_FALSE(page_->IsShowing());
}

TEST_F(AgreementTest, TheConsentActionRunsOnceThoughTheButtonIsPressedTwice) {
    int ran = 0;
    page_->ShowPage([&] { ++ran; });
    Click(page_->AgreeBtn->element());
    Click(page_->AgreeBtn->element());
    // Calls the handler directly, past the button and its visibility, so the action itself must be
    // spent after the first consent.
    page_->AgreeOnclick();
    EXPECT_EQ(ran, 1);
}

TEST_F(AgreementTest, RefusingQuitsWithoutConsent) {
    // A null action is allowed: the page shows without one, and refusing does not need it.
    page_->ShowPage(nullptr);
    Click(page_->RefuseBtn->element());
    EXPECT_TRUE(app_.QuitRequested());
    EXPECT_EQ(engine::Settings().GetInt("FirstOpen", 0), 0);
}

TEST_F(AgreementTest, LinksOpenTheTwoPagesOfTheWebSite) {
    page_->ShowPage(nullptr);
    Click(page_->PrivacyBtn->element());
    Click(page_->ServiceBtn->element());
    const std::vector<std::string> expected = {Site() + "/policy.html", Site() + "/service.html"};
    // Comparing the whole list checks the order too, and that no other page was opened.
    EXPECT_EQ(opener_->Opened(), expected);
    EXPECT_TRUE(log_.Contains(Site() + "/policy.html"));
    EXPECT_TRUE(page_->IsShowing()) << "reading the policy does not answer the question";
}

TEST_F(AgreementTest, InHideModeTheSongWaitsForTheConsent) {
    game_.IsHideMode = true;
    engine::Bus().Broadcast(Constant::MSG_OpenAgreementPage);
    ASSERT_TRUE(page_->IsShowing());
    // Checks that an action is waiting for the consent without running it.
    EXPECT_TRUE(static_cast<bool>(page_->AgreeAction));
}

// Logs in before each test so that a post can be sent. A failed assertion in SetUp keeps the test
// body from running, so the bodies use page_ and its input field without null checks.
class FeedbackTest : public RewardsFixture {
protected:
    void SetUp() override {
        RewardsFixture::SetUp();
        AddPage("FeedBackPage");
        page_ = FeedBackPageCtrl::Instance();
        ASSERT_NE(page_, nullptr);
        ASSERT_NE(page_->InputField, nullptr);
        ASSERT_TRUE(Login());
    }
    FeedBackPageCtrl* page_ = nullptr;
};

TEST_F(FeedbackTest, BlankTextKeepsThePageAndSendsNothing) {
    for (const char* text : {"", "   ", "\n\t", "\xE3\x80\x80 "}) {
        page_->ShowPage();
        page_->InputField->SetText(text);
        // HttpHandler::id serves as a request counter: if it is the same after the press, nothing
        // was sent.
        const int requests = HttpHandler::id;
        Click(page_->PostBtn->element());
        EXPECT_TRUE(page_->IsShowing()) << '"' << text << '"';
        EXPECT_EQ(HttpHandler::id, requests);
    }
}

TEST_F(FeedbackTest, ThanksComeWithTheServersAcceptance) {
    page_->ShowPage();
    page_->InputField->SetText("第三关的歌\n放不出来");
    Shot("feedback");
    Click(page_->PostBtn->element());
    // The page closes on the press, before the server has answered; the thanks wait until Posting
    // ends.
    EXPECT_FALSE(page_->IsShowing());
    EXPECT_EQ(tips_->Shown(), "") << "no thanks before the reply";
    ASSERT_TRUE(RunUntil([&] { return !page_->Posting(); }));
    EXPECT_EQ(tips_->Shown(), "提交成功，感谢反馈");
    page_->ShowPage();
    EXPECT_EQ(page_->InputField->text(), "") << "a new opening starts empty";
}

TEST_F(FeedbackTest, InputStopsAtTwoThousandCharacters) {
    page_->ShowPage();
    std::string longText;
    // Each of these characters takes three bytes in UTF-8, so 2100 of them are 6300 bytes. The
    // limit counts characters and leaves 2000 * 3 = 6000 bytes; a limit in bytes would cut far
    // earlier.
    for (int i = 0; i < 2100; ++i) longText += "歌";
    page_->InputField->SetText(longText);
    EXPECT_EQ(page_->InputField->text().size(), 2000u * 3);
    EXPECT_TRUE(page_->InputField->multiLine());
}

TEST_F(FeedbackTest, ARefusalShowsTheServersMessageAndGivesTheTextBack) {
    tq_test_support::FakeServer fake;
    fake.http.Post("/game/userQuestion", [](const httplib::Request&, httplib::Response& res) {
        // The refusal lies in the body's ret field; the handler sets no HTTP error status, so the
        // page has to read the reply to notice it.
        res.set_content(R"({"ret":500,"msg":"反馈太频繁，请稍后再试","data":{}})", "application/json");
    });
    // The switch to the fake server comes before the press, so the post goes there.
    Configuration::UseServer(fake.Start());
    page_->ShowPage();
    page_->InputField->SetText("金币没到账");
    Click(page_->PostBtn->element());
    ASSERT_TRUE(RunUntil([&] { return !page_->Posting(); }));
    EXPECT_EQ(tips_->Shown(), "反馈太频繁，请稍后再试");
    // The press had closed the page, so a refusal has to open it again with the typed text still
    // in the field.
    EXPECT_TRUE(page_->IsShowing());
    EXPECT_EQ(page_->InputField->text(), "金币没到账");
    // The toast on screen shows the latest text alone; the log also reveals thanks that came up
    // and were replaced.
    EXPECT_FALSE(log_.Contains("toast: 提交成功，感谢反馈"));
}

TEST_F(FeedbackTest, CloseHidesThePage) {
    page_->ShowPage();
    Click(page_->CloseBtn->element());
    EXPECT_FALSE(page_->IsShowing());
}

}  // namespace
}  // namespace tq_rewards_test
