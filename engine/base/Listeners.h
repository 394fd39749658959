#pragma once
// A list of listeners of one event (a button's click, a toggle's change, a widget's end).
// Listeners run in the order they were added; one removed while the event runs is not called any
// more; one added while it runs is called from the next time. Main thread only.
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... A>
class Listeners {
public:
    using Listener = std::function<void(A...)>;

    int AddListener(Listener listener) {
        int id = nextId_++;
        listeners_.push_back({id, std::move(listener)});
        return id;
    }
    void RemoveListener(int id) {
        for (auto& l : listeners_)
            if (l.id == id) l.fn = nullptr;
        if (depth_ == 0) Compact();
    }
    void RemoveAllListeners() {
        for (auto& l : listeners_) l.fn = nullptr;
        if (depth_ == 0) Compact();
    }
    int ListenerCount() const {
        int n = 0;
        for (auto& l : listeners_) n += l.fn ? 1 : 0;
        return n;
    }
    void Invoke(A... args) {
        ++depth_;
        size_t count = listeners_.size();
        for (size_t i = 0; i < count; ++i) {
            if (!listeners_[i].fn) continue;
            Listener copy = listeners_[i].fn;  // the listener may remove itself
            copy(args...);
        }
        if (--depth_ == 0) Compact();
    }

private:
    struct Entry {
        int id;
        Listener fn;
    };
    void Compact() {
        std::erase_if(listeners_, [](const Entry& e) { return !e.fn; });
    }
    std::vector<Entry> listeners_;
    int nextId_ = 1;
    int depth_ = 0;
};

}  // namespace engine
