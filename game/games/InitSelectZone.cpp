/*
 * Numbers the lottery's pool of toggles by their position in the list.
 */
#include "game/games/InitSelectZone.h"

#include "engine/gui/Selectable.h"
#include "engine/gui/Text.h"

#include <string>

const engine::meta::TypeInfo& InitSelectZone::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<InitSelectZone, engine::Component>("InitSelectZone");
    return type;
}

void InitSelectZone::Label() {
    // A filled list is kept, so a second call adds no duplicates.
    if (AllBall.empty())
        for (engine::Element* child : element()->Children())
            if (auto* t = child->GetComponent<engine::gui::Toggle>()) AllBall.push_back(t);
    // LotteryCtrl::SlotClick relies on this order: number 17 is the toggle at index 16. A null
    // entry still uses up its number.
    for (size_t i = 0; i < AllBall.size(); ++i)
        if (auto* label = AllBall[i] ? AllBall[i]->element()->GetComponentInChildren<engine::gui::Text>(true) : nullptr)
            label->SetText(std::to_string(i + 1));
}
