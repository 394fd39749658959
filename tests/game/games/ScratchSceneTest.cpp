// The shipped entertainment page, drawn offscreen and played through the pointer: a card pressed
// in the grid, its areas erased by zigzag drags, the prize panel.
#include "GamesFixture.h"

#include "engine/gfx/Font.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/Sprite.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "game/core/GameRegistration.h"

#include <cstdlib>
#include <filesystem>

using namespace tq_games_test;
namespace gfx = engine::gfx;

class ScratchSceneTest : public GamesFixture {
protected:
    void SetUp() override {
        GamesFixture::SetUp();
        std::string error;
        renderer_ = gfx::Renderer::CreateOffscreen(750, 1334, &error);
        ASSERT_TRUE(renderer_) << error;
        fonts_ = gfx::FontLibrary::Open({}, &error);
        ASSERT_TRUE(fonts_) << error;
        gfx::FontLibrary::SetActive(fonts_.get());
        atlas_ = std::make_unique<gfx::GlyphAtlas>(*renderer_, *fonts_);
        gfx::GlyphAtlas::SetActive(atlas_.get());
        library_ = std::make_unique<gfx::SpriteLibrary>(renderer_.get(), fonts_.get());
        ASSERT_TRUE(library_->LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) << error;
        gfx::SpriteLibrary::SetActive(library_.get());
        engine::gui::RegisterGuiComponents();
        RegisterGameComponents();
        gui_ = std::make_unique<engine::gui::GuiSystem>(app_, renderer_.get());
        auto load = engine::SceneFiles::Load("GambingPage");
        ASSERT_TRUE(load) << load.error;
        scenes_.ActiveScene().AddRoot(std::move(load.root));
        page_ = GambingPage::Instance();
        ASSERT_NE(page_, nullptr);
        main_ = page_->MainPage_;
        sub_ = page_->SubPage;
        scratch_ = sub_->ScratchCtrl_;
        app_.Step(1.0 / 60);
        shots_ = std::getenv("TQ_GAMES_SHOTS") ? std::getenv("TQ_GAMES_SHOTS") : dir_.Path() + "/shots";
        std::filesystem::create_directories(shots_);
    }
    void TearDown() override {
        // The page's images and texts hold textures of this test's renderer: gone before it.
        scenes_.UnloadActiveScene();
        scenes_.ClearTemplates();
        gui_.reset();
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
        app_.Step(1.0 / 60);
        std::string error;
        EXPECT_TRUE(renderer_->SavePNG(shots_ + "/" + name + ".png", &error)) << error;
    }
    uint32_t PixelAt(engine::Vector2 canvas) {
        gfx::Bitmap shot = renderer_->ReadPixels();
        return shot.At(static_cast<int>(canvas.x), static_cast<int>(1334 - canvas.y));
    }
    // Zigzags across the area's upper `fraction` of its height (canvas coordinates).
    void Zigzag(engine::gui::ScratchSurface* area, float fraction) {
        const engine::Rect r = area->element()->WorldRect();
        const float top = r.yMax() - 20, bottom = r.yMax() - r.height * fraction + 20;
        // Until the area is revealed whole (past 70 % the game takes the rest off).
        for (float y = top; y >= bottom && area->progress() < 1.0f; y -= 40) {
            auto a = gui_->Drag({r.xMin() + 10, y}, {r.xMax() - 10, y - 20}, 16);
            ASSERT_TRUE(a.ok) << a.reason;
            if (area->progress() >= 1.0f) break;
            auto b = gui_->Drag({r.xMax() - 10, y - 20}, {r.xMin() + 10, y - 40}, 16);
            ASSERT_TRUE(b.ok) << b.reason;
        }
    }

    std::unique_ptr<gfx::Renderer> renderer_;
    std::unique_ptr<gfx::FontLibrary> fonts_;
    std::unique_ptr<gfx::GlyphAtlas> atlas_;
    std::unique_ptr<gfx::SpriteLibrary> library_;
    std::unique_ptr<engine::gui::GuiSystem> gui_;
    std::string shots_;
};

TEST_F(ScratchSceneTest, PressScratchAndCollectThroughThePointer) {
    page_->Show();
    app_.Step(1.0 / 60);
    ASSERT_EQ(main_->Buttons().size(), 20u);
    Shot("grid");

    ASSERT_TRUE(gui_->ClickElement(main_->Buttons()[0]->element()).ok);
    ASSERT_TRUE(RunUntil([&] { return scratch_->PrizeReady(); }));
    Advance(0.3);  // the slide
    EXPECT_EQ(scratch_->TitelText->text(), "三元现金");

    const engine::Rect r1 = scratch_->card1->element()->WorldRect();
    const engine::Vector2 erased{r1.center().x, r1.yMax() - 25};
    app_.Step(1.0 / 60);
    const uint32_t coverBefore = PixelAt(erased);
    Zigzag(scratch_->card1, 0.45f);
    EXPECT_GT(scratch_->card1->progress(), 0.2f);
    EXPECT_LT(scratch_->card1->progress(), 0.7f);
    EXPECT_FALSE(scratch_->card1Over);
    Shot("half-scratched");
    EXPECT_NE(PixelAt(erased), coverBefore) << "the cover is gone along the drag path";

    Zigzag(scratch_->card1, 1.0f);
    EXPECT_TRUE(scratch_->card1Over);
    EXPECT_FALSE(scratch_->RewardOpen());
    Zigzag(scratch_->card2, 1.0f);
    ASSERT_TRUE(scratch_->RewardOpen());
    Shot("prize-panel-3s");
    EXPECT_EQ(scratch_->CloseRewardCountDownText->text(), "3s");
    Advance(3.1);
    ASSERT_TRUE(scratch_->CloseBtnGo->ActiveInHierarchy());
    ASSERT_TRUE(gui_->ClickElement(scratch_->CloseBtnGo).ok);
    ASSERT_TRUE(RunUntil([&] { return !scratch_->RewardOpen(); }));
    Advance(0.5);
    EXPECT_EQ(Posts("/game/afterGuaGuaLe").size(), 1u);
    EXPECT_EQ(main_->Buttons().size(), 19u);
    Shot("thinned-grid");
}

TEST_F(ScratchSceneTest, PickAGroupThroughThePointer) {
    page_->Show();
    ASSERT_TRUE(RunUntil([&] { return main_->getNumberData.is_object(); }));
    LotteryCtrl* lottery = sub_->LotteryCtrl_;
    engine::Element* root = page_->element();
    ASSERT_TRUE(gui_->ClickElement(root->Find("MainPage/LotteryBtn")).ok);
    Advance(0.3);
    ASSERT_TRUE(lottery->SelectGo->ActiveInHierarchy());
    ASSERT_EQ(lottery->AllSelectBall.size(), 59u);
    for (int n : {5, 12, 23, 38, 59}) {
        auto r = gui_->ClickElement(lottery->AllSelectBall[static_cast<size_t>(n - 1)]->element());
        ASSERT_TRUE(r.ok) << r.reason;
    }
    EXPECT_TRUE(lottery->NextSelectBtn->interactable());
    Shot("lottery-picking-red");
    ASSERT_TRUE(gui_->ClickElement(lottery->NextSelectBtn->element()).ok);
    ASSERT_TRUE(gui_->ClickElement(lottery->AllSelectBall[7]->element()).ok);
    Shot("lottery-picking-blue");
    ASSERT_TRUE(gui_->ClickElement(lottery->NextSelectBtn->element()).ok);
    ASSERT_TRUE(RunUntil([&] { return lottery->WaitGo->ActiveInHierarchy(); }));
    Advance(1.0);
    ASSERT_EQ(lottery->MyBallZone->ChildCount(), 1u);
    EXPECT_EQ(lottery->MyBallZone->GetChild(0)->Name(), "[5,12,23,38,59,8]");
    Shot("lottery-waiting");
}
