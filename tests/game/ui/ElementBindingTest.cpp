/*
 * Runs UI bindings on small element trees and checks both directions, from property changes to
 * widgets and from clicks or input to the model. The fixture builds a detached tree whose root
 * carries Panel as the model and a RootModelView that names it as the default context. Tests add
 * children, set their paths and then call Go, which moves the tree into the active scene and steps
 * one frame. After that they change one side and read the other, mostly without a further frame.
 */
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/scene/SceneRoot.h"
#include "game/ui/ComponentContext.h"
#include "game/ui/ElementBindings.h"
#include "game/ui/MainThreadDispatcher.h"

#include <gtest/gtest.h>

using namespace UIBinding;
using engine::meta::Access;
using engine::meta::TypeInfo;
namespace gui = engine::gui;

namespace {

// The item model for the list tests. A label with the path Title finds _privateTitleProperty
// through this table.
struct Row : ItemContext {
    static const TypeInfo& StaticType() {
        static const auto t = TypeInfo::Make<Row, ItemContext>("Row")
                                  .Field("_privateTitleProperty", &Row::_privateTitleProperty, Access::NonPublic);
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }
    explicit Row(std::string t = "") : _privateTitleProperty(std::move(t)) {}
    Property<std::string> _privateTitleProperty;
};

// The model behind the tests' paths. Property paths leave out the prefix and suffix, so On leads
// to _privateOnProperty, while Rows, Buy and Pick are used exactly as registered.
struct Panel : ComponentContext {
    static const TypeInfo& StaticType() {
        static const auto t = TypeInfo::Make<Panel, ComponentContext>("Panel")
                                  .Field("_privateOnProperty", &Panel::_privateOnProperty, Access::NonPublic)
                                  .Field("_privateTabProperty", &Panel::_privateTabProperty, Access::NonPublic)
                                  .Field("_privateCountProperty", &Panel::_privateCountProperty, Access::NonPublic)
                                  .Field("_privateIconProperty", &Panel::_privateIconProperty, Access::NonPublic)
                                  .Accessor<Panel>("Rows", &Panel::Rows)
                                  .Method("Buy", &Panel::Buy)
                                  .Method("Pick", &Panel::Pick);
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }
    Property<bool> _privateOnProperty;
    Property<int32_t> _privateTabProperty;
    Property<int32_t> _privateCountProperty;
    Property<std::string> _privateIconProperty;
    Collection<Row> rows;
    Collection<Row>& Rows() { return rows; }
    int buys = 0;
    void Buy() { ++buys; }
    std::vector<engine::meta::Args> picks;
    // Stores the arguments before it throws on an empty list, so a test can make the command fail
    // simply by passing no arguments.
    void Pick(const engine::meta::Args& a) {
        picks.push_back(a);
        if (a.empty()) throw std::runtime_error("nothing picked");
    }
};

class ElementBindingTest : public ::testing::Test {
protected:
    // The step takes the dispatcher's pump past its start-up frame before any binding exists.
    void SetUp() override {
        MainThreadDispatchHelper::OnRuntimeMethodLoad(&app);
        app.Step(1.0 / 60);
        tree = engine::Element::CreateDetached("Panel");
        // The raw pointer stays usable after Go, because the tree is moved as a whole and the
        // component stays where it is.
        panel = tree->AddComponent<Panel>();
        tree->AddComponent<RootModelView>()->DefaultContext = panel;
    }
    // The scene goes first, so bindings are torn down while the dispatcher still exists.
    void TearDown() override {
        scenes.UnloadActiveScene();
        MainThreadDispatchHelper::Shutdown();
    }

    // Works only before Go, which moves the tree away. Elements added later need live as their
    // parent.
    engine::Element* Child(const std::string& name) { return engine::Element::Create(name, tree.get()); }

    // Call it once per test: the tree is gone afterwards and live points to the same root, now
    // owned by the scene.
    void Go() {
        live = scenes.ActiveScene().AddRoot(std::move(tree));
        app.Step(1.0 / 60);
    }

    // Order matters: scenes is constructed from app, and members are destroyed in reverse, so the
    // scenes and a tree that was never attached go before the app.
    engine::App app;
    engine::SceneRoot scenes{app};
    std::unique_ptr<engine::Element> tree;
    engine::Element* live = nullptr;
    Panel* panel = nullptr;
};

// Native sizes in these tests equal width and height, so a 64 × 32 sprite gives an element of 64 ×
// 32 before scaling.
engine::gfx::Sprite MakeSprite(const std::string& name, int w, int h) {
    engine::gfx::Sprite s;
    s.name = name;
    s.width = w;
    s.height = h;
    s.pixelsPerUnit = 100;
    return s;
}

}  // namespace

TEST_F(ElementBindingTest, ClicksWithinTheIntervalAreIgnored) {
    engine::Element* e = Child("BuyBtn");
    e->AddComponent<gui::Image>();
    auto* button = e->AddComponent<gui::Button>();
    auto* click = e->AddComponent<ViewOnClickBinding>();
    click->Path = "Buy";
    Go();
    // 1/60 s after start: inside the first half second, since the last click time starts at 0.
    button->onClick.Invoke();
    EXPECT_EQ(panel->buys, 0);
    // The frames already stepped come on top of this, so the time since 0 is now past the half
    // second.
    app.Advance(0.5);
    button->onClick.Invoke();
    EXPECT_EQ(panel->buys, 1);
    app.Advance(0.3);
    button->onClick.Invoke();
    EXPECT_EQ(panel->buys, 1) << "0.3 s after the last call";
    // Now 0.3 + 0.25 = 0.55 s have passed since the last accepted click. The ignored click in
    // between did not restart the interval, or just 0.25 s would count and this one would be
    // dropped too.
    app.Advance(0.25);
    button->onClick.Invoke();
    EXPECT_EQ(panel->buys, 2);
    click->Block = true;
    // A whole second rules out the interval, so the unchanged count is due to Block alone.
    app.Advance(1);
    button->onClick.Invoke();
    EXPECT_EQ(panel->buys, 2) << "a blocked binding calls nothing";
}

TEST_F(ElementBindingTest, IntervalCountsRealTimeAlsoWhenGameTimeIsPaused) {
    engine::Element* e = Child("BuyBtn");
    auto* button = e->AddComponent<gui::Button>();
    e->AddComponent<ViewOnClickBinding>()->Path = "Buy";
    Go();
    // With a scale of 0 game time stands still, so an interval measured in game time would never
    // end and the click would be lost.
    app.SetTimeScale(0);
    app.Advance(0.6);
    button->onClick.Invoke();
    EXPECT_EQ(panel->buys, 1);
}

TEST_F(ElementBindingTest, ParamsClickPassesArgumentsAndLogsFailures) {
    engine::Element* e = Child("PickBtn");
    auto* button = e->AddComponent<gui::Button>();
    auto* b = e->AddComponent<ViewOnClickParamsBinding>();
    b->Path = "Pick";
    // Parameters are typed texts: "3" marked as Int reaches the command as an int32_t, which the
    // any_cast below requires exactly.
    b->Params = {{SupportType::Int, "3"}};
    Go();
    app.Advance(0.6);
    button->onClick.Invoke();
    ASSERT_EQ(panel->picks.size(), 1u);
    EXPECT_EQ(std::any_cast<int32_t>(panel->picks[0][0]), 3);
    engine::LogCapture capture;
    // No parameters means Pick receives an empty list and throws. The binding catches that and
    // logs the message followed by the element's path, so the click itself doesn't throw.
    b->SetParams({});
    // Without this wait the second click would fall inside the interval and Pick would not be
    // called.
    app.Advance(0.6);
    EXPECT_NO_THROW(button->onClick.Invoke());
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Exception, "nothing picked\nPanel\\PickBtn"));
}

TEST_F(ElementBindingTest, IndexColorClampsToTheColorsGiven) {
    engine::Element* e = Child("Tab");
    auto* image = e->AddComponent<gui::Image>();
    auto* b = e->AddComponent<ViewIndexActiveColorBinding>();
    b->Path = "Tab";
    const engine::Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1);
    b->Colors = {red, green, blue};
    Go();
    // Three colours make 0 to 2 the valid indices, so 7 becomes 2 (blue) and -4 becomes 0 (red).
    panel->_privateTabProperty.SetValue(7, false);
    EXPECT_EQ(image->color(), blue);
    panel->_privateTabProperty.SetValue(-4, false);
    EXPECT_EQ(image->color(), red);
    panel->_privateTabProperty.SetValue(1, false);
    EXPECT_EQ(image->color(), green);
}

TEST_F(ElementBindingTest, ToggleChangesFromTheModelDoNotWriteBack) {
    engine::Element* e = Child("Switch");
    auto* toggle = e->AddComponent<gui::Toggle>();
    auto* b = e->AddComponent<ViewToggleBinding>();
    b->Path = "On";
    int writes = 0;
    // Subscribed before Go, so it would also count a write made by the binding as it starts.
    panel->_privateOnProperty.OnChange.Add(&writes, [&](bool) { ++writes; });
    Go();
    // The toggle changes as a result of this, and if that change were sent back and raised
    // OnChange again, the count would be 2.
    panel->_privateOnProperty.SetValue(true, false);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(writes, 1) << "only the model's own change";
    toggle->SetIsOn(false);  // the player switches it off
    EXPECT_FALSE(panel->_privateOnProperty.GetValue());
    EXPECT_EQ(writes, 2);
}

TEST_F(ElementBindingTest, InputFieldWritesTextIntoANumberProperty) {
    engine::Element* e = Child("Amount");
    auto* input = e->AddComponent<gui::InputField>();
    auto* b = e->AddComponent<ViewInputBinding>();
    b->Path = "Count";
    Go();
    // The property's initial 0 reaches the field with no change having been made, so starting the
    // binding also shows the current value.
    EXPECT_EQ(input->text(), "0");
    input->SetText("25");
    EXPECT_EQ(panel->_privateCountProperty.GetValue(), 25);
    // Text that isn't wholly a number is not written, so the property keeps 25 rather than taking
    // the leading 2.
    input->SetText("2x");
    EXPECT_EQ(panel->_privateCountProperty.GetValue(), 25);
    panel->_privateCountProperty.SetValue(9, false);
    EXPECT_EQ(input->text(), "9");
}

TEST_F(ElementBindingTest, FillAmountIsClamped) {
    engine::Element* e = Child("Bar");
    auto* image = e->AddComponent<gui::Image>();
    // The type has to be Filled before the bar looks for its image, because an image of another
    // type is not kept.
    image->SetType(gui::Image::ImageType::Filled);
    auto* bar = e->AddComponent<FillAmountProgressBar>();
    Go();
    ASSERT_EQ(bar->Image, image);
    bar->SetValue(1.7f);
    // The bar stores the limited value and not just the image: 1.7 reads back as 1 and -0.2 as 0.
    EXPECT_EQ(bar->Value(), 1.0f);
    EXPECT_EQ(image->fillAmount(), 1.0f);
    bar->SetValue(-0.2f);
    EXPECT_EQ(bar->Value(), 0.0f);
    EXPECT_EQ(image->fillAmount(), 0.0f);

    engine::Element* plain = live->Find("Bar");
    (void)plain;
    // Created under live, since Child would use the tree pointer that Go has emptied.
    auto other = engine::Element::Create("Plain", live);
    other->AddComponent<gui::Image>();
    auto* unfilled = other->AddComponent<FillAmountProgressBar>();
    EXPECT_EQ(unfilled->Image, nullptr) << "an image that is not filled is dropped";
}

TEST_F(ElementBindingTest, ProgressBarBindingMapsTheValueIntoItsBounds) {
    engine::Element* e = Child("Bar");
    e->AddComponent<gui::Image>()->SetType(gui::Image::ImageType::Filled);
    auto* bar = e->AddComponent<FillAmountProgressBar>();
    auto* b = e->AddComponent<ProgressBarBinding>();
    b->Path = "Count";
    // With Max at 4 and the lower bound left at its default, 1 maps to 1/4 = 0.25, and 9 would
    // give 2.25 but is held at 1.
    b->Max = 4;
    Go();
    EXPECT_EQ(b->ProgressBar, bar) << "found on the same element";
    panel->_privateCountProperty.SetValue(1, false);
    EXPECT_FLOAT_EQ(bar->Value(), 0.25f);
    panel->_privateCountProperty.SetValue(9, false);
    EXPECT_FLOAT_EQ(bar->Value(), 1.0f);
}

TEST_F(ElementBindingTest, ImagesWithoutALoaderStayAsTheyWere) {
    engine::Element* e = Child("Icon");
    auto* image = e->AddComponent<gui::Image>();
    auto* b = e->AddComponent<ViewImageBinding>();
    b->Path = "Icon";
    Go();
    // The loader is static and shared between tests, so it is set explicitly here and cleared at
    // the end. The checks in between are EXPECTs, which let the test run on to that reset.
    ViewImageBinding::SpriteLoader = nullptr;
    const engine::Vector2 before = e->SizeDelta();
    panel->_privateIconProperty.SetValue(std::string("coin"), false);
    EXPECT_EQ(image->sprite(), nullptr);
    EXPECT_EQ(e->SizeDelta(), before);

    // Static, because the image keeps a pointer to the sprite and still has it during TearDown,
    // after the test's locals are gone.
    static engine::gfx::Sprite coin = MakeSprite("coin", 64, 32);
    ViewImageBinding::SpriteLoader = [](const std::string& name) { return name == "coin" ? &coin : nullptr; };
    b->Scale = {2, 1};
    // The property already holds "coin" from above, so going through "gem" makes the later "coin"
    // a real change, and it tries a name the loader rejects.
    panel->_privateIconProperty.SetValue(std::string("gem"), false);
    EXPECT_EQ(image->sprite(), nullptr) << "the loader knows no gem";
    panel->_privateIconProperty.SetValue(std::string("coin"), false);
    EXPECT_EQ(image->sprite(), &coin);
    EXPECT_EQ(e->SizeDelta(), engine::Vector2(128, 32)) << "native size 64 × 32 scaled by (2, 1)";
    EXPECT_EQ(e->AnchorMax(), e->AnchorMin());
    ViewImageBinding::SpriteLoader = nullptr;
}

TEST_F(ElementBindingTest, IndexImageShowsTheSpriteAtTheIndex) {
    static engine::gfx::Sprite a = MakeSprite("a", 100, 100), b2 = MakeSprite("b", 200, 100);
    engine::Element* e = Child("Badge");
    auto* image = e->AddComponent<gui::Image>();
    auto* b = e->AddComponent<ViewIndexActiveImageBinding>();
    b->Path = "Tab";
    // Index 0 is shown right after Go, 1 switches to the second sprite, 2 hits the empty entry and
    // 3 lies past the end. In the last two cases the sprite already shown stays.
    b->Sprites = {&a, &b2, nullptr};
    Go();
    EXPECT_EQ(image->sprite(), &a);
    panel->_privateTabProperty.SetValue(1, false);
    EXPECT_EQ(image->sprite(), &b2);
    EXPECT_EQ(e->SizeDelta(), engine::Vector2(200, 100));
    panel->_privateTabProperty.SetValue(2, false);
    EXPECT_EQ(image->sprite(), &b2) << "an empty entry changes nothing";
    panel->_privateTabProperty.SetValue(3, false);
    EXPECT_EQ(image->sprite(), &b2);
}

TEST_F(ElementBindingTest, TextBindingWithoutPathExplainsItself) {
    // Opened before Go because the messages are written while the bindings start.
    engine::LogCapture capture;
    engine::Element* a = Child("Title");
    a->AddComponent<gui::Text>();
    auto* localized = a->AddComponent<ViewTextBinding>();
    // A Format with dollar signs gives a binding without a path something to show, so it earns a
    // warning instead of an error. The label shows the text between the signs.
    localized->Format = "$每日签到$";
    engine::Element* b = Child("Plain");
    b->AddComponent<gui::Text>();
    b->AddComponent<ViewTextBinding>();
    Go();
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "Path Is Null Only Use For Localize \nPanel\\Title"));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Path Is Null And Format({0}) Dont Contain '$' \nPanel\\Plain"));
    EXPECT_EQ(localized->Label->text(), "每日签到") << "it still shows its localised format";
}

TEST_F(ElementBindingTest, ListViewCopiesTheTemplatePerItem) {
    // The template stays detached and belongs to this test, while the binding gets a plain pointer
    // to it. It must therefore stay alive as long as items can still be added.
    auto templ = engine::Element::CreateDetached("RowView");
    engine::Element* label = engine::Element::Create("Label", templ.get());
    label->AddComponent<gui::Text>();
    // Title is a member of Row and not of Panel, so the label in each copy has to resolve its path
    // against its own item.
    label->AddComponent<ViewTextBinding>()->Path = "Title";
    engine::Element* list = Child("List");
    auto* b = list->AddComponent<ViewItemCollectionBinding>();
    b->Path = "Rows";
    b->Template = templ.get();
    b->LocalScale = {0.5f, 0.5f, 1};
    // Two items are added before Go and a third afterwards, which covers both ways to a view: from
    // items already present at start and from the insert event.
    panel->rows.Add(std::make_shared<Row>("first"));
    panel->rows.Add(std::make_shared<Row>("second"));
    Go();
    engine::Element* listLive = live->Find("List");
    ASSERT_EQ(listLive->ChildCount(), 2u);
    EXPECT_EQ(listLive->GetChild(0)->Name(), "RowView_0");
    EXPECT_EQ(listLive->GetChild(1)->Name(), "RowView_1");
    EXPECT_EQ(listLive->GetChild(0)->LocalPosition(), engine::Vector3(50000, 50000, 0));
    EXPECT_EQ(listLive->GetChild(0)->LocalScale(), engine::Vector3(0.5f, 0.5f, 1));
    auto* firstText = listLive->GetChild(0)->Find("Label")->GetComponent<gui::Text>();
    EXPECT_EQ(firstText->text(), "first");

    auto third = std::make_shared<Row>("third");
    // The new view must be placed in front and not just appended, so that the children follow the
    // order of the items.
    panel->rows.Insert(third, 0);
    ASSERT_EQ(listLive->ChildCount(), 3u);
    EXPECT_EQ(listLive->GetChild(0)->Name(), "RowView_0");
    EXPECT_EQ(listLive->GetChild(0)->Find("Label")->GetComponent<gui::Text>()->text(), "third");
    auto* view = listLive->GetChild(0)->GetComponent<ItemModelView>();
    ASSERT_NE(view, nullptr);
    // Item and view know each other: the item points to the view component that was put on its
    // copy of the template.
    EXPECT_EQ(third->ItemModelView, view);
    EXPECT_EQ(view->CachePathPrefix, 0);

    // No frame step follows, so the label must be updated by the change itself.
    third->_privateTitleProperty.SetValue(std::string("changed"), false);
    EXPECT_EQ(listLive->GetChild(0)->Find("Label")->GetComponent<gui::Text>()->text(), "changed");

    // The order is now third, first, second, so index 2 takes out the last one added before Go.
    panel->rows.Remove(2);
    ASSERT_EQ(listLive->ChildCount(), 2u);
    // The children are counted without stepping a frame, so the views have to leave the list as
    // part of Clear.
    panel->rows.Clear();
    EXPECT_EQ(listLive->ChildCount(), 0u);
}

TEST_F(ElementBindingTest, ListWithoutTemplateLogsForEveryItem) {
    engine::LogCapture capture;
    engine::Element* list = Child("List");
    // Template is left unset and the list is empty at Go, so the two messages come from the two
    // items added afterwards.
    list->AddComponent<ViewItemCollectionBinding>()->Path = "Rows";
    Go();
    panel->rows.Add(std::make_shared<Row>("a"));
    panel->rows.Add(std::make_shared<Row>("b"));
    EXPECT_EQ(capture.Count("Template is Null"), 2);
}

TEST_F(ElementBindingTest, ColourInteractableAndActiveImageBindings) {
    static engine::gfx::Sprite on = MakeSprite("on", 40, 20), off = MakeSprite("off", 30, 30);
    engine::Element* a = Child("Tint");
    auto* graphic = a->AddComponent<gui::Image>();
    // The tint starts as black further down, so finding white after Go shows that the binding
    // wrote the colour even though its path leads nowhere.
    a->AddComponent<ViewColorBinding>()->Path = "Missing";  // no property: white
    engine::Element* b = Child("Btn");
    auto* button = b->AddComponent<gui::Button>();
    auto* interactable = b->AddComponent<ViewInteractableBinding>();
    interactable->Path = "On";
    engine::Element* c = Child("Lamp");
    auto* lamp = c->AddComponent<gui::Image>();
    auto* active = c->AddComponent<ViewActiveImageBinding>();
    active->Path = "On";
    active->ActivePath = &on;
    active->DeactivePath = &off;
    // Scales the active sprite alone: on is 40 × 20 and becomes 80 × 40, while off keeps its own
    // 30 × 30.
    active->ActiveScale = {2, 2};
    graphic->SetColor(engine::Color(0, 0, 0, 1));
    Go();
    EXPECT_EQ(graphic->color(), engine::Color::White());
    // On starts out false, so both bindings must show the off state without a change. One later
    // SetValue then switches the button and the lamp together.
    EXPECT_FALSE(button->interactable());
    EXPECT_EQ(lamp->sprite(), &off);
    EXPECT_EQ(c->SizeDelta(), engine::Vector2(30, 30));
    panel->_privateOnProperty.SetValue(true, false);
    EXPECT_TRUE(button->interactable());
    EXPECT_EQ(lamp->sprite(), &on);
    EXPECT_EQ(c->SizeDelta(), engine::Vector2(80, 40));
}

TEST_F(ElementBindingTest, SliderWritesItsValueBackEveryFrame) {
    engine::Element* e = Child("Volume");
    auto* slider = e->AddComponent<gui::Slider>();
    auto* b = e->AddComponent<ViewSliderBinding>();
    b->Path = "Count";
    // The slider shows value / Max, so 5 becomes 0.5, and the way back multiplies: 0.8 × 10 = 8.
    b->Max = 10;
    b->Direction = BindingDirection::TwoWay;
    Go();
    panel->_privateCountProperty.SetValue(5, false);
    EXPECT_FLOAT_EQ(slider->value(), 0.5f);
    slider->SetValue(0.8f);
    // The step is needed because the slider's value is written back by the frame. The toggle and
    // the input field reach their properties without one.
    app.Step(1.0 / 60);
    EXPECT_EQ(panel->_privateCountProperty.GetValue(), 8);
}
