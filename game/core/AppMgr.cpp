/*
 * Shows the hot-start splash when the game regains focus after a long enough absence. Construct
 * holds back until hide mode is decided, Init then waits for the data message that sets isInit,
 * and focus changes count only from there on. Losing focus stores backTime and regaining it
 * measures the gap, unless showingAd says that an advertisement took the time. Release removes the
 * listeners, whose callbacks hold this object.
 */
#include "game/core/AppMgr.h"

#include "engine/base/Log.h"
#include "engine/base/Services.h"
#include "game/core/Constant.h"
#include "game/core/GameMgr.h"

std::function<bool(char)> AppMgr::KeyHeld;

const engine::meta::TypeInfo& AppMgr::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<AppMgr, engine::Component>("AppMgr");
    return type;
}

void AppMgr::Construct() {
    auto* game = GameMgr::Instance();
    if (game && game->IsHideModeInit) {
        Init();
        return;
    }
    listeners_.push_back(engine::Bus().AddListener(Constant::MSG_HideModeInitOver, [this] { Init(); }));
}

void AppMgr::Init() {
    auto* game = GameMgr::Instance();
    if (game && game->IsHideMode) return;  // no hot start in hide mode
    listeners_.push_back(engine::Bus().AddListener(Constant::MSG_DataInitOver, [this] {
        engine::log::Info("AppMgr 初始化完成");
        isInit = true;
    }));
}

void AppMgr::Release() {
    for (auto& h : listeners_) engine::Bus().RemoveListener(h);
    listeners_.clear();
    engine::StopEverything(this);
}

void AppMgr::ADOnShow() {
    engine::log::Info(" 进入激励广告 ");
    showingAd = true;
}

void AppMgr::ADClose() {
    engine::log::Info(" 进入退出广告 ");
    showingAd = false;
}

void AppMgr::OnApplicationFocus(bool hasFocus) {
    engine::log::Info("音乐是否播放{}", GameMgr::IsLevelSongPlaying() ? "True" : "False");
    if (!isInit) return;
    engine::log::Info(" 应用焦点变化 {}", hasFocus ? "True" : "False");
    if (!hasFocus) {
        // A second loss without a return in between keeps the first backTime, so the whole absence
        // is measured.
        if (isStartTimer) return;
        backTime = engine::DateTime::Now();
        isStartTimer = true;
        return;
    }
    if (!isStartTimer) return;
    isStartTimer = false;
    if (showingAd) {
        showingAd = false;  // the time away was the advertisement's
        return;
    }
    engine::DateTime now = engine::DateTime::Now();
    double seconds = (now - backTime).TotalSeconds();
    int offset = engine::DateTime::NowOffsetMinutes();
    engine::log::Info(" 满足热开屏条件 记录时间 {} 当前时间 {} 相差秒数 {}", backTime.ToIsoString(offset), now.ToIsoString(offset),
                      seconds);
    // The limit itself counts: 30.0 seconds shows the splash, 29.9 does not.
    if (seconds >= HotStartSeconds) ShowHotStart();
}

void AppMgr::ShowHotStart() {
    GameMgr::HideFeedAd();
    // Read before the pause and copied into the callback, so music that was silent beforehand is
    // not started afterwards.
    bool wasPlaying = GameMgr::IsLevelSongPlaying();
    auto* game = GameMgr::Instance();
    if (!game) return;
    if (wasPlaying) game->PauseMusic();
    game->ShowHotSplash();
    GameMgr::ShowHotSplashAd([wasPlaying] {
        // Looked up again because the callback runs later, when the manager may be gone.
        auto* g = GameMgr::Instance();
        if (!g) return;
        g->HotSplashOver();
        if (wasPlaying) g->PlayMusic();
    });
}

void AppMgr::Update() {
    if (KeyHeld && KeyHeld('k')) engine::log::Info("音乐是否播放{}", GameMgr::IsLevelSongPlaying() ? "True" : "False");
}
