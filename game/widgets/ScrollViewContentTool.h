#pragma once
// Keeps a scrolling content as tall as needed to show `Cards` with `Padding` below it: every
// frame the content's size becomes (0, Cards' vertical position + Cards' height + Padding)
// relative to its anchors.
#include "engine/scene/Component.h"

class ScrollViewContentTool : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    engine::Element* Cards = nullptr;
    engine::Element* contentRT = nullptr;  // the own element, taken at creation
    float Padding = 0;

protected:
    void Awake() override { contentRT = element(); }
    void Update() override;
};
