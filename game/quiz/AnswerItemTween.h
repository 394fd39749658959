#pragma once
// Pops an answer card in: each time its element becomes visible its scale grows from zero to the
// element's normal scale over 0.4 s.
#include "engine/base/Math.h"
#include "engine/base/Tween.h"
#include "engine/scene/Component.h"

class AnswerItemTween : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Vector3 normalScale_{1, 1, 1};
    engine::Tween tween_;
};
