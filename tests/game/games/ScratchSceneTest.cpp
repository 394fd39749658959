// The shipped entertainment page, drawn offscreen and played through the pointer: a card pressed
// in the grid, its areas erased by zigzag drags, the prize panel.
#include "GamesFixture.h"

#include "engine/gfx/Font.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/Sprite.h"
#include "engine/base/Utf8.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "game/core/GameRegistration.h"
#include "game/games/AmountPage.h"
#include "game/games/RoulettePage.h"
#include "game/ui/Bindings.h"
#include "game/ui/MainThreadDispatcher.h"
#include "game/widgets/ImageText.h"
#include "game/widgets/MyFont.h"

#include <cstdlib>
#include <filesystem>

using namespace tq_games_test;
namespace gfx = engine::gfx;

// Runs the same page as the code-built tests, but from its scene file and with a real renderer, so
// that wiring, layout and hit areas are tested too. SetUp puts up the drawing parts before it
// loads the scene and TearDown takes them down in reverse. The tests act through gui_ clicks and
// drags where the pointer matters, and Shot saves a picture of each stage.
class ScratchSceneTest : public GamesFixture {
protected:
    // A fixed answer, one shard from slot 2, so it needs no shared field and no lock.
    void AddRoutes() override {
        Route("/game/lottery", [](const httplib::Request&) { return Ok({{"lotteryId", 2}, {"num", 1}, {"count", 1}}); });
    }
    // Loads a page of the quiz screen next to the entertainment page.
    void LoadPage(const std::string& scene) {
        // Bindings apply their updates through the main-thread dispatcher.
        UIBinding::MainThreadDispatchHelper::OnRuntimeMethodLoad(&app_);
        // Remembered so that TearDown shuts the dispatcher down only in tests that started it.
        dispatching_ = true;
        auto load = engine::SceneFiles::Load(scene);
        ASSERT_TRUE(load) << load.error;
        scenes_.ActiveScene().AddRoot(std::move(load.root));
        // Both pages share the canvas, so the entertainment page would cover the loaded one in the
        // pictures and take its clicks.
        page_->element()->SetActive(false);  // the quiz screen's page alone on screen
        app_.Step(1.0 / 60);
    }
    void SetUp() override {
        GamesFixture::SetUp();
        std::string error;
        // One canvas unit is one pixel at this size. PixelAt relies on that, and its 1334 is the
        // height given here.
        renderer_ = gfx::Renderer::CreateOffscreen(750, 1334, &error);
        ASSERT_TRUE(renderer_) << error;
        fonts_ = gfx::FontLibrary::Open({}, &error);
        ASSERT_TRUE(fonts_) << error;
        // The fonts, atlas and sprites are reached through global pointers while pages load and
        // draw, so each is made active before the scene is loaded.
        gfx::FontLibrary::SetActive(fonts_.get());
        atlas_ = std::make_unique<gfx::GlyphAtlas>(*renderer_, *fonts_);
        gfx::GlyphAtlas::SetActive(atlas_.get());
        library_ = std::make_unique<gfx::SpriteLibrary>(renderer_.get(), fonts_.get());
        ASSERT_TRUE(library_->LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) << error;
        gfx::SpriteLibrary::SetActive(library_.get());
        // The scene file names its components, so the engine's, the bindings' and the game's must
        // be registered before Load can create them.
        engine::gui::RegisterGuiComponents();
        UIBinding::RegisterBindingComponents();
        RegisterGameComponents();
        gui_ = std::make_unique<engine::gui::GuiSystem>(app_, renderer_.get());
        auto load = engine::SceneFiles::Load("GambingPage");
        ASSERT_TRUE(load) << load.error;
        scenes_.ActiveScene().AddRoot(std::move(load.root));
        // Unlike the code-built pages, these pointers come out of the loaded scene; a reference
        // missing in the file would show up here or at first use.
        page_ = GambingPage::Instance();
        ASSERT_NE(page_, nullptr);
        main_ = page_->MainPage_;
        sub_ = page_->SubPage;
        scratch_ = sub_->ScratchCtrl_;
        app_.Step(1.0 / 60);
        // Pictures go to the folder in the environment variable if it is set, so they can be kept
        // for a look; otherwise they go into the test's own directory.
        shots_ = std::getenv("TQ_GAMES_SHOTS") ? std::getenv("TQ_GAMES_SHOTS") : dir_.Path() + "/shots";
        std::filesystem::create_directories(shots_);
    }
    // Also runs when an ASSERT ended SetUp halfway. Resetting an empty unique_ptr does nothing, so
    // parts that were not made yet do no harm here.
    void TearDown() override {
        if (dispatching_) UIBinding::MainThreadDispatchHelper::Shutdown();
        // The page's images and texts hold textures of this test's renderer: gone before it.
        scenes_.UnloadActiveScene();
        scenes_.ClearTemplates();
        gui_.reset();
        // The global pointers are cleared before their objects go, so nothing can reach a
        // destroyed library through them in between.
        gfx::SpriteLibrary::SetActive(nullptr);
        gfx::GlyphAtlas::SetActive(nullptr);
        gfx::FontLibrary::SetActive(nullptr);
        library_.reset();
        atlas_.reset();
        fonts_.reset();
        renderer_.reset();
        GamesFixture::TearDown();
    }

    void Shot(const std::string& name) {
        // A frame is drawn first, so the picture shows the state the test has just reached and not
        // the one before it.
        app_.Step(1.0 / 60);
        std::string error;
        EXPECT_TRUE(renderer_->SavePNG(shots_ + "/" + name + ".png", &error)) << error;
    }
    // Reads the frame drawn last, so a Step or a Shot has to come between a change and this call.
    // Canvas y grows upwards and bitmap rows downwards: y 1309 is row 25. A y of 0 would give row
    // 1334, just past the last one.
    uint32_t PixelAt(engine::Vector2 canvas) {
        gfx::Bitmap shot = renderer_->ReadPixels();
        return shot.At(static_cast<int>(canvas.x), static_cast<int>(1334 - canvas.y));
    }
    // Zigzags across the area's upper `fraction` of its height (canvas coordinates).
    void Zigzag(engine::gui::ScratchSurface* area, float fraction) {
        const engine::Rect r = area->element()->WorldRect();
        // The strokes keep 20 inside the strip at both ends. For an area 200 high and a fraction
        // of 0.45 the strip is 90 high, so the rounds may start down to 70 below the top edge: at
        // 20 and at 60.
        const float top = r.yMax() - 20, bottom = r.yMax() - r.height * fraction + 20;
        // Until the area is revealed whole (past 70 % the game takes the rest off).
        for (float y = top; y >= bottom && area->progress() < 1.0f; y -= 40) {
            auto a = gui_->Drag({r.xMin() + 10, y}, {r.xMax() - 10, y - 20}, 16);
            ASSERT_TRUE(a.ok) << a.reason;
            // The stroke there may have completed the area, and on the second area that opens the
            // prize panel; a stroke back would then be dragged over the panel.
            if (area->progress() >= 1.0f) break;
            auto b = gui_->Drag({r.xMax() - 10, y - 20}, {r.xMin() + 10, y - 40}, 16);
            ASSERT_TRUE(b.ok) << b.reason;
        }
    }

    // The renderer is declared first because the others are built on it. TearDown still resets
    // them by hand, as the scene belongs to the base fixture and would otherwise outlive them all.
    std::unique_ptr<gfx::Renderer> renderer_;
    std::unique_ptr<gfx::FontLibrary> fonts_;
    std::unique_ptr<gfx::GlyphAtlas> atlas_;
    std::unique_ptr<gfx::SpriteLibrary> library_;
    std::unique_ptr<engine::gui::GuiSystem> gui_;
    std::string shots_;
    bool dispatching_ = false;
};

TEST_F(ScratchSceneTest, PressScratchAndCollectThroughThePointer) {
    page_->Show();
    app_.Step(1.0 / 60);
    ASSERT_EQ(main_->Buttons().size(), 20u);
    Shot("grid");

    // Button 0 is card 1, as a fresh grid holds the cards in order.
    ASSERT_TRUE(gui_->ClickElement(main_->Buttons()[0]->element()).ok);
    ASSERT_TRUE(RunUntil([&] { return scratch_->PrizeReady(); }));
    Advance(0.3);  // the slide
    EXPECT_EQ(scratch_->TitelText->text(), "三元现金");

    const engine::Rect r1 = scratch_->card1->element()->WorldRect();
    // The first stroke falls from 20 to 40 below the top edge and crosses the middle at 30, so
    // this point lies 5 from its path. It has to be worked out after the slide, when the area
    // stands still.
    const engine::Vector2 erased{r1.center().x, r1.yMax() - 25};
    app_.Step(1.0 / 60);
    const uint32_t coverBefore = PixelAt(erased);
    EXPECT_NE(coverBefore, 0xFFFFFFFFu) << "the area shows its gold cover, not a white one";
    // Stays clearly under the limit of 70 percent, so the cover is partly erased but the area is
    // not yet completed.
    Zigzag(scratch_->card1, 0.45f);
    EXPECT_GT(scratch_->card1->progress(), 0.2f);
    EXPECT_LT(scratch_->card1->progress(), 0.7f);
    EXPECT_FALSE(scratch_->card1Over);
    // Also draws the frame that the next pixel check reads.
    Shot("half-scratched");
    EXPECT_NE(PixelAt(erased), coverBefore) << "the cover is gone along the drag path";

    // Starts at the top again, over ground already erased, and goes on until the game reveals the
    // rest.
    Zigzag(scratch_->card1, 1.0f);
    EXPECT_TRUE(scratch_->card1Over);
    EXPECT_FALSE(scratch_->RewardOpen());
    Zigzag(scratch_->card2, 1.0f);
    ASSERT_TRUE(scratch_->RewardOpen());
    Shot("prize-panel-3s");
    EXPECT_EQ(scratch_->CloseRewardCountDownText->text(), "3s");
    Advance(3.1);
    ASSERT_TRUE(scratch_->CloseBtnGo->ActiveInHierarchy());
    // The feed ad shows under the prize panel: its buttons stay above the strip's top.
    const float feedTop = 1334 * (1 - ScratchCtrl::FeedAdTop);  // the scene's y grows upwards
    EXPECT_GE(scratch_->CloseBtnGo->WorldRect().y, feedTop) << "the close button reaches into the feed ad";
    EXPECT_GE(scratch_->DoubleRewardBtn->WorldRect().y, feedTop) << "the double button reaches into the feed ad";
    ASSERT_TRUE(gui_->ClickElement(scratch_->CloseBtnGo).ok);
    ASSERT_TRUE(RunUntil([&] { return !scratch_->RewardOpen(); }));
    Advance(0.5);
    EXPECT_EQ(Posts("/game/afterGuaGuaLe").size(), 1u);
    EXPECT_EQ(main_->Buttons().size(), 19u);
    Shot("thinned-grid");
}

TEST_F(ScratchSceneTest, PickAGroupThroughThePointer) {
    page_->Show();
    // The lottery page is chosen by the data from the server, so the button is pressed only once
    // an object has arrived.
    ASSERT_TRUE(RunUntil([&] { return main_->getNumberData.is_object(); }));
    LotteryCtrl* lottery = sub_->LotteryCtrl_;
    engine::Element* root = page_->element();
    ASSERT_TRUE(gui_->ClickElement(root->Find("MainPage/LotteryBtn")).ok);
    Advance(0.3);
    ASSERT_TRUE(lottery->SelectGo->ActiveInHierarchy());
    ASSERT_EQ(lottery->AllSelectBall.size(), 59u);
    for (int n : {5, 12, 23, 38, 59}) {
        // Balls are numbered from 1 and stored from 0, so number 5 is at index 4.
        auto r = gui_->ClickElement(lottery->AllSelectBall[static_cast<size_t>(n - 1)]->element());
        ASSERT_TRUE(r.ok) << r.reason;
    }
    EXPECT_TRUE(lottery->NextSelectBtn->interactable());
    Shot("lottery-picking-red");
    ASSERT_TRUE(gui_->ClickElement(lottery->NextSelectBtn->element()).ok);
    // The same balls serve for both picks. Index 7 is number 8, which joins the group as its sixth
    // and last number, after the five red ones.
    ASSERT_TRUE(gui_->ClickElement(lottery->AllSelectBall[7]->element()).ok);
    Shot("lottery-picking-blue");
    ASSERT_TRUE(gui_->ClickElement(lottery->NextSelectBtn->element()).ok);
    ASSERT_TRUE(RunUntil([&] { return lottery->WaitGo->ActiveInHierarchy(); }));
    Advance(1.0);
    ASSERT_EQ(lottery->MyBallZone->ChildCount(), 1u);
    // The element of a sent group carries its numbers as its name, which lets the test compare the
    // whole group at once.
    EXPECT_EQ(lottery->MyBallZone->GetChild(0)->Name(), "[5,12,23,38,59,8]");
    Shot("lottery-waiting");
}

// The lottery's result popup over the drawn numbers: a win (its title, face and the tinted balls)
// and a draw without a hit.
TEST_F(ScratchSceneTest, WonAndLostPopups) {
    LotteryCtrl* lottery = sub_->LotteryCtrl_;
    // State 2 is a win, with the matching numbers in winNum; the second half of the test turns the
    // same group into a draw without a hit by state 1 and an empty winNum.
    const json group = {{"numbers", "[3,14,15,26,35,9]"}, {"state", 2}, {"winNum", "[3,14,9]"}, {"luckNumbers", "[3,14,20,30,40,9]"}};
    {
        std::lock_guard lock(mutex_);
        numberData_ = {{"type", 1}, {"currentNumber", json::array({group})}};
    }
    page_->Show();
    main_->InitData();
    // Waits for the type and not just for any answer: the second round uses type 2, so an answer
    // left from the first cannot be taken for the new one.
    ASSERT_TRUE(RunUntil([&] { return main_->getNumberData.value("type", 0) == 1; }));
    ASSERT_TRUE(gui_->ClickElement(page_->element()->Find("MainPage/LotteryBtn")).ok);
    ASSERT_TRUE(RunUntil([&] { return lottery->RewardTipPage->ActiveInHierarchy(); }));
    Advance(0.3);
    EXPECT_EQ(lottery->TitleImage->sprite(), lottery->RewardSprite[0]);
    EXPECT_EQ(lottery->TipText->text(), "赢得<color=#E0E00E>300</color>金币");
    Shot("lottery-won");

    // The popup and the sub-page are closed first, so that the second press on the lottery button
    // opens the page anew with the new data.
    lottery->KnowBtnClick();
    sub_->BackBtnOnclick();
    Advance(0.3);
    {
        std::lock_guard lock(mutex_);
        json lost = group;
        lost["state"] = 1;
        lost["winNum"] = "[]";
        numberData_ = {{"type", 2}, {"currentNumber", json::array({lost})}};
    }
    main_->InitData();
    ASSERT_TRUE(RunUntil([&] { return main_->getNumberData.value("type", 0) == 2; }));
    ASSERT_TRUE(gui_->ClickElement(page_->element()->Find("MainPage/LotteryBtn")).ok);
    Advance(0.3);
    ASSERT_TRUE(lottery->RewardTipPage->ActiveInHierarchy());
    EXPECT_EQ(lottery->TitleImage->sprite(), lottery->RewardSprite[2]);
    Shot("lottery-lost");
}

// The wheel while it turns and with its prize, the shard bar below.
TEST_F(ScratchSceneTest, WheelMidSpinAndItsPrize) {
    auto lottery = std::make_shared<LotteryConfig>();
    lottery->Need_Phone_Shard = 10;
    lottery->Lottery_Count = RoulettePage::DailySpins;
    // The shipped table, whose names the wheel's slots show.
    lottery->Items = {{1, 2, "100金币", 100}, {2, 1, "手机碎片", 1}, {3, 2, "300金币", 300}, {4, 3, "1元红包", 1},
                      {5, 2, "500金币", 500}, {6, 1, "手机碎片", 2}, {7, 2, "1000金币", 1000}, {8, 3, "5元红包", 5}};
    // Set before LoadPage, as the slots take their names from this table.
    ConfigInfo::LotteryConfig = lottery;
    game_.IsHideMode = true;  // the spin's video pays at once
    LoadPage("RoulettePage");
    RoulettePage* roulette = RoulettePage::Instance();
    ASSERT_NE(roulette, nullptr);
    RoulettePage::Active();
    Advance(0.5);
    roulette->GetBtn();
    ASSERT_TRUE(RunUntil([&] { return roulette->Spinning(); }));
    // Half the spin's own length, so the picture shows a turning wheel even if that length is
    // changed.
    Advance(roulette->Secondes / 2);
    EXPECT_TRUE(roulette->Spinning());
    Shot("roulette-mid-spin");
    Advance(roulette->Secondes / 2 + 0.5);
    ASSERT_TRUE(roulette->Getted->ActiveInHierarchy());
    // Follows from the fixed answer of the route: id 2 is a shard row and one shard was sent.
    EXPECT_EQ(roulette->GettedContent(), "手机碎片  x1");
    EXPECT_EQ(UserInfo::PhoneShard, 1);
    ASSERT_NE(roulette->TargetImage->sprite(), nullptr);
    EXPECT_EQ(roulette->TargetImage->sprite()->name, "roulette_shard") << "the prize's own picture";
    Shot("roulette-prize");
}

// The activity page in its three states; its end text is drawn with a glyph for every character.
TEST_F(ScratchSceneTest, ActivityStatesAndTheirEndText) {
    auto amounts = std::make_shared<AmountConfig>();
    // With a wait of two days before the second amount, a sign-up 24 hours old falls into the
    // preview, the third state below.
    amounts->Items = {{1, 1}, {2, 2}, {5, 3}};
    ConfigInfo::AmountConfig = amounts;
    LoadPage("AmountPage");
    AmountPage* page = AmountPage::Instance();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->EndText, nullptr) << "the scene wires the end text";
    MyFont* font = MyFont::GetInstance(page->EndText->mFront);
    ASSERT_NE(font, nullptr);
    // GetTex gives the default sprite for a character the font lacks. The text is decoded first,
    // because a Chinese character takes several bytes in UTF-8 and single bytes would match no
    // glyph.
    auto drawable = [&](const std::string& text) {
        for (char32_t c : engine::utf8::Decode(text))
            if (font->GetTex(c) == MyFont::DefualtSprite()) return false;
        return true;
    };
    const struct {
        const char* name;
        int32_t amount;
        int64_t signedUpMsAgo;  // -1: never
        const char* endText;
    } states[] = {
        {"activity-offer", 0, -1, ""},
        {"activity-signed-up", 1, 3600'000, "报名成功"},
        {"activity-preview", 1, 24 * 3600'000LL, "1元活动已结束"},
    };
    for (const auto& st : states) {
        UserInfo::ActivityAmount = st.amount;
        // An empty date stands for a player who has not signed up; the others are counted back
        // from the test clock.
        UserInfo::ActivityDate = st.signedUpMsAgo < 0 ? engine::DateTime{} : Utils::TimeStampToDateTime(clock_->UtcNowMs() - st.signedUpMsAgo);
        AmountPage::Active();
        Advance(0.3);
        EXPECT_EQ(page->EndTextValue(), st.endText) << st.name;
        // The first check reads the page's value, this one the component that draws it, so a lost
        // connection between the two fails here.
        EXPECT_EQ(page->EndText->text(), st.endText) << st.name;
        EXPECT_TRUE(drawable(st.endText)) << st.name << ": a character without a glyph";
        Shot(st.name);
        // Hidden after each state, so the next Active shows the page anew with the changed player
        // data.
        AmountPage::Disable();
        Advance(0.3);
    }
    EXPECT_TRUE(drawable("0123456789元活动已结束")) << "every amount's end text";
}
