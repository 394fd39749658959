#pragma once
// The pool of lottery balls: one toggle per number, labelled 1, 2, 3, … in pool order.
#include "engine/scene/Component.h"

#include <vector>

namespace engine::gui {
class Toggle;
}

class InitSelectZone : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    std::vector<engine::gui::Toggle*> AllBall;  // without a list, the toggles among the children

    // Finds the toggles (when the list is empty) and labels them.
    void Label();

protected:
    void Awake() override { Label(); }
};
