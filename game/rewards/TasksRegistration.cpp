/*
 * Registers eight component classes with the engine's ComponentRegistry through one function: the
 * tab bar, the mission, red-packet and wallet pages, and their relatives. The calls do not depend
 * on each other here, and a new component of this group needs its own Register line.
 */
#include "game/rewards/TasksRegistration.h"

#include "engine/scene/Component.h"
#include "game/rewards/CNYListPage.h"
#include "game/rewards/CNYPage.h"
#include "game/rewards/CashMessionPage.h"
#include "game/rewards/CashRedPage.h"
#include "game/rewards/DayMession.h"
#include "game/rewards/UI_Mession.h"
#include "game/rewards/WalletPage.h"
#include "game/ui/BottomCtrl.h"

void RegisterTasksComponents() {
    engine::ComponentRegistry::Register<BottomCtrl>();
    engine::ComponentRegistry::Register<UI_Mession>();
    engine::ComponentRegistry::Register<CNYPage>();
    engine::ComponentRegistry::Register<CNYListPage>();
    engine::ComponentRegistry::Register<WalletPage>();
    engine::ComponentRegistry::Register<DayMession>();
    engine::ComponentRegistry::Register<CashMessionPage>();
    engine::ComponentRegistry::Register<CashRedPage>();
}
