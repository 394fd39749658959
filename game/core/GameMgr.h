#pragma once
// The game manager: start-up (hide-mode switch, loading screen, configuration, login, first song)
// and the level flow. A scene singleton: GameMgr::Instance().
#include "engine/base/Math.h"
#include "engine/base/Timer.h"
#include "engine/scene/Component.h"

#include <nlohmann/json.hpp>

#include <cstdint>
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

class GameMgr : public engine::SingletonComponent<GameMgr> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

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

    // The level record serving `level` (the music table wraps around).
    const nlohmann::json& GetLevelDic(int32_t level) const;
    // A song finished loading: one more step of the loading bar while it is running.
    void OnceLoadMusicCmp();
};
