/*
 * Checks how UI bindings find properties, collections and methods of a model by path, convert the
 * values and keep the view and the model in step. The fixture builds a detached element tree with
 * a ShopModel and a RootModelView, tests add bindings to it, and Go attaches it so that they bind
 * and show their first value. Small recording bindings keep what they were asked to show, and the
 * tests compare that history after changing the model. Bindings must be added and configured
 * before Go, which gives the tree away. Some tests call the static helpers or the model directly
 * and need no Go.
 */
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/scene/SceneRoot.h"
#include "game/ui/Bindings.h"
#include "game/ui/ComponentContext.h"
#include "game/ui/MainThreadDispatcher.h"
#include "game/ui/Utils.h"

#include <gtest/gtest.h>

#include <thread>

using namespace UIBinding;
using engine::meta::Access;
using engine::meta::TypeInfo;

namespace {

// The item type of the collection tests. Its title has a value from construction on, even if that
// is an empty text, and bindings reach it by the path Title.
struct Card : ItemContext {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }
    explicit Card(std::string t = "") : _privateTitleProperty(std::move(t)) {}
    Property<std::string> _privateTitleProperty;
};

// The view model of the tests: a scene component like a page.
struct ShopModel : ComponentContext {
    static const TypeInfo& StaticType();
    const TypeInfo& Type() const override { return StaticType(); }

    // One property for each kind of value the bindings must tell apart. A path such as Open is
    // looked up as _privateOpenProperty, by the name registered in StaticType, so a new property
    // is out of reach until it is registered there. Those without an initial value start empty,
    // which bindings show as false, 0 or an empty text.
    Property<bool> _privateOpenProperty;
    Property<int32_t> _privateLevelProperty;
    Property<int64_t> _privateCoinsProperty;
    Property<int16_t> _privateSmallProperty;
    Property<uint8_t> _privateTinyProperty;
    FloatProperty _privateRatioProperty;
    Property<double> _privateRateProperty;
    Property<std::string> _privateNameProperty;
    Property<engine::Color> _privateTintProperty;
    Property<engine::Vector3> _privateSpotProperty;
    // The upper bound in the slider test.
    Property<int32_t> _privateMaxProperty{10};
    // Null until a test creates it. This gives a name that is registered but has no property
    // behind it, as on a page that is not fully set up.
    std::unique_ptr<Property<std::string>> _privateLaterProperty;  // created later
    Collection<Card> cards;
    // Collections are found through this accessor and not through a field; a binding's path is the
    // name of the method.
    Collection<Card>& CardCollection() { return cards; }

    int buys = 0;
    void Buy() { ++buys; }
    // Registered under the same name as Twice2, so the name is ambiguous and a lookup of Twice
    // must fail, although this overload alone would fit.
    void Twice() {}
    bool Twice2() { return true; }
};

// The description is built on the first call and kept in a local static, so later calls return the
// same object. Card must be complete here because the member pointers refer to it.
const TypeInfo& Card::StaticType() {
    static const auto t = TypeInfo::Make<Card, ItemContext>("Card")
                              .Field("_privateTitleProperty", &Card::_privateTitleProperty, Access::NonPublic);
    return t;
}

const TypeInfo& ShopModel::StaticType() {
    static const auto t = TypeInfo::Make<ShopModel, ComponentContext>("ShopModel")
                              .Field("_privateOpenProperty", &ShopModel::_privateOpenProperty, Access::NonPublic)
                              .Field("_privateLevelProperty", &ShopModel::_privateLevelProperty, Access::NonPublic)
                              .Field("_privateCoinsProperty", &ShopModel::_privateCoinsProperty, Access::NonPublic)
                              .Field("_privateSmallProperty", &ShopModel::_privateSmallProperty, Access::NonPublic)
                              .Field("_privateTinyProperty", &ShopModel::_privateTinyProperty, Access::NonPublic)
                              .Field("_privateRatioProperty", &ShopModel::_privateRatioProperty, Access::NonPublic)
                              .Field("_privateRateProperty", &ShopModel::_privateRateProperty, Access::NonPublic)
                              .Field("_privateNameProperty", &ShopModel::_privateNameProperty, Access::NonPublic)
                              .Field("_privateTintProperty", &ShopModel::_privateTintProperty, Access::NonPublic)
                              .Field("_privateSpotProperty", &ShopModel::_privateSpotProperty, Access::NonPublic)
                              .Field("_privateMaxProperty", &ShopModel::_privateMaxProperty, Access::NonPublic)
                              .Field("_privateLaterProperty", &ShopModel::_privateLaterProperty, Access::NonPublic)
                              .Accessor<ShopModel>("CardCollection", &ShopModel::CardCollection)
                              .Method("Buy", &ShopModel::Buy)
                              .Method("Twice", &ShopModel::Twice)
                              .Method("Twice", &ShopModel::Twice2);
    return t;
}

// Bindings that remember what they were asked to show.
struct SeenBool : BooleanBinding {
    // The history begins with the value shown at start, so a test that changes a property twice
    // expects three entries.
    std::vector<bool> seen;
    void ApplyNewValue(bool v) override { seen.push_back(v); }
};
struct SeenText : TextBinding {
    std::vector<std::string> seen;
    void ApplyNewValue(const std::string& v) override { seen.push_back(v); }
};
struct SeenIndex : IndexActiveBinding {
    std::vector<int> seen;
    void ApplyNewValue(int v) override { seen.push_back(v); }
};
struct SeenNumber : NumericBinding {
    std::vector<double> seen;
    void ApplyNewValue(double v) override { seen.push_back(v); }
};
// Writes the three kinds of event into one list, so that a test can check their order as well as
// their content.
struct SeenList : ItemCollectionBinding {
    std::vector<std::string> seen;
    void OnItemInsert(int p, ItemContext* item) override {
        // The cast holds because the collections bound in these tests contain only Card items, and
        // the title may be read without a check because Card's constructor sets it.
        seen.push_back("insert " + std::to_string(p) + " " + *static_cast<Card*>(item)->_privateTitleProperty.GetValue());
    }
    void OnItemRemove(int p) override { seen.push_back("remove " + std::to_string(p)); }
    void OnItemsClear() override { seen.push_back("clear"); }
};
struct SliderLike : PollingCustomBoundsNumericBinding {
    double view = 0;
    std::vector<double> applied;
    double GetValue() override { return view; }
    void ApplyNewPollingCustomBoundsValue(double v) override {
        applied.push_back(v);
        // The view takes over the applied value, as a real slider would move, so the next poll
        // reads the same position and sees no change by the user.
        view = v;
    }
};

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dispatcher carries changes from other threads into the frame loop, so it is set up
        // before a binding exists.
        MainThreadDispatchHelper::OnRuntimeMethodLoad(&app);
        app.Step(1.0 / 60);
        // Detached, so components can be added and then given a path and options before their
        // creation steps run.
        tree = engine::Element::CreateDetached("Shop");
        model = tree->AddComponent<ShopModel>();
        root = tree->AddComponent<RootModelView>();
        root->DefaultContext = model;
    }
    void TearDown() override {
        // The scene goes first, so the bindings are destroyed while the dispatcher is still there.
        scenes.UnloadActiveScene();
        MainThreadDispatchHelper::Shutdown();
    }

    // Puts a binding on the named element, which is created under the tree's root if there is none
    // yet. It works on the tree, so it must be called before Go.
    template <class B>
    B* Add(const std::string& elementName, const std::string& path) {
        engine::Element* e = tree->Find(elementName);
        if (!e) e = engine::Element::Create(elementName, tree.get());
        B* b = e->AddComponent<B>();
        b->Path = path;
        return b;
    }

    // Attaches the tree: creation steps, then the start steps in the next frame.
    void Go() {
        // Ownership moves to the scene and the tree pointer becomes null. From here the elements
        // are reached through live, while model and root stay valid because the components move
        // with the tree.
        live = scenes.ActiveScene().AddRoot(std::move(tree));
        app.Step(1.0 / 60);
    }

    // Members are destroyed in reverse order, so a tree that was not attached goes first, then the
    // scenes, then the app they refer to.
    engine::App app;
    engine::SceneRoot scenes{app};
    std::unique_ptr<engine::Element> tree;
    engine::Element* live = nullptr;
    ShopModel* model = nullptr;
    RootModelView* root = nullptr;
};

}  // namespace

TEST_F(BindingTest, RootModelViewHandsItselfToItsBindingsAtCreation) {
    auto* slash = Add<SeenBool>("slash", "/Open");  // first, so that no cached lookup helps it
    auto* b = Add<SeenBool>("open", "Open");
    Go();
    EXPECT_EQ(root->Context, model);
    EXPECT_EQ(b->ModelView, root);
    EXPECT_TRUE(b->IsPropertyFound);
    EXPECT_EQ(b->ProcessedPath, "_privateOpenProperty");
    // Exactly one entry: the binding showed its value once at start and was not bound twice.
    EXPECT_EQ(b->seen, (std::vector<bool>{false}));
    // A "/" path is left to find its model view at bind time, without the "/".
    EXPECT_EQ(slash->ModelView, root);
    EXPECT_EQ(slash->Path, "Open");
    EXPECT_EQ(slash->ProcessedPath, "_privateOpenProperty");
    EXPECT_TRUE(slash->IsPropertyFound);
}

TEST_F(BindingTest, ValidationTrimsPathsAndReportsEmptyOnes) {
    // The capture must exist before Go, because paths are checked while the tree is being
    // attached.
    engine::LogCapture capture;
    auto* b = Add<SeenBool>("open", "  Open \t");
    Add<SeenBool>("none", "");
    Add<SeenText>("label", "");
    Go();
    EXPECT_EQ(b->Path, "Open");
    // The message names the element by its place in the tree, joined by backslashes, so the faulty
    // binding can be found.
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Path Is Null \nShop\\none"));
    EXPECT_FALSE(capture.Contains("Path Is Null \nShop\\label")) << "a text binding may only localise";
}

TEST_F(BindingTest, BooleanBetweenWithAndWithoutInvert) {
    auto* plain = Add<SeenBool>("a", "Level");
    plain->CheckType = BooleanBinding::CHECK_TYPE::Between;
    plain->ReferenceMin = 1;
    plain->ReferenceMax = 3;
    auto* inverted = Add<SeenBool>("b", "Level");
    inverted->CheckType = BooleanBinding::CHECK_TYPE::Between;
    inverted->ReferenceMin = 1;
    inverted->ReferenceMax = 3;
    inverted->Invert = true;
    Go();
    // With bounds 1 and 3 only the 2 lies between, since the bounds themselves do not count. The
    // inverted binding gives the opposite at each step, the one at start included.
    for (int v : {2, 1, 3, 2}) model->_privateLevelProperty.SetValue(v, false);
    // Start showed 0 first.
    EXPECT_EQ(plain->seen, (std::vector<bool>{false, true, false, false, true}));
    EXPECT_EQ(inverted->seen, (std::vector<bool>{true, false, true, true, false}));
}

TEST_F(BindingTest, BooleanChecksOfEveryKind) {
    struct Case {
        BooleanBinding::CHECK_TYPE check;
        std::string path;
        double reference;
        std::string text;
        bool expected;
    };
    // Set before Go, so the first value shown is already the one to check and the bindings need no
    // second update.
    model->_privateLevelProperty.SetValue(5, false);
    model->_privateNameProperty.SetValue(std::string("金币"), false);
    // The comparisons are exact and done in double. 5.0000001 differs from 5 there, but as a float
    // it would round to 5 and the second row would give true. The less-than row uses equal values
    // to show that the check is strict.
    const Case cases[] = {
        {BooleanBinding::CHECK_TYPE::EqualToReference, "Level", 5, "", true},
        {BooleanBinding::CHECK_TYPE::EqualToReference, "Level", 5.0000001, "", false},
        {BooleanBinding::CHECK_TYPE::GreaterThanReference, "Level", 4, "", true},
        {BooleanBinding::CHECK_TYPE::LessThanReference, "Level", 5, "", false},
        {BooleanBinding::CHECK_TYPE::Boolean, "Level", 0, "", true},  // DefaultValue on an integer
        {BooleanBinding::CHECK_TYPE::EqualToString, "Name", 0, "金币", true},
        {BooleanBinding::CHECK_TYPE::EqualToString, "Name", 0, "钻石", false},
        {BooleanBinding::CHECK_TYPE::IsEmpty, "Name", 0, "", false},
        {BooleanBinding::CHECK_TYPE::IsEmpty, "Later", 0, "", true},  // no property: DefaultValue
        {BooleanBinding::CHECK_TYPE::GreaterThanReference, "Name", -1, "", true},  // a text counts as 0
    };
    std::vector<SeenBool*> bindings;
    int i = 0;
    for (const auto& c : cases) {
        auto* b = Add<SeenBool>("case" + std::to_string(i++), c.path);
        b->CheckType = c.check;
        b->Reference = c.reference;
        b->StringReference = c.text;
        // The fallback is true just for the rows that are meant to end in it: a Boolean check on
        // an integer, and the missing property. Elsewhere it is false, so an expected true must
        // come from the check itself.
        b->DefaultValue = c.check == BooleanBinding::CHECK_TYPE::Boolean || c.path == "Later";
        bindings.push_back(b);
    }
    Go();
    for (size_t k = 0; k < bindings.size(); ++k) {
        ASSERT_EQ(bindings[k]->seen.size(), 1u) << k;
        EXPECT_EQ(bindings[k]->seen[0], cases[k].expected) << "case " << k;
    }
}

TEST_F(BindingTest, ToggleInputWritesBackOnlyForBooleanChecks) {
    auto* b = Add<SeenBool>("a", "Open");
    b->Invert = true;
    Go();
    // The user's false passes through Invert and is stored as true, the reverse of what showing
    // the value does, so view and model stay consistent.
    b->ApplyInputValue(false);
    EXPECT_TRUE(model->_privateOpenProperty.GetValue()) << "Invert applies to the written value";
    // A check such as IsEmpty cannot be turned back into a value. If the input were still written,
    // the inverted true would set the property to false, so the unchanged true shows that nothing
    // was stored.
    b->CheckType = BooleanBinding::CHECK_TYPE::IsEmpty;
    b->ApplyInputValue(true);
    EXPECT_TRUE(model->_privateOpenProperty.GetValue());
}

TEST_F(BindingTest, IndexBindingRaisesNegativeValuesToZero) {
    auto* b = Add<SeenIndex>("idx", "Level");
    auto* missing = Add<SeenIndex>("none", "Nothing");
    auto* wrongKind = Add<SeenIndex>("wrong", "Coins");
    Go();
    model->_privateLevelProperty.SetValue(-3, false);
    model->_privateLevelProperty.SetValue(2, false);
    // The raised value is shown even though it equals the one before: 0 at start, 0 again for -3,
    // then 2.
    EXPECT_EQ(b->seen, (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(missing->seen, (std::vector<int>{0}));
    // Coins exists but is a 64-bit integer.
    EXPECT_FALSE(wrongKind->IsPropertyFound) << "only 32-bit integers";
}

TEST_F(BindingTest, TextFormatsModifiersAndMissingProperties) {
    auto* missing = Add<SeenText>("missing", "Nothing");
    auto* level = Add<SeenText>("level", "Level");
    // The part between the dollar signs is a key to localise. With no translation hook the key
    // stands for itself, so 0 gives 第 0 关. The localising comes first, then the number fills the
    // placeholder.
    level->Format = "$第$ {0} 关";
    auto* upper = Add<SeenText>("upper", "Name");
    upper->Modifier = Modifier::ToUppercase;
    auto* ratio = Add<SeenText>("ratio", "Ratio");
    ratio->Format = "{0:F2}元";
    Go();
    model->_privateLevelProperty.SetValue(12, false);
    model->_privateNameProperty.SetValue(std::string("vip"), false);
    model->_privateRatioProperty.SetValue(0.5f, false);
    // A binding without a property still applies one empty text at start, which clears whatever
    // the label held.
    EXPECT_EQ(missing->seen, (std::vector<std::string>{""}));
    EXPECT_EQ(level->seen, (std::vector<std::string>{"第 0 关", "第 12 关"}));
    EXPECT_EQ(upper->seen.back(), "VIP");
    EXPECT_EQ(ratio->seen.back(), "0.50元");
}

TEST_F(BindingTest, LocalizeFormatWithoutAHook) {
    struct Case {
        std::string in, out;
    };
    // Without a hook a key is replaced by its own text. Two dollar signs make one plain sign, so
    // in the fourth case the first two give a dollar and the rest is the key x. A key that is not
    // closed is dropped along with its sign, and placeholders are left for the later formatting.
    const Case cases[] = {
        {"$Level$ {0}", "Level {0}"},
        {"cost $$5", "cost $5"},
        {"a $b", "a "},
        {"$$$x$", "$x"},
        {"no keys", "no keys"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextBinding::LocalizeFormat(c.in, nullptr), c.out) << c.in;
    // The hook gets the key without its dollar signs.
    auto upper = [](const std::string& k) { return "<" + k + ">"; };
    EXPECT_EQ(TextBinding::LocalizeFormat("$Title$: {0}", upper), "<Title>: {0}");
}

TEST_F(BindingTest, CompositeFormatting) {
    EXPECT_EQ(TextBinding::FormatValue("{0}", TextValue{int64_t{-7}}), "-7");
    // Doubled braces are literal ones: the outer pairs give one brace on either side and the inner
    // {0} is the placeholder.
    EXPECT_EQ(TextBinding::FormatValue("{{{0}}}", TextValue{std::string("x")}), "{x}");
    EXPECT_EQ(TextBinding::FormatValue("{0:D3}", TextValue{int64_t{7}}), "007");
    EXPECT_EQ(TextBinding::FormatValue("{0:N0}", TextValue{1234567.0}), "1,234,567");
    EXPECT_EQ(TextBinding::FormatValue("{0}", TextValue{0.25}), "0.25");
    // An empty value formats as an empty text, and the text around it stays.
    EXPECT_EQ(TextBinding::FormatValue("[{0}]", TextValue{}), "[]");
}

TEST_F(BindingTest, NumericWritesTruncateTowardZero) {
    struct Case {
        Property<>* property;
        double value;
        double stored;
    };
    // Each row writes and then reads back the same property, so rows may share one. Integers lose
    // their fraction, and values too large for the small kinds keep their low bits: 70000 becomes
    // 4464 and 258 becomes 2. The float row expects 0.1 with float precision, which is not the
    // double 0.1.
    const Case cases[] = {
        {&model->_privateLevelProperty, 2.9, 2},
        {&model->_privateLevelProperty, -2.9, -2},
        {&model->_privateCoinsProperty, -7.5, -7},
        {&model->_privateSmallProperty, 70000.0, 70000 - 65536},  // the low 16 bits of 70000
        {&model->_privateTinyProperty, 258.0, 2},
        {&model->_privateRatioProperty, 0.1, static_cast<double>(0.1f)},
        {&model->_privateRateProperty, 0.1, 0.1},
    };
    for (const auto& c : cases) {
        BaseBinding::SetNumericValue(c.property, c.value);
        EXPECT_EQ(BaseBinding::GetNumericValue(c.property), c.stored) << c.value;
    }
    BaseBinding::SetNumericValue(&model->_privateNameProperty, 3);
    EXPECT_FALSE(model->_privateNameProperty.GetValue().has_value()) << "other kinds are left alone";
}

TEST_F(BindingTest, TextWritesParseIntoTheNumberKind) {
    BaseBinding::SetTextValue(&model->_privateLevelProperty, "42");
    EXPECT_EQ(model->_privateLevelProperty.GetValue(), 42);
    // The whole text must be a number; the leading 4 alone is not taken.
    BaseBinding::SetTextValue(&model->_privateLevelProperty, "4x");
    EXPECT_EQ(model->_privateLevelProperty.GetValue(), 42) << "a text that does not parse changes nothing";
    BaseBinding::SetTextValue(&model->_privateRateProperty, "2.5");
    EXPECT_EQ(model->_privateRateProperty.GetValue(), 2.5);
    // For a text property nothing is parsed or trimmed, so the blanks stay.
    BaseBinding::SetTextValue(&model->_privateNameProperty, "  kept as is ");
    EXPECT_EQ(model->_privateNameProperty.GetValue(), std::string("  kept as is "));
}

TEST_F(BindingTest, KindsAFamilyDoesNotAcceptAreLogged) {
    engine::LogCapture capture;
    // Three properties that exist but have the wrong kind, which is a different failure from a
    // path that leads nowhere. The processed path is therefore filled in and appears in the
    // messages.
    auto* text = Add<SeenText>("t", "Open");
    auto* number = Add<SeenNumber>("n", "Name");
    auto* index = Add<SeenIndex>("i", "Name");
    Go();
    EXPECT_FALSE(text->IsPropertyFound);
    EXPECT_FALSE(number->IsPropertyFound);
    EXPECT_FALSE(index->IsPropertyFound);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error,
                                 "path: Open, processedPath : _privateOpenProperty Property Found But Not UIBinding "
                                 "Property Property<Boolean>"));
    // Text and numeric bindings put different spacing around path and processedPath, so each
    // message is compared in its own form.
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error,
                                 "path : Name , processedPath : _privateNameProperty Property Found But Not UIBinding "
                                 "Property Property<String>"));
    EXPECT_EQ(capture.Count("Property Found But Not UIBinding Property"), 2) << "index bindings stay silent";
}

TEST_F(BindingTest, OwnWritesAreNotEchoedUnlessForced) {
    auto* b = Add<SeenNumber>("n", "Level");
    Go();
    // 7.9 is stored as 7, so the view may now differ from the model. Even so the change is not
    // sent back, which keeps a control from being reset while the user is working it.
    b->SetValue(7.9);
    EXPECT_EQ(model->_privateLevelProperty.GetValue(), 7);
    EXPECT_EQ(b->seen, (std::vector<double>{0})) << "the binding's own write is not shown back";
    // The flag is raised by hand to imitate a write in progress; the true passed to SetValue is
    // what lets the 8 through.
    b->IgnoreChanges = true;
    model->_privateLevelProperty.SetValue(8, true);
    b->IgnoreChanges = false;
    EXPECT_EQ(b->seen, (std::vector<double>{0, 8})) << "a forced change passes";
}

TEST_F(BindingTest, CollectionBindingReplaysExistingItemsAndFollowsChanges) {
    // Added before the binding exists, so they can reach it only by being replayed as inserts, in
    // order, at start.
    for (const char* t : {"a", "b", "c"}) model->cards.Add(std::make_shared<Card>(t));
    auto* list = Add<SeenList>("list", "CardCollection");
    Go();
    EXPECT_EQ(list->ProcessedPath, "_privateCardCollection");
    EXPECT_EQ(list->seen, (std::vector<std::string>{"insert 0 a", "insert 1 b", "insert 2 c"}));
    list->seen.clear();
    model->cards.Insert(std::make_shared<Card>("d"), 0);
    // After the insert the order is d, a, b, c, so position 1 is a. The event carries just the
    // position, so a view has to keep its rows in the same order as the collection.
    model->cards.Remove(1);
    model->cards.Clear();
    EXPECT_EQ(list->seen, (std::vector<std::string>{"insert 0 d", "remove 1", "clear"}));
    list->seen.clear();
    // Unbinding tells the view to drop its rows, even though the collection is already empty.
    list->Unbind();
    EXPECT_EQ(list->seen, (std::vector<std::string>{"clear"}));
    model->cards.Add(std::make_shared<Card>("e"));
    EXPECT_EQ(list->seen.size(), 1u) << "unbound: no more events";
}

TEST_F(BindingTest, SliderTakesTheViewValueFirst) {
    auto* s = Add<SliderLike>("slider", "Level");
    s->Direction = BindingDirection::TwoWay;
    s->InitialValue = BindingInitialValue::TakeFromView;
    s->MaxPath = "Max";  // 0 … 10
    s->view = 0.5;
    // A value the slider must overwrite at start: with TakeFromView the view's position wins, and
    // 0.5 of the range 0 to 10 is 5. If the model won, this would stay 9 and a position of 0.9
    // would be applied.
    model->_privateLevelProperty.SetValue(9, false);
    Go();
    EXPECT_EQ(model->_privateLevelProperty.GetValue(), 5) << "the view's 0.5 of 0…10 went into the model";
    EXPECT_TRUE(s->applied.empty()) << "the model's initial value was ignored";
    model->_privateLevelProperty.SetValue(2, false);
    ASSERT_EQ(s->applied.size(), 1u);
    // Toward the view the value is divided by the range: 2 of 10 is 0.2.
    EXPECT_DOUBLE_EQ(s->applied[0], 0.2);
    // Imitates the user moving the slider. Nothing reports the move, so it reaches the model when
    // the next frame polls the view.
    s->view = 0.8;
    app.Step(1.0 / 60);
    EXPECT_EQ(model->_privateLevelProperty.GetValue(), 8) << "view changes are polled every frame";
}

TEST_F(BindingTest, WorkerThreadChangesReachTheViewInTheNextFrame) {
    auto* b = Add<SeenText>("label", "Name");
    Go();
    std::thread worker([&] { model->_privateNameProperty.SetValue(std::string("来自后台"), false); });
    // The join guarantees that the change is finished, so the check after it shows an update that
    // is waiting and not one that has yet to happen. It also makes reading the list here free of a
    // race with the worker.
    worker.join();
    EXPECT_EQ(b->seen, (std::vector<std::string>{""})) << "not applied on the worker";
    app.Step(1.0 / 60);
    EXPECT_EQ(b->seen, (std::vector<std::string>{"", "来自后台"}));
}

TEST_F(BindingTest, DestroyedBindingIgnoresQueuedUpdates) {
    auto* b = Add<SeenText>("label", "Name");
    Go();
    std::thread worker([&] { model->_privateNameProperty.SetValue(std::string("x"), false); });
    worker.join();
    // The update is already queued when the binding is destroyed, so the next frame must run it
    // without touching the dead object. From here b may not be used, and the test looks at the
    // property's listeners instead.
    engine::DestroyImmediate(b);
    app.Step(1.0 / 60);
    EXPECT_EQ(model->_privateNameProperty.OnChange.Count(), 0) << "unbound at destruction";
}

TEST_F(BindingTest, CommandBindingsFindTheirMethods) {
    auto* buy = Add<ActionBinding>("buy", "Buy");
    auto* twice = Add<ActionBinding>("twice", "Twice");
    engine::LogCapture capture;
    Go();
    ASSERT_TRUE(buy->Action);
    buy->Action();
    EXPECT_EQ(model->buys, 1);
    // Two methods carry this name, so the binding gets no action instead of an arbitrary one of
    // the two.
    EXPECT_FALSE(twice->Action);
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "Failed to find Action Twice\n"));
}

TEST_F(BindingTest, ParameterActionsConvertTheirArguments) {
    struct Taker : ComponentContext {
        // Defined inside the class because C++ does not allow a member of a local class to be
        // defined outside it.
        static const TypeInfo& StaticType() {
            static const auto t = TypeInfo::Make<Taker, ComponentContext>("Taker").Method("Take", &Taker::Take);
            return t;
        }
        const TypeInfo& Type() const override { return StaticType(); }
        engine::meta::Args got;
        void Take(const engine::meta::Args& a) { got = a; }
    };
    auto* taker = tree->AddComponent<Taker>();
    // Replaced before Go, because the root hands out its context when the tree is attached.
    root->DefaultContext = taker;
    auto* b = Add<ParamsActionBinding>("btn", "Take");
    b->Params = {{SupportType::Int, "12"}, {SupportType::Float, "0.5"}, {SupportType::String, "签"},
                 {SupportType::Vector3, "(1,2,3)"}, {SupportType::Int, "x"}};
    engine::LogCapture capture;
    Go();
    ASSERT_TRUE(b->Action);
    // Args was filled from Params when the binding was made: each text is converted to its
    // declared type. The any_cast calls below throw on another type, so they check the type as
    // well as the value.
    b->Action(b->Args);
    ASSERT_EQ(taker->got.size(), 5u);
    EXPECT_EQ(std::any_cast<int32_t>(taker->got[0]), 12);
    EXPECT_EQ(std::any_cast<float>(taker->got[1]), 0.5f);
    EXPECT_EQ(std::any_cast<std::string>(taker->got[2]), "签");
    EXPECT_EQ(std::any_cast<engine::Vector3>(taker->got[3]), engine::Vector3(1, 2, 3));
    EXPECT_EQ(std::any_cast<int32_t>(taker->got[4]), 0) << "a text that is no number gives 0";
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "\"x\" is not an Int32"));
    // Params still lists five entries, so a rebind that filled Args from it again would give 5 and
    // not 1.
    b->SetParams({std::any(std::string("given"))});
    b->UpdateBinding();
    ASSERT_EQ(b->Args.size(), 1u) << "arguments set by code survive a new bind";
}

// ---------------------------------------------------------------- the model view cache

TEST_F(BindingTest, ModelViewCachesNoneAndPartitionsByPrefix) {
    Go();
    EXPECT_EQ(root->FindProperty("Later", ""), nullptr);
    // The property now exists, but the earlier search that found nothing is remembered for this
    // path.
    model->_privateLaterProperty = std::make_unique<Property<std::string>>();
    EXPECT_EQ(root->FindProperty("Later", ""), nullptr) << "a stored none is returned without searching";
    // The prefix is part of the cache key, so nothing is stored for this path under 3 and a real
    // search runs. Rows of a list use different prefixes in the same way.
    root->CachePathPrefix = 3;
    EXPECT_EQ(root->FindProperty("Later", ""), model->_privateLaterProperty.get()) << "another partition";
    root->CachePathPrefix = -1;
    // Under -1 the old empty result would still be returned, so code that creates a property late
    // has to clear the cache before it can be found.
    root->ClearCache();
    EXPECT_EQ(root->FindProperty("Later", ""), model->_privateLaterProperty.get());
    EXPECT_EQ(root->FindCollection("CardCollection"), &model->cards);
    EXPECT_TRUE(root->FindAction("Buy"));
    EXPECT_FALSE(root->FindFunc("Buy")) << "a method of another shape is an error, not a match";
}

TEST_F(BindingTest, ModelViewFailuresAreLoggedAndNotCached) {
    Go();
    engine::LogCapture capture;
    // Unlike a property that is not there, a failed method lookup is not stored: the second call
    // searches and logs again.
    EXPECT_FALSE(root->FindAction("Twice"));
    EXPECT_FALSE(root->FindAction("Twice"));
    EXPECT_EQ(capture.Count("Failed to find Action Twice\n"), 2) << "the failure is retried";
    EXPECT_FALSE(root->FindParamsAction("Buy"));
    EXPECT_TRUE(capture.Contains("Failed to find Action Buy\n"));
    // Without a context there is nothing to search, and the lookup gives null instead of failing.
    root->Context = nullptr;
    EXPECT_EQ(root->FindProperty("Open", ""), nullptr);
}

TEST_F(BindingTest, PagePropertyThatIsNotCreatedYetResolvesToNoneSilently) {
    engine::LogCapture capture;
    // Asked on the model itself, past the root's cache and without attaching the tree. The field
    // is registered but its pointer is null, which is a normal state and logs nothing.
    EXPECT_EQ(model->FindProperty("Later", ""), nullptr);
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(BindingTest, PositionBindingScalesAndOffsets) {
    auto* p = Add<PositionBinding>("dot", "Spot");
    p->Space = 1;
    p->Scale = {2, 2, 1};
    p->Offset = {10, 0, 0};
    Go();
    model->_privateSpotProperty.SetValue(engine::Vector3(5, 6, 0), false);
    // Scaled first, then moved: 5 × 2 + 10 = 20 and 6 × 2 = 12. The other order would give 30 for
    // x. The element is found through live because the tree was given away in Go.
    EXPECT_EQ(live->Find("dot")->LocalPosition(), engine::Vector3(20, 12, 0));
}

TEST_F(BindingTest, ActiveBindingSwitchesItsElement) {
    auto* a = Add<ActiveBinding>("badge", "Open");
    Go();
    EXPECT_FALSE(a->element()->ActiveSelf());
    // The binding sits on the element it has just switched off. It must keep listening while
    // inactive, or nothing could switch the element on again.
    model->_privateOpenProperty.SetValue(true, false);
    EXPECT_TRUE(a->element()->ActiveSelf());
}

TEST_F(BindingTest, HierarchyTextsAndParentComponents) {
    engine::Element* a = engine::Element::Create("A", tree.get());
    engine::Element* b = engine::Element::Create("B", a);
    EXPECT_EQ(Utils::GetDisplayHierarchy(b), "Shop\\A\\B");
    EXPECT_EQ(Utils::GetDisplayHierarchy(nullptr), "null");
    // The search climbs past A, which has no such component, up to the root of the tree. From the
    // root itself there is no parent left, although the component is on it.
    EXPECT_EQ(Utils::GetParentComponent<RootModelView>(b), root);
    EXPECT_EQ(Utils::GetParentComponent<RootModelView>(tree.get()), nullptr) << "the element itself is not searched";
}

TEST_F(BindingTest, ItemModelViewBindsItsSubtreeToTheItem) {
    auto row = engine::Element::Create("Row", tree.get());
    auto* view = row->AddComponent<ItemModelView>();
    auto* text = engine::Element::Create("Label", row)->AddComponent<SeenText>();
    text->Path = "Title";
    engine::Element* hiddenElement = engine::Element::Create("Hidden", row);
    // Switched off before it is bound, to show that the search for bindings below the row also
    // reaches inactive elements.
    hiddenElement->SetActive(false);
    auto* hidden = hiddenElement->AddComponent<SeenText>();
    hidden->Path = "Title";
    Go();
    // These items live on the stack and end with the test body, before TearDown runs, so its
    // unload would come too late for views that still point at them.
    Card first("一"), second("二");
    view->SetContext(&first, 4);
    EXPECT_EQ(view->CachedBindings.size(), 2u) << "inactive bindings too";
    EXPECT_EQ(first.ItemModelView, view);
    EXPECT_EQ(view->CachePathPrefix, 4);
    EXPECT_EQ(text->seen.back(), "一");
    EXPECT_EQ(hidden->seen.back(), "一");
    // The same row now shows another item, as when a list reuses its rows. The bindings have to
    // leave the first item before they bind to the second, which the change to the first one below
    // checks.
    view->SetContext(&second, 5);
    EXPECT_EQ(text->seen.back(), "二");
    first._privateTitleProperty.SetValue(std::string("旧"), false);
    EXPECT_EQ(text->seen.back(), "二") << "the old item is no longer shown";
    // Switches the bindings of the row off and on as components; the item stays set.
    view->DisableBinding();
    EXPECT_FALSE(text->Enabled());
    view->EnableBinding();
    EXPECT_TRUE(text->Enabled());
    scenes.UnloadActiveScene();  // the views go before the items they show
}
