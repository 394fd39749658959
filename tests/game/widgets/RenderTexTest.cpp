#include "WidgetTestScene.h"

#include "engine/gfx/Renderer.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Image.h"
#include "engine/scene/SceneFile.h"
#include "game/core/ConfigInfo.h"
#include "game/net/Configuration.h"
#include "game/widgets/FigureCamera.h"
#include "game/widgets/RenderTex.h"
#include "game/widgets/RenderTexView.h"

#include <memory>
#include <vector>

namespace {

FigureConfig Row(int32_t id, int32_t level, int32_t reward) {
    FigureConfig f;
    f.Id = id;
    f.Figure = id;
    f.Level = level;
    f.RewardNum = reward;
    return f;
}

class RenderTexTest : public widget_test::WidgetScene {
protected:
    void SetUp() override {
        WidgetScene::SetUp();
        engine::SceneFiles::SetContentRoot(TQ_SOURCE_DIR "/tests/game/widgets/fixtures");
        RenderTex::Reset();
        ConfigInfo::FigureConfigs = {Row(1, 0, 100), Row(2, 10, 200), Row(3, 20, 300)};
        Configuration::Instance().Mens = {"FigA", "FigB", "FigC"};
    }
    void TearDown() override {
        RenderTex::Reset();
        ConfigInfo::Reset();
        Configuration::Reset();
        engine::SceneFiles::SetContentRoot(TQ_CONTENT_DIR);
    }

    // A stage off the visible canvas: the camera films RoleParent.
    RenderTex* MakeStage() {
        engine::Element* stage = Make("FigureStage");
        stage->SetAnchoredPosition({-3000, 0});
        camera = stage->AddComponent<FigureCamera>();
        engine::Element* parent = Make("RoleParent", stage);
        auto* r = stage->AddComponent<RenderTex>();
        r->RoleParent = parent;
        r->RawImageSize = {200, 200};
        EXPECT_EQ(r->targetCamera, camera) << "the camera on the same element";
        return r;
    }
    FigureCamera* camera = nullptr;
};

struct PickCase {
    int32_t level;
    bool changes;
    int32_t id;         // CurrId afterwards
    int32_t nextLevel;  // NewRoleNextLevel afterwards
};

// One run through the levels, in order: each row sees the state the rows before it left.
TEST_F(RenderTexTest, ChangeRoleWalksTheFigureTable) {
    const std::vector<PickCase> cases{
        {0, false, -1, 0},   // before the first figure's level + 1
        {5, true, 1, 10},
        {5, false, 1, 10},   // the same level again
        {6, false, 1, 10},   // same figure
        {15, true, 2, 20},
        {25, true, 3, 20},   // the last row names itself as the next level
        {26, false, 3, 20},  // the last figure already shown
    };
    for (const PickCase& c : cases) {
        int ended = 0;
        EXPECT_EQ(RenderTex::ChangeRole(c.level, [&](int32_t) { ++ended; }), c.changes) << "level " << c.level;
        EXPECT_EQ(RenderTex::CurrId, c.id) << "level " << c.level;
        EXPECT_EQ(RenderTex::NewRoleNextLevel, c.nextLevel) << "level " << c.level;
        EXPECT_EQ(ended, 0) << "the action waits for the figure to be placed";
    }
    EXPECT_EQ(RenderTex::CurrLevel, 25);
    EXPECT_EQ(RenderTex::m_FigureConfig.RewardNum, 300);
    EXPECT_EQ(RenderTex::NewRoleTotleDis(), 20 - 25 + 1);
}

TEST_F(RenderTexTest, ChosenFigureNamesItsTemplateAndTheDistanceToTheNext) {
    ASSERT_TRUE(RenderTex::ChangeRole(5, nullptr));
    ASSERT_NE(RenderTex::NeedInstantiate, nullptr);
    EXPECT_EQ(RenderTex::NeedInstantiate->Name(), "FigA");
    EXPECT_EQ(RenderTex::NewRoleTotleDis(), 6);
    ASSERT_TRUE(RenderTex::ChangeRole(15, nullptr));
    EXPECT_EQ(RenderTex::NeedInstantiate->Name(), "FigB");
}

TEST_F(RenderTexTest, TheNewFigureIsPlacedOneStepAfterShowNewRoleAndReplacesTheOldOne) {
    RenderTex* r = MakeStage();
    std::vector<int32_t> rewards;
    ASSERT_TRUE(RenderTex::ChangeRole(5, [&](int32_t reward) { rewards.push_back(reward); }));
    Steps(3);
    EXPECT_EQ(RenderTex::CurrRole, nullptr) << "nothing before ShowNewRole";
    RenderTex::ShowNewRole();
    Steps(1);
    ASSERT_NE(RenderTex::CurrRole, nullptr);
    engine::Element* first = RenderTex::CurrRole;
    EXPECT_EQ(first->Parent(), r->RoleParent);
    EXPECT_EQ(first->Name(), "FigA");
    EXPECT_EQ(camera->orthographicSize, 100);
    EXPECT_EQ(RenderTex::CurrImageSize, engine::Vector3(0.8f, 0.8f, 1));
    EXPECT_EQ(rewards, std::vector<int32_t>{100});
    EXPECT_FALSE(RenderTex::IsShowNew);
    Steps(5);
    EXPECT_EQ(rewards.size(), 1u) << "called once";

    ASSERT_TRUE(RenderTex::ChangeRole(25, [&](int32_t reward) { rewards.push_back(reward); }));
    RenderTex::ShowNewRole();
    Steps(2);
    ASSERT_NE(RenderTex::CurrRole, first);
    EXPECT_EQ(RenderTex::CurrRole->Name(), "FigC");
    EXPECT_TRUE(RenderTex::CurrRole->ActiveSelf()) << "the copy is activated";
    EXPECT_EQ(r->RoleParent->ChildCount(), 1u) << "the old figure is destroyed";
    EXPECT_EQ(camera->orthographicSize, 100) << "a figure without framing keeps the camera";
    EXPECT_EQ(rewards, (std::vector<int32_t>{100, 300}));
}

TEST_F(RenderTexTest, AMissingFigureTemplateStillPaysTheRankReward) {
    Configuration::Instance().Mens = {"NoSuchFigure"};
    MakeStage();
    int32_t paid = 0;
    ASSERT_TRUE(RenderTex::ChangeRole(5, [&](int32_t reward) { paid = reward; }));
    EXPECT_EQ(RenderTex::NeedInstantiate, nullptr);
    RenderTex::ShowNewRole();
    Steps(1);
    EXPECT_EQ(paid, 100);
    EXPECT_EQ(RenderTex::CurrRole, nullptr);
}

TEST_F(RenderTexTest, ListenersReceiveThePictureOfTheFigureWhileRenderingIsOn) {
    std::string error;
    auto renderer = engine::gfx::Renderer::CreateOffscreen(750, 1334, &error);
    ASSERT_TRUE(renderer) << error;
    engine::gui::GuiSystem gui(app, renderer.get());
    RenderTex* r = MakeStage();
    ASSERT_TRUE(RenderTex::ChangeRole(5, nullptr));
    RenderTex::ShowNewRole();

    int received = 0;
    engine::gfx::TexturePtr picture;
    RenderTex::AddListener(this, [&](const engine::gfx::TexturePtr& t) {
        ++received;
        picture = t;
    });
    Steps(2);
    EXPECT_EQ(received, 0) << "not while rendering is off";
    RenderTex::SetRender(true);
    Steps(3);
    EXPECT_EQ(received, 3) << "every fixed step";
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture, r->m_RenderTexture());
    EXPECT_EQ(picture->Width(), 200);
    EXPECT_EQ(picture->Height(), 200);
    EXPECT_EQ(camera->targetTexture(), picture);
    EXPECT_GT(camera->RenderCount(), 0);

    // The figure is 100 units in a view 200 units high (CemareSize 100): it fills the middle half.
    renderer->PushTarget(picture);
    engine::gfx::Bitmap pixels = renderer->ReadPixels();
    renderer->PopTarget();
    EXPECT_EQ(pixels.At(100, 100), 0xE0402AFFu) << "the figure's colour in the middle";
    EXPECT_EQ(pixels.At(60, 100) >> 8, 0xE0402Au) << "inside the figure";
    EXPECT_EQ(pixels.At(20, 100) & 0xFF, 0u) << "clear around it";

    // The main picture does not show the stage: it is off the canvas.
    renderer->BeginFrame(engine::Color::Black());
    gui.Draw();
    EXPECT_EQ(renderer->ReadPixels().At(375, 667), 0x000000FFu);

    RenderTex::RemoveListener(this);
    Steps(2);
    EXPECT_EQ(received, 3);
}

TEST_F(RenderTexTest, TheViewShowsThePictureAtTheFigureSizeWhileActive) {
    std::string error;
    auto renderer = engine::gfx::Renderer::CreateOffscreen(750, 1334, &error);
    ASSERT_TRUE(renderer) << error;
    engine::gui::GuiSystem gui(app, renderer.get());
    MakeStage();
    engine::Element* shown = Make("Figure");
    auto* raw = shown->AddComponent<engine::gui::RawImage>();
    shown->AddComponent<RenderTexView>();
    RenderTex::SetRender(true);
    ASSERT_TRUE(RenderTex::ChangeRole(15, nullptr));
    RenderTex::ShowNewRole();
    Steps(2);
    ASSERT_TRUE(raw->texture());
    EXPECT_EQ(shown->LocalScale(), engine::Vector3(1.2f, 1.2f, 1));
    EXPECT_EQ(RenderTex::RenderListeners.Count(), 1);
    shown->SetActive(false);
    EXPECT_EQ(RenderTex::RenderListeners.Count(), 0);
}

}  // namespace
