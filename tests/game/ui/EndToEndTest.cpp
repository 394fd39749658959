// A small page of its own, loaded from a scene file and drawn offscreen: a title text, a toggle,
// an index image and a list, all bound to the page's view model.
#include "engine/base/App.h"
#include "engine/gfx/Font.h"
#include "engine/gfx/GlyphAtlas.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/Sprite.h"
#include "engine/gui/GuiSystem.h"
#include "engine/scene/SceneFile.h"
#include "engine/scene/SceneRoot.h"
#include "game/ui/ElementBindings.h"
#include "game/ui/MainThreadDispatcher.h"
#include "game/ui/SceneCheck.h"
#include "game/ui/UIBase.h"

#include <gtest/gtest.h>

#include <thread>

using namespace UIBinding;
using engine::meta::Access;
using engine::meta::TypeInfo;
namespace gfx = engine::gfx;
namespace gui = engine::gui;

namespace {

// One list row with a single text property. The default constructor leaves that text as none,
// while the explicit one seeds it with the name, so a card made from a name needs no later
// notification to show its text.
struct DemoCard : ItemContext {
    static const TypeInfo& StaticType() {
        // Built on the first call and kept for the rest of the run, so Type() and StaticType()
        // hand out the same object.
        static const auto t = TypeInfo::Make<DemoCard, ItemContext>("DemoCard")
                                  .Field("_privateNameProperty", &DemoCard::_privateNameProperty, Access::NonPublic);
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }
    DemoCard() = default;
    explicit DemoCard(std::string name) : _privateNameProperty(std::move(name)) {}
    Property<std::string> _privateNameProperty;
};

class DemoPage : public UIRoot<DemoPage> {
public:
    static const TypeInfo& StaticType() {
        // The three properties are registered as fields under their member names with NonPublic
        // access. The collection is registered through its accessor method instead, under the name
        // CardCollection. Renaming a member therefore means changing the string beside it too.
        static const auto t = TypeInfo::Make<DemoPage, UIRoot<DemoPage>>("DemoPage")
                                  .Field("_privateTitleProperty", &DemoPage::_privateTitleProperty, Access::NonPublic)
                                  .Field("_privateSoundOnProperty", &DemoPage::_privateSoundOnProperty, Access::NonPublic)
                                  .Field("_privateTabProperty", &DemoPage::_privateTabProperty, Access::NonPublic)
                                  .Accessor<DemoPage>("CardCollection", &DemoPage::CardCollection);
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }

    // The properties are created together with the page, so the accessors below can dereference
    // them without a null check. The page starts with a title, the sound off and tab 0.
    std::unique_ptr<Property<std::string>> _privateTitleProperty = std::make_unique<Property<std::string>>("第1关");
    std::unique_ptr<Property<bool>> _privateSoundOnProperty = std::make_unique<Property<bool>>();
    std::unique_ptr<Property<int32_t>> _privateTabProperty = std::make_unique<Property<int32_t>>();
    Collection<DemoCard> cards;

    // The property holds an optional text, so none and an empty text both come back as "" here.
    std::string Title() const { return _privateTitleProperty->GetValue().value_or(""); }
    // The false is the force flag: it lets a write made from inside a running notification be
    // dropped. Setting an equal title notifies nobody.
    void SetTitle(const std::string& v) { _privateTitleProperty->SetValue(v, false); }
    bool SoundOn() const { return _privateSoundOnProperty->GetValue(); }
    void SetTab(int v) { _privateTabProperty->SetValue(v, false); }
    Collection<DemoCard>& CardCollection() { return cards; }

protected:
    // Runs ahead of each transition to visible, so it must cope with being called again. Only
    // indexes without an item are filled: on the first show 0, 1 and 2 are added in turn, and on a
    // later show the three cards are found and kept, with no duplicates.
    void OnUIShowBefor() override {
        const char* names[] = {"小星星", "茉莉花", "欢乐颂"};
        for (int i = 0; i < 3; ++i)
            if (!cards.GetItem(i)) cards.Add(std::make_shared<DemoCard>(names[i]));
    }
};

// Sets up a complete offscreen application for each test: renderer, fonts, glyphs, sprites, scenes
// and GUI. The fixture owns these parts and publishes some of them as the active instance, so
// TearDown has to withdraw them again.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The picture size must match the 750 × 1334 that PixelsOf uses to turn canvas positions
        // into picture rows.
        renderer = gfx::Renderer::CreateOffscreen(750, 1334, &error);
        ASSERT_TRUE(renderer) << error;
        fonts = gfx::FontLibrary::Open({}, &error);
        ASSERT_TRUE(fonts) << error;
        gfx::FontLibrary::SetActive(fonts.get());
        atlas = std::make_unique<gfx::GlyphAtlas>(*renderer, *fonts);
        gfx::GlyphAtlas::SetActive(atlas.get());
        sprites = std::make_unique<gfx::SpriteLibrary>(renderer.get(), fonts.get());
        // A fatal assertion leaves SetUp at once. GoogleTest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(sprites->LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) << error;
        gfx::SpriteLibrary::SetActive(sprites.get());
        // Scene names such as "DemoPage" are now looked up among this test's fixtures. The sprites
        // above were loaded by full path from the ordinary content folder.
        engine::SceneFiles::SetContentRoot(TQ_SOURCE_DIR "/tests/game/ui/fixtures/e2e");
        // The component types are registered before a test loads a scene, since the scene file
        // refers to them, the page class included.
        gui::RegisterGuiComponents();
        RegisterBindingComponents();
        engine::ComponentRegistry::Register<DemoPage>();
        scenes = std::make_unique<engine::SceneRoot>(app);
        guiSystem = std::make_unique<gui::GuiSystem>(app, renderer.get());
        MainThreadDispatchHelper::OnRuntimeMethodLoad(&app);
        app.Step(1.0 / 60);
    }

    void TearDown() override {
        // The dispatcher got a pointer to the app in SetUp, so it is shut down while the app is
        // still alive.
        MainThreadDispatchHelper::Shutdown();
        guiSystem.reset();
        scenes.reset();
        // The content root outlives this fixture, so it is put back for tests that run later in
        // the same process.
        engine::SceneFiles::SetContentRoot(TQ_CONTENT_DIR);
        // The active pointers are plain pointers to objects owned here. They are cleared before
        // the members are destroyed.
        gfx::SpriteLibrary::SetActive(nullptr);
        gfx::GlyphAtlas::SetActive(nullptr);
        gfx::FontLibrary::SetActive(nullptr);
    }

    engine::Element* Find(const std::string& path) { return scenes->ActiveScene().Find(path); }

    // The pixels of an element's rect in the last picture, as one string for comparisons.
    std::string PixelsOf(const std::string& path) {
        engine::Element* e = Find(path);
        EXPECT_NE(e, nullptr) << path;
        // EXPECT_NE records the failure but does not stop the function, so a missing element ends
        // here with an empty string.
        if (!e) return {};
        gfx::Bitmap shot = renderer->ReadPixels();
        const engine::Rect r = e->WorldRect();  // canvas and picture are both 750 × 1334 (y up vs y down)
        std::string out;
        // The rows are flipped: a rect from yMin 100 to yMax 150 covers picture rows 1184 to 1233,
        // top row first.
        for (int y = static_cast<int>(1334 - r.yMax()); y < static_cast<int>(1334 - r.yMin()); ++y)
            for (int x = static_cast<int>(r.xMin()); x < static_cast<int>(r.xMax()); ++x) {
                // Four raw bytes are appended per pixel. Their order does not matter, because the
                // strings are only compared within one run.
                uint32_t p = shot.At(x, y);
                out.append(reinterpret_cast<const char*>(&p), 4);
            }
        return out;
    }

    // Members are destroyed in reverse order, so the atlas goes before the fonts and renderer it
    // was built from, and the app goes last.
    engine::App app;
    std::unique_ptr<gfx::Renderer> renderer;
    std::unique_ptr<gfx::FontLibrary> fonts;
    std::unique_ptr<gfx::GlyphAtlas> atlas;
    std::unique_ptr<gfx::SpriteLibrary> sprites;
    std::unique_ptr<engine::SceneRoot> scenes;
    std::unique_ptr<gui::GuiSystem> guiSystem;
};

}  // namespace

TEST_F(EndToEndTest, PageShowsItsModelAndFollowsWorkerThreadChanges) {
    // LoadSceneImmediate returns an error text, and an empty one means success.
    ASSERT_EQ(scenes->LoadSceneImmediate("DemoPage"), "");
    app.Step(1.0 / 60);
    DemoPage* page = DemoPage::Instance();
    ASSERT_NE(page, nullptr);
    DemoPage::Active();
    app.Step(1.0 / 60);  // the bindings start with the shown content
    app.Step(1.0 / 60);

    auto* title = Find("DemoPage/child/Title")->GetComponent<gui::Text>();
    EXPECT_EQ(title->text(), "第1关");
    engine::Element* list = Find("DemoPage/child/List");
    ASSERT_EQ(list->ChildCount(), 3u);
    // Row names count from zero, so DemoRow_1 is the second card.
    EXPECT_EQ(list->GetChild(1)->Name(), "DemoRow_1");
    EXPECT_EQ(list->GetChild(1)->Find("Name")->GetComponent<gui::Text>()->text(), "茉莉花");
    EXPECT_NE(list->GetChild(0)->LocalPosition(), engine::Vector3(50000, 50000, 0)) << "the layout placed the rows";

    const std::string before = PixelsOf("DemoPage/child/Title");
    std::thread worker([page] { page->SetTitle("第2关"); });
    // Joining first proves that the write has finished. The old text seen next is therefore due to
    // the change waiting for the main thread, not to a slow worker.
    worker.join();
    EXPECT_EQ(title->text(), "第1关") << "the element is only touched on the main thread";
    app.Step(1.0 / 60);
    EXPECT_EQ(title->text(), "第2关");
    // The comparison is reduced to a bool so that a failure does not print two strings full of
    // pixel bytes.
    const bool changed = PixelsOf("DemoPage/child/Title") != before;
    EXPECT_TRUE(changed) << "the next picture shows the new title";

    // There is no step between this write and the check: a change made on the main thread reaches
    // the image at once.
    page->SetTab(1);
    EXPECT_EQ(Find("DemoPage/child/Tab")->GetComponent<gui::Image>()->sprite(), sprites->Find("star"));
}

TEST_F(EndToEndTest, ClickingThroughThePointerSelectsAndToggles) {
    ASSERT_EQ(scenes->LoadSceneImmediate("DemoPage"), "");
    app.Step(1.0 / 60);
    DemoPage* page = DemoPage::Instance();
    ASSERT_NE(page, nullptr);
    DemoPage::Active();
    app.Advance(0.6);  // past the first half second of the click interval

    auto result = guiSystem->Events().ClickElement("DemoPage/child/List/DemoRow_1");
    ASSERT_TRUE(result) << result.reason;
    // Both sides must be the same card object, not merely cards with equal names.
    EXPECT_EQ(page->cards.SelectedItem, page->cards.GetItem(1));

    EXPECT_FALSE(page->SoundOn());
    result = guiSystem->Events().ClickElement("DemoPage/child/Sound");
    ASSERT_TRUE(result) << result.reason;
    EXPECT_TRUE(page->SoundOn()) << "the toggle wrote into the model";
}

TEST_F(EndToEndTest, TheDemoScenesPassTheSceneCheck) {
    int checked = 0;
    auto problems = SceneCheck::CheckFolder(*scenes, &checked);
    // The count keeps an empty problem list from passing when no scene was found. It has to change
    // when a scene is added to the fixture folder.
    EXPECT_EQ(checked, 2);
    for (auto& p : problems) ADD_FAILURE() << p.Describe();
}
