#pragma once
// Turns an element steadily on the fixed step (a spinning record, a light behind a reward), or
// by a given angle at once when page code drives it (the roulette).
//
//   { "type": "SimpleRotate", "Speed": -120, "RotateDir": [0, 0, 1] }            // 120°/s clockwise
//   { "type": "SimpleRotate", "Speed": 6, "needTime": false, "UpdateFrameTimes": 3,
//     "NeedMultiFrame": true }                                                  // 18° every third step
//
// The UI is flat: only the z part of RotateDir turns the element (positive z counter-clockwise).
#include "engine/base/Math.h"
#include "engine/scene/Component.h"

#include <cstdint>

class SimpleRotate : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::Element* Target = nullptr;  // the own element when empty at the start step
    bool NeedMultiFrame = false;        // a turn every UpdateFrameTimes steps covers all of them
    bool needTime = true;               // Speed is per second (else per step)
    int32_t UpdateFrameTimes = 1;
    float Speed = 0;
    engine::Vector3 RotateDir{0, 0, 1};
    int32_t CurrFrame = 0;
    bool Auto = true;

    // The step time when Speed is per second, else 1.
    float ThisTime() const;
    // Turns the target by `angle` degrees at once (only while Auto is off).
    void SetRotateAngle(float angle);

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    void Turn(float degrees);
};
