#pragma once
// Keeps an image at its sprite's size: each time the element becomes active the image takes its
// sprite's native size (pixel size ÷ pixels per unit).
#include "engine/scene/Component.h"

namespace engine::gui {
class Image;
}

class ImageSetNative : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::gui::Image* Target = nullptr;  // the own image when none

protected:
    void Awake() override;
    void OnEnable() override;
};
