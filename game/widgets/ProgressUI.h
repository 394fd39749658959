#pragma once
// A bar that grows with a value from 0 to 1: the bar element `Prop` gets a width between
// MinWidth and MaxWidth, and `ProText` (when set) shows the percentage.
//
//   { "type": "ProgressUI", "showType": 1, "ProText": "Percent" }
// Left out of a scene file, MaxWidth is the widget's own width, MinWidth 0, and a bar "Prop" is
// made at the left middle with the widget's height.
#include "engine/gui/Text.h"
#include "engine/scene/Component.h"

class ProgressUI : public engine::Component {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    enum class ShowType { Normal = 0, MinBase = 1 };

    float MinWidth = 0;
    float MaxWidth = -1;  // −1: the widget's own width, taken at creation
    ShowType showType = ShowType::Normal;
    engine::Element* Prop = nullptr;
    engine::gui::Text* ProText = nullptr;

    float Value() const { return progress; }
    void SetValue(float v);
    void SetProgress();
    void SetProText(const std::string& process);

    // The authoring defaults: MaxWidth := own width, MinWidth := 0, a bar when there is none.
    void Reset();

protected:
    void Awake() override;

private:
    void MakeBar();
    void PlaceBar();
    float progress = 0;
};
