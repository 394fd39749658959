/*
 * Hands the scene components of the scratch-card, lottery and roulette pages to the engine's
 * component registry in one call.
 */
#include "game/games/GamesRegistration.h"

#include "engine/scene/Component.h"
#include "game/games/GambingPage.h"
#include "game/games/AmountPage.h"
#include "game/games/GamblingMainPage.h"
#include "game/games/GamblingSubPage.h"
#include "game/games/InitSelectZone.h"
#include "game/games/LineBall.h"
#include "game/games/LotteryCtrl.h"
#include "game/games/RoulettePage.h"
#include "game/games/ScratchCardBtn.h"
#include "game/games/ScratchCtrl.h"
#include "game/games/ScratchImageCtrl.h"

// Scene data that uses one of these types depends on this call having run first. A component added
// to these games needs its include above and its own Register line here.
void RegisterGamesComponents() {
    engine::ComponentRegistry::Register<GambingPage>();
    engine::ComponentRegistry::Register<GamblingMainPage>();
    engine::ComponentRegistry::Register<GamblingSubPage>();
    engine::ComponentRegistry::Register<ScratchCardBtn>();
    engine::ComponentRegistry::Register<ScratchCtrl>();
    engine::ComponentRegistry::Register<ScratchImageCtrl>();
    engine::ComponentRegistry::Register<LotteryCtrl>();
    engine::ComponentRegistry::Register<LineBall>();
    engine::ComponentRegistry::Register<InitSelectZone>();
    engine::ComponentRegistry::Register<RoulettePage>();
    engine::ComponentRegistry::Register<AmountPage>();
}
