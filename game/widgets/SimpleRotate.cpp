/*
 * Adds degrees to the target's rotation. FixedUpdate counts steps and turns by Speed while Auto is
 * on; SetRotateAngle turns by a given angle while it is off. Both go through Turn, which does
 * nothing without a live target, so Start has to fill in a missing one first.
 */
#include "game/widgets/SimpleRotate.h"

#include "engine/base/App.h"
#include "engine/scene/Element.h"

#include <cmath>

using engine::meta::TypeInfo;

const TypeInfo& SimpleRotate::StaticType() {
    static const auto type = TypeInfo::Make<SimpleRotate, engine::Component>("SimpleRotate")
        .Field("Target", &SimpleRotate::Target)
        .Field("NeedMultiFrame", &SimpleRotate::NeedMultiFrame)
        .Field("needTime", &SimpleRotate::needTime)
        .Field("UpdateFrameTimes", &SimpleRotate::UpdateFrameTimes)
        .Field("Speed", &SimpleRotate::Speed)
        .Field("RotateDir", &SimpleRotate::RotateDir)
        .Field("CurrFrame", &SimpleRotate::CurrFrame)
        .Field("Auto", &SimpleRotate::Auto)
        .Accessor<SimpleRotate>("ThisTime", [](SimpleRotate& r) { return r.ThisTime(); });
    return type;
}

float SimpleRotate::ThisTime() const {
    if (!needTime) return 1;
    const engine::App* app = engine::App::Current();
    return app ? static_cast<float>(app->GetTime().fixedDeltaTime) : 0.02f;
}

void SimpleRotate::Turn(float degrees) {
    if (!Target || Target->IsDestroyed()) return;
    const float length = RotateDir.Length();
    if (length <= 0) return;
    // Dividing by the length makes the size of RotateDir irrelevant: [0, 0, 2] turns like [0, 0,
    // 1], while [3, 0, 4] gives 4/5 of the angle.
    Target->SetRotation(Target->Rotation() + degrees * RotateDir.z / length);
}

void SimpleRotate::SetRotateAngle(float angle) {
    if (!Auto) Turn(angle);
}

void SimpleRotate::Start() {
    if (!Target) Target = element();
    CurrFrame = 0;
    if (UpdateFrameTimes < 2) UpdateFrameTimes = 1;
}

void SimpleRotate::FixedUpdate() {
    if (!Auto) return;
    if (++CurrFrame < UpdateFrameTimes) return;
    CurrFrame = 0;
    // Speed -120 with a step of 0.02 s gives -2.4° a turn.
    Turn(Speed * ThisTime() * (NeedMultiFrame ? static_cast<float>(UpdateFrameTimes) : 1.0f));
}
