/*
 * Carries calls from worker threads to the main thread. DispatchToMainThread runs a call at once
 * when already on that thread and otherwise queues it under DispatchLock; a frame hook calls Pump,
 * which runs the queue in order and empties it. OnRuntimeMethodLoad must run on the main thread,
 * since it records the calling thread as such and installs the hook. Shutdown undoes this but
 * leaves queued calls in place for a later pump.
 */
#include "game/ui/MainThreadDispatcher.h"

#include "engine/base/App.h"
#include "engine/base/Log.h"
#include "engine/scene/Element.h"
#include "engine/scene/SceneRoot.h"

#include <exception>

namespace UIBinding {

engine::Element* MainThreadDispatcher::HostObject = nullptr;
std::vector<std::unique_ptr<ThreadDispatchAction>> MainThreadDispatcher::DispatchActions;
std::mutex MainThreadDispatcher::DispatchLock;
// Notified after a batch has left the queue, including when a call in it threw.
std::condition_variable MainThreadDispatcher::DispatchSignal;

// A default id matches no running thread, so calls are queued from every thread until
// OnRuntimeMethodLoad stores a real one.
std::atomic<std::thread::id> MainThreadDispatchHelper::_mainThread{};
engine::App* MainThreadDispatchHelper::_app = nullptr;
int MainThreadDispatchHelper::_hook = 0;

// Clears the argument form as well, so an action initialised again cannot run its earlier call.
void ThreadDispatchAction::Init(ThreadDispatchDelegate dispatchCall, bool safeMode) {
    _dispatchCallClean = std::move(dispatchCall);
    _dispatchCallArg = nullptr;
    _dispatchArgParam.reset();
    _safeMode = safeMode;
    Executed = false;
}

void ThreadDispatchAction::Init(ThreadDispatchDelegateArg dispatchCall, std::any dispatchArgumentParameter,
                                bool safeMode) {
    _dispatchCallClean = nullptr;
    _dispatchCallArg = std::move(dispatchCall);
    _dispatchArgParam = std::move(dispatchArgumentParameter);
    _safeMode = safeMode;
    Executed = false;
}

void ThreadDispatchAction::ExecuteDispatch() {
    auto run = [this] {
        if (_dispatchCallClean) _dispatchCallClean();
        else if (_dispatchCallArg) _dispatchCallArg(_dispatchArgParam);
    };
    // In safe mode a failure is logged and the action still counts as executed. Otherwise the
    // exception leaves before Executed is set, and Pump deals with the batch.
    if (_safeMode) {
        try {
            run();
        } catch (const std::exception& e) {
            engine::log::Exception("{}", e.what());
        } catch (...) {
            engine::log::Exception("unknown exception in a dispatched call");
        }
    } else {
        run();
    }
    Executed = true;
}

void MainThreadDispatcher::DispatchToMainThread(ThreadDispatchDelegate dispatchCall, bool safeMode) {
    // On the main thread the call runs before this method returns and ahead of anything still
    // queued. safeMode is not consulted here, so an exception reaches the caller directly.
    if (MainThreadDispatchHelper::CheckIfMainThread()) {
        if (dispatchCall) dispatchCall();
        return;
    }
    auto action = std::make_unique<ThreadDispatchAction>();
    action->Init(std::move(dispatchCall), safeMode);
    // The action is built before the lock is taken, which keeps the locked part down to the
    // insertion.
    std::lock_guard lock(DispatchLock);
    DispatchActions.push_back(std::move(action));
}

void MainThreadDispatcher::DispatchToMainThread(ThreadDispatchDelegateArg dispatchCall, std::any dispatchArgument,
                                                bool safeMode) {
    if (MainThreadDispatchHelper::CheckIfMainThread()) {
        if (dispatchCall) dispatchCall(dispatchArgument);
        return;
    }
    auto action = std::make_unique<ThreadDispatchAction>();
    action->Init(std::move(dispatchCall), std::move(dispatchArgument), safeMode);
    std::lock_guard lock(DispatchLock);
    DispatchActions.push_back(std::move(action));
}

void MainThreadDispatcher::Pump() {
    // The lock is held while the calls run. A dispatched call may dispatch again, because on this
    // thread that takes the immediate path, but it must not call Pending(), which would lock the
    // same non-recursive mutex.
    std::unique_lock lock(DispatchLock);
    if (DispatchActions.empty()) return;
    // Producers that dispatch meanwhile wait for the lock; their actions run in the next frame.
    for (auto& action : DispatchActions)
        if (!action->Executed) {
            try {
                action->ExecuteDispatch();
            } catch (...) {
                // An unguarded call failed: the batch is still cleared before the failure goes on.
                DispatchActions.clear();
                DispatchSignal.notify_all();
                throw;
            }
        }
    DispatchActions.clear();
    DispatchSignal.notify_all();
}

size_t MainThreadDispatcher::Pending() {
    std::lock_guard lock(DispatchLock);
    return DispatchActions.size();
}

const engine::meta::TypeInfo& MainThreadDispatchHelper::StaticType() {
    static const auto type =
        engine::meta::TypeInfo::Make<MainThreadDispatchHelper, engine::Component>("MainThreadDispatchHelper");
    return type;
}

void MainThreadDispatchHelper::OnDestroy() {
    // The comparison keeps a helper on some other element from clearing the pointer to the current
    // host.
    if (MainThreadDispatcher::HostObject == element()) MainThreadDispatcher::HostObject = nullptr;
}

void MainThreadDispatchHelper::OnRuntimeMethodLoad(engine::App* app) {
    // Removes the hook and host of an earlier start first, so that repeated loading does not leave
    // two pumps running.
    Shutdown();
    _mainThread.store(std::this_thread::get_id());
    _app = app ? app : engine::App::Current();
    // With an explicit app, the host is created only if the current scene root belongs to it; with
    // null, any current scene root will do. The pump below does not depend on the host.
    if (engine::SceneRoot* scenes = engine::SceneRoot::Current(); scenes && (!app || &scenes->GetApp() == app)) {
        engine::Element* host = engine::Element::Create("UIBindingMainThreadDispatchHelper");
        if (host) {
            host->AddComponent<MainThreadDispatchHelper>();
            scenes->DontDestroyOnLoad(host);
            MainThreadDispatcher::HostObject = host;
        }
    }
    if (!_app) return;
    // The pump waits one frame after start-up, then runs in every frame's Dispatch phase.
    auto firstFrame = std::make_shared<bool>(true);
    // The flag is held through a shared pointer so that copies of the hook share it and the lambda
    // can change it without being mutable.
    _hook = _app->AddHook(engine::Phase::Dispatch, [firstFrame] {
        if (*firstFrame) {
            *firstFrame = false;
            return;
        }
        MainThreadDispatcher::Pump();
    });
}

void MainThreadDispatchHelper::Shutdown() {
    // The stored app is used only if it is still the current one; otherwise the pointer is
    // compared but not followed.
    if (_app && _hook && engine::App::Current() == _app) _app->RemoveHook(_hook);
    _app = nullptr;
    _hook = 0;
    _mainThread.store(std::thread::id());
    if (MainThreadDispatcher::HostObject) engine::DestroyImmediate(MainThreadDispatcher::HostObject);
    MainThreadDispatcher::HostObject = nullptr;
}

bool MainThreadDispatchHelper::CheckIfMainThread() {
    return _mainThread.load() == std::this_thread::get_id();
}

}  // namespace UIBinding
