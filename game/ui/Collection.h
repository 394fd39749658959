/*
 * Keeps a list of shared item view models and raises events for insertions, removals, clearing and
 * selection, which ItemCollectionBinding subscribes to. The untyped half holds the events, the
 * selection and the cached counts, while the typed half holds the items. Insert hooks each item's
 * click event to Select, so a click on an item becomes the collection's selection. The counts are
 * refreshed last in each change, so handlers of the list events still read the old ItemsCount and
 * HasItems.
 */
#pragma once
// Item collections of view models. `Collection<>` is the untyped base that list bindings talk
// to, `Collection<T>` (T an ItemContext kind) the list a page declares and exposes through a
// public read accessor named after the collection. The collection shares its items with the
// page; it never creates items.
#include "engine/base/Log.h"
#include "engine/base/Meta.h"
#include "game/ui/Context.h"
#include "game/ui/Event.h"

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

namespace UIBinding {

template <class T = void>
class Collection;

// The default argument void makes `Collection<>` name this specialization. Copying is deleted
// because click handlers of the items capture the collection's address.
template <>
class Collection<void> : public engine::meta::Object {
public:
    using ItemInsertDelegate = std::function<void(int position, ItemContext* insertedItem)>;
    using ItemRemoveDelegate = std::function<void(int position)>;
    using ItemsClearDelegate = std::function<void()>;
    using ItemSelectDelegate = std::function<void(ItemContext* itemContext)>;
    using ItemFinishedDelegate = std::function<void(int count)>;  // declared for item views; nobody raises it

    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    Collection() = default;
    Collection(const Collection&) = delete;
    Collection& operator=(const Collection&) = delete;

    // HasItems and ItemsCount are caches of the typed list's size. Code that changes the list has
    // to call UpdateAuxProperties afterwards, or Count() goes stale.
    bool HasItems = false;
    int32_t ItemsCount = 0;
    ItemContext* SelectedItem = nullptr;
    ItemContext* LastSelectedItem = nullptr;

    Event<int, ItemContext*> OnItemInsert;  // before the item enters the list
    Event<int> OnItemRemove;                // before the item leaves the list
    Event<> OnItemsClear;                   // before the list is emptied
    Event<ItemContext*> OnItemSelect;       // when the selection changes

    int Count() const { return ItemsCount; }

    virtual std::vector<ItemContext*> BaseItems() const = 0;
    // A fresh item of the collection's kind (null when it cannot be made without arguments);
    // the scene checker resolves item-view paths against it.
    virtual std::shared_ptr<ItemContext> MakeSampleItem() const = 0;
    virtual ItemContext* GetBaseItem(int index) const = 0;
    virtual void Remove(int index) = 0;

    // While OnItemSelect runs, LastSelectedItem still names the previous item, so a handler can
    // reset its look. With A selected and B clicked, handlers see SelectedItem B and
    // LastSelectedItem A; afterwards both are B. Selecting the current item again raises nothing,
    // and null clears the selection with an event.
    void Select(ItemContext* context) {
        if (context == SelectedItem) return;
        SelectedItem = context;
        InvokeOnItemSelect(context);
        LastSelectedItem = context;
    }

protected:
    void InvokeOnItemInsert(int position, ItemContext* item) {
        if (OnItemInsert.HasSubscribers()) OnItemInsert.Invoke(position, item);
    }
    void InvokeOnItemRemove(int position) {
        if (OnItemRemove.HasSubscribers()) OnItemRemove.Invoke(position);
    }
    void InvokeOnItemsClear() {
        if (OnItemsClear.HasSubscribers()) OnItemsClear.Invoke();
    }
    void InvokeOnItemSelect(ItemContext* item) {
        if (OnItemSelect.HasSubscribers()) OnItemSelect.Invoke(item);
    }
};

template <class T>
class Collection : public Collection<void> {
    static_assert(std::is_base_of_v<ItemContext, T>, "a collection holds item contexts");

public:
    static const engine::meta::TypeInfo& StaticType() {
        static const auto type = engine::meta::TypeInfo::Make<Collection<T>, Collection<void>>(
            "Collection<" + engine::meta::TypeNameOf<T>() + ">");
        return type;
    }
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    const std::vector<std::shared_ptr<T>>& Items() const { return _mItems; }

    // An index outside the list gives null instead of reading past the vector.
    T* GetItem(int index) const {
        if (index < 0 || index >= static_cast<int>(_mItems.size())) return nullptr;
        return _mItems[static_cast<size_t>(index)].get();
    }
    ItemContext* GetBaseItem(int index) const override { return GetItem(index); }

    // Returns a new vector of plain pointers that own nothing; it does not follow later changes of
    // the list.
    std::vector<ItemContext*> BaseItems() const override {
        std::vector<ItemContext*> items;
        items.reserve(_mItems.size());
        for (auto& i : _mItems) items.push_back(i.get());
        return items;
    }

    std::shared_ptr<ItemContext> MakeSampleItem() const override {
        // The `if constexpr` drops the make_shared call for kinds without a default constructor,
        // which would otherwise not compile.
        if constexpr (std::is_default_constructible_v<T>) return std::make_shared<T>();
        else return nullptr;
    }

    void Add(std::shared_ptr<T> item) { Insert(std::move(item), static_cast<int>(_mItems.size())); }

    // A null item is ignored. A position outside the list means append: with three items, both -1
    // and 7 become 3.
    void Insert(std::shared_ptr<T> item, int position) {
        if (!item) return;
        const int count = static_cast<int>(_mItems.size());
        if (position < 0 || position >= count) position = count;
        // Registered under this as the key, which is what lets Remove detach exactly this
        // collection's handler.
        item->OnItemClick.Add(this, [this](ItemContext* clicked) { Select(clicked); });
        // Set before the event, so insert handlers can already read the item's position.
        item->PositionIndex = position;
        InvokeOnItemInsert(position, item.get());
        // The pointer is moved from here, so the event above has to use item.get() first.
        _mItems.insert(_mItems.begin() + position, std::move(item));
        UpdateAuxProperties();
    }

    // Compares addresses and removes the first match through the index overload. An item that is
    // not in the list changes nothing.
    void Remove(const T* item) {
        for (size_t i = 0; i < _mItems.size(); ++i)
            if (_mItems[i].get() == item) {
                Remove(static_cast<int>(i));
                return;
            }
    }

    void Remove(int index) override {
        engine::log::Warning("Remove Method is Not recommended ");
        if (index < 0 || index >= static_cast<int>(_mItems.size())) return;
        // The page may keep the item alive after it leaves the list. Its later clicks would still
        // change the selection here if the handler stayed attached.
        _mItems[static_cast<size_t>(index)]->OnItemClick.Remove(this);
        InvokeOnItemRemove(index);
        _mItems.erase(_mItems.begin() + index);
        UpdateAuxProperties();
    }

    void Clear() {
        engine::log::Warning("Clear Method is Not recommended ");
        // One event stands for the whole list; OnItemRemove is not raised for the single items.
        InvokeOnItemsClear();
        _mItems.clear();
        UpdateAuxProperties();
    }

    void UpdateAuxProperties() {
        ItemsCount = static_cast<int32_t>(_mItems.size());
        HasItems = ItemsCount > 0;
    }

private:
    std::vector<std::shared_ptr<T>> _mItems;
};

}  // namespace UIBinding
