// What the player sees on the quiz screen, checked in the offscreen picture: the finger, a pick
// pending with rivals, both reveals, a struck answer, the add-lives tip, the ticker. With
// TQ_QUIZ_SHOTS=DIR the pictures are also saved there to be looked at.
#include "tests/game/quiz/QuizScreen.h"

#include "engine/gfx/Renderer.h"
#include "game/rewards/UI_Mession.h"

#include <cstdlib>
#include <filesystem>

using quiz_test::QuizScreen;

namespace {

// Adds the means to judge a picture by colour: a shot of the screen and the share of an element's
// pixels that match a colour test. The checks use shares with a threshold, not exact pixels, so
// they do not depend on the precise shape of what is drawn.
class QuizPicturesTest : public QuizScreen {
protected:
    // Runs a frame before reading, so that the picture shows the changes made just before the
    // call. Saving it is a side effect that needs the environment variable; the returned pixels
    // are the same either way.
    engine::gfx::Bitmap Shot(const std::string& name) {
        Frame();
        auto* renderer = graphics_->renderer.get();
        if (const char* dir = std::getenv("TQ_QUIZ_SHOTS")) {
            std::filesystem::create_directories(dir);
            renderer->SavePNG(std::string(dir) + "/" + name + ".png");
        }
        return renderer->ReadPixels();
    }
    // Share of the element's pixels that match `pred`.
    template <class Pred>
    double Share(const engine::gfx::Bitmap& shot, const std::string& path, Pred pred) {
        engine::Element* e = Find(path);
        EXPECT_NE(e, nullptr) << path;
        if (!e) return 0;
        const engine::Rect r = e->WorldRect();
        int hits = 0, all = 0;
        // World coordinates count upwards from the bottom of the 750 x 1334 screen and picture
        // rows downwards from the top, so y is turned over: an element from y 100 to 200 covers
        // rows 1134 to 1233. The limits cut off what lies outside the picture.
        for (int y = std::max(0, static_cast<int>(1334 - r.yMax())); y < std::min(1334, static_cast<int>(1334 - r.yMin())); ++y)
            for (int x = std::max(0, static_cast<int>(r.xMin())); x < std::min(750, static_cast<int>(r.xMax())); ++x) {
                ++all;
                if (pred(shot.ColorAt(x, y))) ++hits;
            }
        // An element wholly outside the picture has no pixels and gives 0. That fails a check for
        // a minimum share but passes one for a maximum.
        return all ? static_cast<double>(hits) / all : 0;
    }
    static bool Red(engine::Color c) { return c.r > 0.75f && c.g < 0.45f && c.b < 0.45f; }
    static bool White(engine::Color c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; }
    std::string Card(int id) { return "Main/MainPage/AnswerArea/AnswerList/" + CardName(id); }
};

TEST_F(QuizPicturesTest, TheTutorialFingerAndThePendingPickWithRivals) {
    UserInfo::NowLevel = 1;
    StartGame(/*hideMode=*/false);
    auto shot = Shot("finger");
    EXPECT_GT(Share(shot, "Main/Pages/GuidePage/Finger", [](engine::Color c) { return c.r > 0.9f && c.g > 0.8f && c.b > 0.65f && c.b < 0.85f; }),
              0.2)
        << "the skin-coloured finger is drawn";
    EXPECT_GT(Share(shot, Card(1), White), 0.5) << "white answer cards";

    // Outside quick mode the pick stays pending for 5 s and rivals appear on the cards; the
    // picture below is taken 1 s into that time.
    page_->SetQuickMode(false);
    // The rivals come from the shared random generator. The fixed seed, set before the pick, makes
    // them the same on each run.
    engine::SharedRandom().Seed(3);
    ASSERT_TRUE(ClickCard(2)) << lastClickFailure_;
    Advance(1.0);
    shot = Shot("pick_pending");
    EXPECT_EQ(page_->LevelCountDownAcitve(), 2);
    // The share is taken over the whole rectangle of the selection mark, of which the ring covers
    // just the edge, hence the low threshold.
    EXPECT_GT(Share(shot, Card(2) + "/Select", [](engine::Color c) { return c.r > 0.9f && c.g > 0.7f && c.b < 0.4f; }), 0.02)
        << "the gold ring of the pick";
    int rivals = 0;
    for (auto* r : RandomAvatarMgr::Instance()->randomAvatarCollection) rivals += r->Rtf->ActiveSelf() ? 1 : 0;
    EXPECT_GE(rivals, 3);
}

TEST_F(QuizPicturesTest, BothRevealsAndAStruckAnswer) {
    UserInfo::NowLevel = 0;  // answer 2
    StartGame();
    // The answer is card 2, so the aid strikes card 1, the first wrong one. Card 3 is then the one
    // wrong card that still takes a tap.
    page_->RemoveWrongOnclick();
    auto shot = Shot("struck");
    EXPECT_GT(Share(shot, Card(1) + "/Strike", Red), 0.3) << "the red strike-through";
    ASSERT_TRUE(ClickCard(3)) << lastClickFailure_;
    // Just past the settlement at 0.5 s and well inside the 1 s reveal, while the marks can be
    // seen.
    Advance(0.55);
    shot = Shot("reveal_wrong");
    EXPECT_GT(Share(shot, Card(3), Red), 0.3) << "the wrong pick turns red";
    EXPECT_LT(Share(shot, Card(2), Red), 0.05);
    Advance(3.0);  // the reveal, and the toast goes away
    // The wrong pick has shuffled the cards, so the right one is looked up again instead of
    // tapping card 2.
    ASSERT_TRUE(ClickCard(UserInfo::NowLevelAnswer)) << lastClickFailure_;
    const int right = UserInfo::NowLevelAnswer;
    Advance(0.55);
    shot = Shot("reveal_right");
    EXPECT_GT(Share(shot, Card(right), White), 0.4) << "the right card stays white";
    for (int id = 1; id <= 3; ++id) {
        if (id == right) continue;
        EXPECT_GT(Share(shot, Card(id), Red), 0.3) << "the other cards are marked wrong";
    }
}

TEST_F(QuizPicturesTest, TheAddLivesTipAndTheTicker) {
    UserInfo::NowBlood = 0;
    StartGame(/*hideMode=*/false);
    ASSERT_TRUE(ClickCard(1)) << lastClickFailure_;
    // Gives the panel time to grow to its full size, so that the button is measured where it
    // finally stands.
    Advance(0.3);
    auto shot = Shot("add_lives_tip");
    EXPECT_GT(Share(shot, "Main/MainPage/AddHpTip/Panel/Watch", Red), 0.3) << "the red video button";
    page_->CloseAddHpTip();
    // Feeds the ticker two winners directly, so the picture does not depend on a reply from the
    // server.
    RunTipPage::Inst->SetTips(nlohmann::json::array({{{"randId", "a1b2c3d4"}, {"amount", "0.3"}}, {{"randId", "e5f6a7b8"}, {"amount", "20"}}}));
    Advance(2.0);
    shot = Shot("ticker");
    // Thin letters cover little of the strip, so half a percent of gold pixels is enough to show
    // that the texts are there.
    EXPECT_GT(Share(shot, "Main/Ticker/RunTipPage/child", [](engine::Color c) { return c.r > 0.9f && c.g > 0.75f && c.b < 0.6f; }),
              0.005)
        << "gold winner texts scroll through the strip";
    // The strip belongs to the quiz screen: the task tab's page covers it.
    auto r = gui_->Events().ClickElement("Main/BottomCtrl/Tabs/Task");
    ASSERT_TRUE(r) << r.reason;
    Advance(0.5);
    // Makes sure that the task page is really up. Without it, a missing winner text would say
    // nothing about the page covering the strip.
    ASSERT_TRUE(UIRoot<UI_Mession>::ActiveIs());
    shot = Shot("ticker_under_tasks");
    // Measures the same rectangle with the same colour test as before, now against a limit five
    // times lower than the share the visible texts had to pass.
    EXPECT_LT(Share(shot, "Main/Ticker/RunTipPage/child", [](engine::Color c) { return c.r > 0.9f && c.g > 0.75f && c.b < 0.6f; }),
              0.001)
        << "no winner text over the task tab";
}

}  // namespace
