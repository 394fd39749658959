/*
 * Tests the off-canvas stage that films a figure and hands the picture to the pages showing it.
 * ChangeRole picks a figure from a level table and keeps the reward callback, ShowNewRole releases
 * the figure, and the next fixed step places it under RoleParent and pays the reward. Most of this
 * state is static in RenderTex, so the fixture resets it before and after each test. Tests that
 * need pixels also start an offscreen renderer and its UI. The last test loads the shipped figures
 * instead of the fixture ones.
 */
#include "WidgetTestScene.h"

#include "engine/gfx/Font.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/Sprite.h"
#include "engine/gui/GuiSystem.h"
#include "engine/gui/Image.h"
#include "engine/scene/SceneFile.h"
#include "game/core/ConfigInfo.h"
#include "game/net/Configuration.h"
#include "game/widgets/Data_CameraSize.h"
#include "game/widgets/FigureCamera.h"
#include "game/widgets/RenderTex.h"
#include "game/widgets/RenderTexView.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

FigureConfig Row(int32_t id, int32_t level, int32_t reward) {
    FigureConfig f;
    f.Id = id;
    // The figure number equals the id and counts from 1: figure 1 takes the first name in `Mens`,
    // "FigA".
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
        // The levels 0, 10 and 20 are where each figure begins; the table is in rising order.
        ConfigInfo::FigureConfigs = {Row(1, 0, 100), Row(2, 10, 200), Row(3, 20, 300)};
        Configuration::Instance().Mens = {"FigA", "FigB", "FigC"};
    }
    void TearDown() override {
        gui.reset();  // the UI goes before the scene it draws
        // After the UI, which was built with a raw pointer to this renderer.
        renderer.reset();
        // Figures, configuration and content root are global, so they are put back here for tests
        // of other fixtures.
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
        // Added after the camera, since the check below expects the camera on this element to be
        // found by the time AddComponent returns.
        auto* r = stage->AddComponent<RenderTex>();
        r->RoleParent = parent;
        r->RawImageSize = {200, 200};
        EXPECT_EQ(r->targetCamera, camera) << "the camera on the same element";
        return r;
    }
    // An offscreen canvas and its UI system, as the game has them.
    void StartDrawing() {
        std::string error;
        renderer = engine::gfx::Renderer::CreateOffscreen(750, 1334, &error);
        ASSERT_TRUE(renderer) << error;
        gui = std::make_unique<engine::gui::GuiSystem>(app, renderer.get());
    }

    FigureCamera* camera = nullptr;
    std::unique_ptr<engine::gfx::Renderer> renderer;
    std::unique_ptr<engine::gui::GuiSystem> gui;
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
        // The callback must not run inside ChangeRole. There is no stage in this test, so the
        // count stays at 0 throughout.
        int ended = 0;
        // The first figure begins at level 0 but needs level 1, which is why level 0 changes
        // nothing. Level 5 falls in the first row, so the next level is 10; level 15 falls in the
        // second, so it is 20.
        EXPECT_EQ(RenderTex::ChangeRole(c.level, [&](int32_t) { ++ended; }), c.changes) << "level " << c.level;
        EXPECT_EQ(RenderTex::CurrId, c.id) << "level " << c.level;
        EXPECT_EQ(RenderTex::NewRoleNextLevel, c.nextLevel) << "level " << c.level;
        EXPECT_EQ(ended, 0) << "the action waits for the figure to be placed";
    }
    // Still 25 although 26 was asked last: a call that changes nothing leaves the stored level
    // alone.
    EXPECT_EQ(RenderTex::CurrLevel, 25);
    EXPECT_EQ(RenderTex::m_FigureConfig.RewardNum, 300);
    // The distance is the next level minus the current one plus 1. On the last figure it can turn
    // negative, here -4.
    EXPECT_EQ(RenderTex::NewRoleTotleDis(), 20 - 25 + 1);
}

TEST_F(RenderTexTest, ChosenFigureNamesItsTemplateAndTheDistanceToTheNext) {
    ASSERT_TRUE(RenderTex::ChangeRole(5, nullptr));
    ASSERT_NE(RenderTex::NeedInstantiate, nullptr);
    EXPECT_EQ(RenderTex::NeedInstantiate->Name(), "FigA");
    // 10 - 5 + 1 = 6.
    EXPECT_EQ(RenderTex::NewRoleTotleDis(), 6);
    ASSERT_TRUE(RenderTex::ChangeRole(15, nullptr));
    EXPECT_EQ(RenderTex::NeedInstantiate->Name(), "FigB");
}

TEST_F(RenderTexTest, TheNewFigureIsPlacedOneStepAfterShowNewRoleAndReplacesTheOldOne) {
    RenderTex* r = MakeStage();
    std::vector<int32_t> rewards;
    ASSERT_TRUE(RenderTex::ChangeRole(5, [&](int32_t reward) { rewards.push_back(reward); }));
    // The figure is chosen but not yet released, so it must not appear however many steps pass.
    Steps(3);
    EXPECT_EQ(RenderTex::CurrRole, nullptr) << "nothing before ShowNewRole";
    RenderTex::ShowNewRole();
    Steps(1);
    ASSERT_NE(RenderTex::CurrRole, nullptr);
    engine::Element* first = RenderTex::CurrRole;
    EXPECT_EQ(first->Parent(), r->RoleParent);
    EXPECT_EQ(first->Name(), "FigA");
    // The framing comes from the figure itself: placing it sets both the camera's size and the
    // scale kept in CurrImageSize.
    EXPECT_EQ(camera->orthographicSize, 100);
    EXPECT_EQ(RenderTex::CurrImageSize, engine::Vector3(0.8f, 0.8f, 1));
    EXPECT_EQ(rewards, std::vector<int32_t>{100});
    // Cleared once the figure is placed, so the following steps neither place it again nor pay
    // twice.
    EXPECT_FALSE(RenderTex::IsShowNew);
    Steps(5);
    EXPECT_EQ(rewards.size(), 1u) << "called once";

    // Jumps from the first figure to the third; only the reward of the third, 300, is paid and the
    // 200 in between is not.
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
    // ChangeRole still reports a change, although no template could be loaded for the name.
    EXPECT_EQ(RenderTex::NeedInstantiate, nullptr);
    RenderTex::ShowNewRole();
    Steps(1);
    EXPECT_EQ(paid, 100);
    EXPECT_EQ(RenderTex::CurrRole, nullptr);
}

TEST_F(RenderTexTest, ListenersReceiveThePictureOfTheFigureWhileRenderingIsOn) {
    StartDrawing();
    // An ASSERT inside a helper leaves only the helper, so the caller has to ask whether it failed
    // before going on.
    ASSERT_FALSE(HasFatalFailure());
    RenderTex* r = MakeStage();
    ASSERT_TRUE(RenderTex::ChangeRole(5, nullptr));
    RenderTex::ShowNewRole();

    int received = 0;
    engine::gfx::TexturePtr picture;
    // What a page shows it on, in a corner: the middle of the main picture stays clear.
    engine::Element* corner = Make("Figure");
    corner->SetSizeDelta({40, 40});
    // Near the top left of the 750 × 1334 canvas, so the pixel read at its centre later is not
    // covered by this image.
    corner->SetAnchoredPosition({-300, 600});
    auto* shown = corner->AddComponent<engine::gui::RawImage>();
    RenderTex::AddListener(this, [&](const engine::gfx::TexturePtr& t) {
        ++received;
        picture = t;
        shown->SetTexture(t);
    });
    // Long enough for the figure to be placed, so the missing calls are due to rendering being off
    // and not to an absent figure.
    Steps(2);
    EXPECT_EQ(received, 0) << "not while rendering is off";
    RenderTex::SetRender(true);
    Steps(3);
    EXPECT_EQ(received, 3) << "every fixed step";
    ASSERT_TRUE(picture);
    // The listener gets the stage's own texture, the one the camera draws into, and its size comes
    // from RawImageSize.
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
    // The figure covers pixels 50 to 150 of 200, so 60 is inside and 20 is outside. Alpha is the
    // lowest byte: shifting by 8 drops it, and masking with 0xFF keeps it alone.
    EXPECT_EQ(pixels.At(60, 100) >> 8, 0xE0402Au) << "inside the figure";
    EXPECT_EQ(pixels.At(20, 100) & 0xFF, 0u) << "clear around it";

    // The main picture does not show the stage: it is off the canvas.
    renderer->BeginFrame(engine::Color::Black());
    gui->Draw();
    // The centre of the canvas, 750 / 2 and 1334 / 2, still has the opaque black it was cleared
    // with.
    EXPECT_EQ(renderer->ReadPixels().At(375, 667), 0x000000FFu);

    // Listeners are registered under an owner's address, so the same `this` takes this one out
    // again.
    RenderTex::RemoveListener(this);
    Steps(2);
    EXPECT_EQ(received, 3);
}

// Filming is a whole extra draw each frame: only while an image someone can see shows the picture.
TEST_F(RenderTexTest, TheCameraFilmsOnlyWhileAVisibleImageShowsThePicture) {
    StartDrawing();
    ASSERT_FALSE(HasFatalFailure());
    RenderTex* r = MakeStage();
    ASSERT_TRUE(RenderTex::ChangeRole(5, nullptr));
    RenderTex::ShowNewRole();
    engine::Element* page = Make("Page");
    auto* figure = Make("Figure", page)->AddComponent<engine::gui::RawImage>();
    auto* other = Make("Other", page)->AddComponent<engine::gui::RawImage>();  // shows something else
    // A visible image with a different texture, to show that only images holding the filmed
    // picture count.
    other->SetTexture(renderer->CreateTexture(8, 8));
    RenderTex::SetRender(true);

    struct Case { const char* what; std::function<void()> set; bool films; };
    // The cases build on each other: each one changes the scene the previous one left, so their
    // order matters. In the last one the image sits inside the stage being filmed, where only the
    // camera itself would see it, and that does not count as being shown.
    const Case cases[] = {
        {"no image shows the picture", [] {}, false},
        {"a listener that only keeps it", [&] { RenderTex::AddListener(this, [](const engine::gfx::TexturePtr&) {}); }, false},
        {"the page shows it", [&] { RenderTex::AddListener(this, [&](const engine::gfx::TexturePtr& t) { figure->SetTexture(t); }); }, true},
        {"the page is hidden", [&] { page->SetActive(false); }, false},
        {"the page is back", [&] { page->SetActive(true); }, true},
        {"the image is switched off", [&] { figure->SetEnabled(false); }, false},
        {"the image is on but transparent", [&] { figure->SetEnabled(true); figure->SetColor({1, 1, 1, 0}); }, false},
        {"the image is opaque again", [&] { figure->SetColor(engine::Color::White()); }, true},
        {"an image inside the filmed stage", [&] { page->SetActive(false); figure->element()->SetParent(r->element()); page->SetActive(true); }, false},
    };
    for (const Case& c : cases) {
        c.set();
        Steps(1);  // the picture is handed out before the frame is drawn
        // Counted from after the first step, so a drawing left over from the previous case does
        // not fall into this one.
        const int64_t before = camera->RenderCount();
        Steps(4);
        // One drawing for each of the four steps, or none at all.
        EXPECT_EQ(camera->RenderCount() - before, c.films ? 4 : 0) << c.what;
    }
}

TEST_F(RenderTexTest, TheViewShowsThePictureAtTheFigureSizeWhileActive) {
    StartDrawing();
    ASSERT_FALSE(HasFatalFailure());
    MakeStage();
    engine::Element* shown = Make("Figure");
    auto* raw = shown->AddComponent<engine::gui::RawImage>();
    shown->AddComponent<RenderTexView>();
    // Rendering is switched on before the figure is chosen; the order differs from the tests above
    // and must work as well.
    RenderTex::SetRender(true);
    ASSERT_TRUE(RenderTex::ChangeRole(15, nullptr));
    RenderTex::ShowNewRole();
    Steps(2);
    ASSERT_TRUE(raw->texture());
    // Level 15 selects the second figure, and its own image size is applied to the element as its
    // scale.
    EXPECT_EQ(shown->LocalScale(), engine::Vector3(1.2f, 1.2f, 1));
    EXPECT_EQ(RenderTex::RenderListeners.Count(), 1);
    shown->SetActive(false);
    // Hiding the element takes its listener away, so a hidden view no longer receives the picture.
    EXPECT_EQ(RenderTex::RenderListeners.Count(), 0);
}

}  // namespace

namespace {

// Every figure the shipped configuration names is a template of its own that fits its camera.
TEST(ShippedFigures, EachNamedFigureLoadsAndFitsItsFraming) {
    engine::gui::RegisterGuiComponents();
    RegisterGameComponents();
    // Drops the lists set by other tests, so the names read next are the configuration's own.
    Configuration::Reset();
    const std::vector<std::string> names = Configuration::Instance().Mens;
    // Without a lower bound an empty list would pass, because the loop below would check nothing.
    ASSERT_GE(names.size(), 5u);
    std::string loadError;
    auto fonts = engine::gfx::FontLibrary::Open({}, &loadError);
    ASSERT_TRUE(fonts) << loadError;
    engine::gfx::SpriteLibrary sprites(nullptr, fonts.get());  // pixels only
    ASSERT_TRUE(sprites.LoadFolder(TQ_CONTENT_DIR "/sprites", &loadError)) << loadError;
    engine::gfx::SpriteLibrary::SetActive(&sprites);
    engine::App app;
    engine::SceneRoot scenes(app);
    std::set<std::string> distinct;
    for (const std::string& name : names) {
        std::string error;
        // The template is only read here; the measuring is done on a copy made from it.
        engine::Element* figure = scenes.Template(name, &error);
        ASSERT_NE(figure, nullptr) << name << ": " << error;
        auto* frame = figure->GetComponent<Data_CameraSize>();
        ASSERT_NE(frame, nullptr) << name;
        EXPECT_GT(frame->CemareSize, 0) << name;
        // Every part lies inside the camera's view (2 × CemareSize high, square picture).
        engine::Element* copy = engine::Instantiate(figure, nullptr);
        // CemareSize is half the height of the view: with 100 the camera sees 200 units, so parts
        // may reach 100 from the centre in each direction.
        const float half = frame->CemareSize;
        const engine::Vector2 centre = copy->WorldRect().center();
        std::vector<engine::Element*> parts{copy};
        // Collects the whole tree level by level while the vector grows. The loop uses an index
        // because push_back may move the elements and make iterators invalid.
        for (size_t i = 0; i < parts.size(); ++i)
            for (engine::Element* child : parts[i]->Children()) parts.push_back(child);
        for (engine::Element* part : parts) {
            const engine::Rect r = part->WorldRect();
            EXPECT_GE(r.xMin(), centre.x - half) << name << "/" << part->Name();
            EXPECT_LE(r.xMax(), centre.x + half) << name << "/" << part->Name();
            EXPECT_GE(r.yMin(), centre.y - half) << name << "/" << part->Name();
            EXPECT_LE(r.yMax(), centre.y + half) << name << "/" << part->Name();
        }
        // The sprite names in tree order stand for the figure's look. Figures that differ only in
        // size or colour would count as the same.
        std::string look;
        for (engine::Element* part : parts)
            if (auto* img = part->GetComponent<engine::gui::Image>(); img && img->sprite()) look += img->sprite()->name + ",";
        distinct.insert(look);
    }
    EXPECT_EQ(distinct.size(), names.size()) << "no two figures look the same";
    // The library is a local object, so the global pointer to it is cleared before the function
    // ends.
    engine::gfx::SpriteLibrary::SetActive(nullptr);
    Configuration::Reset();
}

}  // namespace
