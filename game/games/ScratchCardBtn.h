#pragma once
// One button of the scratch-card grid: shows the card's face and calls back with its id.
#include "engine/scene/Component.h"

#include <cstdint>
#include <functional>

namespace engine::gui {
class Button;
class Image;
}  // namespace engine::gui

class ScratchCardBtn : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    int32_t BtnID = 0;
    engine::gui::Button* Button_ = nullptr;
    engine::gui::Image* ButtonImage = nullptr;
    std::function<void(int32_t)> callback;

    // Gives the button the card `id` (its face and its name); the callback is kept when one is set.
    void SetButton(int32_t id, std::function<void(int32_t)> callBack);

protected:
    void Awake() override;
};
