#pragma once
// The six icons under a card's scratch areas: up to two of the card's prize icon among others, so
// three prize icons never show.
#include "engine/scene/Component.h"

#include <cstdint>
#include <vector>

namespace engine::gfx {
struct Sprite;
}
namespace engine::gui {
class Image;
}

class ScratchImageCtrl : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    std::vector<engine::gui::Image*> Images;  // six; without a list, the Image children in order
    std::vector<const engine::gfx::Sprite*> RewardSprite;      // prize icon of card id, index id - 1
    // Other icons, each named by a number at its end ("scratch_icon_27" is 27); the one numbered
    // id + 19 pictures the same item as the prize icon of card id.
    std::vector<const engine::gfx::Sprite*> NotRewardSprite;

    void ResetImage(int32_t rewardId);

    // The number at the end of a sprite's name, or -1.
    static int32_t SpriteNumber(const engine::gfx::Sprite* sprite);
    // The icons the last ResetImage laid out, in image order (tests).
    const std::vector<const engine::gfx::Sprite*>& Layout() const { return layout_; }

protected:
    void Awake() override;

private:
    std::vector<const engine::gfx::Sprite*> layout_;
};
