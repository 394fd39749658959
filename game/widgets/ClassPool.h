/*
 * Keeps objects in two lists, those in use (Lives) and those free (Pool), and moves them between
 * the two instead of destroying them. The pool owns its objects; callers get raw pointers. Being
 * an IRelease itself, a pool can be held by another pool.
 */
#pragma once
// Hands out plain objects and takes them back for reuse.
//
//   ClassPool<Coin> coins;
//   Coin* c = coins.GetAItem([](Coin* c) { c->value = 10; });
//   coins.Clear();          // every coin is Release()d and becomes free
#include "game/core/Utils.h"
#include "game/widgets/IVessel.h"

#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

template <class T>
class ClassPool : public IRelease {
    static_assert(std::is_base_of_v<IRelease, T>, "a ClassPool holds IRelease objects");

public:
    using ItemSetter = std::function<void(T*)>;

    std::vector<std::shared_ptr<T>> Lives;
    std::deque<std::shared_ptr<T>> Pool;

    // Reuses the object that has been free longest, in the state its Release left it. The setter
    // runs before the object joins Lives, so Length does not count it yet.
    T* GetAItem(const ItemSetter& setter = nullptr) {
        std::shared_ptr<T> item;
        if (Pool.empty()) {
            item = std::make_shared<T>();
        } else {
            item = std::move(Pool.front());
            Pool.pop_front();
        }
        if (setter) setter(item.get());
        Lives.push_back(item);
        return item.get();
    }

    void Clear() {
        for (auto& item : Lives) {
            // Release must not take from or return to this pool, as that would change Lives during
            // the loop.
            item->Release();
            Pool.push_back(item);
        }
        Lives.clear();
    }

    void Release() override { Clear(); }

    void RetrieveAt(int32_t index) {
        if (index < 0 || index >= Length()) return;
        std::shared_ptr<T> item = Lives[static_cast<size_t>(index)];
        item->Release();
        Pool.push_back(item);
        // Later items move down one index, so a loop that removes several should run from the
        // back.
        Lives.erase(Lives.begin() + index);
    }

    void Retrive(T* item) {  // sic: the name the callers use
        int32_t index = HelpTool::FindItem(Lives, [item](const std::shared_ptr<T>& v) { return v.get() == item; });
        if (index >= 0) RetrieveAt(index);
    }

    T* Item(int32_t index) const {
        if (index < 0 || index >= Length()) return nullptr;
        return Lives[static_cast<size_t>(index)].get();
    }
    int32_t Length() const { return static_cast<int32_t>(Lives.size()); }

    void ReleaseNotUse() { Pool.clear(); }
};
