/*
 * Connects the ad services to the SDK, the main thread, the application manager and analytics.
 * Targets are looked up at call time, and a missing one leads to another route, a log line or no
 * action. Hooks given to SetAppHooks are tried before the application manager.
 */
#include "game/ads/AdHost.h"

#include "engine/base/Log.h"
#include "engine/native/AdSdk.h"
#include "engine/native/Bridge.h"
#include "game/core/AppMgr.h"
#include "game/core/GameMgr.h"
#include "game/net/Channel.h"
#include "game/net/SDKMgr.h"
#include "game/ui/MainThreadDispatcher.h"

#include <atomic>
#include <mutex>

namespace {
constexpr const char* kUMengClass = "com.vumo.song.UMengManager";

std::mutex g_hookLock;
bool g_hooksSet = false;
AdHost::Action g_onShow, g_onClose;
std::atomic<bool> g_warnedNoSdk{false};
}  // namespace

engine::native::ads::AdSdk* AdHost::Sdk() {
    auto* sdk = engine::native::ads::AdSdk::Current();
    // The exchange lets one caller log. Finding an SDK later clears the flag, so a new absence is
    // reported again.
    if (!sdk && !g_warnedNoSdk.exchange(true)) engine::log::Error("ad: no ad SDK in this program, ads cannot load");
    if (sdk) g_warnedNoSdk = false;
    return sdk;
}

void AdHost::RunOnMainThread(Action fn) {
    if (!fn) return;
    if (auto* bridge = engine::native::Bridge::Current()) {
        bridge->Post(std::move(fn));
        return;
    }
    UIBinding::MainThreadDispatcher::DispatchToMainThread(std::move(fn), true);
}

void AdHost::ADOnShow() {
    Action hook;
    {
        std::lock_guard l(g_hookLock);
        // Copied under the lock and called after its release, so a hook may itself call
        // SetAppHooks without deadlocking.
        if (g_hooksSet) hook = g_onShow;
    }
    if (hook) hook();
    else if (AppMgr* app = AppMgr::Instance()) app->ADOnShow();
}

void AdHost::ADClose() {
    Action hook;
    {
        std::lock_guard l(g_hookLock);
        if (g_hooksSet) hook = g_onClose;
    }
    if (hook) hook();
    else if (AppMgr* app = AppMgr::Instance()) app->ADClose();
}

void AdHost::SetAppHooks(Action onShow, Action onClose) {
    std::lock_guard l(g_hookLock);
    // One action is enough to count as set. With only onShow given, ADClose finds an empty hook
    // and still goes to AppMgr.
    g_hooksSet = onShow || onClose;
    g_onShow = std::move(onShow);
    g_onClose = std::move(onClose);
}

void AdHost::UMengEvent(const std::string& id) {
    if (SDKMgr* sdkMgr = SDKMgr::Instance()) {
        sdkMgr->UpdateUMengEvent(id);
        return;
    }
    auto* bridge = engine::native::Bridge::Current();
    if (!bridge || !bridge->HasClass(kUMengClass)) {
        engine::log::Info("analytics event {} not sent: no analytics SDK", id);
        return;
    }
    bridge->CallStatic(kUMengClass, "UpdateEvent", id, Channel::ChannelID);
}

bool AdHost::IsHideMode() {
    GameMgr* game = GameMgr::Instance();
    return game && game->IsHideMode;
}
