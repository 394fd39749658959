#pragma once
// Message bus: messages by string key, carrying nothing or exactly one value.
//
//   auto h = engine::Bus().AddListener("MSG_Coins", [this](int32_t coins) { Show(coins); });
//   engine::Bus().AddListener("MSG_Closed", [this] { Refresh(); });
//   engine::Bus().Broadcast("MSG_Coins", int32_t{120});
//   engine::Bus().Broadcast("MSG_Closed");
//   engine::Bus().RemoveListener(h);        // safe when already removed
//
// - Listeners run in registration order. A broadcast calls the listeners that were registered
//   when it began: one added during the broadcast is not called by it, one removed during it is
//   skipped if its turn had not come yet.
// - A message nobody listens to is dropped.
// - The argument type is part of the contract: a listener whose argument type differs from the
//   broadcast value's (including "no argument") is not called; an error naming the key and both
//   types is logged. Values are matched by exact type after decay (int32_t, int64_t and bool are
//   different types; a string literal travels as std::string).
// - Listeners take their argument by value or by const reference.
// - An exception that leaves a listener is logged; the remaining listeners still run.
// Main thread only. engine::Bus() is the one bus of the program; Reset() empties it (tests).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace engine {

struct ListenerHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

namespace bus_detail {
template <class F>
struct ArgOf : ArgOf<decltype(&F::operator())> {};
template <class C, class R>
struct ArgOf<R (C::*)() const> { using type = void; };
template <class C, class R>
struct ArgOf<R (C::*)()> { using type = void; };
template <class C, class R, class A>
struct ArgOf<R (C::*)(A) const> { using type = std::decay_t<A>; };
template <class C, class R, class A>
struct ArgOf<R (C::*)(A)> { using type = std::decay_t<A>; };
template <class R>
struct ArgOf<R (*)()> { using type = void; };
template <class R, class A>
struct ArgOf<R (*)(A)> { using type = std::decay_t<A>; };

template <class T>
using Carried = std::conditional_t<std::is_same_v<std::decay_t<T>, const char*> || std::is_same_v<std::decay_t<T>, char*>,
                                   std::string, std::decay_t<T>>;

std::string TypeName(const std::type_info& type);
}  // namespace bus_detail

class MessageBus {
public:
    // The listener's argument type is taken from the callable (no argument, or one).
    template <class F>
    ListenerHandle AddListener(std::string key, F&& fn) {
        using A = typename bus_detail::ArgOf<std::decay_t<F>>::type;
        return AddTyped<A>(std::move(key), std::forward<F>(fn));
    }
    // Explicit argument type, for generic lambdas or overloaded functions.
    template <class A, class F>
    ListenerHandle AddListenerOf(std::string key, F&& fn) {
        return AddTyped<std::decay_t<A>>(std::move(key), std::forward<F>(fn));
    }
    void RemoveListener(ListenerHandle handle);
    void RemoveListeners(std::string_view key);
    int ListenerCount(std::string_view key) const;

    void Broadcast(std::string_view key);
    template <class T>
    void Broadcast(std::string_view key, T&& value) {
        using V = bus_detail::Carried<T>;
        static_assert(std::is_copy_constructible_v<V>, "message values must be copyable");
        const V carried(std::forward<T>(value));
        Dispatch(key, typeid(V), &carried);
    }

    void Reset();

private:
    struct Listener {
        uint64_t id = 0;
        const std::type_info* type = &typeid(void);
        std::function<void(const void*)> call;
        bool removed = false;
    };

    template <class A, class F>
    ListenerHandle AddTyped(std::string key, F&& fn) {
        static_assert(std::is_void_v<A> || std::is_copy_constructible_v<A>, "message values must be copyable");
        Listener l;
        l.type = &typeid(A);
        if constexpr (std::is_void_v<A>) {
            l.call = [f = std::forward<F>(fn)](const void*) mutable { f(); };
        } else {
            l.call = [f = std::forward<F>(fn)](const void* v) mutable { f(*static_cast<const A*>(v)); };
        }
        return Add(std::move(key), std::move(l));
    }
    ListenerHandle Add(std::string key, Listener listener);
    void Dispatch(std::string_view key, const std::type_info& type, const void* value);

    std::unordered_map<std::string, std::vector<std::shared_ptr<Listener>>> listeners_;
    std::unordered_map<uint64_t, std::string> keyOf_;
    uint64_t nextId_ = 1;
};

MessageBus& Bus();

}  // namespace engine
