// The novice red packets of the first launch: two packets, each after a rewarded video, paid by
// the server; closing hands on to the daily sign-in once.
#include "tests/game/rewards/RewardsFixture.h"
#include "tests/support/FakeServer.h"

#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"
#include "game/core/UserInfo.h"
#include "game/rewards/NoviceRedPage.h"

namespace tq_rewards_test {
namespace {

// Drives the novice page through the broadcast that ends the login: the page shows itself or hands
// on to the sign-in, and clicks and stepped videos do the rest. Results are read from the page's
// stage objects, the saved settings, the logged events and two bus listeners. Those listeners are
// added in SetUp, before a test broadcasts anything, so no hand-on or new total is missed.
class NoviceRedTest : public RewardsFixture {
protected:
    void SetUp() override {
        RewardsFixture::SetUp();
        ASSERT_TRUE(Login());
        StartAds();
        AddPage("NoviceRedPage");
        page_ = NoviceRedPage::Instance();
        ASSERT_NE(page_, nullptr);
        signOpened_ = Count(Constant::MSG_OpenSignPage);
        totals_ = std::make_shared<std::vector<int64_t>>();
        engine::Bus().AddListener(Constant::MSG_SetDiamondUI, [t = totals_](int64_t total) { t->push_back(total); });
    }
    engine::Element* Packet() const { return page_->Red1Btn->element(); }

    // Borrowed pointers: the page belongs to the scene and is destroyed through pages_, and the
    // counter behind signOpened_ is kept alive by counters_ in the base fixture.
    NoviceRedPage* page_ = nullptr;
    int* signOpened_ = nullptr;
    std::shared_ptr<std::vector<int64_t>> totals_;
};

// Walks all three stages in one run, since each stage is reached only by finishing the one before
// it.
TEST_F(NoviceRedTest, FirstLaunchPaysBothPacketsAndHandsOnOnce) {
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    ASSERT_TRUE(page_->IsShowing());
    EXPECT_TRUE(page_->Red1->ActiveSelf());
    EXPECT_FALSE(page_->CloseBtn->ActiveSelf()) << "the close button waits three seconds";
    EXPECT_EQ(engine::Settings().GetInt("OpenGameCount", 1), 2);
    Shot("novice-1");
    // Just under and just over the three seconds: the button is still hidden after about 2.9 s and
    // there after about 3.1 s.
    Run(2.9);
    EXPECT_FALSE(page_->CloseBtn->ActiveSelf());
    Run(0.2);
    EXPECT_TRUE(page_->CloseBtn->ActiveSelf());

    Click(Packet());
    EXPECT_EQ(Events("noviceRed1-click"), 1);
    WatchVideo();
    ASSERT_TRUE(Run([&] { return !page_->Claiming() && page_->Red2->ActiveSelf(); }, 5));
    EXPECT_EQ(Events("noviceRed1-receive"), 1);
    // The page's stage and the saved count are separate numbers: redCount is 2 here while the
    // setting already holds 3, the value that sends a later launch straight to the sign-in.
    EXPECT_EQ(page_->redCount, 2);
    EXPECT_EQ(engine::Settings().GetInt("NoviceRedCount", 1), 3);
    ASSERT_EQ(totals_->size(), 1u);
    EXPECT_GT(totals_->back(), 0);
    Shot("novice-2");

    Click(page_->Red2Btn->element());
    EXPECT_EQ(Events("noviceRed2-click"), 1);
    WatchVideo();
    ASSERT_TRUE(Run([&] { return !page_->Claiming() && page_->Red3->ActiveSelf(); }, 5));
    EXPECT_EQ(Events("noviceRed2-receive"), 1);
    ASSERT_EQ(totals_->size(), 2u);
    EXPECT_GT(totals_->at(1), totals_->at(0));
    // The listener receives running totals, not payments, so the second packet's amount is the
    // difference: totals of 3000 and then 5000 would have to show "+2000".
    EXPECT_EQ(page_->AmountText->text(), "+" + std::to_string(totals_->at(1) - totals_->at(0)));
    Shot("novice-3");
    Click(Packet());  // stage 3: the packet asks for nothing more
    EXPECT_EQ(Events("noviceRed1-click"), 1);

    EXPECT_EQ(*signOpened_, 0);
    Click(page_->DoneBtn->element());
    EXPECT_FALSE(page_->IsShowing());
    EXPECT_EQ(*signOpened_, 1);
    // Closing a page that is already closed must not broadcast the hand-on again.
    page_->ClosePanel();
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);  // a repeated login
    EXPECT_EQ(*signOpened_, 1);
    EXPECT_FALSE(page_->IsShowing());
}

TEST_F(NoviceRedTest, SecondLaunchOpensTheSignInAtOnce) {
    // 2 is the value the first launch leaves behind, so this stands for the next start of the
    // game.
    engine::Settings().SetInt("OpenGameCount", 2);
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    EXPECT_FALSE(page_->IsShowing());
    EXPECT_EQ(*signOpened_, 1);
}

TEST_F(NoviceRedTest, BothPacketsTakenOnAnEarlierRunOpenTheSignIn) {
    // Only the packet count is written here, so it has to be enough by itself to keep the page
    // shut.
    engine::Settings().SetInt("NoviceRedCount", 3);
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    EXPECT_FALSE(page_->IsShowing());
    EXPECT_EQ(*signOpened_, 1);
}

// A click is logged when the video is asked for, a receive only after a reward, so the two counts
// drift apart here: two clicks, no receive.
TEST_F(NoviceRedTest, AnUnfinishedVideoKeepsTheFirstPacket) {
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    Click(Packet());
    SkipVideo();
    Run(1);
    EXPECT_EQ(page_->redCount, 1);
    EXPECT_TRUE(page_->Red1->ActiveSelf());
    EXPECT_EQ(Events("noviceRed1-receive"), 0);
    EXPECT_TRUE(totals_->empty());
    Click(Packet());  // asks for the video again
    EXPECT_EQ(Events("noviceRed1-click"), 2);
}

// Logs in and loads the ads against the real server first; Serve then points the client at a fake
// one, so only the requests after it get the canned reply.
class NoviceRedRefusalTest : public NoviceRedTest {
protected:
    // Call it before the claim is sent. The handler keeps its own copy of the reply because it
    // runs later, when the request arrives.
    void Serve(const std::string& reply) {
        fake_.http.Post("/game/receiveRedPacketPoint", [reply](const httplib::Request&, httplib::Response& res) {
            res.set_content(reply, "application/json");
        });
        Configuration::UseServer(fake_.Start());
    }
    tq_test_support::FakeServer fake_;
};

TEST_F(NoviceRedRefusalTest, ARefusedClaimClosesWithoutAToastAndOpensTheSignInOnce) {
    Serve(R"({"ret":500,"msg":"红包已领取","data":{}})");
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    Click(Packet());
    WatchVideo();
    ASSERT_TRUE(Run([&] { return !page_->IsShowing(); }, 5));
    EXPECT_EQ(*signOpened_, 1);
    // The toast on screen is only the latest one, so the log is searched as well, for a toast that
    // has already gone.
    EXPECT_NE(tips_->Shown(), "红包已领取");
    EXPECT_FALSE(log_.Contains("toast: 红包已领取"));
    page_->ClosePanel();  // the close button after the error action
    EXPECT_EQ(*signOpened_, 1);
}

// The claim itself succeeded, so the page moves on to the second packet, but a total sent as text
// is logged as an error and not broadcast. A listener would otherwise be handed a wrong balance.
TEST_F(NoviceRedRefusalTest, AReplyWithoutANumericTotalKeepsTheTotal) {
    Serve(R"({"ret":200,"msg":"成功","data":{"diamond":3000,"diamondTotal":"lots"}})");
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    Click(Packet());
    WatchVideo();
    ASSERT_TRUE(Run([&] { return page_->Red2->ActiveSelf(); }, 5));
    EXPECT_TRUE(totals_->empty());
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "diamondTotal"));
}

// Needs no server, ads or scene file, so it builds the few globals the page uses by hand. The game
// manager is registered before the page is created, and cleared only after the page is destroyed.
TEST(NoviceRedHideMode, NeverShowsAndLeavesTheSignInAlone) {
    engine::App app;
    engine::SceneRoot scenes{app};
    RegisterGameComponents();
    GameMgr game;
    engine::Singleton<GameMgr>::Set(&game);
    game.IsHideModeInit = true;
    game.IsHideMode = true;
    int signOpened = 0;
    engine::Bus().AddListener(Constant::MSG_OpenSignPage, [&] { ++signOpened; });
    auto* page = engine::Element::Create("Novice")->AddComponent<NoviceRedPage>();
    engine::Bus().Broadcast(Constant::MSG_DataInitOver);
    EXPECT_FALSE(page->isShown);
    EXPECT_EQ(signOpened, 0);
    engine::DestroyImmediate(page->element());
    engine::Singleton<GameMgr>::Clear(&game);
    // The listener refers to the local signOpened, so it must leave the global bus before the test
    // returns.
    engine::Bus().Reset();
}

}  // namespace
}  // namespace tq_rewards_test
