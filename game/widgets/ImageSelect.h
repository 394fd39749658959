#pragma once
// An image that switches between sprites by index (a medal per rank, a lit or dim lamp):
//   { "type": "ImageSelect", "Sprites": ["lamp_off", "lamp_on"], "Value": 1, "PerfectSprite": true }
// An index past the last sprite shows the last one, one below 0 the first.
#include "engine/gfx/Sprite.h"
#include "engine/scene/Component.h"

#include <cstdint>
#include <vector>

namespace engine::gui {
class Image;
}

class ImageSelect : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    std::vector<const engine::gfx::Sprite*> Sprites;
    engine::gui::Image* Target = nullptr;  // the own image when none
    int32_t StartSprite = 0;               // kept for the scene files; not read
    bool PerfectSprite = false;            // the image takes its sprite's native size
    int32_t CurrIndex = 0;

    int32_t Value() const { return CurrIndex; }
    void SetValue(int32_t v);
    bool Perfect() const { return PerfectSprite; }
    void SetPerfect(bool p);

protected:
    void Start() override;

private:
    engine::gui::Image* Img();
};
