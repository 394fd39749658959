/*
 * Captures the normal scale once in Awake, then animates towards it on each enable; the tween is
 * killed on disable so it can't go on scaling a hidden card.
 */
#include "game/quiz/AnswerItemTween.h"

const engine::meta::TypeInfo& AnswerItemTween::StaticType() {
    static const auto type = engine::meta::TypeInfo::Make<AnswerItemTween, engine::Component>("AnswerItemTween");
    return type;
}

void AnswerItemTween::Awake() {
    if (element()) normalScale_ = element()->LocalScale();
}

void AnswerItemTween::OnEnable() {
    engine::Element* e = element();
    if (!e) return;
    tween_.Kill();
    // Zero is applied at once so the card doesn't flash at full size before the tween's first
    // step.
    e->SetLocalScale({0, 0, 0});
    tween_ = engine::TweenVector3({0, 0, 0}, normalScale_, 0.4, [e](engine::Vector3 s) { e->SetLocalScale(s); }, this);
}

void AnswerItemTween::OnDisable() {
    // A card hidden mid-animation comes back at its normal size the next time.
    tween_.Kill();
    if (element()) element()->SetLocalScale(normalScale_);
}
