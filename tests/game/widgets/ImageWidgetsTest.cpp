/*
 * Tests small components that pick, size or keep images, each on elements built in code. The
 * fixture supplies three sprites of different sizes, so an element's size alone tells which sprite
 * it was fitted to. Two suites run from tables of values: one for choosing a sprite by number, one
 * for choosing a background by platform. The remaining tests cover the native size and a tree that
 * survives the unloading of its scene.
 */
#include "WidgetTestScene.h"

#include "engine/gui/Image.h"
#include "game/widgets/DontDestory.h"
#include "game/widgets/ImageSelect.h"
#include "game/widgets/ImageSetNative.h"
#include "game/widgets/LoadBGCtrl.h"

#include <string>
#include <vector>

namespace {

class ImageWidgetsTest : public widget_test::WidgetScene {
protected:
    void SetUp() override {
        WidgetScene::SetUp();
        // The three sizes differ in width and in height, so no two sprites can be confused when a
        // test compares SizeDelta.
        const int sizes[3][2] = {{40, 20}, {60, 60}, {80, 30}};
        for (int i = 0; i < 3; ++i) {
            sprites[i].name = "s" + std::to_string(i);
            sprites[i].width = sizes[i][0];
            sprites[i].height = sizes[i][1];
        }
    }
    engine::gfx::Sprite sprites[3];
};

struct SelectCase {
    // The requested number, which may lie outside the list; `currIndex` is what Value() returns
    // afterwards.
    int32_t value;
    int32_t shown;  // sprite index on the image, -1 none
    int32_t currIndex;
};

class ImageSelectTest : public ImageWidgetsTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(ImageSelectTest, ValuePicksTheSpriteClampedToTheList) {
    const SelectCase c = GetParam();
    engine::Element* e = Make("Medal");
    auto* img = e->AddComponent<engine::gui::Image>();
    auto* sel = e->AddComponent<ImageSelect>();
    for (auto& s : sprites) sel->Sprites.push_back(&s);
    // No step has run yet, so the component must already be able to reach the image on its own
    // element at this point.
    sel->SetValue(c.value);  // before the start step: the own image is found on the way
    EXPECT_EQ(img->sprite(), c.shown < 0 ? nullptr : &sprites[c.shown]);
    // Value() returns the index after clamping, not the number asked for: with three sprites 99
    // becomes 2 and -1 becomes 0.
    EXPECT_EQ(sel->Value(), c.currIndex);
}

INSTANTIATE_TEST_SUITE_P(Values, ImageSelectTest,
                         ::testing::Values(SelectCase{0, 0, 0}, SelectCase{2, 2, 2}, SelectCase{3, 2, 2}, SelectCase{99, 2, 2},
                                           SelectCase{-1, 0, 0}));

TEST_F(ImageWidgetsTest, ImageSelectWithoutSpritesKeepsTheIndexAndTheImage) {
    engine::Element* e = Make("Medal");
    auto* img = e->AddComponent<engine::gui::Image>();
    auto* sel = e->AddComponent<ImageSelect>();
    sel->SetValue(4);
    // With an empty list there is no upper bound to clamp to, so the 4 is kept as given.
    EXPECT_EQ(sel->Value(), 4);
    EXPECT_EQ(img->sprite(), nullptr);
}

TEST_F(ImageWidgetsTest, ImageSelectPerfectTakesTheNativeSize) {
    engine::Element* e = Make("Medal", Make("Card"));
    e->AddComponent<engine::gui::Image>();
    auto* sel = e->AddComponent<ImageSelect>();
    for (auto& s : sprites) sel->Sprites.push_back(&s);
    sel->SetValue(1);
    EXPECT_EQ(e->SizeDelta(), engine::Vector2(100, 100)) << "not without Perfect";
    // Takes effect at once on the sprite already shown (60 × 60), without another SetValue. Later
    // changes of the value then resize the element too.
    sel->SetPerfect(true);
    EXPECT_EQ(e->SizeDelta(), engine::Vector2(60, 60));
    sel->SetValue(2);
    EXPECT_EQ(e->SizeDelta(), engine::Vector2(80, 30));
}

TEST_F(ImageWidgetsTest, ImageSetNativeResizesEachTimeTheElementBecomesActive) {
    engine::Element* e = Make("Icon");
    auto* img = e->AddComponent<engine::gui::Image>();
    img->SetSprite(&sprites[0]);
    e->AddComponent<ImageSetNative>();
    // The element is already active when the component is added, so the first resize has happened
    // by now.
    EXPECT_EQ(e->SizeDelta(), engine::Vector2(40, 20));
    img->SetSprite(&sprites[2]);
    EXPECT_EQ(e->SizeDelta(), engine::Vector2(40, 20)) << "only on activation";
    // Switching off and on again is what triggers the second resize, to the 80 × 30 of the sprite
    // set meanwhile.
    e->SetActive(false);
    e->SetActive(true);
    EXPECT_EQ(e->SizeDelta(), engine::Vector2(80, 30));
}

struct PlatformCase {
    LoadBGCtrl::Platform platform;
    int shown;  // 0 the scene's own, 1 Android, 2 iOS
};

class LoadBGCtrlTest : public ImageWidgetsTest, public ::testing::WithParamInterface<PlatformCase> {
protected:
    void TearDown() override { LoadBGCtrl::RunningPlatform = saved; }
    // Initialised when the fixture is built, before the test body changes the static platform, so
    // TearDown can restore the old value.
    LoadBGCtrl::Platform saved = LoadBGCtrl::RunningPlatform;
};

TEST_P(LoadBGCtrlTest, ShowsThePlatformsBackgroundAndLeavesTheDesktopAlone) {
    LoadBGCtrl::RunningPlatform = GetParam().platform;
    engine::Element* e = Make("LoadBG");
    e->SetActive(false);  // the fields are set before creation, as a scene file does
    auto* img = e->AddComponent<engine::gui::Image>();
    img->SetSprite(&sprites[0]);
    // Created by hand so that its fields are filled before AddComponent sees it; the templated
    // AddComponent would add it with the fields still empty. Ownership passes to the element
    // through the unique_ptr.
    auto* ctrl = new LoadBGCtrl();
    ctrl->BG = img;
    ctrl->BGAndroid = &sprites[1];
    ctrl->BGiOS = &sprites[2];
    e->AddComponent(std::unique_ptr<engine::Component>(ctrl));
    // Index 0 is the sprite the image had from the start, so the Other case proves that nothing
    // was replaced.
    EXPECT_EQ(img->sprite(), &sprites[GetParam().shown]);
}

INSTANTIATE_TEST_SUITE_P(Platforms, LoadBGCtrlTest,
                         ::testing::Values(PlatformCase{LoadBGCtrl::Platform::Other, 0}, PlatformCase{LoadBGCtrl::Platform::Android, 1},
                                           PlatformCase{LoadBGCtrl::Platform::IPhone, 2}));

TEST_F(ImageWidgetsTest, DontDestoryKeepsTheWholeTreeAcrossSceneChanges) {
    engine::Element* holder = Make("Holder");
    engine::Element* inner = Make("Inner", holder);
    inner->AddComponent<DontDestory>();
    engine::Element* other = Make("Other");
    // The component sits on the child, yet the root above it has moved: the whole tree goes to the
    // persistent scene, not just the marked element.
    EXPECT_EQ(holder->GetScene(), &scenes.PersistentScene());
    scenes.UnloadActiveScene();
    // The same address is found under the same path, so the tree was moved and not copied. `Other`
    // stayed in the active scene and went with it, which leaves no roots there.
    EXPECT_EQ(scenes.PersistentScene().Find("Holder/Inner"), inner);
    EXPECT_EQ(scenes.ActiveScene().RootCount(), 0u);
    (void)other;
}

}  // namespace
