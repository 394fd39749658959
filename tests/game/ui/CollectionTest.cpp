/*
 * Records the order in which a collection raises its events and changes its own state. A recorder
 * subscribes to four collection events and turns each into a text line with the count or the last
 * selection as it stood at that moment, so comparing the log shows whether the event came before
 * the change. Tests attach the recorder after the setup they don't want logged. The removal tests
 * also open a log capture, because removing and clearing leave warnings.
 */
#include "engine/base/Log.h"
#include "game/ui/Collection.h"

#include <gtest/gtest.h>

using namespace UIBinding;

namespace {

struct Row : ItemContext {
    explicit Row(int id_ = 0) : id(id_) {}
    int id;
    int clicks = 0;
    void Click() override { ++clicks; }
};

// The handlers hold this recorder and the collection by reference and are not removed here, so no
// event may be raised once either of them is gone.
struct Events {
    std::vector<std::string> log;
    void Attach(Collection<>& c) {
        c.OnItemInsert.Add(this, [this, &c](int pos, ItemContext* item) {
            log.push_back("insert " + std::to_string(pos) + " id " + std::to_string(static_cast<Row*>(item)->id) +
                          " count " + std::to_string(c.Count()));
        });
        c.OnItemRemove.Add(this, [this, &c](int pos) {
            log.push_back("remove " + std::to_string(pos) + " count " + std::to_string(c.Count()));
        });
        c.OnItemsClear.Add(this, [this, &c] { log.push_back("clear count " + std::to_string(c.Count())); });
        c.OnItemSelect.Add(this, [this, &c](ItemContext* item) {
            // Null until something has been selected, which the log writes as "none".
            auto* last = static_cast<Row*>(c.LastSelectedItem);
            log.push_back("select " + std::to_string(static_cast<Row*>(item)->id) + " last " +
                          (last ? std::to_string(last->id) : std::string("none")));
        });
    }
};

std::shared_ptr<Row> MakeRow(int id) { return std::make_shared<Row>(id); }

}  // namespace

TEST(CollectionInsert, OutOfRangePositionAppendsAndTheEventReportsIt) {
    Collection<Row> rows;
    for (int i = 0; i < 3; ++i) rows.Add(MakeRow(i));
    Events e;
    e.Attach(rows);
    auto extra = MakeRow(9);
    // Three items make 3 the first free index, so 99 falls back to 3, and both the event and
    // PositionIndex carry 3 rather than 99.
    rows.Insert(extra, 99);
    ASSERT_EQ(e.log.size(), 1u);
    EXPECT_EQ(e.log[0], "insert 3 id 9 count 3") << "raised before the item enters the list";
    EXPECT_EQ(extra->PositionIndex, 3);
    EXPECT_EQ(rows.GetItem(3), extra.get());
    EXPECT_EQ(rows.Count(), 4);
    EXPECT_TRUE(rows.HasItems);

    // -1 also appends, here at index 4, while 0 is a real position and shifts the others. The item
    // with id 0 moves from index 0 to 1 but keeps PositionIndex 0, so two items then carry the
    // same number.
    rows.Insert(MakeRow(10), -1);
    EXPECT_EQ(rows.GetItem(4)->id, 10);
    rows.Insert(MakeRow(11), 0);
    EXPECT_EQ(rows.GetItem(0)->id, 11);
    EXPECT_EQ(rows.GetItem(0)->PositionIndex, 0);
    EXPECT_EQ(rows.GetItem(1)->PositionIndex, 0) << "later items are not renumbered";
}

TEST(CollectionInsert, ItemsOutsideTheRangeAreNone) {
    Collection<Row> rows;
    EXPECT_EQ(rows.GetItem(0), nullptr);
    EXPECT_FALSE(rows.HasItems);
    rows.Add(MakeRow(1));
    rows.Add(MakeRow(2));
    EXPECT_EQ(rows.GetItem(-1), nullptr);
    EXPECT_EQ(rows.GetItem(rows.Count()), nullptr);
    EXPECT_EQ(rows.GetBaseItem(2), nullptr);
    EXPECT_EQ(static_cast<Row*>(rows.GetBaseItem(1))->id, 2);
    auto items = rows.BaseItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(static_cast<Row*>(items[0])->id, 1);
}

TEST(CollectionSelect, SelectingTheSelectedItemRaisesNothing) {
    Collection<Row> rows;
    auto a = MakeRow(1), b = MakeRow(2);
    rows.Add(a);
    rows.Add(b);
    Events e;
    e.Attach(rows);
    rows.Select(a.get());
    rows.Select(a.get());
    rows.Select(b.get());
    EXPECT_EQ(e.log, (std::vector<std::string>{"select 1 last none", "select 2 last 1"}))
        << "the handler still sees the previous selection";
    EXPECT_EQ(rows.SelectedItem, b.get());
    EXPECT_EQ(rows.LastSelectedItem, b.get());
}

TEST(CollectionSelect, ClickingAnItemSelectsItThenRunsItsClick) {
    Collection<Row> rows;
    auto a = MakeRow(1);
    rows.Add(a);
    bool selectedBeforeClick = false;
    // The flag starts false, so it ends true only if this handler ran and found the selection
    // already made.
    a->OnItemClick.Add(&selectedBeforeClick, [&](ItemContext*) { selectedBeforeClick = rows.SelectedItem == a.get(); });
    a->ClickItem();
    EXPECT_EQ(rows.SelectedItem, a.get());
    EXPECT_TRUE(selectedBeforeClick) << "the collection subscribed first, at insertion";
    EXPECT_EQ(a->clicks, 1);
}

TEST(CollectionRemove, RemoveUnsubscribesAndWarnsEveryTime) {
    engine::LogCapture capture;
    Collection<Row> rows;
    auto a = MakeRow(1), b = MakeRow(2), c = MakeRow(3);
    rows.Add(a);
    rows.Add(b);
    rows.Add(c);
    Events e;
    e.Attach(rows);
    rows.Remove(5);
    EXPECT_EQ(capture.Count("Remove Method is Not recommended "), 1) << "also for an index out of range";
    EXPECT_TRUE(e.log.empty());
    // b is at index 1 of three. After it goes, c sits at index 1 but still says 2, so
    // PositionIndex can't serve as an index once something has been removed.
    rows.Remove(b.get());
    EXPECT_EQ(e.log, (std::vector<std::string>{"remove 1 count 3"})) << "raised while the item is still listed";
    EXPECT_EQ(rows.Count(), 2);
    EXPECT_EQ(c->PositionIndex, 2) << "positions are not renumbered";
    // The local shared pointer keeps b alive after its removal, so it can still be clicked.
    b->ClickItem();
    EXPECT_EQ(rows.SelectedItem, nullptr) << "a removed item no longer selects";

    capture.Clear();
    Row stranger(7);
    rows.Remove(&stranger);
    EXPECT_EQ(capture.Count("Remove Method is Not recommended "), 0) << "an absent item logs nothing";
}

TEST(CollectionRemove, ClearWarnsRaisesBeforeEmptyingAndKeepsSelection) {
    engine::LogCapture capture;
    Collection<Row> rows;
    auto a = MakeRow(1);
    rows.Add(a);
    rows.Add(MakeRow(2));
    // Selected before the recorder attaches, so the log holds the clear alone. The local pointer
    // keeps a alive after Clear, so the selection compared at the end still refers to a live item.
    rows.Select(a.get());
    Events e;
    e.Attach(rows);
    rows.Clear();
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, "Clear Method is Not recommended "));
    EXPECT_EQ(e.log, (std::vector<std::string>{"clear count 2"}));
    EXPECT_EQ(rows.Count(), 0);
    EXPECT_FALSE(rows.HasItems);
    EXPECT_EQ(rows.SelectedItem, a.get());
}
