/*
 * Exercises both directions of the bridge between engine code and the native side. Outgoing calls
 * go through CallStatic and GetStatic to handlers registered by class and method name, and answer
 * at once with a Value. Incoming messages are queued by SendMessage or Post and run only when the
 * App is stepped, so those tests queue first, then Step or Advance, then look at the result.
 * Failed lookups are checked through the null Value and the text caught by a LogCapture.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/native/Bridge.h"

using namespace engine::native;

namespace {

class BridgeTest : public ::testing::Test {
protected:
    engine::App app;
    // Built from app, so it has to stay declared after it; members are destroyed in reverse, which
    // also ends the bridge before the loop it uses.
    Bridge bridge{app};
};

TEST_F(BridgeTest, StaticCallsReachTheRegisteredClassWithTheirArguments) {
    Args seen;
    // The handler copies its arguments out, so the checks below can look at them after the call
    // has returned.
    bridge.RegisterMethod("com.example.Sdk", "Init", [&](const Args& a) {
        seen = a;
        return Value(42);
    });
    Value r = bridge.CallStatic("com.example.Sdk", "Init", "key", 7, true);
    EXPECT_EQ(r.AsInt(), 42);
    // An ASSERT, because the lines below index into seen and must not run on a shorter list.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].AsString(), "key");
    EXPECT_EQ(seen[1].AsInt(), 7);
    EXPECT_TRUE(seen[2].AsBool());
    EXPECT_FALSE(seen[0].IsInt());
    EXPECT_EQ(seen[1].AsString("none"), "none");  // a read of the wrong type gives the fallback

    auto history = bridge.History();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].className, "com.example.Sdk");
    EXPECT_EQ(history[0].method, "Init");
    EXPECT_EQ(history[0].args, seen);
}

TEST_F(BridgeTest, UnknownClassOrMethodIsLoggedAndGivesNothing) {
    // Has to exist before the calls, since it is what the error checks below search.
    engine::LogCapture log;
    // With Init registered, the second call below fails on its method alone, while the first fails
    // on its class.
    bridge.RegisterMethod("com.example.Sdk", "Init", [](const Args&) { return Value(1); });
    EXPECT_TRUE(bridge.CallStatic("com.example.Missing", "Init").IsNull());
    EXPECT_TRUE(bridge.CallStatic("com.example.Sdk", "Other").IsNull());
    EXPECT_TRUE(bridge.GetStatic("com.example.Sdk", "field").IsNull());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "com.example.Missing"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "com.example.Sdk.Other"));
    // Three lookups fail above but two entries are expected: the GetStatic read leaves none.
    EXPECT_EQ(bridge.History().size(), 2u);  // the failed calls are recorded too
}

TEST_F(BridgeTest, HistoryKeepsTheNewestCallsWithinItsLimit) {
    bridge.RegisterMethod("com.example.Sdk", "Event", [](const Args&) { return Value(); });
    // Goes 1000 past the limit so that old entries must be dropped; the argument i then tells
    // which calls survived.
    const int calls = static_cast<int>(Bridge::kHistoryLimit) + 1000;
    for (int i = 0; i < calls; ++i) bridge.CallStatic("com.example.Sdk", "Event", i);
    auto history = bridge.History();
    EXPECT_LE(history.size(), Bridge::kHistoryLimit);
    // The size may lie anywhere above half the limit, so the history is free to drop old entries
    // in blocks instead of one per call.
    EXPECT_GT(history.size(), Bridge::kHistoryLimit / 2);
    EXPECT_EQ(history.back().args[0].AsInt(), calls - 1);
    // The kept calls must be an unbroken run up to the newest. With 3000 calls and 2000 entries
    // kept, for example, the front would hold 1000 and the back 2999.
    EXPECT_EQ(history.front().args[0].AsInt(), calls - static_cast<int>(history.size()));
    bridge.ClearHistory();
    EXPECT_TRUE(bridge.History().empty());
}

TEST_F(BridgeTest, CurrentActivityIsANativeObject) {
    Value a = bridge.GetStatic(Bridge::kPlayerClass, Bridge::kCurrentActivity);
    ASSERT_TRUE(a.IsObject());
    EXPECT_EQ(a.AsObject()->ClassName(), "android.app.Activity");
    // Compares the object handles, not the class names: a second read must give the same activity,
    // not a new one like it.
    EXPECT_EQ(bridge.GetStatic(Bridge::kPlayerClass, Bridge::kCurrentActivity).AsObject(), a.AsObject());
}

TEST_F(BridgeTest, MessagesFromAnotherThreadArriveOnTheMainThreadInOrder) {
    const auto mainThread = std::this_thread::get_id();
    std::vector<std::string> got;
    std::vector<std::thread::id> threads;
    bridge.AddReceiver("Mgr", "OnCode", [&](const std::string& text) {
        got.push_back(text);
        threads.push_back(std::this_thread::get_id());
    });
    std::thread native([&] {
        for (int i = 0; i < 50; ++i) bridge.SendMessage("Mgr", "OnCode", std::to_string(i));
        // Post puts a plain function on the loop; it adds the 51st thread id after the fifty from
        // the receiver.
        bridge.Post([&] { threads.push_back(std::this_thread::get_id()); });
    });
    // Joining first means all the messages are queued before the single Step, which must then
    // deliver all of them.
    native.join();
    EXPECT_TRUE(got.empty());  // nothing runs outside the loop
    app.Step(0.016);
    ASSERT_EQ(got.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(got[i], std::to_string(i));
    ASSERT_EQ(threads.size(), 51u);
    for (auto t : threads) EXPECT_EQ(t, mainThread);
}

TEST_F(BridgeTest, DelayedMessageWaitsForLoopTimeAndReceiversMatchByObjectAndMethod) {
    int code = 0, other = 0;
    bridge.AddReceiver("Mgr", "OnCode", [&](const std::string&) { ++code; });
    int id = bridge.AddReceiver("Mgr", "OnOther", [&](const std::string&) { ++other; });
    // The last argument is the delay: 0.9 of loop time leaves the message waiting, and 0.9 + 0.2 =
    // 1.1 passes 1.0.
    bridge.SendMessage("Mgr", "OnCode", "x", 1.0);
    app.Advance(0.9);
    EXPECT_EQ(code, 0);
    app.Advance(0.2);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(other, 0);

    bridge.RemoveReceiver(id);
    engine::LogCapture log;
    bridge.SendMessage("Mgr", "OnOther", "y");
    // OnCode does have a receiver, but under the object Mgr. The count staying at 1 shows that a
    // matching method name alone is not enough.
    bridge.SendMessage("Nobody", "OnCode", "z");
    app.Step(0.016);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Mgr.OnOther"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Nobody.OnCode"));
    EXPECT_EQ(bridge.PendingMessages(), 0u);
}

TEST_F(BridgeTest, NativeObjectsAnswerInstanceCalls) {
    // The handler gets the method name and arguments of each Call; a name it doesn't know falls
    // through to an empty Value.
    auto manager = std::make_shared<NativeObject>("com.example.AdManager", [](std::string_view m, const Args& a) -> Value {
        if (m == "option") return Value(a.size() == 2 && a[0].AsBool() && !a[1].AsBool());
        return {};
    });
    EXPECT_TRUE(manager->Call("option", true, false).AsBool());
    EXPECT_FALSE(manager->Call("option", true, true).AsBool());
    // Built without a handler, so any call on it gives null and logs the method's name as an
    // error.
    auto plain = std::make_shared<NativeObject>("android.app.Activity");
    engine::LogCapture log;
    EXPECT_TRUE(plain->Call("finish").IsNull());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "finish"));
}

}  // namespace
