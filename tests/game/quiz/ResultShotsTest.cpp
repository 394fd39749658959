// What the player sees of the result pages, drawn offscreen: the result page with the figure and
// coins on their way to the counter, the red packet, the reward page and the banner. The PNGs go
// to TQ_SHOTS_DIR when it is set (for looking at them), else to the test's temporary folder.
#include "tests/game/quiz/ResultScreen.h"

#include "game/rewards/AgreementPage.h"

#include <cstdlib>
#include <functional>
#include <vector>

namespace quiz_test {
namespace {

class ResultShots : public ResultScreen {
protected:
    engine::gfx::Bitmap Shot(const std::string& name) {
        auto* renderer = graphics_->renderer.get();
        renderer->BeginFrame(engine::Color::Black());
        gui_->Draw();
        const char* dir = std::getenv("TQ_SHOTS_DIR");
        std::string error;
        engine::gfx::Bitmap pixels = renderer->ReadPixels();
        EXPECT_TRUE(pixels.SavePNG((dir ? std::string(dir) : dir_.Path()) + "/" + name + ".png", &error)) << error;
        return pixels;
    }
    static bool Reddish(uint32_t rgba) { return (rgba >> 24) > 0xC0 && ((rgba >> 16) & 0xFF) < 0x70; }
    static bool Goldish(uint32_t rgba) { return (rgba >> 24) > 0xE0 && ((rgba >> 16) & 0xFF) > 0x90 && ((rgba >> 8) & 0xFF) < 0x80; }
};

TEST_F(ResultShots, TheResultPageWithItsFigureAndFlyingCoins) {
    SettleAds(true);
    game_->IsHideMode = false;  // the pages show; videos would pay at once
    StartGame(false);
    UserInfo::NowLevel = 11;
    RenderTex::CurrId = 1;
    ASSERT_TRUE(RenderTex::ChangeRole(11, nullptr));  // the figure of level 10 stands on the stage
    RenderTex::ShowNewRole();
    Step();
    RenderTex::CurrLevel = 9;
    NextLevelPage::Active(NextLevelPage::Data{500, true, false});
    ASSERT_TRUE(ResultShown());
    Run(0.3);
    EXPECT_GT(Result()->CoinsFlying(), 0);
    const auto pixels = Shot("result-page");
    EXPECT_EQ(Result()->GoldText(), "+0.05元");
    EXPECT_EQ(Result()->ManUp(), "20");
    // The double button is gold, the next-level button not yet there.
    EXPECT_TRUE(Goldish(pixels.At(170, 690))) << std::hex << pixels.At(170, 690);
    EXPECT_FALSE(Result()->NextLevelActive());
    Run(2.0);
    EXPECT_EQ(Result()->CoinsFlying(), 0);
    EXPECT_EQ(Result()->CoinsLanded(), Result()->CoinCount) << "every coin lands once";
    Shot("result-page-ready");
}

// The feed ad shows under the result page and the reward popup: what the player presses or reads
// there stays above the strip, so it is reached without closing the ad.
TEST_F(ResultShots, TheFeedAdLiesUnderTheResultCardAndTheRewardPopup) {
    SettleAds(false);
    StartGame(false);
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<engine::Element*()> root;
        std::vector<const char*> parts;
    };
    const Case cases[] = {
        {"result page", [] { NextLevelPage::Active(NextLevelPage::Data{500, true, true}); },
         [&] { return Result()->Child(); },
         {"Card", "Card/FigureDisc", "Card/Fill", "Card/Jewel", "Card/Normal/DoubleBtn", "Card/Normal/NextBtn"}},
        {"reward popup", [] { RewardJewelPage::Active("", 50); }, [] { return RewardJewelPage::Instance()->Child(); },
         {"Card", "Card/DoubleBtn", "CountDown", "CloseBtn"}},
    };
    for (const Case& c : cases) {
        UIBase::HidenAll();
        Step();
        c.open();
        ASSERT_TRUE(RunUntil([&] { return sdk_->Overlay().feed.visible; }, 5)) << c.name;
        Run(3.2);  // the next-level button and the close button are there by now
        Shot(std::string(c.name) == "result page" ? "result-page-feed" : "reward-page-feed");
        const engine::Rect strip = sdk_->Overlay().feed.rect;  // canvas: origin top left, y down
        const float stripTop = 1334 - strip.y;                   // the scene's y grows upwards
        for (const char* part : c.parts) {
            engine::Element* e = c.root()->Find(part);
            ASSERT_NE(e, nullptr) << c.name << " " << part;
            EXPECT_GE(e->WorldRect().y, stripTop) << c.name << ": " << part << " reaches into the feed ad";
        }
    }
}

TEST_F(ResultShots, TheLevelUpPageShowsTheNewFigureAndItsReward) {
    SettleAds(true);
    game_->IsHideMode = false;
    StartGame(false);
    UserInfo::NowLevel = 11;  // the figure of level 10 is new
    NextLevelPage::Active(NextLevelPage::Data{500, true, false});
    ASSERT_TRUE(RunUntil([&] { return NewManShown(); }, 1));
    Run(0.3);
    const auto pixels = Shot("level-up-page");
    EXPECT_EQ(NewManPage::Instance()->JewelCount(), "+0.2 元");
    // The figure fills its disc: the disc's centre is not the stage's pale violet any more.
    const uint32_t centre = pixels.At(375, 487);
    EXPECT_FALSE(((centre >> 24) & 0xFF) > 0xD0 && ((centre >> 8) & 0xFF) > 0xD0) << std::hex << centre;
}

TEST_F(ResultShots, TheAgreementDimsTheQuizAndTakesItsTaps) {
    SettleAds(true);
    game_->IsHideMode = false;
    StartGame(false);
    AgreementPage::Instance()->ShowPage([] {});
    Step();
    ASSERT_TRUE(AgreementPage::Instance()->IsShowing());
    const auto pixels = Shot("agreement-over-quiz");
    // The quiz's bottom bar is dimmed to the backdrop's violet-black.
    const uint32_t bar = pixels.At(375, 1300);
    EXPECT_LT((bar >> 24) & 0xFF, 0x60u) << std::hex << bar;
    EXPECT_FALSE(Click("Main/MainPage/AnswerArea/AnswerList/" + CardName(1))) << "a card behind the agreement cannot be tapped";
}

TEST_F(ResultShots, TheRedPacketTheRewardPageAndTheBanner) {
    SettleAds(true);
    game_->IsHideMode = false;
    StartGame(false);
    UserInfo::RedProgress = 5;
    UserInfo::AdRedCount = 1;
    game_->PassLevel();
    ASSERT_TRUE(RedPackShown());
    Run(2.2);
    const auto red = Shot("red-packet");
    EXPECT_TRUE(Reddish(red.At(375, 450))) << std::hex << red.At(375, 450);
    UIBase::HidenAll();
    RewardJewelPage::Active("", 50);
    Run(0.5);
    Shot("reward-page");
    UIBase::HidenAll();
    DoubleRewardCtrl::Instance()->Show(2, 12345, false);
    Step();
    Shot("banner");
}

}  // namespace
}  // namespace quiz_test
