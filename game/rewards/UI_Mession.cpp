#include "game/rewards/UI_Mession.h"

#include "game/core/GameMgr.h"

const engine::meta::TypeInfo& UI_Mession::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<UI_Mession, UIRoot<UI_Mession>>("UI_Mession");
    return type;
}

void UI_Mession::ShowUI() {
    // Missions pay; hide mode shows none.
    if (auto* game = GameMgr::Instance(); game && game->IsHideMode) return;
    UIRoot<UI_Mession>::ShowUI();
}
