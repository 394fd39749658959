/*
 * Follows what a SceneRoot does with elements over time: which singleton is current, when a
 * requested scene replaces the old one, what survives the change, and what is torn down at the
 * end. The tests step frames by hand and read the order of events from the shared Probe log.
 * Creating an element needs a current SceneRoot, so every test sets one up before its first
 * element.
 */
#include "TestComponents.h"

#include "engine/base/Log.h"
#include "engine/scene/SceneFile.h"

#include <gtest/gtest.h>

using namespace engine;
using scene_test::Calls;
using scene_test::Probe;

namespace {

// Stores what Instance() returns during its own Awake, which lets a test see that the instance was
// registered before Awake ran. It is added from code only, so it needs no entry in the component
// registry.
class AudioHub : public SingletonComponent<AudioHub> {
public:
    static const meta::TypeInfo& StaticType() {
        static const auto type = meta::TypeInfo::Make<AudioHub, Component>("AudioHub");
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
    AudioHub* seenInAwake = nullptr;

protected:
    void Awake() override { seenInAwake = Instance(); }
};

// Holds no App or SceneRoot, because several tests end their lifetime in the middle and check what
// happens then.
class SceneRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene_test::RegisterTestComponents();
        SceneFiles::SetContentRoot(TQ_SCENE_FIXTURES);
        Calls().clear();
    }
    void TearDown() override { SceneFiles::SetContentRoot(TQ_CONTENT_DIR); }
};

TEST_F(SceneRootTest, SingletonIsTheLastLiveInstance) {
    App app;
    SceneRoot scenes(app);
    EXPECT_EQ(AudioHub::Instance(), nullptr);
    Element* a = Element::Create("a");
    auto* first = a->AddComponent<AudioHub>();
    EXPECT_EQ(AudioHub::Instance(), first);
    EXPECT_EQ(first->seenInAwake, first) << "registered before Awake";
    Element* b = Element::Create("b");
    auto* second = b->AddComponent<AudioHub>();
    EXPECT_EQ(AudioHub::Instance(), second);
    DestroyImmediate(a);
    EXPECT_EQ(AudioHub::Instance(), second) << "destroying an older one keeps the current one";
    // Destroy only marks the element: the instance is still current on the next line and is gone
    // after the step. DestroyImmediate above takes effect at once.
    Destroy(b);
    EXPECT_EQ(AudioHub::Instance(), second);
    app.Step(0.005);
    EXPECT_EQ(AudioHub::Instance(), nullptr);

    // A detached tree (a template) does not register.
    auto templ = Element::CreateDetached("t");
    templ->AddComponent<AudioHub>();
    EXPECT_EQ(AudioHub::Instance(), nullptr);
}

TEST_F(SceneRootTest, LoadSceneSwapsAtTheEndOfTheFrameAndKeepsPersistentElements) {
    App app;
    SceneRoot scenes(app);
    ASSERT_EQ(scenes.LoadSceneImmediate("Managers"), "");
    Element* managers = scenes.ActiveScene().Find("Managers");
    // Moves the same element from the active scene to the persistent one. The active scene is left
    // with no roots, and the pointer stays valid through the loads that follow.
    scenes.DontDestroyOnLoad(managers);
    EXPECT_EQ(scenes.ActiveScene().RootCount(), 0u);
    EXPECT_EQ(scenes.PersistentScene().Find("Managers"), managers);

    ASSERT_EQ(scenes.LoadSceneImmediate("Page"), "");
    Element* page = scenes.ActiveScene().Find("Page");
    ASSERT_NE(page, nullptr);
    Calls().clear();

    // Asked for from inside an Update: the old page keeps running to the end of the frame.
    auto* trigger = page->AddComponent<Probe>();
    trigger->tag = "trigger";
    // Keeps Update and LateUpdate out of the log. The hook below still gets them, because Probe
    // runs it whether or not the call is recorded.
    trigger->logUpdates = false;
    std::string result = "not called";
    bool pageAliveInLateUpdate = false;
    // The first Update sets result to the return value of LoadScene, so the guard lets the request
    // through once. The locals are captured by reference and must outlive the Probe, whose
    // OnDestroy also reaches this hook.
    trigger->onCall = [&](Probe&, const std::string& call) {
        if (call == "Update" && result == "not called") result = scenes.LoadScene("Second");
        if (call == "LateUpdate") pageAliveInLateUpdate = scenes.ActiveScene().Find("Page") != nullptr;
    };
    app.Step(0.005);
    EXPECT_EQ(result, "");
    EXPECT_TRUE(pageAliveInLateUpdate);
    EXPECT_EQ(scenes.ActiveScene().Name(), "Second");
    EXPECT_EQ(scenes.ActiveScene().Find("Page"), nullptr);
    ASSERT_NE(scenes.ActiveScene().Find("Second"), nullptr);
    EXPECT_EQ(scenes.PersistentScene().Find("Managers"), managers) << "kept across scene changes";
    const auto& log = Calls();
    // An entry that is absent gives log.size(). If "second:Awake" were missing, the first
    // comparison below would still pass, so the second one checks that it was really logged.
    auto pos = [&](const std::string& s) { return std::find(log.begin(), log.end(), s) - log.begin(); };
    EXPECT_LT(pos("trigger:OnDestroy"), pos("second:Awake")) << "old scene goes before the new one wakes";
    EXPECT_LT(pos("second:Awake"), static_cast<long>(log.size()));

    // A failed load changes nothing.
    EXPECT_NE(scenes.LoadScene("Missing"), "");
    // Steps a frame to give a wrongly queued swap the chance to happen before the name is checked.
    app.Step(0.005);
    EXPECT_EQ(scenes.ActiveScene().Name(), "Second");
}

TEST_F(SceneRootTest, DestroyingTheRootDestroysEverything) {
    App app;
    {
        SceneRoot scenes(app);
        Element* a = Element::Create("a");
        // AddComponent has already run Awake when the tag is set, so that call is logged under the
        // default "probe". Clearing the log below drops it.
        a->AddComponent<Probe>()->tag = "a";
        Element* p = Element::Create("p");
        p->AddComponent<Probe>()->tag = "p";
        scenes.DontDestroyOnLoad(p);
        Calls().clear();
    }
    // Fixes the order of teardown: the active scene goes before the persistent one, and each
    // component gets OnDisable before OnDestroy.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a:OnDisable", "a:OnDestroy", "p:OnDisable", "p:OnDestroy"}));
    EXPECT_EQ(SceneRoot::Current(), nullptr);
    LogCapture capture;
    EXPECT_EQ(Element::Create("orphan"), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "no SceneRoot"));
    app.Step(0.005);  // no hooks left behind
}

TEST_F(SceneRootTest, AsAServiceOfTheApp) {
    {
        App app;
        SceneRoot& scenes = SceneRoot::Of(app);
        EXPECT_EQ(&SceneRoot::Of(app), &scenes);
        EXPECT_EQ(SceneRoot::Current(), &scenes);
        Element::Create("a")->AddComponent<Probe>()->tag = "a";
        app.Step(0.005);
        Calls().clear();
    }
    // The App has just gone out of scope, and that alone destroyed the SceneRoot it held, together
    // with its elements.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a:OnDisable", "a:OnDestroy"}));
    EXPECT_EQ(SceneRoot::Current(), nullptr);
}

}  // namespace
