/*
 * Sizes a bar element and writes a percentage from one stored progress value. SetValue limits the
 * value and hands over to SetProgress, which does all the drawing; Awake first fills in a missing
 * width and bar, then draws the starting state.
 */
#include "game/widgets/ProgressUI.h"

#include "engine/gui/Image.h"

#include <algorithm>
#include <cmath>

using engine::meta::TypeInfo;

const TypeInfo& ProgressUI::StaticType() {
    static const auto type = TypeInfo::Make<ProgressUI, engine::Component>("ProgressUI")
        .Field("MinWidth", &ProgressUI::MinWidth)
        .Field("MaxWidth", &ProgressUI::MaxWidth)
        .Field("showType", &ProgressUI::showType)
        .Field("Prop", &ProgressUI::Prop)
        .Field("ProText", &ProgressUI::ProText)
        .Field("progress", &ProgressUI::progress, engine::meta::Access::NonPublic)
        .Accessor<ProgressUI>("Value", &ProgressUI::Value, &ProgressUI::SetValue)
        .Method("SetProgress", &ProgressUI::SetProgress)
        .Method("Reset", &ProgressUI::Reset);
    return type;
}

void ProgressUI::MakeBar() {
    Prop = engine::Element::Create("Prop", element());
    if (!Prop) return;
    Prop->AddComponent<engine::gui::Image>();
    PlaceBar();
}

// Needs a non-null Prop. With both anchors and the pivot on the left edge, a wider bar grows to
// the right only. The width is kept as it is, because SetProgress owns it.
void ProgressUI::PlaceBar() {
    Prop->SetAnchors({0, 0.5f}, {0, 0.5f});
    Prop->SetPivot({0, 0.5f});
    Prop->SetAnchoredPosition({0, 0});
    Prop->SetSizeDelta({Prop->SizeDelta().x, element()->Size().y});
}

void ProgressUI::Reset() {
    MaxWidth = element()->Size().x;
    MinWidth = 0;
    if (!Prop) MakeBar();
    else PlaceBar();
}

void ProgressUI::Awake() {
    // What the scene file left out takes the authoring defaults.
    if (MaxWidth < 0) MaxWidth = element()->Size().x;
    // The bar must exist before SetProgress, which skips a null Prop.
    if (!Prop) MakeBar();
    SetProgress();
}

void ProgressUI::SetValue(float v) {
    // clamp would let NaN through, and converting NaN to int for the percentage is undefined, so
    // NaN counts as 0.
    progress = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    SetProgress();
}

void ProgressUI::SetProgress() {
    float width = 0;
    if (showType == ShowType::MinBase) {
        // With widths 20 to 220, progress 0.25 gives 20 + 200 × 0.25 = 70.
        width = MinWidth + (MaxWidth - MinWidth) * progress;
    } else {
        width = MaxWidth * progress;
        // A bar narrower than MinWidth is hidden: with the same widths, progress 0.05 gives 11,
        // which becomes 0.
        if (width < MinWidth) width = 0;
    }
    if (Prop) Prop->SetSizeDelta({width, Prop->SizeDelta().y});
    // The cast cuts off the fraction, so 0.999 shows 99% and 100% appears only at the full value.
    if (ProText) ProText->SetText(std::to_string(static_cast<int>(progress * 100)) + "%");
}

void ProgressUI::SetProText(const std::string& process) {
    if (ProText) ProText->SetText(process);
}
