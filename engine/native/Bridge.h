#pragma once
// The bridge to the native side of the application, shaped like the Android runtime bridge:
//
//   bridge.CallStatic("com.example.Login", "Login");                 // static method by name
//   engine::native::Value a = bridge.GetStatic(Bridge::kPlayerClass, "currentActivity");
//   bridge.AddReceiver("LoginMgr", "OnCode", [](const std::string& text) { ... });
//
// On the desktop, stand-ins register the classes they play. Calls run on the caller's thread
// (the main thread). The native side answers with text messages addressed to a receiver object
// and a method ("receiver", "method", "text"); SendMessage may be called from any thread and the
// message is delivered on the main thread in the loop's Dispatch phase. Post() hands any work to
// the main thread the same way (SDK callbacks arriving on the SDK's own threads).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace engine {
class App;
}

namespace engine::native {

class NativeObject;

// An argument or a result: nothing, a boolean, an integer, a number, a text or a native object.
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<int64_t>(i)) {}
    Value(long i) : v_(static_cast<int64_t>(i)) {}
    Value(long long i) : v_(static_cast<int64_t>(i)) {}
    Value(double d) : v_(d) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(const char* s) : v_(std::string(s ? s : "")) {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(std::shared_ptr<NativeObject> o) : v_(std::move(o)) {}

    bool IsNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsBool() const { return std::holds_alternative<bool>(v_); }
    bool IsInt() const { return std::holds_alternative<int64_t>(v_); }
    bool IsString() const { return std::holds_alternative<std::string>(v_); }
    bool IsObject() const { return std::holds_alternative<std::shared_ptr<NativeObject>>(v_); }

    // Typed reads; a value of another type gives the fallback.
    bool AsBool(bool fallback = false) const;
    int64_t AsInt(int64_t fallback = 0) const;
    double AsDouble(double fallback = 0) const;
    std::string AsString(std::string fallback = {}) const;
    std::shared_ptr<NativeObject> AsObject() const;

    std::string Describe() const;  // for logs and call histories
    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, std::shared_ptr<NativeObject>> v_;
};

using Args = std::vector<Value>;

// An object that lives on the native side (an activity, an SDK manager, an option object).
// Instance methods are answered by the handler its maker gave it.
class NativeObject {
public:
    using Handler = std::function<Value(std::string_view method, const Args& args)>;
    explicit NativeObject(std::string className, Handler handler = {});
    const std::string& ClassName() const { return className_; }
    uint64_t Id() const { return id_; }
    // Calls an instance method; an object without that method logs an error and gives nothing.
    template <class... A>
    Value Call(std::string_view method, A&&... args) {
        return CallArgs(method, Args{Value(std::forward<A>(args))...});
    }
    Value CallArgs(std::string_view method, const Args& args);

private:
    std::string className_;
    uint64_t id_;
    Handler handler_;
};

class Bridge {
public:
    // The engine's native player class and its static field holding the current activity.
    static constexpr const char* kPlayerClass = "engine.native.Player";
    static constexpr const char* kCurrentActivity = "currentActivity";

    using StaticMethod = std::function<Value(const Args& args)>;
    using StaticField = std::function<Value()>;
    using Receiver = std::function<void(const std::string& text)>;

    struct Call {
        std::string className;
        std::string method;
        Args args;
    };

    // Registers with the app's Dispatch phase; destroy the bridge before the app. The player
    // class with a desktop activity object is registered from the start.
    explicit Bridge(App& app);
    ~Bridge();
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    static Bridge* Current();

    // ---- the game's side (main thread) ----
    template <class... A>
    Value CallStatic(std::string_view className, std::string_view method, A&&... args) {
        return CallStaticArgs(className, method, Args{Value(std::forward<A>(args))...});
    }
    // Unknown class or method: logged as an error (as the runtime would throw), result nothing.
    Value CallStaticArgs(std::string_view className, std::string_view method, const Args& args);
    Value GetStatic(std::string_view className, std::string_view field);
    bool HasClass(std::string_view className) const;

    int AddReceiver(std::string receiver, std::string method, Receiver handler);
    void RemoveReceiver(int id);

    // The static calls made so far, in order (tests check what the game asked for); the oldest
    // go once kHistoryLimit are kept.
    static constexpr size_t kHistoryLimit = 4096;
    std::vector<Call> History() const;
    void ClearHistory();

    // ---- the native side ----
    void RegisterMethod(std::string className, std::string method, StaticMethod fn);
    void RegisterField(std::string className, std::string field, StaticField fn);
    void UnregisterClass(std::string_view className);

    // Any thread. Delivered in the next Dispatch phase (after `delaySeconds` of real loop time).
    void SendMessage(std::string receiver, std::string method, std::string text, double delaySeconds = 0);
    // Any thread: runs fn on the main thread in the next Dispatch phase.
    void Post(std::function<void()> fn);
    size_t PendingMessages() const;

    // Delivers what is due (the Dispatch phase calls it).
    void Pump();

private:
    struct Class {
        std::unordered_map<std::string, StaticMethod> methods;
        std::unordered_map<std::string, StaticField> fields;
    };
    struct Message {
        std::string receiver, method, text;
        double delay = 0;
        double due = -1;  // set on the main thread when first seen
        std::function<void()> work;
        uint64_t seq = 0;
    };
    struct Entry {
        int id;
        std::string receiver, method;
        Receiver handler;
    };

    App& app_;
    int hook_ = 0;
    Bridge* previous_ = nullptr;
    std::unordered_map<std::string, Class> classes_;
    std::vector<Entry> receivers_;
    int nextReceiver_ = 1;
    std::vector<Call> history_;
    std::vector<Message> waiting_;  // main thread only

    mutable std::mutex mutex_;  // guards incoming_
    std::vector<Message> incoming_;
    uint64_t seq_ = 0;
};

}  // namespace engine::native
