/*
 * Keeps listeners in one list per message key and calls them with a type-erased pointer to the
 * value. A second map leads from listener id to key, so a handle alone is enough to remove a
 * listener; both maps must change together. Dispatch walks a copy of the list, and the removed
 * flag tells it which of the copied listeners went away meanwhile.
 */
#include "engine/base/MessageBus.h"

#include "engine/base/Log.h"
#include "engine/base/Meta.h"

namespace engine {

namespace bus_detail {
std::string TypeName(const std::type_info& type) {
    if (type == typeid(void)) return "no argument";
    if (type == typeid(bool)) return "Boolean";
    if (type == typeid(int32_t)) return "Int32";
    if (type == typeid(int64_t)) return "Int64";
    if (type == typeid(float)) return "Single";
    if (type == typeid(double)) return "Double";
    if (type == typeid(std::string)) return "String";
    return meta::Demangle(type.name());
}
}  // namespace bus_detail

ListenerHandle MessageBus::Add(std::string key, Listener listener) {
    listener.id = nextId_++;
    // Kept aside because listener is moved from below.
    const uint64_t id = listener.id;
    keyOf_[id] = key;
    listeners_[std::move(key)].push_back(std::make_shared<Listener>(std::move(listener)));
    return {id};
}

void MessageBus::RemoveListener(ListenerHandle handle) {
    // Ids start at 1, so a default handle (0) finds nothing; neither does one already removed.
    auto k = keyOf_.find(handle.id);
    if (k == keyOf_.end()) return;
    // Must come before the erase, which destroys the key string that k points to.
    auto it = listeners_.find(k->second);
    keyOf_.erase(k);
    if (it == listeners_.end()) return;
    auto& list = it->second;
    // Erasing from the list is not enough: a running Dispatch still holds the listener in its
    // snapshot and sees only this flag.
    for (auto& l : list)
        if (l->id == handle.id) l->removed = true;
    std::erase_if(list, [](const std::shared_ptr<Listener>& l) { return l->removed; });
    if (list.empty()) listeners_.erase(it);
}

void MessageBus::RemoveListeners(std::string_view key) {
    auto it = listeners_.find(std::string(key));
    if (it == listeners_.end()) return;
    for (auto& l : it->second) {
        l->removed = true;
        keyOf_.erase(l->id);
    }
    listeners_.erase(it);
}

int MessageBus::ListenerCount(std::string_view key) const {
    auto it = listeners_.find(std::string(key));
    return it == listeners_.end() ? 0 : static_cast<int>(it->second.size());
}

void MessageBus::Broadcast(std::string_view key) { Dispatch(key, typeid(void), nullptr); }

void MessageBus::Dispatch(std::string_view key, const std::type_info& type, const void* value) {
    auto it = listeners_.find(std::string(key));
    if (it == listeners_.end()) return;
    // The listeners present now; the shared pointers keep them alive if they are removed meanwhile.
    const auto snapshot = it->second;
    for (auto& l : snapshot) {
        if (l->removed) continue;
        // Exact match is needed because call casts the untyped pointer straight to the listener's
        // argument type.
        if (*l->type != type) {
            log::Error("message {}: a listener expects {} but the broadcast carries {}; the listener is skipped", key,
                       bus_detail::TypeName(*l->type), bus_detail::TypeName(type));
            continue;
        }
        try {
            l->call(value);
        } catch (const std::exception& e) {
            log::Exception("listener of message {} threw: {}", key, e.what());
        } catch (...) {
            log::Exception("listener of message {} threw an unknown exception", key);
        }
    }
}

void MessageBus::Reset() {
    // Flags the listeners first, so a Reset called from inside a listener also stops the rest of
    // that broadcast.
    for (auto& [key, list] : listeners_)
        for (auto& l : list) l->removed = true;
    listeners_.clear();
    keyOf_.clear();
}

MessageBus& Bus() {
    static MessageBus bus;
    return bus;
}

}  // namespace engine
