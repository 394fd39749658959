/*
 * Checks how pools hand out, take back and drop reusable objects, first list rows built from a
 * template element and then plain objects. The fixture builds a small list whose template carries
 * tagged children, and the pool fills each row's members from those tags. Rows move between an
 * in-use list, reached by Item and Length, and a first-in, first-out free queue, reached by Pool.
 * Row writes its Disable and OnClear calls to a shared event log, so tests can check which rows
 * were released and in what order.
 */
#include "WidgetTestSupport.h"

#include "game/widgets/ClassPool.h"
#include "game/widgets/VesselPool.h"
#include "game/widgets/VesselRefresh.h"

using namespace engine;
using widgets_test::SceneTest;

namespace {

// A component standing for a label of a row.
class Label : public Component {
public:
    static const meta::TypeInfo& StaticType() {
        static const auto type = meta::TypeInfo::Make<Label, Component>("Label");
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
};

// The pool creates the rows itself, so their events go to one log outside them. It outlives a
// single test, which is why SetUp empties it.
std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}

class Row : public VesselBase {
public:
    static const meta::TypeInfo& StaticType() {
        // The registered names must equal the keys of the tags in the template, because a tag's
        // key selects the member it fills.
        static const auto type = meta::TypeInfo::Make<Row, VesselBase>("Row")
            .Field("Title", &Row::Title, meta::Access::NonPublic)
            .Field("Icon", &Row::Icon);
        return type;
    }
    const meta::TypeInfo& Type() const override { return StaticType(); }
    Label* Title = nullptr;
    Element* Icon = nullptr;
    // The event is logged before the base class runs, so the log shows the order of the calls even
    // if the base calls further hooks.
    void Disable() override {
        Events().push_back("disable " + element->Name());
        VesselBase::Disable();
    }
    void OnClear() override { Events().push_back("clear " + element->Name()); }
};

// A list parent with a row template "Row" holding a tagged title and icon.
class VesselPoolTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Events().clear();
        list = Make("List");
        templ = Make("Row", list);
        // Title has both a tag and a Label, because the row's Title member is a component pointer.
        // Icon needs only the tag, since its member takes the element itself.
        Element* title = Make("Title", templ);
        title->AddComponent<Label>();
        title->AddComponent<VesselRefresh>()->key = "Title";
        Make("Icon", templ)->AddComponent<VesselRefresh>()->key = "Icon";
    }
    Element* list = nullptr;
    Element* templ = nullptr;
};

TEST_F(VesselPoolTest, TemplateServesFirstThenCopiesAndReleasedRowsComeBackOldestFirst) {
    VesselPool<Row> pool(templ, true);
    EXPECT_FALSE(templ->ActiveSelf()) << "the template is hidden when the pool is made";
    Row* a = pool.GetAItem();
    Row* b = pool.GetAItem();
    EXPECT_EQ(a->element, templ);
    EXPECT_TRUE(pool.TemplateBeUsed);
    EXPECT_NE(b->element, templ);
    EXPECT_FALSE(b->element->ActiveSelf()) << "a copy is inactive like the template and not activated";
    EXPECT_EQ(b->Index, 1);
    // the members are filled from the row's own tags
    ASSERT_NE(b->Title, nullptr);
    EXPECT_EQ(b->Title->element()->Parent(), b->element);
    EXPECT_EQ(b->Icon, b->element->Find("Icon"));
    EXPECT_EQ(a->Title, templ->Find("Title")->GetComponent<Label>());

    // Clear queues the rows in the order they were handed out, a before b, so a is the next one
    // taken and gets index 0 again.
    pool.Clear();
    EXPECT_EQ(pool.Length(), 0);
    ASSERT_EQ(pool.Pool.size(), 2u);
    Row* again = pool.GetAItem();
    EXPECT_EQ(again, a) << "first in, first out";
    EXPECT_EQ(again->Index, 0);
    EXPECT_EQ(again->element, templ);
}

TEST_F(VesselPoolTest, AReusePassKeepsTheRowsAskedForAndReleasesTheRestFromTheLast) {
    VesselPool<Row> pool(templ, true);
    std::vector<Row*> rows;
    for (int i = 0; i < 5; ++i) {
        rows.push_back(pool.GetAItem());
        rows.back()->element->SetName("r" + std::to_string(i));
    }
    Events().clear();
    // Starts a pass in which GetAItem walks the rows already in use from the first one. EndGetItem
    // closes the pass and releases the rows beyond the count asked for: 5 in use and 3 asked for
    // releases r4, then r3.
    pool.StartGetItem();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pool.GetAItem(), rows[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(pool.CurrCount(), 3);
    EXPECT_TRUE(Events().empty()) << "rows handed out again are left unchanged";
    pool.EndGetItem();
    EXPECT_EQ(Events(), (std::vector<std::string>{"disable r4", "clear r4", "disable r3", "clear r3"}));
    EXPECT_EQ(pool.Length(), 3);
    EXPECT_FALSE(pool.StartGetItemIs);
    // the free queue holds r4 first, so the next new row reuses it
    EXPECT_EQ(pool.GetAItem(), rows[4]);
}

TEST_F(VesselPoolTest, RetrieveRangeRetrieveAtAndRetriveRelease) {
    struct Case { int rows; int range; int left; };
    // A range larger than the list takes back what there is: 4 rows with range 10 leave 0. Range 0
    // and an empty list change nothing.
    for (Case c : {Case{4, 10, 0}, Case{4, 2, 2}, Case{4, 0, 4}, Case{0, 3, 0}}) {
        VesselPool<Row> pool(templ, true);
        for (int i = 0; i < c.rows; ++i) pool.GetAItem();
        pool.RetrieveRange(c.range);
        EXPECT_EQ(pool.Length(), c.left) << c.rows << " rows, range " << c.range;
        EXPECT_EQ(static_cast<int>(pool.Pool.size()), c.rows - c.left);
        pool.Clear();
    }
    VesselPool<Row> pool(templ, false);
    Row* a = pool.GetAItem();
    Row* b = pool.GetAItem();
    Row* c = pool.GetAItem();
    Events().clear();
    // Only "disable" is logged here, while the end of a reuse pass logs "clear" as well. The row
    // leaves the list, so c moves from position 2 to 1 but keeps Index 2 until UpdateIndex
    // renumbers.
    pool.Retrive(b);
    EXPECT_EQ(Events(), (std::vector<std::string>{"disable " + b->element->Name()})) << "retrieving does not clear";
    EXPECT_EQ(pool.Item(0), a);
    EXPECT_EQ(pool.Item(1), c);
    EXPECT_EQ(c->Index, 2) << "RetrieveAt leaves later indices alone";
    pool.UpdateIndex();
    EXPECT_EQ(c->Index, 1);
    pool.Retrive(b);  // no longer in use: nothing happens
    EXPECT_EQ(pool.Length(), 2);
    EXPECT_EQ(pool.Item(2), nullptr);
    EXPECT_EQ(pool.Item(-1), nullptr);
}

TEST_F(VesselPoolTest, ForeachStopsWhenTheCallbackSaysSo) {
    VesselPool<Row> pool(templ, true);
    for (int i = 0; i < 4; ++i) pool.GetAItem();
    int visited = 0;
    pool.Foreach([&](Row* row) {
        ++visited;
        // Returning false ends the walk: index 0 goes on, index 1 stops, so two rows are visited.
        return row->Index != 1;
    });
    EXPECT_EQ(visited, 2);
    pool.Foreach(nullptr);  // no callback: nothing
}

TEST_F(VesselPoolTest, RebuildingAHundredRowListCreatesNoNewElementsAndReleaseNotUseDestroysTheFreeRows) {
    // This pool works on a copy of the template, so the original stays in the list as an extra
    // child; hence 101 children for 100 rows.
    VesselPool<Row> pool(Instantiate(templ, list), true);
    auto rebuild = [&](int count) {
        pool.Clear();
        for (int i = 0; i < count; ++i) {
            Row* row = pool.GetAItem();
            row->InitVessel(list);
            // Reused rows keep their old place among the siblings, so each is moved to the end to
            // make the list follow the order of handing out.
            row->element->SetAsLastSibling();
            row->Active();
        }
    };
    rebuild(100);
    Frame();
    const int afterFirst = CountElements();
    rebuild(100);
    Frame();
    EXPECT_EQ(CountElements(), afterFirst);
    EXPECT_EQ(list->ChildCount(), 101u) << "the original template and 100 rows";

    rebuild(60);
    Frame();
    EXPECT_EQ(CountElements(), afterFirst) << "40 rows are hidden, not destroyed";
    EXPECT_EQ(pool.Pool.size(), 40u);
    // The first 60 rows leave the queue first and the template's row is among them, so the 40 left
    // are copies that can go. With Row, Title and Icon each, that is 120 elements.
    pool.ReleaseNotUse();
    Frame();
    EXPECT_EQ(CountElements(), afterFirst - 40 * 3) << "each row is three elements";
    EXPECT_TRUE(pool.Pool.empty());
    EXPECT_EQ(pool.Length(), 60);
}

TEST_F(VesselPoolTest, ReleaseNotUseKeepsTheTemplateRowForLaterCopies) {
    VesselPool<Row> pool(templ, true);
    pool.GetAItem();
    pool.GetAItem();
    pool.Clear();
    // Both rows are free here, the template's own row included. The template element survives and
    // TemplateBeUsed turns false, so the next GetAItem takes it again and later rows can still be
    // copied from it.
    pool.ReleaseNotUse();
    Frame();
    EXPECT_FALSE(templ->IsDestroyed());
    EXPECT_FALSE(pool.TemplateBeUsed);
    Row* row = pool.GetAItem();
    EXPECT_EQ(row->element, templ);
    EXPECT_NE(pool.GetAItem()->element, nullptr);
}

TEST_F(VesselPoolTest, InitVesselPlacesTheRowUnderItsParent) {
    VesselPool<Row> pool(templ, false);
    Row* row = pool.GetAItem();
    row->element->SetLocalScale({3, 3, 1});
    row->element->SetLocalPosition({40, 50, 0});
    // Returns the row itself, so calls can be chained, and resets the scale and position set above
    // as it changes the parent.
    EXPECT_EQ(row->InitVessel(list), row);
    EXPECT_EQ(row->element->Parent(), list);
    EXPECT_EQ(row->element->LocalScale(), Vector3(1, 1, 1));
    EXPECT_EQ(row->element->LocalPosition(), Vector3(0, 0, 0));
    row->SetPositon({100, 200, 0});
    EXPECT_NEAR(row->element->WorldPosition().x, 100, 0.01f);
    // Without a name only the row's own element is searched, and it has no Label; with "Title" the
    // child's Label is found.
    EXPECT_EQ(row->GetComponent<Label>(), nullptr);
    EXPECT_NE(row->GetComponent<Label>("Title"), nullptr);
}

// ---------------------------------------------------------------- class pool

class Coin : public IRelease {
public:
    int value = 0;
    int released = 0;
    void Release() override { ++released; }
};

TEST(ClassPoolTest, FreeObjectsAreReusedAndReleased) {
    ClassPool<Coin> pool;
    // The callback runs on the object before it is returned, so value is already 5 in the next
    // check.
    Coin* a = pool.GetAItem([](Coin* c) { c->value = 5; });
    Coin* b = pool.GetAItem();
    EXPECT_EQ(a->value, 5);
    pool.Retrive(a);
    EXPECT_EQ(a->released, 1);
    EXPECT_EQ(pool.Length(), 1);
    EXPECT_EQ(pool.GetAItem(), a) << "the free one comes back";
    // Takes back the objects still in use, calling Release on each, and leaves both in the free
    // queue until ReleaseNotUse empties it.
    pool.Release();
    EXPECT_EQ(b->released, 1);
    EXPECT_EQ(pool.Length(), 0);
    EXPECT_EQ(pool.Pool.size(), 2u);
    pool.ReleaseNotUse();
    EXPECT_TRUE(pool.Pool.empty());
    EXPECT_EQ(pool.Item(0), nullptr);
}

}  // namespace
