#pragma once
// What the ad services need from the rest of the program, in one place: the ad SDK, the hand-off
// of SDK callbacks to the main thread, the application manager's "an ad is on screen" hooks and
// the analytics events.
#include <functional>
#include <memory>
#include <string>

namespace engine::native::ads {
class AdSdk;
}

class AdHost {
public:
    using Action = std::function<void()>;

    // The SDK the services load from (the live stand-in); null when there is none (logged).
    static engine::native::ads::AdSdk* Sdk();

    // Runs `fn` on the main thread in the loop's Dispatch phase (any thread may call it).
    static void RunOnMainThread(Action fn);
    // Runs fn(service) on the main thread if the service is still alive then.
    template <class Service, class F>
    static void OnMain(const std::weak_ptr<Service>& service, F fn) {
        RunOnMainThread([service, fn = std::move(fn)]() mutable {
            if (auto s = service.lock()) fn(*s);
        });
    }

    // The application manager (AppMgr.ADOnShow / ADClose): a full-screen ad opens / closes.
    static void ADOnShow();
    static void ADClose();
    // Replaces the two calls above while set (tests); empty actions restore them.
    static void SetAppHooks(Action onShow, Action onClose);

    // Analytics event by id: SDKMgr.UpdateUMengEvent, or the same native call without one.
    static void UMengEvent(const std::string& id);

    // The game's hide mode (GameMgr.IsHideMode; false without a game manager).
    static bool IsHideMode();
};
