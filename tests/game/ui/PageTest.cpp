/*
 * Exercises how UIRoot pages register with UIBase and how they show and hide, through their static
 * calls and through bus messages. MakePage assembles an element with its optional child and mask,
 * sets the depth and then attaches it under the UI root, which wakes the page. The hooks of the
 * recording pages write into the log of the running test through a global pointer, so the order of
 * calls can be compared as a list. The bus is reset around each test, because it is shared by the
 * whole process.
 */
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/base/MessageBus.h"
#include "engine/scene/SceneRoot.h"
#include "game/ui/UIBase.h"

#include <gtest/gtest.h>

using engine::meta::TypeInfo;

namespace {

// Points at the log of the running test and is null between tests. Note() then drops the entry, so
// a hook that runs late does no harm.
std::vector<std::string>* g_log = nullptr;

// Takes the page class as a template argument to reach its type name. A hook of FirstPage is
// logged as "FirstPage.OnUIShowBefor", which tells pages apart in one shared log.
template <class Self>
struct Recording {
    static void Note(const std::string& what) {
        if (g_log) g_log->push_back(Self::StaticType().Name() + "." + what);
    }
};

// Defines a page class that logs its four hooks. Instance() and the message keys belong to the
// class, not to an object, so a test that needs three separate pages needs three classes. The type
// name is the class name itself, which the expected keys contain.
#define TQ_TEST_PAGE(Name)                                                                              \
    struct Name : UIRoot<Name>, Recording<Name> {                                                       \
        static const TypeInfo& StaticType() {                                                           \
            static const auto t = TypeInfo::Make<Name, UIRoot<Name>>(#Name);                            \
            return t;                                                                                   \
        }                                                                                               \
        const TypeInfo& Type() const override { return StaticType(); }                                  \
        void OnUIShowBefor() override { Note("OnUIShowBefor"); }                                        \
        void OnUIShow() override { Note("OnUIShow"); }                                                  \
        void OnUIHidenBefor() override { Note("OnUIHidenBefor"); }                                      \
        void OnUIHiden() override { Note("OnUIHiden"); }                                                \
    };

TQ_TEST_PAGE(FirstPage)
TQ_TEST_PAGE(LowPage)
TQ_TEST_PAGE(SecondPage)
TQ_TEST_PAGE(BarePage)
#undef TQ_TEST_PAGE

struct Reward {
    int coins = 0;
    std::string reason;
};

// The second template argument makes both show hooks take a Reward. Each call is stored with a
// label and its own copy, so a test can check the order as well as the contents.
struct ParamPage : UIRoot<ParamPage, Reward> {
    static const TypeInfo& StaticType() {
        static const auto t = TypeInfo::Make<ParamPage, UIRoot<ParamPage, Reward>>("ParamPage");
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }
    std::vector<std::pair<std::string, Reward>> seen;
    void OnUIShowBefor(Reward r) override { seen.push_back({"before", r}); }
    void OnUIShow(Reward r) override { seen.push_back({"show", r}); }
};

// A page whose creation step does not take part in the protocol.
struct LonePage : UIRoot<LonePage> {
    static const TypeInfo& StaticType() {
        static const auto t = TypeInfo::Make<LonePage, UIRoot<LonePage>>("LonePage");
        return t;
    }
    const TypeInfo& Type() const override { return StaticType(); }
    // Replaces the inherited Awake without calling it, so the registration done there does not
    // happen for this page.
    void Awake() override {}
};

// Gives each test its own app, scene root and UI root. The scene root is a member, so it already
// exists when SetUp creates the UI root element.
class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Bus().Reset();
        g_log = &log;
        uiRoot = engine::Element::Create("UIRoot");
    }
    void TearDown() override {
        // The log is declared last and so destroyed first, before the scene root. Clearing the
        // pointer here keeps a hook that runs during that clean-up from writing into a dead
        // vector.
        g_log = nullptr;
        engine::Bus().Reset();
    }

    // A page element with "child" (and "mask") under the UI root; the component's Depth is set
    // before the page wakes up.
    template <class P>
    P* MakePage(const std::string& name, int depth, bool withChild = true, bool withMask = false) {
        // The element is built detached because attaching it is what wakes the page. By then the
        // child, the mask and the depth must be in place, since registration sorts by depth.
        auto e = engine::Element::CreateDetached(name);
        // The child starts inactive, so a page begins hidden and its first Active() is a real
        // transition.
        if (withChild) engine::Element::Create("child", e.get())->SetActive(false);
        if (withMask) engine::Element::Create("mask", e.get())->SetActive(false);
        P* page = e->AddComponent<P>();
        page->Depth = depth;
        // Ownership moves to the UI root here. The returned page pointer stays usable as long as
        // its element stays in the tree.
        uiRoot->AddChild(std::move(e));
        return page;
    }

    engine::App app;
    engine::SceneRoot scenes{app};
    engine::Element* uiRoot = nullptr;
    std::vector<std::string> log;
};

}  // namespace

// Depths 5, 1 and 5 must give the order B, A, C: the lowest depth comes first, and of the two
// equal ones the earlier page stays in front. The sibling indexes follow the same order, and a
// higher index draws on top.
TEST_F(PageTest, RegistrationOrdersByDepthAndKeepsCreationOrderForEqualDepths) {
    auto* a = MakePage<FirstPage>("A", 5);
    auto* b = MakePage<LowPage>("B", 1);
    auto* c = MakePage<SecondPage>("C", 5);
    auto& all = UIBase::AllUI();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], b);
    EXPECT_EQ(all[1], a);
    EXPECT_EQ(all[2], c);
    EXPECT_EQ(b->element()->SiblingIndex(), 0);
    EXPECT_EQ(a->element()->SiblingIndex(), 1);
    EXPECT_EQ(c->element()->SiblingIndex(), 2) << "the second depth-5 page draws above the first";
    EXPECT_EQ(b->OriginIndex, 0);
    EXPECT_EQ(c->OriginIndex, 2);
    EXPECT_EQ(FirstPage::Instance(), a);
}

TEST_F(PageTest, ShowAndHideRunTheHooksOnlyOnTransitions) {
    auto* page = MakePage<FirstPage>("A", 1, true, true);
    EXPECT_FALSE(FirstPage::ActiveIs());
    FirstPage::Active();
    EXPECT_TRUE(page->Child()->ActiveSelf());
    EXPECT_TRUE(page->Mask()->ActiveSelf());
    EXPECT_TRUE(FirstPage::ActiveIs());
    FirstPage::Active();
    EXPECT_EQ(log, (std::vector<std::string>{"FirstPage.OnUIShowBefor", "FirstPage.OnUIShow"}))
        << "showing a visible page again runs nothing";
    // Clearing the log leaves just the entries of hiding to compare. The second Disable() must add
    // nothing to them.
    log.clear();
    FirstPage::Disable();
    FirstPage::Disable();
    EXPECT_EQ(log, (std::vector<std::string>{"FirstPage.OnUIHidenBefor", "FirstPage.OnUIHiden"}));
    EXPECT_FALSE(page->Child()->ActiveSelf());
    EXPECT_FALSE(page->Mask()->ActiveSelf());
    EXPECT_FALSE(FirstPage::ActiveIs());
}

// The name stands in front for showing and hiding but at the end for updating. Broadcasting the
// literal text works like calling Active(), so these strings are a contract with senders that use
// the text directly.
TEST_F(PageTest, KeysAreTheClassName) {
    EXPECT_EQ(FirstPage::ShowUIKey(), "FirstPage_ShowUI");
    EXPECT_EQ(FirstPage::HidenUIKey(), "FirstPage_Hiden");
    EXPECT_EQ(FirstPage::UpdateUIKey(), "UpdateUI_FirstPage");
    MakePage<FirstPage>("A", 1);
    engine::Bus().Broadcast("FirstPage_ShowUI");
    EXPECT_TRUE(FirstPage::ActiveIs());
}

TEST_F(PageTest, PageWithoutChildNeverShows) {
    auto* page = MakePage<BarePage>("Bare", 1, false);
    BarePage::Active();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(page->Child(), nullptr);
    EXPECT_TRUE(BarePage::ActiveIs()) << "without child the page element itself decides";
    // Adding the child afterwards changes nothing: the first Active() has already searched, and
    // its empty result is kept.
    engine::Element::Create("child", page->element())->SetActive(false);
    BarePage::Active();
    EXPECT_TRUE(log.empty()) << "the search for child is done once";
}

// All three pages are registered, but the third was not shown. The log therefore holds two entries
// for each of the two visible pages and none from LowPage.
TEST_F(PageTest, HidenAllHidesOnlyVisiblePages) {
    MakePage<FirstPage>("A", 1);
    MakePage<SecondPage>("B", 2);
    MakePage<LowPage>("C", 3);
    FirstPage::Active();
    SecondPage::Active();
    log.clear();
    UIBase::HidenAll();
    EXPECT_EQ(log, (std::vector<std::string>{"FirstPage.OnUIHidenBefor", "FirstPage.OnUIHiden",
                                             "SecondPage.OnUIHidenBefor", "SecondPage.OnUIHiden"}));
    EXPECT_FALSE(FirstPage::ActiveIs());
    EXPECT_FALSE(SecondPage::ActiveIs());
}

TEST_F(PageTest, ParameterReachesBothShowHooksUnchanged) {
    auto* page = MakePage<ParamPage>("P", 1);
    // One call yields two records, first "before" and then "show", both carrying the same coins
    // and reason.
    ParamPage::Active(Reward{120, "签到"});
    ASSERT_EQ(page->seen.size(), 2u);
    EXPECT_EQ(page->seen[0].first, "before");
    EXPECT_EQ(page->seen[0].second.coins, 120);
    EXPECT_EQ(page->seen[1].second.reason, "签到");
    EXPECT_TRUE(ParamPage::ActiveIs());
    engine::Bus().Broadcast("ParamPage_ShowUI");  // no argument: the wrong kind, not shown again
    EXPECT_EQ(page->seen.size(), 2u);
    ParamPage::Disable();
    EXPECT_FALSE(ParamPage::ActiveIs());
}

TEST_F(PageTest, PageThatSkipsTheBaseCreationIsNotRegistered) {
    auto* page = MakePage<LonePage>("Lone", 1);
    EXPECT_EQ(LonePage::Instance(), nullptr);
    EXPECT_TRUE(UIBase::AllUI().empty());
    LonePage::Active();
    // Active() has no registered page to reach, so the child keeps the inactive state it was built
    // with.
    EXPECT_FALSE(page->Child()->ActiveSelf());
    EXPECT_FALSE(LonePage::ActiveIs());
}

TEST_F(PageTest, UnknownPagesMessagesAreDroppedSilently) {
    // The capture has to exist before the calls below, so that any line they log would be
    // collected.
    engine::LogCapture capture;
    EXPECT_FALSE(SecondPage::ActiveIs()) << "no page of that class";
    SecondPage::Active();
    SecondPage::Disable();
    UIBase::HidenAll();
    EXPECT_TRUE(capture.Lines().empty());
}
