/*
 * Steps an App by hand and compares the exact order of the life-cycle calls that Probe components
 * write to a shared log. Take() returns the lines logged so far and empties the log, so an
 * expectation covers just the steps since the previous Take(), and a bare Take() throws set-up
 * lines away. Through onCall a test runs its own code inside a callback, which is how creation and
 * destruction in the middle of a frame are exercised. Further tests cover moves between detached
 * and live trees, lookups, and routines and timers that are bound to an owner.
 */
#include "TestComponents.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

using namespace engine;
using scene_test::Calls;
using scene_test::Probe;

namespace {

class LifeCycle : public ::testing::Test {
protected:
    void SetUp() override { Calls().clear(); }
    // Runs before app and scenes are destroyed, so lines logged during their destruction are left
    // for the next SetUp to clear.
    void TearDown() override { Calls().clear(); }

    // The calls logged since the last Take().
    std::vector<std::string> Take() {
        // auto makes a copy of the log here; a reference would be emptied by the clear() that
        // follows.
        auto out = Calls();
        Calls().clear();
        return out;
    }

    App app;
    SceneRoot scenes{app};
};

using Log = std::vector<std::string>;

TEST_F(LifeCycle, OrderOfCallsOverFrames) {
    Element* root = Element::Create("Root");
    auto* a = root->AddComponent<Probe>();
    a->tag = "a";  // set after Awake: the Awake line carries the default tag
    EXPECT_EQ(Take(), (Log{"probe:Awake", "probe:OnEnable"}));

    Element* child = Element::Create("child", root);
    auto* b = child->AddComponent<Probe>();
    b->tag = "b";
    // Discards the Awake and OnEnable lines of b, which still carry the default tag.
    Take();

    // 0.03 s: one fixed step (0.02) in the first frame.
    app.Step(0.03);
    // Each phase runs through both components before the next phase begins, and Start comes ahead
    // of the first fixed step.
    EXPECT_EQ(Take(), (Log{"a:Start", "b:Start", "a:FixedUpdate", "b:FixedUpdate", "a:Update", "b:Update", "a:LateUpdate",
                           "b:LateUpdate"}));
    // 0.01 s: the accumulator reaches 0.04 → one more fixed step; Start is not repeated.
    app.Step(0.01);
    EXPECT_EQ(Take(), (Log{"a:FixedUpdate", "b:FixedUpdate", "a:Update", "b:Update", "a:LateUpdate", "b:LateUpdate"}));
    // Two fixed steps have used up the 0.04 s so far, so 0.005 s is not enough for another one.
    app.Step(0.005);
    EXPECT_EQ(Take(), (Log{"a:Update", "b:Update", "a:LateUpdate", "b:LateUpdate"})) << "no fixed step this frame";

    // The frames of 0.005 s from the last step on add up to 0.015 s by the end, below the fixed
    // step of 0.02, so no FixedUpdate line is expected in the rest of the test.
    a->SetEnabled(false);
    EXPECT_EQ(Take(), (Log{"a:OnDisable"}));
    app.Step(0.005);
    EXPECT_EQ(Take(), (Log{"b:Update", "b:LateUpdate"}));
    a->SetEnabled(true);
    EXPECT_EQ(Take(), (Log{"a:OnEnable"}));
    app.Step(0.005);
    EXPECT_EQ(Take(), (Log{"b:Update", "a:Update", "b:LateUpdate", "a:LateUpdate"})) << "re-enabled components run last";
}

TEST_F(LifeCycle, InactiveElementCreatesButDoesNotEnable) {
    Element* root = Element::Create("Root");
    Element* hidden = Element::Create("hidden", root);
    // Set before the grandchild gets its component, so the Probe wakes under an inactive ancestor:
    // Awake needs a live tree, not an active one.
    hidden->SetActive(false);
    Element* inner = Element::Create("inner", hidden);
    auto* p = inner->AddComponent<Probe>();
    EXPECT_EQ(Take(), (Log{"probe:Awake"}));
    EXPECT_TRUE(p->IsAwake());
    EXPECT_FALSE(p->IsActiveAndEnabled());

    app.Advance(0.1);
    EXPECT_EQ(Take(), Log{});
    EXPECT_EQ(p->updates, 0);

    // Disabled components stay off when the element comes on.
    auto* off = inner->AddComponent<Probe>();
    off->tag = "off";
    off->SetEnabled(false);
    Take();

    hidden->SetActive(true);
    // A single line, because the second Probe on the same element has its own flag off.
    EXPECT_EQ(Take(), (Log{"probe:OnEnable"}));
    app.Step(0.005);
    // Start was held back while the element was inactive and comes in the first frame after
    // enabling.
    EXPECT_EQ(Take(), (Log{"probe:Start", "probe:Update", "probe:LateUpdate"}));

    // Deactivating an ancestor disables, its own flag keeps the child active-self.
    root->SetActive(false);
    EXPECT_EQ(Take(), (Log{"probe:OnDisable"}));
    EXPECT_TRUE(inner->ActiveSelf());
    EXPECT_FALSE(inner->ActiveInHierarchy());
    root->SetActive(true);
    EXPECT_EQ(Take(), (Log{"probe:OnEnable"}));
    app.Step(0.005);
    EXPECT_EQ(Take(), (Log{"probe:Update", "probe:LateUpdate"})) << "Start runs once in a lifetime";
}

TEST_F(LifeCycle, ComponentAddedDuringUpdateStartsNextFrame) {
    Element* root = Element::Create("Root");
    auto* spawner = root->AddComponent<Probe>();
    spawner->tag = "spawner";
    Probe* spawned = nullptr;
    Take();
    // The check on spawned limits this to one new component; without it each Update would add
    // another. The log line is written before onCall runs, so "spawner:Update" precedes the
    // "probe:Awake" it causes.
    spawner->onCall = [&](Probe& self, const std::string& call) {
        if (call == "Update" && !spawned) {
            spawned = self.element()->AddComponent<Probe>();
            spawned->tag = "new";
        }
    };
    app.Step(0.005);
    app.Step(0.005);
    // The new Probe wakes and is enabled on the spot, but gets neither Start nor LateUpdate in
    // that frame. Its frame calls begin with the second Step, by then under the tag "new".
    EXPECT_EQ(Take(), (Log{"spawner:Start", "spawner:Update", "probe:Awake", "probe:OnEnable", "spawner:LateUpdate",
                           "new:Start", "spawner:Update", "new:Update", "spawner:LateUpdate", "new:LateUpdate"}));
}

TEST_F(LifeCycle, DestroyWaitsForTheEndOfTheFrame) {
    Element* root = Element::Create("Root");
    Element* victim = Element::Create("victim", root);
    Element* leaf = Element::Create("leaf", victim);
    auto* v = victim->AddComponent<Probe>();
    v->tag = "v";
    // Suppresses the per-frame lines, so the expected log holds just Start and the calls caused by
    // the destruction.
    v->logUpdates = false;
    auto* l = leaf->AddComponent<Probe>();
    l->tag = "l";
    l->logUpdates = false;
    auto* killer = root->AddComponent<Probe>();
    killer->tag = "killer";
    killer->logUpdates = false;
    bool stillThereInLateUpdate = false;
    Take();
    // With a single Step the Update branch runs once, while the victim is still present.
    // LateUpdate then records whether it can still be found later in that same frame.
    killer->onCall = [&](Probe& self, const std::string& call) {
        if (call == "Update") Destroy(self.element()->FindChild("victim"));
        if (call == "LateUpdate") stillThereInLateUpdate = self.element()->FindChild("victim") != nullptr;
    };
    app.Step(0.01);
    EXPECT_TRUE(stillThereInLateUpdate) << "Destroy keeps the element until the end of the frame";
    EXPECT_EQ(root->FindChild("victim"), nullptr);
    EXPECT_EQ(root->ChildCount(), 0u);
    // The whole subtree is disabled first and destroyed afterwards, parent before child in both
    // passes.
    EXPECT_EQ(Take(), (Log{"v:Start", "l:Start", "killer:Start", "v:OnDisable", "l:OnDisable", "v:OnDestroy", "l:OnDestroy"}));
    // Of the three enabled Probes two went with the victim, so the killer remains.
    EXPECT_EQ(scenes.EnabledCount(), 1u);
}

TEST_F(LifeCycle, DestroyImmediateRemovesAtOnce) {
    Element* list = Element::Create("list");
    for (int i = 0; i < 3; ++i) Element::Create("row" + std::to_string(i), list)->AddComponent<Probe>()->tag = "r" + std::to_string(i);
    Take();
    // Taking out the middle row moves row2 from index 2 to index 1.
    DestroyImmediate(list->GetChild(1));
    EXPECT_EQ(Take(), (Log{"r1:OnDisable", "r1:OnDestroy"}));
    ASSERT_EQ(list->ChildCount(), 2u);
    EXPECT_EQ(list->GetChild(1)->Name(), "row2");
    // Clearing a list: destroy the first child repeatedly.
    while (list->ChildCount() > 0) DestroyImmediate(list->GetChild(0));
    EXPECT_EQ(Take(), (Log{"r0:OnDisable", "r0:OnDestroy", "r2:OnDisable", "r2:OnDestroy"}));
    EXPECT_EQ(scenes.EnabledCount(), 0u);
}

TEST_F(LifeCycle, DestroyInsideCallbacksIsSafe) {
    Element* root = Element::Create("Root");
    Element* a = Element::Create("a", root);
    Element* b = Element::Create("b", root);
    auto* pa = a->AddComponent<Probe>();
    pa->tag = "a";
    pa->logUpdates = false;
    auto* pb = b->AddComponent<Probe>();
    pb->tag = "b";
    pb->logUpdates = false;
    // a destroys b and itself at once in its Update; b (later in the list) must not run.
    pa->onCall = [&](Probe& self, const std::string& call) {
        if (call == "Update") {
            // b is still waiting for its Update in this frame and has to drop out of the running
            // pass. Then a destroys the element whose callback is executing, so nothing may use
            // self after that call.
            DestroyImmediate(b);
            DestroyImmediate(self.element());
        }
    };
    // ASSERT_NE returns from the enclosing function on failure, so it needs a lambda that returns
    // void, as this one does.
    pb->onCall = [&](Probe&, const std::string& call) { ASSERT_NE(call, "Update"); };
    Take();
    app.Step(0.01);
    EXPECT_EQ(root->ChildCount(), 0u);
    // b still gets its Start, because the Start phase is finished before the first Update runs.
    EXPECT_EQ(Take(), (Log{"a:Start", "b:Start", "b:OnDisable", "b:OnDestroy", "a:OnDisable", "a:OnDestroy"}));

    // Destroy then DestroyImmediate of the same element in one frame: one OnDestroy.
    Element* c = Element::Create("c", root);
    c->AddComponent<Probe>()->tag = "c";
    Take();
    // The element is queued for the end of the frame and then removed at once; the following Step
    // must not process the queued request a second time.
    Destroy(c);
    DestroyImmediate(c);
    app.Step(0.01);
    EXPECT_EQ(Take(), (Log{"c:OnDisable", "c:OnDestroy"}));
}

TEST_F(LifeCycle, CallbacksThatChangeADyingElement) {
    Element* root = Element::Create("Root");
    Element* dying = Element::Create("dying", root);
    auto* first = dying->AddComponent<Probe>();
    first->tag = "first";
    auto* second = dying->AddComponent<Probe>();
    second->tag = "second";
    // first removes second in its OnDestroy; second tries to add a component and a child.
    first->onCall = [&](Probe&, const std::string& call) {
        // At this moment second is already disabled but still waiting for its own OnDestroy, so
        // the nested call must not make it run twice.
        if (call == "OnDestroy") DestroyImmediate(second);
    };
    second->onCall = [&](Probe& self, const std::string& call) {
        if (call == "OnDisable") {
            EXPECT_EQ(self.element()->AddComponent<Probe>(), nullptr) << "no new components on a dying element";
        }
    };
    Take();
    LogCapture quiet;
    DestroyImmediate(dying);
    // Both components are disabled before either one is destroyed, and second:OnDestroy appears
    // once despite the nested request.
    EXPECT_EQ(Take(), (Log{"first:OnDisable", "second:OnDisable", "first:OnDestroy", "second:OnDestroy"}));
    EXPECT_EQ(root->ChildCount(), 0u);
    EXPECT_EQ(scenes.EnabledCount(), 0u);
}

TEST_F(LifeCycle, DestroyingAComponentOnly) {
    Element* root = Element::Create("Root");
    auto* p = root->AddComponent<Probe>();
    auto* q = root->AddComponent<Probe>();
    q->tag = "q";
    Take();
    Destroy(p);
    // GetComponent returns the first match, so it finds p until p is removed and q afterwards.
    EXPECT_EQ(root->GetComponent<Probe>(), p) << "still there until the end of the frame";
    app.Step(0.01);
    EXPECT_EQ(root->GetComponent<Probe>(), q);
    EXPECT_EQ(root->Components().size(), 1u);
    auto log = Take();
    // The frame also logs calls such as Start and Update, so the test looks for the one line
    // instead of comparing the whole log.
    EXPECT_NE(std::find(log.begin(), log.end(), "probe:OnDestroy"), log.end());
    DestroyImmediate(q);
    EXPECT_EQ(root->GetComponent<Probe>(), nullptr);
}

TEST_F(LifeCycle, MovingBetweenDetachedAndLiveTrees) {
    auto detached = Element::CreateDetached("rows");
    // A detached tree runs no callbacks, so the Probe can be tagged before it wakes; its first
    // line later is "row:Awake".
    Element* row = detached->AddChild(std::make_unique<Element>("row"));
    auto* p = row->AddComponent<Probe>();
    p->tag = "row";
    EXPECT_TRUE(Take().empty());

    Element* list = Element::Create("list");
    LogCapture capture;
    EXPECT_FALSE(list->SetParent(row)) << "a live element cannot go into a detached tree";
    EXPECT_FALSE(detached->SetParent(list)) << "a detached top element is handed over with AddChild";
    EXPECT_EQ(list->AddChild(std::unique_ptr<Element>()), nullptr);
    // The unique_ptr keeps ownership of the detached top element, so the call is refused with an
    // error and the element stays usable.
    DestroyImmediate(detached.get());
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "detached top element"));
    EXPECT_FALSE(detached->IsDestroyed());

    // A detached child moved under a live parent becomes live and wakes up.
    ASSERT_TRUE(row->SetParent(list, false));
    EXPECT_EQ(Take(), (Log{"row:Awake", "row:OnEnable"}));
    // The move also transfers ownership: the row now belongs to the live list, and the detached
    // tree is left without children.
    EXPECT_EQ(detached->ChildCount(), 0u);
    EXPECT_TRUE(row->IsLive());

    // Moving under an inactive parent disables; back under an active one enables.
    Element* shelf = Element::Create("shelf");
    shelf->SetActive(false);
    ASSERT_TRUE(row->SetParent(shelf));
    EXPECT_EQ(Take(), (Log{"row:OnDisable"}));
    // Without a parent the row becomes a top element of the active scene, where Find() reaches it
    // by its bare name. These moves enable and disable it but do not repeat Awake.
    ASSERT_TRUE(row->SetParent(nullptr));
    EXPECT_EQ(Take(), (Log{"row:OnEnable"}));
    EXPECT_EQ(row->Parent(), nullptr);
    EXPECT_EQ(scenes.ActiveScene().Find("row"), row);
}

TEST_F(LifeCycle, LookupsOnTheTree) {
    Element* root = Element::Create("Root");
    Element* child = Element::Create("child", root);
    Element* btn = Element::Create("AnswerBtn_1", child);
    Element* off = Element::Create("off", child);
    off->SetActive(false);
    auto* top = root->AddComponent<Probe>();
    auto* mid = btn->AddComponent<Probe>();
    auto* hidden = off->AddComponent<Probe>();
    // The tree now has one Probe on an active element, a disabled one on the button, and an
    // enabled one on an inactive element. The lookups below treat the last two cases differently.
    mid->SetEnabled(false);

    EXPECT_EQ(root->Find("child/AnswerBtn_1"), btn);
    EXPECT_EQ(root->Find("child/off"), off) << "inactive elements are found by path";
    EXPECT_EQ(root->Find("child/nope"), nullptr);
    // An empty segment between two slashes matches no child, whereas a wholly empty path means the
    // element itself.
    EXPECT_EQ(root->Find("child//AnswerBtn_1"), nullptr);
    EXPECT_EQ(root->Find(""), root);
    EXPECT_EQ(btn->HierarchyPath(), "Root/child/AnswerBtn_1");
    // A scene path starts with the name of the top element; a path given to an element starts with
    // its children.
    EXPECT_EQ(scenes.ActiveScene().Find("Root/child/off"), off);

    EXPECT_EQ(btn->GetComponentInParent<Probe>(), mid) << "own element first, disabled components count";
    EXPECT_EQ(child->GetComponentInParent<Probe>(), top);
    EXPECT_EQ(off->GetComponentInParent<Probe>(), top) << "the inactive element itself is skipped";
    EXPECT_EQ(off->GetComponentInParent<Probe>(true), hidden);

    // The order is the element itself and then its descendants. The disabled mid is included,
    // while the Probe on the inactive element needs the true argument.
    EXPECT_EQ(root->GetComponentsInChildren<Probe>(), (std::vector<Probe*>{top, mid}));
    EXPECT_EQ(root->GetComponentsInChildren<Probe>(true), (std::vector<Probe*>{top, mid, hidden}));
    EXPECT_EQ(child->GetComponentInChildren<Probe>(), mid);
    EXPECT_EQ(root->GetComponent(Probe::StaticType()), top);
    EXPECT_EQ(root->GetComponent(Component::StaticType()), top) << "by a base table";
    // A name is matched against base types as well, so "Component" finds the Probe.
    EXPECT_EQ(root->GetComponent(std::string_view("Component")), top);
    EXPECT_EQ(root->GetComponent(std::string_view("Holder")), nullptr);
    EXPECT_EQ(top->GetComponentsInChildren<Probe>(true).size(), 3u);
}

}  // namespace

#include "engine/base/Services.h"

namespace {

// Counts once per frame and has no end of its own, so it runs until its owner stops it. The int
// behind the pointer must outlive the routine.
engine::Routine CountFrames(int* frames) {
    for (;;) {
        ++*frames;
        co_await engine::NextFrame();
    }
}

TEST_F(LifeCycle, OwnedRoutinesAndTimersEndWithTheirOwner) {
    Element* root = Element::Create("Root");
    Element* item = Element::Create("item", root);
    auto* p = item->AddComponent<Probe>();
    int frames = 0, fired = 0;
    StartRoutine(CountFrames(&frames), p, "Probe");
    After(1.0, [&] { ++fired; }, p);
    app.Step(0.005);
    EXPECT_EQ(RunningRoutines(p), 1);

    p->SetEnabled(false);  // a disabled component keeps its routines
    app.Step(0.005);
    EXPECT_EQ(RunningRoutines(p), 1);
    p->SetEnabled(true);

    item->SetActive(false);  // leaving the active hierarchy stops them
    EXPECT_EQ(RunningRoutines(p), 0);
    // Activating the item again does not bring the stopped routine back, so a new one is started.
    item->SetActive(true);
    StartRoutine(CountFrames(&frames), p, "Probe");
    StartRoutine(CountFrames(&frames), item, "item");
    // The timer from the start of the test is still pending: deactivation stopped the routine but
    // not the timer.
    EXPECT_EQ(ActiveTimers(p), 1);

    DestroyImmediate(item);
    EXPECT_EQ(RunningRoutines(p), 0);
    EXPECT_EQ(RunningRoutines(item), 0);
    EXPECT_EQ(ActiveTimers(p), 0);
    const int before = frames;
    // 1.5 s goes well past the 1.0 s delay, so a timer that had survived its owner would have
    // fired by now.
    app.Advance(1.5);
    EXPECT_EQ(frames, before);
    EXPECT_EQ(fired, 0);
}

}  // namespace
