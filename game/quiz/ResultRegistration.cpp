/*
 * Registers the component types of the level result with the engine's registry; it has to run
 * before a scene that uses them is loaded.
 */
#include "game/quiz/ResultRegistration.h"

#include "engine/scene/Component.h"
#include "game/quiz/DoubleRewardCtrl.h"
#include "game/quiz/LevelRedPackPage.h"
#include "game/quiz/NextLevelPage.h"
#include "game/quiz/RewardJewelPage.h"

void RegisterResultComponents() {
    engine::ComponentRegistry::Register<NextLevelPage>();
    engine::ComponentRegistry::Register<LevelRedPackPage>();
    engine::ComponentRegistry::Register<RewardJewelPage>();
    engine::ComponentRegistry::Register<DoubleRewardCtrl>();
}
