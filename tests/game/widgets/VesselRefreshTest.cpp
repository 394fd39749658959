/*
 * Checks how tagged elements below a root are collected by key and written into the members of a
 * component. VesselRefreshFinder searches the tree, activating inactive elements for the search,
 * and keeps key and element pairs in the order found. FillFromTags then matches each key with a
 * registered field or accessor of the target. Keys that are missing, repeated or without a fitting
 * member end up in the log, so the fixture captures it and tests check the messages along with the
 * results.
 */
#include "WidgetTestSupport.h"

#include "engine/scene/SceneWalk.h"
#include "game/widgets/VesselBase.h"
#include "game/widgets/VesselRefresh.h"

using namespace engine;
using widgets_test::SceneTest;

namespace {

class Badge : public Component {
public:
    static const meta::TypeInfo& StaticType() {
        static const auto type = meta::TypeInfo::Make<Badge, Component>("Badge");
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
};

// Destroys a named sibling the moment it is enabled (a page step that reacts to activation).
class Destroyer : public Component {
public:
    static const meta::TypeInfo& StaticType() {
        static const auto type = meta::TypeInfo::Make<Destroyer, Component>("Destroyer");
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
    std::string victim;
    bool self = false;

protected:
    // Runs inside the search when the finder activates the element. In the self case it must
    // return at once, because the component goes away with its element.
    void OnEnable() override {
        if (self) { DestroyImmediate(element()); return; }
        // Without a parent, or without a child of that name, nothing is destroyed.
        if (Element* v = element()->Parent() ? element()->Parent()->FindChild(victim) : nullptr) DestroyImmediate(v);
    }
};

// Offers one target of each kind: a component pointer, an element pointer, a number that cannot
// take an element, and Medal, which is reachable only through its getter and setter. The
// registered names are the keys the tests put on their tags.
class Holder : public Component {
public:
    static const meta::TypeInfo& StaticType() {
        static const auto type = meta::TypeInfo::Make<Holder, Component>("Holder")
            .Field("Star", &Holder::Star, meta::Access::NonPublic)
            .Field("Panel", &Holder::Panel)
            .Field("Score", &Holder::Score)
            .Accessor<Holder>("Medal", &Holder::Medal, &Holder::SetMedal);
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
    Badge* Star = nullptr;
    Element* Panel = nullptr;
    int32_t Score = 0;
    Badge* medal_ = nullptr;
    Badge* Medal() const { return medal_; }
    void SetMedal(Badge* b) { medal_ = b; }
};

class VesselRefreshTest : public SceneTest {
protected:
    // Returns the element so that a caller can add the component a member expects or hang further
    // tags below it.
    Element* Tagged(const std::string& name, Element* parent, const std::string& key) {
        Element* e = Make(name, parent);
        e->AddComponent<VesselRefresh>()->key = key;
        return e;
    }
    LogCapture log;
};

TEST_F(VesselRefreshTest, TagsAreFoundParentsFirstAndNestedRowsAreNotEntered) {
    Element* row = Make("Row");
    row->AddComponent<VesselNode>();  // the finder's own root may carry a node tag
    Element* a = Tagged("A", row, "A");
    Tagged("A1", a, "A1");
    Element* nested = Make("Nested", row);
    nested->AddComponent<VesselNode>();
    Tagged("Inner", nested, "Inner");
    Tagged("B", row, "B");
    VesselRefreshFinder finder(row, "row");
    std::vector<std::string> keys;
    for (auto& p : finder.Pairs()) keys.push_back(p.first);
    // Depth first: A1 comes straight after its parent A and before A's sibling B. Inner is missing
    // because the search stops at the node tag on Nested, while the same tag on the root does not
    // stop it.
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "A1", "B"}));
    EXPECT_TRUE(finder.Builed);
    EXPECT_EQ(finder.CurrNode, row);
}

TEST_F(VesselRefreshTest, InactiveElementsAreSearchedAndInactiveAgainAfterwards) {
    Element* row = Make("Row");
    Element* hidden = Make("Hidden", row);
    Element* deeper = Make("Deeper", hidden);
    Tagged("Leaf", deeper, "Leaf");
    // Each level is switched off by itself, so the finder has to restore three separate flags;
    // restoring only the root would leave the lower two active.
    hidden->SetActive(false);
    deeper->SetActive(false);
    row->SetActive(false);
    VesselRefreshFinder finder(row, "row");
    EXPECT_NE(finder.GetElement("Leaf"), nullptr);
    EXPECT_FALSE(row->ActiveSelf());
    EXPECT_FALSE(hidden->ActiveSelf());
    EXPECT_FALSE(deeper->ActiveSelf());
}

TEST_F(VesselRefreshTest, SetRefresFillsFieldsAndAccessorsAndLogsKeysWithoutAFittingMember) {
    Element* page = Make("Page");
    auto* holder = page->AddComponent<Holder>();
    Tagged("StarIcon", page, "Star")->AddComponent<Badge>();
    Element* panel = Tagged("PanelRoot", page, "Panel");
    Tagged("MedalIcon", page, "Medal")->AddComponent<Badge>();
    Tagged("ScoreText", page, "Score");   // an int cannot hold an element
    Tagged("Extra", page, "Nothing");     // no such member
    // Score and Nothing lead to the same message: a member of an unsuitable type is reported just
    // like one that does not exist. The other three keys are still filled.
    VesselRefreshFinder finder = VesselRefresh::FillFromTags(*holder);
    EXPECT_EQ(holder->Star, page->Find("StarIcon")->GetComponent<Badge>());
    EXPECT_EQ(holder->Panel, panel);
    EXPECT_EQ(holder->Medal(), page->Find("MedalIcon")->GetComponent<Badge>());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Page (Holder) 不包含 Page/ScoreText ： Score 字段，请检查。"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Page (Holder) 不包含 Page/Extra ： Nothing 字段，请检查。"));
    EXPECT_EQ(holder->Score, 0);
}

TEST_F(VesselRefreshTest, AMemberOfAComponentKindTheElementLacksBecomesNone) {
    Element* page = Make("Page");
    auto* holder = page->AddComponent<Holder>();
    holder->Star = Make("Elsewhere")->AddComponent<Badge>();  // an old value that must be replaced
    Tagged("StarIcon", page, "Star");
    // The tag matches Star, but its element has no Badge, so the member is set to null and does
    // not keep the old pointer.
    VesselRefresh::FillFromTags(*holder);
    EXPECT_EQ(holder->Star, nullptr);
}

TEST_F(VesselRefreshTest, LookupsOfMissingKeysAndComponentsLogTheirTexts) {
    Element* row = Make("Row");
    Tagged("Icon", row, "Icon");
    VesselRefreshFinder finder(row, "任务列表");
    EXPECT_EQ(finder.GetElement("Title"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "任务列表 中不存在 key:Title"));
    // Logs the same text as GetElement did for this key, which brings its count to 2. When the key
    // exists but the component does not, the message names the component type instead.
    EXPECT_EQ(finder.GetComponent<Badge>("Title"), nullptr);
    EXPECT_EQ(log.Count("任务列表 中不存在 key:Title"), 2);
    EXPECT_EQ(finder.GetComponent<Badge>("Icon"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "任务列表 中不存在 Badge"));
    // The component is looked up at the time of the call, so one added after the search is found
    // without building again.
    row->Find("Icon")->AddComponent<Badge>();
    EXPECT_NE(finder.GetComponent<Badge>("Icon"), nullptr);
}

TEST_F(VesselRefreshTest, ADuplicateKeyKeepsTheFirstAndNamesBoth) {
    Element* row = Make("Row");
    Element* first = Tagged("First", row, "Title");
    Tagged("Second", row, "Title");
    VesselRefreshFinder finder(row, "row");
    EXPECT_EQ(finder.Pairs().size(), 1u);
    // The element met first in the search keeps the key; the error gives both paths so that the
    // two tags can be located.
    EXPECT_EQ(finder.GetElement("Title"), first);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Row/First"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Row/Second"));
    // building again does not see its own earlier tags as duplicates
    log.Clear();
    // One message is expected, for Second. If the old pairs survived the rebuild, First would be
    // reported as a duplicate too.
    finder.ReBuild(row);
    EXPECT_EQ(log.Count("Title"), 1);
}

TEST_F(VesselRefreshTest, ElementsDestroyedDuringTheSearchAreSkippedAndLogged) {
    Element* row = Make("Row");
    Tagged("Early", row, "Early");
    Element* trigger = Make("Trigger", row);
    trigger->AddComponent<Destroyer>()->victim = "Early";
    // Early precedes Trigger among the siblings, so it may already have been collected when it is
    // destroyed. Its pair must not stay in the result, as it would point to a destroyed element.
    trigger->SetActive(false);  // the search activates it: its OnEnable destroys "Early"
    Element* gone = Tagged("Gone", row, "Gone");
    // Gone disappears through its own activation, in the middle of being searched, and the search
    // must still go on to Late.
    gone->AddComponent<Destroyer>()->self = true;
    gone->SetActive(false);
    Tagged("Late", row, "Late");
    VesselRefreshFinder finder(row, "row");
    std::vector<std::string> keys;
    for (auto& p : finder.Pairs()) keys.push_back(p.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"Late"}));
    // At least one message for Early and one for Gone.
    EXPECT_GE(log.Count("destroyed while the finder searched"), 2);
    EXPECT_FALSE(trigger->ActiveSelf()) << "restored";
}

TEST_F(VesselRefreshTest, ResetTakesTheElementName) {
    auto* tag = Make("CoinText")->AddComponent<VesselRefresh>();
    EXPECT_EQ(tag->Key(), "");
    // The key stays empty until Reset copies the element's name into it.
    tag->Reset();
    EXPECT_EQ(tag->Key(), "CoinText");
}

TEST_F(VesselRefreshTest, NormalVesselTemplateIsOneBareElement) {
    Element* t = NormalVessel::Template();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Name(), "NormalVessel_Template");
    // A second call returns the same element, so a change made to the template is seen by its
    // other users.
    EXPECT_EQ(NormalVessel::Template(), t);
    EXPECT_EQ(t->ChildCount(), 0u);
}

}  // namespace
