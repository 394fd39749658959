#pragma once
// One row of six lottery balls: five lucky numbers and the extra one; matched balls are tinted.
#include "engine/scene/Component.h"

#include <cstdint>
#include <vector>

namespace engine::gfx {
struct Sprite;
}
namespace engine::gui {
class Text;
}

class LineBall : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // The tint of a matched ball.
    static constexpr engine::Color WinTint{0.9339623f, 0.915197f, 0.1894358f, 1};

    std::vector<engine::gui::Text*> LineTexts;  // six; without a list, the texts of the child balls
    const engine::gfx::Sprite* Red = nullptr;
    const engine::gfx::Sprite* Blue = nullptr;
    const engine::gfx::Sprite* White = nullptr;

    // Shows the numbers; a missing number shows "?".
    void SetLineBall_2(const std::vector<int32_t>& list);
    // Shows the numbers and tints the balls that `winList` matched (its last number is the extra
    // number when that matched).
    void SetLineBall_3(const std::vector<int32_t>& ballList, const std::vector<int32_t>* winList);
    // The balls marked by the last SetLineBall_3 (tests).
    const std::vector<bool>& Marked() const { return marked_; }

protected:
    void Awake() override;

private:
    void CollectTexts();
    std::vector<bool> marked_ = std::vector<bool>(6, false);
};
