#pragma once
// Sizes a vertical list's content to its rows: count × ItemHeight + Space between rows, keeping
// the content's top edge where it is. With UpdateCalculation it recounts the active children of
// `target` every fixed step; pages call Calculation(count) themselves otherwise.
#include "engine/scene/Component.h"

class ScrollViewContentSize : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::Element* target = nullptr;  // the content; the own element when none
    int32_t ItemHeight = 0;
    float Space = 0;
    bool UpdateCalculation = false;
    int32_t type = 0;  // 0: a vertical list (the only kind sized); "listType" in scene files

    void Calculation(int32_t count);

protected:
    void Awake() override;
    void FixedUpdate() override;
};
