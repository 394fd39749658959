/*
 * Ties one grid button to a card id: the click handler is bound once in Awake, while SetButton may
 * hand the button another card later.
 */
#include "game/games/ScratchCardBtn.h"

#include "engine/gui/Image.h"
#include "engine/gui/Selectable.h"
#include "game/games/GambingPage.h"

#include <string>

const engine::meta::TypeInfo& ScratchCardBtn::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<ScratchCardBtn, engine::Component>("ScratchCardBtn")
                                 .Field("BtnID", &ScratchCardBtn::BtnID);
    return type;
}

void ScratchCardBtn::Awake() {
    Button_ = element()->GetComponent<engine::gui::Button>();
    ButtonImage = element()->GetComponent<engine::gui::Image>();
    // The handler reads BtnID and callback at click time, so a later SetButton changes the
    // reported id without another listener.
    if (Button_) Button_->onClick.AddListener([this] {
        if (callback) callback(BtnID);
    });
}

void ScratchCardBtn::SetButton(int32_t id, std::function<void(int32_t)> callBack) {
    BtnID = id;
    if (ButtonImage) {
        // Ids start at 1, so card 1 takes CardSprites[0]; an id out of range keeps the present
        // picture.
        if (GambingPage* page = GambingPage::Instance();
            page && id >= 1 && static_cast<size_t>(id) <= page->CardSprites.size())
            ButtonImage->SetSprite(page->CardSprites[static_cast<size_t>(id - 1)]);
    }
    if (!callback) callback = std::move(callBack);
    element()->SetName(std::to_string(id));
}
