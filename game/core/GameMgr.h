#pragma once
// The game manager: start-up (hide-mode switch, loading screen, configuration, login, first song)
// and the level flow. A scene singleton: GameMgr::Instance().
//
// Start-up: Construct asks the configuration-info endpoint for the "advertising" switch
// (0 = hide mode). Outside hide mode analytics, the ad SDK and the install report start and the
// loading waits for the cold-start splash (MSG_SplashPlayerOver). The loading routine then fetches
// the music table and the configuration, logs in, loads the first song and, once the bar passes
// its end, hides the loading screen; the completion watcher then broadcasts MSG_DataInitOver.
#include "engine/base/Math.h"
#include "engine/base/MessageBus.h"
#include "engine/base/Routine.h"
#include "engine/base/Timer.h"
#include "engine/scene/Component.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine::gui {
class Image;
class Text;
}  // namespace engine::gui
namespace engine::gfx {
class Texture;
}

// The level cash popup's parameter (CashRedPage::Data): amounts in yuan.
struct CashRedPageData {
    float Cash = 0;
    float TotalCash = 0;
    bool isFirst = false;
};

class GameMgr : public engine::SingletonComponent<GameMgr> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // The application's version text (sent as "version" and "v_type").
    static constexpr const char* AppVersion = "1.0.0";
    // Level mask the start-up gives the logger (15 = every level); the client's --log-level sets it.
    static int LogMask;

    bool IsHideMode = false;
    std::vector<std::shared_ptr<engine::gfx::Texture>> RandomAvatarList;
    float DiamondRatio = 10000;
    int32_t RandomAvatarCount = 4;
    int32_t NextAddDiamond = 0;
    engine::gui::Image* LoadPregress = nullptr;  // scene data: the loading bar
    engine::Element* LoadPage = nullptr;         // scene data: the loading screen
    engine::gui::Text* LoadText = nullptr;       // scene data: the percentage
    float loadPregress = 0;
    std::vector<engine::Vector2> btnPosList = {{0, 80}, {0, -175}, {0, -430}};
    bool IsReload = false;
    bool loadOver = false;
    int32_t loadStep = 1;
    engine::TimerHandle Stimer;
    bool _splashPlayerOver = false;
    bool _rewardLoadOver = false;
    bool IsHideModeInit = false;
    engine::TimerHandle hotTimmer;
    bool isFirstFlag = true;
    float timer = 0;

    // ---- start-up
    void Construct();
    void Release();
    // The switch of the configuration-info reply arrived (0 = hide mode).
    void OnAdvertising(int32_t advertising);
    void Init();
    void SetLoadPregress(float progress);
    // A step of the loading bar from a reply or a loaded song. While the loading runs, the next
    // frame starts at once, so the routine's next step (and the request it may send) does not
    // wait out the frame. ("Pregress" as in `loadPregress`, the counter it adds to.)
    void AddLoadPregress(float step);
    void RequestConfig(std::function<void()> nextAction);
    void Login();

    // ---- songs and the level
    // The level record serving `level` (the music table wraps around).
    const nlohmann::json& GetLevelDic(int32_t level) const;
    // A song finished loading: one more step of the loading bar while it is running.
    void OnceLoadMusicCmp();
    void LoadMusic();
    void PlayMusic();
    void PauseMusic();
    void LoadLevel();
    // Level flow after a right answer: the next level's song, the red-packet bar and the result
    // page or, with a full bar, the red packet (the first one is free).
    void PassLevel();
    // Shows the red-packet page; its video claims the packet, then closeAction runs.
    void OpenLevelRedPack(std::function<void()> closeAction);
    // Claims the red packet ("/game/update" "adType" "0"): the first one opens the cash popup,
    // later ones show the reward banner.
    void UpdateAd(bool isFirst);

    // The coin text ("9999", "10K") and the cash text ("1.23元").
    std::pair<std::string, std::string> CalcMoney() const;
    static std::pair<std::string, std::string> CalcMoney(int64_t diamondCnt, float diamondRatio = 10000);
    const std::vector<std::shared_ptr<engine::gfx::Texture>>& GetRandomAvatarList() const { return RandomAvatarList; }

    // ---- the loading screen as the hot-start splash
    void ShowHotSplash();
    void HotSplashOver();

    bool CanShowSplashAd() const;
    void SetCanShowSplashAd(bool value);

    // The OPPO install report: report 0 on the first launch, report 6 on the next calendar day
    // (channel "001" only).
    void Report();

    // The completion watcher of the last login is still waiting for the loading screen.
    bool WatcherRunning() const;

    // Links to the music and advertising services (each does nothing when its service is absent).
    static bool IsLevelSongPlaying();
    static void HideFeedAd();
    // The hot-start splash advertisement; without an ad service the close action runs at once.
    static void ShowHotSplashAd(std::function<void()> closeAction);

protected:
    void Awake() override { Construct(); }
    void OnDestroy() override { Release(); }

private:
    engine::Routine LoadingRoutine();
    engine::Routine CompletionWatcher();
    engine::Routine PlayMusicRoutine();
    void OnLogin(const nlohmann::json& data);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // replies that outlive us do nothing
    std::vector<engine::ListenerHandle> listeners_;
    bool routineShowsProgress_ = false;
    bool songFaultShown_ = false;  // the "no song" dialog is up until its button is pressed
    engine::RoutineHandle watcher_;
};

