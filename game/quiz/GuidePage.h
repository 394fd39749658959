#pragma once
// The pointing finger of the first-level tutorial: it points at the right answer's card.
#include "engine/base/Math.h"
#include "game/ui/UIBase.h"

class GuidePage : public UIRoot<GuidePage> {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::Element* Finger = nullptr;

    // Below the right answer's card (100 units down).
    void AnswerGuide(bool isShow);
    void AnswerGuide(bool isShow, engine::Vector2 pos);
    void AnswerGuide(bool isShow, engine::Vector3 worldPos);
    bool IsShowed() const;

    // The finger is part of the quiz screen, not a pop-up: the hide-all message leaves it alone.
    void HidenUI() override {}

protected:
    void Awake() override;
};
