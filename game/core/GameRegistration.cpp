#include "game/core/GameRegistration.h"

#include "engine/scene/Component.h"
#include "game/core/GameMgr.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/TipsPage.h"

void RegisterGameComponents() {
    engine::ComponentRegistry::Register<GameMgr>();
    engine::ComponentRegistry::Register<FloatPage>();
    engine::ComponentRegistry::Register<TipsPage>();
}
