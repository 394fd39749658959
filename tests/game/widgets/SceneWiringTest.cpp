/*
 * Checks how components hand control to each other through events, both from listeners added in
 * code and from calls listed in scene files as a target and a method name. Most cases load a
 * fixture scene, fire an event by calling Do, Invoke or a setter, step time where a tween has to
 * finish, and then read which elements are active. The probe component stands at the receiving end
 * where the argument passed matters. The remaining cases feed in faulty wiring and compare the
 * reported text. The fixture class points the content root, which outlives a single test, at the
 * fixture folder and sets it again afterwards.
 */
#include "WidgetTestScene.h"

#include "engine/base/Log.h"
#include "engine/gui/Selectable.h"
#include "engine/scene/SceneEvent.h"
#include "engine/scene/SceneFile.h"
#include "game/widgets/DoShowAndHiden.h"
#include "game/widgets/TweenScale.h"

#include <string>
#include <vector>

namespace {

// Records what wired events hand to it.
struct WiringProbe : engine::Component {
    // The function-local static builds the type entry once, on first use. The names given to
    // Method are what a scene file's "method" is matched against, so renaming a string here breaks
    // the fixture that wires it. Seen takes the argument list while Ping takes nothing, which
    // covers both kinds of wired method.
    static const engine::meta::TypeInfo& StaticType() {
        static const auto t = engine::meta::TypeInfo::Make<WiringProbe, engine::Component>("WiringProbe")
                                  .Method("Seen", &WiringProbe::Seen)
                                  .Method("Ping", &WiringProbe::Ping);
        return t;
    }
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, and it
    // matches the stored type exactly: a double would be recorded as "?", not as a number. Four
    // characters of to_string keep two decimals for values from 0 up to below 10, so 0.5 becomes
    // "0.500000" and then "0.50".
    void Seen(const engine::meta::Args& args) {
        if (args.size() != 1) seen.push_back("?");
        else if (auto* b = std::any_cast<bool>(&args[0])) seen.push_back(*b ? "on" : "off");
        else if (auto* f = std::any_cast<float>(&args[0])) seen.push_back(std::to_string(*f).substr(0, 4));
        else seen.push_back("?");
    }
    void Ping() { seen.push_back("ping"); }
    std::vector<std::string> seen;
};

class SceneWiringTest : public widget_test::WidgetScene {
protected:
    void SetUp() override {
        WidgetScene::SetUp();
        // The probe has to be registered before WiredInputs is loaded, because the loader knows
        // component types by their registered names.
        engine::ComponentRegistry::Register<WiringProbe>();
        engine::SceneFiles::SetContentRoot(TQ_SOURCE_DIR "/tests/game/widgets/fixtures");
    }
    // The content root is set through a static call and so carries over into later tests; this
    // points it at the shipped content again.
    void TearDown() override { engine::SceneFiles::SetContentRoot(TQ_CONTENT_DIR); }
};

TEST_F(SceneWiringTest, DoShowsAndHidesSkippingEmptyEntriesThenCompletes) {
    engine::Element* root = Make("Root");
    engine::Element* a = Make("A", root);
    engine::Element* b = Make("B", root);
    a->SetActive(false);
    auto* d = root->AddComponent<DoShowAndHiden>();
    // The null comes last in one list and first in the other, so the switch has to carry on past
    // an empty entry as well as stop cleanly after one.
    d->Shows = {a, nullptr};
    d->Hidens = {nullptr, b};
    int done = 0;
    d->onComplete.AddListener([&] {
        EXPECT_TRUE(a->ActiveSelf()) << "the switch is done before onComplete";
        ++done;
    });
    d->Do();
    EXPECT_TRUE(a->ActiveSelf());
    EXPECT_FALSE(b->ActiveSelf());
    EXPECT_EQ(done, 1);
}

// DoShowAndHiden.Do → shows the badge and calls its TweenScale.Play → at its end the tween
// calls Done's DoShowAndHiden.Do → the tick shows.
TEST_F(SceneWiringTest, EventsWiredInTheSceneFileCallMethodsOfOtherComponents) {
    ASSERT_EQ(scenes.LoadSceneImmediate("WiredWidgets"), "");
    engine::Element* root = scenes.ActiveScene().Find("WiredWidgets");
    ASSERT_NE(root, nullptr);
    auto* sw = root->GetComponent<DoShowAndHiden>();
    auto* pop = root->Find("Badge")->GetComponent<TweenScale>();
    ASSERT_EQ(sw->onComplete.Calls().size(), 1u);
    EXPECT_EQ(sw->onComplete.Calls()[0].target, pop) << "the first component with the method";
    // An empty entry in the file keeps its slot as a null pointer instead of being dropped, so the
    // indexes match the file.
    EXPECT_EQ(sw->Shows, (std::vector<engine::Element*>{root->Find("Badge"), nullptr}));
    EXPECT_TRUE(engine::CheckWiring(root).empty());

    sw->Do();
    EXPECT_TRUE(root->Find("Badge")->ActiveSelf());
    EXPECT_FALSE(root->Find("Box")->ActiveSelf());
    // Straight after Do the tick is still hidden, because it waits for the tween's end. The six
    // steps below must cover the tween's whole duration in the fixture; a longer one there needs
    // more steps here.
    EXPECT_FALSE(root->Find("Done/Tick")->ActiveSelf());
    Steps(6);
    EXPECT_TRUE(root->Find("Done/Tick")->ActiveSelf()) << "the tween's end called Done's switch";
}

TEST_F(SceneWiringTest, ACopyCallsIntoTheCopy) {
    ASSERT_EQ(scenes.LoadSceneImmediate("WiredWidgets"), "");
    engine::Element* root = scenes.ActiveScene().Find("WiredWidgets");
    engine::Element* copy = engine::Instantiate(root);
    ASSERT_NE(copy, nullptr);
    auto* sw = copy->GetComponent<DoShowAndHiden>();
    // Compares pointers, not names: the original has a Badge too, and a reference left pointing at
    // it would look right by name while driving the wrong tree.
    EXPECT_EQ(sw->onComplete.Calls()[0].target, copy->Find("Badge")->GetComponent<TweenScale>());
    EXPECT_EQ(sw->Shows[0], copy->Find("Badge"));
    EXPECT_EQ(sw->Hidens[0], copy->Find("Box"));
    sw->Do();
    Steps(6);
    EXPECT_TRUE(copy->Find("Done/Tick")->ActiveSelf());
    EXPECT_FALSE(root->Find("Done/Tick")->ActiveSelf()) << "the original is untouched";
}

TEST_F(SceneWiringTest, AWiredMethodThatDoesNotExistIsReportedAndLoggedWhenFired) {
    // Replaces the root chosen in SetUp for this test alone; TearDown resets it either way.
    engine::SceneFiles::SetContentRoot(TQ_SOURCE_DIR "/tests/game/widgets/fixtures/bad-wiring");
    // Load hands back a detached tree owned by the result, so the wiring can be examined before
    // the tree joins a scene. An unknown method does not fail the load; it comes out of
    // CheckWiring instead.
    engine::SceneLoad load = engine::SceneFiles::Load("BadWiring", &scenes);
    ASSERT_TRUE(load) << load.error;
    auto problems = engine::CheckWiring(load.root.get());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].element, "BadWiring/Badge");
    EXPECT_EQ(problems[0].member, "TweenScale.onComplete");
    EXPECT_EQ(problems[0].problem, "DoShowAndHiden has no method \"Dq\"");

    // Ownership moves to the scene here and load.root is empty afterwards, so the rest of the test
    // goes through the returned pointer.
    engine::Element* live = scenes.ActiveScene().AddRoot(std::move(load.root));
    auto* pop = live->Find("Badge")->GetComponent<TweenScale>();
    int codeListener = 0;
    pop->onComplete.AddListener([&] { ++codeListener; });
    pop->onComplete.Invoke();  // logs, and goes on
    EXPECT_EQ(codeListener, 1);
}

TEST_F(SceneWiringTest, TogglesAndSlidersCallWiredMethodsWithTheirValue) {
    ASSERT_EQ(scenes.LoadSceneImmediate("WiredInputs"), "");
    engine::Element* root = scenes.ActiveScene().Find("WiredInputs");
    auto* probe = root->GetComponent<WiringProbe>();
    auto* toggle = root->Find("Music")->GetComponent<engine::gui::Toggle>();
    auto* slider = root->Find("Volume")->GetComponent<engine::gui::Slider>();
    // The code listener writes into the same list as the wired methods, which makes their relative
    // order visible.
    toggle->onValueChanged.AddListener([&](bool) { probe->seen.push_back("code"); });
    toggle->SetIsOn(true);
    // Adds no entry. The toggle's single notified change yields "code", "on" and "ping", and the
    // slider then adds "0.50", which makes the four entries expected below.
    toggle->SetIsOnWithoutNotify(false);
    slider->SetValue(0.5f);
    EXPECT_EQ(probe->seen, (std::vector<std::string>{"code", "on", "ping", "0.50"}))
        << "code listeners first; a method with arguments gets the value, one without is called without";
    EXPECT_TRUE(engine::CheckWiring(root).empty());
}

// The json must be valid JSON with faulty wiring inside, since a syntax error would throw in the
// test body before the loader is reached. The expected text is matched as a substring, so a case
// may leave out the leading path.
struct BadCall {
    const char* json;
    const char* expected;
};

class SceneWiringFormatTest : public SceneWiringTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(SceneWiringFormatTest, MalformedWiringFailsTheLoadWithItsPlace) {
    const auto data = nlohmann::json::parse(GetParam().json);
    // The path is just a label for messages here, as the data is already in memory; the first case
    // checks that it opens the error.
    engine::SceneLoad load = engine::SceneFiles::Parse(data, "scenes/Inline.json", &scenes);
    EXPECT_FALSE(load);
    EXPECT_NE(load.error.find(GetParam().expected), std::string::npos) << load.error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SceneWiringFormatTest,
    ::testing::Values(
        BadCall{R"({"name": "P", "components": [{"type": "DoShowAndHiden", "onComplete": {"target": "."}}]})",
                "scenes/Inline.json: P: DoShowAndHiden.onComplete: expected a list of calls"},
        BadCall{R"({"name": "P", "components": [{"type": "DoShowAndHiden", "onComplete": [{"target": "."}]}]})",
                "P: DoShowAndHiden.onComplete: call 0: needs a \"method\" name"},
        BadCall{R"({"name": "P", "components": [{"type": "DoShowAndHiden", "onComplete": [{"target": "Nope", "method": "Do"}]}]})",
                "P: DoShowAndHiden.onComplete: no element at \"Nope\""},
        BadCall{R"({"name": "P", "components": [{"type": "DoShowAndHiden", "onComplete": [{"target": ".:TweenScale", "method": "Do"}]}]})",
                "element \".\" has no component TweenScale"},
        BadCall{R"({"name": "P", "components": [{"type": "DoShowAndHiden", "Shows": ["Nope"]}]})",
                "P: DoShowAndHiden.Shows: no element at \"Nope\""},
        BadCall{R"({"name": "P", "components": [{"type": "DoShowAndHiden", "onComplete": [{"target": ".", "method": "Do", "arg": 1}]}]})",
                "call 0: unknown key \"arg\""}));

}  // namespace
