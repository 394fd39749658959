/*
 * Checks when work given to the main-thread dispatcher runs. Calls made on the main thread run at
 * once and skip the queue, while calls from other threads wait until a frame step pumps them in
 * order. The fixture starts the dispatcher and steps one frame so the pump is active, then shuts
 * it down afterwards, because the dispatcher's state is static and would reach into the next test.
 */
#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/scene/SceneRoot.h"
#include "game/ui/MainThreadDispatcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace UIBinding;

namespace {

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainThreadDispatchHelper::OnRuntimeMethodLoad(&app);
        app.Step(1.0 / 60);  // the pump starts one frame after start-up
    }
    void TearDown() override { MainThreadDispatchHelper::Shutdown(); }

    // Runs `work` on a worker thread and waits for it to finish.
    template <class F>
    static void OnWorker(F work) {
        // Joining before returning lets the work capture the test's locals by reference and means
        // everything it dispatched is queued when the checks begin.
        std::thread t(work);
        t.join();
    }

    engine::App app;
};

}  // namespace

TEST_F(DispatcherTest, MainThreadCallsRunBeforeDispatchReturns) {
    EXPECT_TRUE(MainThreadDispatchHelper::CheckIfMainThread());
    int ran = 0;
    MainThreadDispatcher::DispatchToMainThread([&] { ++ran; }, true);
    EXPECT_EQ(ran, 1);
    std::any got;
    MainThreadDispatcher::DispatchToMainThread([&](const std::any& v) { got = v; }, std::any(5), true);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::any_cast<int>(got), 5);
    EXPECT_EQ(MainThreadDispatcher::Pending(), 0u);
}

TEST_F(DispatcherTest, MainThreadCallsAreNotGuarded) {
    // The action runs on the caller's own stack, so its exception reaches the caller. Queued
    // actions differ: their failures are logged by the pump.
    EXPECT_THROW(MainThreadDispatcher::DispatchToMainThread([] { throw std::runtime_error("x"); }, true),
                 std::runtime_error);
}

TEST_F(DispatcherTest, WorkerDispatchesRunNextFrameInOrder) {
    std::vector<int> order;
    // Starts true, so false afterwards shows that the worker really stored its answer.
    bool workerSawMain = true;
    OnWorker([&] {
        workerSawMain = MainThreadDispatchHelper::CheckIfMainThread();
        // i is captured by value because the actions run after the loop has ended.
        for (int i = 1; i <= 3; ++i) MainThreadDispatcher::DispatchToMainThread([&order, i] { order.push_back(i); }, true);
    });
    EXPECT_FALSE(workerSawMain);
    EXPECT_TRUE(order.empty()) << "nothing runs before the pump";
    EXPECT_EQ(MainThreadDispatcher::Pending(), 3u);
    app.Step(1.0 / 60);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(MainThreadDispatcher::Pending(), 0u);
}

TEST_F(DispatcherTest, FailingActionIsLoggedAndTheOthersStillRun) {
    engine::LogCapture capture;
    std::vector<std::string> ran;
    OnWorker([&] {
        MainThreadDispatcher::DispatchToMainThread([&] { ran.push_back("a"); }, true);
        // Sits between two working actions, so the log shows that neither the earlier nor the
        // later one is lost.
        MainThreadDispatcher::DispatchToMainThread([] { throw std::runtime_error("broken label"); }, true);
        MainThreadDispatcher::DispatchToMainThread([&](const std::any& v) { ran.push_back(std::any_cast<std::string>(v)); },
                                                   std::any(std::string("c")), true);
    });
    app.Step(1.0 / 60);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(capture.Contains(engine::LogLevel::Exception, "broken label"));
    EXPECT_EQ(MainThreadDispatcher::Pending(), 0u);
    // A second frame shows that neither the finished actions nor the failed one stay queued.
    app.Step(1.0 / 60);
    EXPECT_EQ(ran.size(), 2u) << "actions run once";
}

TEST_F(DispatcherTest, DispatchBeforeTheMainThreadIsKnownWaitsForThePump) {
    // Undoes the fixture's start-up, so no main thread is known when the action is dispatched. The
    // action stays queued through the new start-up and runs in the second step, not the first.
    MainThreadDispatchHelper::Shutdown();
    int ran = 0;
    MainThreadDispatcher::DispatchToMainThread([&] { ++ran; }, true);
    EXPECT_EQ(ran, 0) << "treated as coming from another thread";
    MainThreadDispatchHelper::OnRuntimeMethodLoad(&app);
    app.Step(1.0 / 60);
    EXPECT_EQ(ran, 0) << "the pump waits one frame after start-up";
    app.Step(1.0 / 60);
    EXPECT_EQ(ran, 1);
}

TEST_F(DispatcherTest, ManyProducersAllLandInOneBatch) {
    std::atomic<int> done{0};
    int ran = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Four threads with 250 actions each make 1000, so a lost entry would lower the total.
            // The counter can be a plain int because the increments run on the thread that steps
            // the app, after the producers have been joined.
            for (int i = 0; i < 250; ++i) MainThreadDispatcher::DispatchToMainThread([&ran] { ++ran; }, true);
            ++done;
        });
    for (auto& t : threads) t.join();
    app.Step(1.0 / 60);
    EXPECT_EQ(ran, 1000);
}

// Builds its own app instead of using the fixture, since it needs a SceneRoot in place before
// start-up to look for the host in the persistent scene. Shutdown must both destroy the host and
// clear the static pointer to it.
TEST(DispatcherHost, StartUpCreatesTheDispatchObjectThatOutlivesSceneChanges) {
    engine::App app;
    engine::SceneRoot scenes(app);
    MainThreadDispatchHelper::OnRuntimeMethodLoad(&app);
    engine::Element* host = MainThreadDispatcher::HostObject;
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Name(), "UIBindingMainThreadDispatchHelper");
    EXPECT_NE(host->GetComponent<MainThreadDispatchHelper>(), nullptr);
    scenes.UnloadActiveScene();
    EXPECT_EQ(scenes.PersistentScene().Find("UIBindingMainThreadDispatchHelper"), host);
    MainThreadDispatchHelper::Shutdown();
    EXPECT_EQ(MainThreadDispatcher::HostObject, nullptr);
    EXPECT_EQ(scenes.PersistentScene().Find("UIBindingMainThreadDispatchHelper"), nullptr);
}
