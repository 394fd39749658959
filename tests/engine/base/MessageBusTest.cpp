/*
 * Exercises a message bus that delivers a value, or nothing, to the listeners registered under a
 * string key. A broadcast calls them in registration order, and each must take exactly the type
 * the message carries; a mismatch or an exception is logged and the remaining listeners still run.
 * Several tests change the listener list from inside a listener, since the bus must cope with that
 * while it is walking the list. Most use a bus of their own, but one uses the process-wide bus and
 * has to leave it empty.
 */
#include "engine/base/MessageBus.h"

#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using engine::MessageBus;

namespace {

struct Param {
    int page = 0;
    std::string title;
};

TEST(MessageBusTest, ListenersRunInRegistrationOrderWithTheValue) {
    MessageBus bus;
    std::vector<std::string> calls;
    bus.AddListener("MSG_Coins", [&](int32_t v) { calls.push_back("a" + std::to_string(v)); });
    // A const reference parameter counts as the same message type as a plain value, so this
    // listener also gets the int32_t.
    bus.AddListener("MSG_Coins", [&](const int32_t& v) { calls.push_back("b" + std::to_string(v)); });
    bus.AddListener("MSG_Other", [&](int32_t) { calls.push_back("other"); });
    bus.AddListener("MSG_Coins", [&](int32_t v) { calls.push_back("c" + std::to_string(v)); });
    bus.Broadcast("MSG_Coins", int32_t{7});
    EXPECT_EQ(calls, (std::vector<std::string>{"a7", "b7", "c7"}));
}

TEST(MessageBusTest, EveryKindOfArgument) {
    MessageBus bus;
    bool b = false;
    int64_t big = 0;
    std::string text;
    Param param;
    int plain = 0;
    bus.AddListener("bool", [&](bool v) { b = v; });
    bus.AddListener("int64", [&](int64_t v) { big = v; });
    bus.AddListener("text", [&](const std::string& v) { text = v; });
    bus.AddListener("param", [&](Param p) { param = p; });
    bus.AddListener("none", [&] { ++plain; });
    bus.Broadcast("bool", true);
    // Bit 40 does not fit in 32 bits, so a value narrowed on the way would arrive as something
    // else.
    bus.Broadcast("int64", int64_t{1} << 40);
    bus.Broadcast("text", "乐");  // a literal travels as std::string
    bus.Broadcast("param", Param{3, "detail"});
    bus.Broadcast("none");
    EXPECT_TRUE(b);
    EXPECT_EQ(big, int64_t{1} << 40);
    EXPECT_EQ(text, "乐");
    EXPECT_EQ(param.page, 3);
    EXPECT_EQ(param.title, "detail");
    EXPECT_EQ(plain, 1);
}

// The listener adds to the very key being broadcast. The first pass gives first = 1, late = 0. The
// second runs it again, adding another late listener, but calls only the one added earlier, so
// late is 1 and not 2.
TEST(MessageBusTest, AListenerAddedDuringABroadcastIsNotCalledByIt) {
    MessageBus bus;
    int late = 0, first = 0;
    bus.AddListener("MSG_Open", [&] {
        ++first;
        bus.AddListener("MSG_Open", [&] { ++late; });
    });
    bus.Broadcast("MSG_Open");
    EXPECT_EQ(first, 1);
    EXPECT_EQ(late, 0);
    bus.Broadcast("MSG_Open");
    EXPECT_EQ(first, 2);
    EXPECT_EQ(late, 1);
}

TEST(MessageBusTest, RemovalByHandleAlsoDuringABroadcast) {
    MessageBus bus;
    std::vector<int> calls;
    // Declared before the listener that captures it by reference, and filled in once the second
    // listener is registered; the handle is read only when the broadcast runs.
    engine::ListenerHandle second;
    auto first = bus.AddListener("k", [&] {
        calls.push_back(1);
        bus.RemoveListener(second);  // its turn has not come yet: skipped
    });
    second = bus.AddListener("k", [&] { calls.push_back(2); });
    auto self = engine::ListenerHandle{};
    self = bus.AddListener("k", [&] {
        calls.push_back(3);
        bus.RemoveListener(self);  // removing itself while running is fine
    });
    bus.Broadcast("k");
    // By now only the first listener is left, so it adds a single 1 to the 1, 3 of the first pass.
    // It also removes the second handle again, which has no effect.
    bus.Broadcast("k");
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 1}));
    bus.RemoveListener(first);
    bus.RemoveListener(first);  // twice is harmless
    EXPECT_EQ(bus.ListenerCount("k"), 0);
    bus.Broadcast("k");
    EXPECT_EQ(calls.size(), 3u);
}

// Having no listener is a normal case, so neither broadcast logs anything, with or without a
// value.
TEST(MessageBusTest, AMessageNobodyListensToIsDropped) {
    MessageBus bus;
    engine::LogCapture log;
    bus.Broadcast("MSG_Nobody");
    bus.Broadcast("MSG_Nobody", 5);
    EXPECT_TRUE(log.Lines().empty());
    // A listener that comes later does not receive what was broadcast before.
    int got = 0;
    bus.AddListener("MSG_Nobody", [&](int v) { got = v; });
    EXPECT_EQ(got, 0);
}

TEST(MessageBusTest, AListenerOfAnotherTypeIsLoggedAndSkipped) {
    struct Case { const char* expects; const char* carries; };
    MessageBus bus;
    engine::LogCapture log;
    int ints = 0, longs = 0, bools = 0, none = 0;
    // Types must match exactly: an int32_t is not widened to int64_t or turned into bool, and a
    // listener without a parameter does not accept a message that has one.
    bus.AddListener("MSG_Level", [&](int32_t) { ++ints; });
    bus.AddListener("MSG_Level", [&](int64_t) { ++longs; });
    bus.AddListener("MSG_Level", [&](bool) { ++bools; });
    bus.AddListener("MSG_Level", [&] { ++none; });
    bus.Broadcast("MSG_Level", int32_t{4});
    EXPECT_EQ(ints, 1);
    EXPECT_EQ(longs + bools + none, 0);
    const Case cases[] = {{"Int64", "Int32"}, {"Boolean", "Int32"}, {"no argument", "Int32"}};
    for (const auto& c : cases) {
        // Both type names must stand in the same error line as the key, so that the log tells
        // which side disagrees.
        bool found = false;
        for (const auto& line : log.Lines())
            if (line.level == engine::LogLevel::Error && line.text.find("MSG_Level") != std::string::npos &&
                line.text.find(std::string("expects ") + c.expects) != std::string::npos &&
                line.text.find(std::string("carries ") + c.carries) != std::string::npos)
                found = true;
        EXPECT_TRUE(found) << c.expects << " / " << c.carries;
    }
    // Drops the three mismatches logged so far. The next broadcast carries nothing, so the
    // listener without a parameter runs and the three typed ones each log a line, again making 3.
    log.Clear();
    bus.Broadcast("MSG_Level");
    EXPECT_EQ(none, 1);
    EXPECT_EQ(log.Count("MSG_Level"), 3);
}

// The exception is caught inside Broadcast and its text is logged at Exception level, so the
// caller does not see it and the second listener still gets its turn.
TEST(MessageBusTest, AThrowingListenerDoesNotStopTheOthers) {
    MessageBus bus;
    engine::LogCapture log;
    int after = 0;
    bus.AddListener("k", [] { throw std::runtime_error("listener broke"); });
    bus.AddListener("k", [&] { ++after; });
    bus.Broadcast("k");
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "listener broke"));
}

TEST(MessageBusTest, TheSharedBusAndReset) {
    int got = 0;
    engine::Bus().AddListener("MSG_Shared", [&](int v) { got = v; });
    engine::Bus().Broadcast("MSG_Shared", 9);
    EXPECT_EQ(got, 9);
    // The listener holds a reference to a local of this test; left on the shared bus, it would
    // dangle once the test returns.
    engine::Bus().Reset();
    EXPECT_EQ(engine::Bus().ListenerCount("MSG_Shared"), 0);
    engine::Bus().Broadcast("MSG_Shared", 1);
    EXPECT_EQ(got, 9);

    // Reset during a broadcast skips the listeners not yet called.
    int second = 0;
    engine::Bus().AddListener("MSG_Reset", [] { engine::Bus().Reset(); });
    engine::Bus().AddListener("MSG_Reset", [&] { ++second; });
    // The reset made by the first listener also clears the bus, so the reference to second does
    // not outlive this test.
    engine::Bus().Broadcast("MSG_Reset");
    EXPECT_EQ(second, 0);
}

TEST(MessageBusTest, RemoveListenersOfAKey) {
    MessageBus bus;
    int a = 0, b = 0;
    bus.AddListener("a", [&] { ++a; });
    bus.AddListener("a", [&] { ++a; });
    bus.AddListener("b", [&] { ++b; });
    bus.RemoveListeners("a");
    bus.Broadcast("a");
    bus.Broadcast("b");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    int typed = 0;
    // A generic lambda has no single parameter type to deduce, so the message type is named
    // explicitly.
    bus.AddListenerOf<int32_t>("g", [&](auto v) { typed += v; });
    bus.Broadcast("g", 5);
    EXPECT_EQ(typed, 5);
}

}  // namespace
