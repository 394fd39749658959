#pragma once
// The player's own figure on the quiz page: it jumps to the answer card the player picks and
// goes back to where it stood whenever it is shown or hidden. Its picture is the rendered player
// model, handed over by the figure renderer.
#include "engine/base/Math.h"
#include "engine/base/Tween.h"
#include "engine/gfx/Renderer.h"
#include "engine/scene/Component.h"

namespace engine::gui {
class RawImage;
}

class PlayerFigure : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::RawImage* image = nullptr;  // defaults to the element's own picture
    engine::Element* rTF = nullptr;          // the element itself
    engine::Vector2 sourcePos;

    void SetActive(bool active);
    // Jumps to card `option` (1…3): its anchor, 4·option + 20 units lower, over 0.4 s.
    void SelectAnswer(int32_t option);
    // Shows the rendered figure at the renderer's display size (RenderTex.CurrImageSize).
    void SetImage(const engine::gfx::TexturePtr& texture);

    static engine::Vector2 TargetOf(int32_t option);

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    engine::Tween move_;
};
