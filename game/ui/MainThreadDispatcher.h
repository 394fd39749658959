#pragma once
// Brings calls from other threads onto the main thread. On the main thread a dispatch runs at
// once; elsewhere it is queued and run by the pump in the loop's Dispatch phase of the next frame.
// The queue's lock is the only lock of the UI system.
#include "engine/scene/Component.h"

#include <any>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {
class App;
class Element;
}  // namespace engine

namespace UIBinding {

using ThreadDispatchDelegate = std::function<void()>;
using ThreadDispatchDelegateArg = std::function<void(const std::any&)>;

// One queued call.
class ThreadDispatchAction {
public:
    void Init(ThreadDispatchDelegate dispatchCall, bool safeMode);
    void Init(ThreadDispatchDelegateArg dispatchCall, std::any dispatchArgumentParameter, bool safeMode);
    void ExecuteDispatch();

    bool Executed = false;

private:
    ThreadDispatchDelegate _dispatchCallClean;
    ThreadDispatchDelegateArg _dispatchCallArg;
    std::any _dispatchArgParam;
    bool _safeMode = false;
};

class MainThreadDispatcher {
public:
    static void DispatchToMainThread(ThreadDispatchDelegate dispatchCall, bool safeMode);
    static void DispatchToMainThread(ThreadDispatchDelegateArg dispatchCall, std::any dispatchArgument, bool safeMode);

    // The hidden dispatch object that runs the pump (null before start-up or without a scene).
    static engine::Element* HostObject;

    // Runs the queued actions (the pump's work for one frame). The pump calls it; so may tests.
    static void Pump();
    // Actions waiting for the next pump.
    static size_t Pending();

private:
    friend class MainThreadDispatchHelper;
    static std::vector<std::unique_ptr<ThreadDispatchAction>> DispatchActions;
    static std::mutex DispatchLock;
    static std::condition_variable DispatchSignal;
};

// Records the main thread and runs the pump. It sits on the dispatch object
// "UIBindingMainThreadDispatchHelper", which lives in the persistent scene for the whole run.
class MainThreadDispatchHelper : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // Start-up, before the first frame: records the calling thread as the main thread, creates
    // the dispatch object when a SceneRoot exists, and starts the pump in `app`'s Dispatch phase
    // (the current App when null).
    static void OnRuntimeMethodLoad(engine::App* app = nullptr);
    // Stops the pump and forgets the main thread (tests and shutdown).
    static void Shutdown();

    static bool CheckIfMainThread();

protected:
    void OnDestroy() override;

private:
    static std::atomic<std::thread::id> _mainThread;
    static engine::App* _app;
    static int _hook;
};

}  // namespace UIBinding
