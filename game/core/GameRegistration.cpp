/*
 * Puts the game's component types into the engine's component registry through a single function.
 * The managers and a number of pages are registered here by type, which is why their headers are
 * included. The other areas are reached through one registration function each. A new component
 * needs a line here or in the function of its area.
 */
#include "game/core/GameRegistration.h"

#include "engine/scene/Component.h"
#include "game/ads/AdRegistration.h"
#include "game/audio/AudioRegistration.h"
#include "game/core/AppMgr.h"
#include "game/core/GameMgr.h"
#include "game/games/GamesRegistration.h"
#include "game/net/SDKMgr.h"
#include "game/rewards/AgreementPage.h"
#include "game/rewards/FeedBackPageCtrl.h"
#include "game/quiz/QuizRegistration.h"
#include "game/quiz/ResultRegistration.h"
#include "game/rewards/FloatPage.h"
#include "game/rewards/NewManPage.h"
#include "game/rewards/NoviceRedPage.h"
#include "game/rewards/SignPage.h"
#include "game/rewards/TasksRegistration.h"
#include "game/rewards/TipsPage.h"
#include "game/rewards/UI_GoldRun.h"
#include "game/widgets/AnimatedWidgetRegistration.h"
#include "game/widgets/PoolTextLayoutRegistration.h"

void RegisterGameComponents() {
    engine::ComponentRegistry::Register<GameMgr>();
    engine::ComponentRegistry::Register<AppMgr>();
    engine::ComponentRegistry::Register<SDKMgr>();
    engine::ComponentRegistry::Register<FloatPage>();
    engine::ComponentRegistry::Register<TipsPage>();
    engine::ComponentRegistry::Register<AgreementPage>();
    engine::ComponentRegistry::Register<FeedBackPageCtrl>();
    engine::ComponentRegistry::Register<NoviceRedPage>();
    engine::ComponentRegistry::Register<NewManPage>();
    engine::ComponentRegistry::Register<SignPage>();
    engine::ComponentRegistry::Register<UI_GoldRun>();
    // From here on only plain functions are called, so the types behind them need not be visible
    // here, and a component added to one of these areas leaves this list unchanged.
    RegisterAudioComponents();
    RegisterAdComponents();
    RegisterAnimatedAndImageWidgets();
    RegisterGamesComponents();
    RegisterQuizComponents();
    RegisterResultComponents();
    RegisterTasksComponents();
    RegisterPoolTextLayoutWidgets();
}
