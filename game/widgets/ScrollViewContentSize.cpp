/*
 * Computes a list's height from a row count and resizes the content without moving its top edge.
 * FixedUpdate supplies the count from the active children when automatic updating is on; otherwise
 * callers pass their own to Calculation.
 */
#include "game/widgets/ScrollViewContentSize.h"

using engine::meta::TypeInfo;

const TypeInfo& ScrollViewContentSize::StaticType() {
    static const auto info = TypeInfo::Make<ScrollViewContentSize, engine::Component>("ScrollViewContentSize")
        .Field("target", &ScrollViewContentSize::target)
        .Field("ItemHeight", &ScrollViewContentSize::ItemHeight)
        .Field("Space", &ScrollViewContentSize::Space)
        .Field("UpdateCalculation", &ScrollViewContentSize::UpdateCalculation)
        .Field("listType", &ScrollViewContentSize::type);  // scene files keep "type" for the component type
    return info;
}

void ScrollViewContentSize::Awake() {
    if (!target) target = element();
}

void ScrollViewContentSize::FixedUpdate() {
    if (!UpdateCalculation) return;
    engine::Element* content = target ? target : element();
    int32_t count = 0;
    for (engine::Element* child : content->Children())
        if (child->ActiveSelf() && !child->IsDestroyed()) ++count;
    Calculation(count);
}

void ScrollViewContentSize::Calculation(int32_t count) {
    if (type != 0) return;
    engine::Element* content = target ? target : element();
    if (!content) return;
    float total = static_cast<float>(count) * static_cast<float>(ItemHeight);
    // Gaps exist only between rows: 3 rows of 100 with Space 10 give 320. The check also keeps a
    // count of 0 from subtracting a gap.
    if (count >= 2) total += Space * static_cast<float>(count - 1);
    // Keep the top edge: the pivot moves down by the part of the growth below it.
    const float oldHeight = content->Size().y;
    // Height and pivot are read before resizing, since the shift needs the old height. Growing
    // from 200 to 320 with pivot 0.5 moves the position down by 60.
    const float pivotY = content->Pivot().y;
    content->SetSizeWithCurrentAnchors(1, total);
    engine::Vector2 pos = content->AnchoredPosition();
    pos.y -= (1 - pivotY) * (total - oldHeight);
    content->SetAnchoredPosition(pos);
}
