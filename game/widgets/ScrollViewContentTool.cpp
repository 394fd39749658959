/*
 * Recomputes the content height from the card block every frame, so it follows changes to the
 * cards without being told.
 */
#include "game/widgets/ScrollViewContentTool.h"

using engine::meta::TypeInfo;

const TypeInfo& ScrollViewContentTool::StaticType() {
    static const auto info = TypeInfo::Make<ScrollViewContentTool, engine::Component>("ScrollViewContentTool")
        .Field("Cards", &ScrollViewContentTool::Cards)
        .Field("Padding", &ScrollViewContentTool::Padding);
    return info;
}

void ScrollViewContentTool::Update() {
    if (!Cards || !contentRT || Cards->IsDestroyed()) return;
    const float a = Cards->AnchoredPosition().y + Cards->Size().y + Padding;
    // Written only on a difference: position 40, height 500 and Padding 20 ask for 560 once.
    if (contentRT->Size().y != a) contentRT->SetSizeDelta({0, a});
}
