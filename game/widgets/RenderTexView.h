#pragma once
// Shows the figure renderer's picture on the raw image of its element while it is active, at
// the display size of the current figure (RenderTex::CurrImageSize as the element's scale).
//   { "type": "RawImage" }, { "type": "RenderTexView" }
#include "engine/scene/Component.h"

namespace engine::gui {
class RawImage;
}

class RenderTexView : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::RawImage* Target = nullptr;  // the own raw image when none

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};
