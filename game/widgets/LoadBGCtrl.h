#pragma once
// The loading background of the platform: at creation the image BG shows BGAndroid on Android
// and BGiOS on iOS; elsewhere (the desktop) it is left as the scene drew it.
#include "engine/gfx/Sprite.h"
#include "engine/scene/Component.h"

namespace engine::gui {
class Image;
}

class LoadBGCtrl : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    enum class Platform { Android, IPhone, Other };
    // The platform the game runs on (set by tests to see the other branches).
    static Platform RunningPlatform;

    const engine::gfx::Sprite* BGAndroid = nullptr;
    const engine::gfx::Sprite* BGiOS = nullptr;
    engine::gui::Image* BG = nullptr;

protected:
    void Awake() override;
};
