/*
 * Looks up native classes by name in a table of registered callbacks, runs their static methods on
 * the caller's thread, and brings text messages and posted work back through a queue. SendMessage
 * and Post only append to incoming_ under the mutex. Pump, run by the Dispatch hook, moves those
 * entries to waiting_, takes out the ones that are due and runs them with the mutex released. The
 * class table, receivers and history have no lock, so they belong to the thread that pumps. A
 * failed lookup is logged and gives a null Value.
 */
#include "engine/native/Bridge.h"

#include <algorithm>
#include <atomic>

#include "engine/base/App.h"
#include "engine/base/Log.h"

namespace engine::native {
namespace {
// The newest living bridge. Each bridge remembers the one before it, so nested bridges form a
// stack.
Bridge* g_current = nullptr;
// Atomic, so objects made on different threads still get distinct ids.
std::atomic<uint64_t> g_nextObject{1};
}  // namespace

// ---- Value -------------------------------------------------------------------------------------

bool Value::AsBool(bool fallback) const {
    // No conversion between types: an integer 1 gives the fallback, not true.
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    return fallback;
}

int64_t Value::AsInt(int64_t fallback) const {
    if (auto* i = std::get_if<int64_t>(&v_)) return *i;
    return fallback;
}

double Value::AsDouble(double fallback) const {
    if (auto* d = std::get_if<double>(&v_)) return *d;
    // Integers widen to double, so Value(3) reads as 3.0. AsInt does not do the reverse:
    // Value(3.5) gives its fallback.
    if (auto* i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
    return fallback;
}

std::string Value::AsString(std::string fallback) const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return fallback;
}

std::shared_ptr<NativeObject> Value::AsObject() const {
    // A stored null pointer also comes back as nullptr, so test the result even when IsObject() is
    // true.
    if (auto* o = std::get_if<std::shared_ptr<NativeObject>>(&v_)) return *o;
    return nullptr;
}

std::string Value::Describe() const {
    // One overload per variant alternative; a new alternative needs its own here. Texts are quoted
    // so that the text "null" differs from a null value.
    struct V {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return fmt::format("{}", d); }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const std::shared_ptr<NativeObject>& o) const {
            return o ? fmt::format("<{}#{}>", o->ClassName(), o->Id()) : "null";
        }
    };
    return std::visit(V{}, v_);
}

// ---- NativeObject ------------------------------------------------------------------------------

NativeObject::NativeObject(std::string className, Handler handler)
    : className_(std::move(className)), id_(g_nextObject++), handler_(std::move(handler)) {}

Value NativeObject::CallArgs(std::string_view method, const Args& args) {
    // One handler answers every method name and decides for itself what an unknown name means;
    // only an object without a handler is reported here.
    if (!handler_) {
        log::Error("native object {} has no method {}", className_, method);
        return {};
    }
    return handler_(method, args);
}

// ---- Bridge ------------------------------------------------------------------------------------

Bridge::Bridge(App& app) : app_(app) {
    hook_ = app_.AddHook(Phase::Dispatch, [this] { Pump(); });
    previous_ = g_current;
    g_current = this;
    // Made once and captured, so each read of the field gives the same object with the same id. It
    // has no handler, so instance calls on it log an error.
    auto activity = std::make_shared<NativeObject>("android.app.Activity");
    RegisterField(kPlayerClass, kCurrentActivity, [activity] { return Value(activity); });
}

Bridge::~Bridge() {
    // The hook captures this, so it must be gone before the members are.
    app_.RemoveHook(hook_);
    // Nested bridges must be destroyed newest first; Current() then falls back to the older one.
    if (g_current == this) g_current = previous_;
}

Bridge* Bridge::Current() { return g_current; }

Value Bridge::CallStaticArgs(std::string_view className, std::string_view method, const Args& args) {
    // At 4096 entries the oldest 1024 go together, leaving 3072. Shifting the vector is thus paid
    // once per 1024 calls, not on each one.
    if (history_.size() >= kHistoryLimit) history_.erase(history_.begin(), history_.begin() + kHistoryLimit / 4);
    // Recorded before the lookup, so calls to unknown classes or methods appear too. Objects among
    // the arguments stay alive as long as their entry.
    history_.push_back({std::string(className), std::string(method), args});
    auto c = classes_.find(std::string(className));
    if (c == classes_.end()) {
        log::Error("native class not found: {} (calling {})", className, method);
        return {};
    }
    auto m = c->second.methods.find(std::string(method));
    if (m == c->second.methods.end()) {
        log::Error("native method not found: {}.{}", className, method);
        return {};
    }
    StaticMethod fn = m->second;  // the method may re-register while it runs
    return fn(args);
}

Value Bridge::GetStatic(std::string_view className, std::string_view field) {
    auto c = classes_.find(std::string(className));
    if (c != classes_.end()) {
        auto f = c->second.fields.find(std::string(field));
        // The callback runs on each read, so a field can change over time. Reads are not added to
        // the history.
        if (f != c->second.fields.end()) return f->second();
    }
    log::Error("native static field not found: {}.{}", className, field);
    return {};
}

bool Bridge::HasClass(std::string_view className) const { return classes_.count(std::string(className)) > 0; }

int Bridge::AddReceiver(std::string receiver, std::string method, Receiver handler) {
    // Ids are not reused. Several receivers may share one receiver and method pair, and each gets
    // the message in the order added.
    int id = nextReceiver_++;
    receivers_.push_back({id, std::move(receiver), std::move(method), std::move(handler)});
    return id;
}

void Bridge::RemoveReceiver(int id) {
    std::erase_if(receivers_, [id](const Entry& e) { return e.id == id; });
}

std::vector<Bridge::Call> Bridge::History() const { return history_; }
void Bridge::ClearHistory() { history_.clear(); }

void Bridge::RegisterMethod(std::string className, std::string method, StaticMethod fn) {
    // Creates the class on first use; registering the same name again replaces the earlier
    // callback.
    classes_[std::move(className)].methods[std::move(method)] = std::move(fn);
}

void Bridge::RegisterField(std::string className, std::string field, StaticField fn) {
    classes_[std::move(className)].fields[std::move(field)] = std::move(fn);
}

void Bridge::UnregisterClass(std::string_view className) { classes_.erase(std::string(className)); }

void Bridge::SendMessage(std::string receiver, std::string method, std::string text, double delaySeconds) {
    std::lock_guard lock(mutex_);
    Message m;
    m.receiver = std::move(receiver);
    m.method = std::move(method);
    m.text = std::move(text);
    m.delay = delaySeconds < 0 ? 0 : delaySeconds;
    // Numbered under the lock and shared with Post, so messages and posted work keep one common
    // order.
    m.seq = seq_++;
    incoming_.push_back(std::move(m));
}

void Bridge::Post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    Message m;
    // An empty function leaves work unset, and Pump then treats the entry as a message with empty
    // receiver and method names.
    m.work = std::move(fn);
    m.seq = seq_++;
    incoming_.push_back(std::move(m));
}

size_t Bridge::PendingMessages() const {
    std::lock_guard lock(mutex_);
    // Entries that a running Pump has already taken out for delivery are in neither list and are
    // not counted.
    return incoming_.size() + waiting_.size();
}

void Bridge::Pump() {
    const double now = app_.GetTime().unscaledTime;
    {
        // Held only while entries move. Handlers run unlocked because they may call SendMessage or
        // Post, which take this same mutex.
        std::lock_guard lock(mutex_);
        // A delay counts from the Pump that first sees the message, not from the send: a delay of
        // 1.0 first seen at 10.0 is due at 11.0.
        for (auto& m : incoming_) {
            // A message sent with no delay during a frame is due in this Dispatch phase.
            m.due = m.delay > 0 ? now + m.delay : now;
            waiting_.push_back(std::move(m));
        }
        incoming_.clear();
    }
    // Taken out before any handler runs. What a handler sends lands in incoming_ and waits for a
    // later Pump, even with no delay.
    std::vector<Message> due;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        // The small margin absorbs rounding in now + delay, which could otherwise hold a message
        // back a frame.
        if (it->due <= now + 1e-9) {
            due.push_back(std::move(*it));
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
    // Earlier due time first, then sending order: an entry due at 5.0 with seq 7 runs before one
    // due at 5.2 with seq 3.
    std::stable_sort(due.begin(), due.end(), [](const Message& a, const Message& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& m : due) {
        // Caught per entry, so a throwing handler does not stop later messages, though the
        // remaining receivers of its own message are skipped.
        try {
            if (m.work) {
                m.work();
                continue;
            }
            // Handlers copied first: a receiver may add or remove receivers while it runs.
            std::vector<Receiver> targets;
            for (const auto& e : receivers_)
                if (e.receiver == m.receiver && e.method == m.method) targets.push_back(e.handler);
            if (targets.empty()) {
                log::Warning("native message to {}.{} has no receiver; dropped", m.receiver, m.method);
                continue;
            }
            // A receiver removed by an earlier handler in this loop still gets this text; one
            // added now does not.
            for (auto& t : targets) t(m.text);
        } catch (const std::exception& e) {
            log::Exception("native message to {}.{} threw: {}", m.receiver, m.method, e.what());
        }
    }
}

}  // namespace engine::native
