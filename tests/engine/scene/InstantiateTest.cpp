/*
 * Clones element trees and checks that component values arrive in the clone, that pointers into
 * the source tree are redirected to their counterparts, and that pointers leading elsewhere keep
 * their target. MakeRow builds a live source row whose components write to the shared call log
 * while it is being built, so a test that compares the log clears it again just before cloning.
 * Live and detached sources are covered, and so are components that are unregistered or disabled.
 */
#include "TestComponents.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

using namespace engine;
using scene_test::Calls;
using scene_test::Holder;
using scene_test::Probe;

namespace {

// A component that was never registered (added through the unique_ptr overload).
class Unlisted : public Component {
public:
    static const meta::TypeInfo& StaticType() {
        // Built on the first call and kept from then on, so StaticType() and Type() hand out a
        // reference to one and the same object.
        static const auto type = meta::TypeInfo::Make<Unlisted, Component>("Unlisted");
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
};

class InstantiateTest : public ::testing::Test {
protected:
    void SetUp() override { Calls().clear(); }

    // row { Holder, icon { Probe "icon" }, badge (inactive) { Probe "badge" } }
    Element* MakeRow(Element* parent, Probe* external) {
        Element* row = Element::Create("Row", parent);
        row->SetAnchors({0, 1}, {1, 1});
        row->SetPivot({0.5f, 1});
        row->SetSizeDelta({-20, 90});
        row->SetAnchoredPosition({0, -12});
        row->SetLocalScale({0.9f, 0.9f, 1});
        row->SetRotation(5);
        auto* h = row->AddComponent<Holder>();
        Element* icon = Element::Create("icon", row);
        // The tag is set after AddComponent, so under a live parent this Probe has already logged
        // its Awake with the default tag "probe".
        icon->AddComponent<Probe>()->tag = "icon";
        Element* badge = Element::Create("badge", row);
        // Switched off before the Probe is added, so that Probe wakes but is not enabled, in the
        // source as well as in the copy.
        badge->SetActive(false);
        badge->AddComponent<Probe>()->tag = "badge";
        h->count = 5;
        h->speed = 2.5f;
        h->label = "第一行";
        h->tint = Color(1, 0.5f, 0, 1);
        h->offset = {3, 4};
        h->numbers = {1, 2, 3};
        // Three kinds of reference for the copy to sort out: a child of the row, a component
        // outside it, and the row itself.
        h->target = icon;
        h->probe = external;
        h->row = row;
        h->scale_ = 3;
        h->notInTable = "kept by CopyFrom";
        return row;
    }

    // scenes is built from app, so app has to be declared first; members are destroyed in reverse
    // order, which takes scenes down before app.
    App app;
    SceneRoot scenes{app};
};

TEST_F(InstantiateTest, CopiesValuesAndRemapsInternalReferences) {
    Element* page = Element::Create("Page");
    Element* outside = Element::Create("outside", page);
    auto* external = outside->AddComponent<Probe>();
    external->tag = "external";
    Element* list = Element::Create("list", page);
    Element* row = MakeRow(list, external);
    auto* source = row->GetComponent<Holder>();
    // Drops the Awake and OnEnable lines from building the source, so the comparison at the end
    // sees the copy's calls alone.
    Calls().clear();

    Element* copy = Instantiate(row, list);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, row);
    EXPECT_EQ(copy->Parent(), list);
    // The source row holds index 0 of the list, so the copy is appended at index 1.
    EXPECT_EQ(copy->SiblingIndex(), 1);
    EXPECT_EQ(copy->Name(), "Row");
    EXPECT_EQ(copy->AnchorMin(), Vector2(0, 1));
    EXPECT_EQ(copy->AnchorMax(), Vector2(1, 1));
    EXPECT_EQ(copy->Pivot(), Vector2(0.5f, 1));
    EXPECT_EQ(copy->SizeDelta(), Vector2(-20, 90));
    EXPECT_EQ(copy->AnchoredPosition(), Vector2(0, -12));
    EXPECT_EQ(copy->LocalScale(), Vector3(0.9f, 0.9f, 1));
    EXPECT_EQ(copy->Rotation(), 5);
    ASSERT_EQ(copy->ChildCount(), 2u);
    EXPECT_EQ(copy->GetChild(0)->Name(), "icon");
    EXPECT_EQ(copy->GetChild(1)->Name(), "badge");
    EXPECT_FALSE(copy->GetChild(1)->ActiveSelf());

    auto* h = copy->GetComponent<Holder>();
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h, source);
    EXPECT_EQ(h->count, 5);
    EXPECT_EQ(h->speed, 2.5f);
    EXPECT_EQ(h->label, "第一行");
    EXPECT_EQ(h->tint, Color(1, 0.5f, 0, 1));
    EXPECT_EQ(h->offset, Vector2(3, 4));
    EXPECT_EQ(h->numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(h->scale_, 3) << "read/write accessors are copied";
    EXPECT_EQ(h->target, copy->GetChild(0)) << "an element inside the copy is remapped";
    EXPECT_EQ(h->row, copy) << "the copied root itself is remapped";
    EXPECT_EQ(h->probe, external) << "a reference outside the copy is kept";
    EXPECT_EQ(h->notInTable, "kept by CopyFrom");
    EXPECT_EQ(h->copiedFromCalls, 1);
    // The tag is copied before Awake runs, which is why the log below reads "icon:Awake" and not
    // "probe:Awake".
    EXPECT_EQ(copy->GetChild(0)->GetComponent<Probe>()->tag, "icon");

    // The source is untouched.
    EXPECT_EQ(source->target, row->GetChild(0));
    EXPECT_EQ(source->row, row);

    // Every Awake of the copy before any OnEnable; the inactive badge is created but not enabled.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"icon:Awake", "badge:Awake", "icon:OnEnable"}));
}

TEST_F(InstantiateTest, FromADetachedTemplate) {
    auto templ = Element::CreateDetached("Row");
    // AddChild takes over the unique_ptr and returns a plain pointer, valid as long as templ keeps
    // the tree alive.
    Element* icon = templ->AddChild(std::make_unique<Element>("icon"));
    auto* probe = icon->AddComponent<Probe>();
    probe->tag = "templ";
    auto* h = templ->AddComponent<Holder>();
    h->probe = probe;
    EXPECT_FALSE(probe->IsAwake()) << "a detached tree gets no life-cycle call";
    EXPECT_TRUE(Calls().empty());

    Element* list = Element::Create("list");
    Element* a = Instantiate(templ.get(), list);
    // The second copy from the same template must point to its own Probe, neither to the
    // template's nor to the first copy's.
    Element* b = Instantiate(templ.get(), list);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(list->ChildCount(), 2u);
    auto* pa = a->Find("icon")->GetComponent<Probe>();
    EXPECT_EQ(a->GetComponent<Holder>()->probe, pa) << "a component inside the copy is remapped";
    EXPECT_NE(b->GetComponent<Holder>()->probe, pa);
    EXPECT_TRUE(pa->IsAwake());
    EXPECT_TRUE(pa->IsActiveAndEnabled());
    EXPECT_FALSE(probe->IsAwake());
    // One frame gives one Update to the live copy, while the template's Probe is not run at all.
    app.Step(0.005);
    EXPECT_EQ(pa->updates, 1);
    EXPECT_EQ(probe->updates, 0);

    // References are remapped here too, but the result stays outside the scene, so its Probe is
    // not woken.
    auto detached = InstantiateDetached(templ.get());
    EXPECT_FALSE(detached->Find("icon")->GetComponent<Probe>()->IsAwake());
    EXPECT_EQ(detached->GetComponent<Holder>()->probe, detached->Find("icon")->GetComponent<Probe>());

    // A copy without parent is a top element of the active scene.
    Element* top = Instantiate(templ.get());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Parent(), nullptr);
    EXPECT_EQ(top->GetScene(), &scenes.ActiveScene());
}

TEST_F(InstantiateTest, UnregisteredComponentsAreLeftOutWithAMessage) {
    Element* src = Element::Create("src");
    src->AddComponent(std::unique_ptr<Component>(new Unlisted()));
    src->AddComponent<Probe>();
    LogCapture capture;
    Element* copy = Instantiate(src);
    ASSERT_NE(copy, nullptr);
    // The unregistered component is skipped and the copy goes on: of two source components one
    // arrives.
    EXPECT_EQ(copy->Components().size(), 1u);
    EXPECT_NE(copy->GetComponent<Probe>(), nullptr);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "Unlisted on \"src\" is not registered"));
}

TEST_F(InstantiateTest, DisabledComponentsStayDisabled) {
    Element* src = Element::Create("src");
    auto* p = src->AddComponent<Probe>();
    // The Probe was enabled when it was added, so this logs an OnDisable, which the next line
    // clears away.
    p->SetEnabled(false);
    Calls().clear();
    Element* copy = Instantiate(src);
    auto* q = copy->GetComponent<Probe>();
    EXPECT_FALSE(q->Enabled());
    EXPECT_FALSE(q->IsActiveAndEnabled());
    // Awake does not depend on the enabled flag, OnEnable does, so one line is expected.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"probe:Awake"}));
}

}  // namespace
