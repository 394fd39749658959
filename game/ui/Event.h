#pragma once
// An ordered list of callbacks that any thread may subscribe to or leave.
//
// The list itself is immutable: subscribing or unsubscribing builds a new list and swaps it in
// with a compare-and-swap loop, so a raise that is running keeps calling the list it started
// with, and no lock is taken on either side.
//
// A subscriber is known by its key (usually the object that subscribed, like a delegate's
// target); Remove(key) takes away the most recent subscription of that key.
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace UIBinding {

template <class... A>
class Event {
public:
    using Callback = std::function<void(A...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Add(const void* key, Callback callback) {
        auto current = list_.load();
        for (;;) {
            auto next = std::make_shared<std::vector<Entry>>();
            if (current) *next = *current;
            next->push_back(Entry{key, std::move(callback)});
            std::shared_ptr<const std::vector<Entry>> frozen = next;
            if (list_.compare_exchange_weak(current, frozen)) return;
            callback = std::move(next->back().callback);
        }
    }

    // Removes the latest subscription made with `key`; returns false when there is none.
    bool Remove(const void* key) {
        auto current = list_.load();
        for (;;) {
            if (!current) return false;
            int found = -1;
            for (int i = static_cast<int>(current->size()) - 1; i >= 0; --i)
                if ((*current)[i].key == key) { found = i; break; }
            if (found < 0) return false;
            std::shared_ptr<const std::vector<Entry>> next;
            if (current->size() > 1) {
                auto copy = std::make_shared<std::vector<Entry>>(*current);
                copy->erase(copy->begin() + found);
                next = std::move(copy);
            }
            if (list_.compare_exchange_weak(current, next)) return true;
        }
    }

    bool HasSubscribers() const {
        auto current = list_.load();
        return current && !current->empty();
    }

    int Count() const {
        auto current = list_.load();
        return current ? static_cast<int>(current->size()) : 0;
    }

    // Calls the subscribers present when the raise starts, in subscription order.
    void Invoke(A... args) const {
        auto current = list_.load();
        if (!current) return;
        for (const Entry& e : *current) e.callback(args...);
    }

    void Clear() { list_.store(nullptr); }

private:
    struct Entry {
        const void* key;
        Callback callback;
    };
    std::atomic<std::shared_ptr<const std::vector<Entry>>> list_;
};

}  // namespace UIBinding
