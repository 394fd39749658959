#pragma once
// A flow layout: children are placed left to right at their preferred sizes and wrap into a new
// row when the next one does not fit; rows stack downwards (upwards for the lower alignments).
//
//   { "type": "AutoLayoutGroup", "padding": [10, 10, 8, 8], "childAlignment": "UpperCenter",
//     "Spacing": 12, "ChildForceExpandWidth": false, "ChildForceExpandHeight": false }
#include "engine/gui/Layout.h"

#include <vector>

class AutoLayoutGroup : public engine::gui::LayoutGroup {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    bool ChildForceExpandHeight = false;
    bool ChildForceExpandWidth = false;
    float Spacing = 0;

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

    // Lays the children out in rows for the given width (placing along `axis`, or only measuring
    // when layoutInput); returns the total height.
    float SetLayout(float width, int axis, bool layoutInput);
    void LayoutRow(const std::vector<engine::Element*>& contents, float rowWidth, float rowHeight, float maxWidth,
                   float xOffset, float yOffset, int axis);
    float CalculateRowVerticalOffset(float groupHeight, float yOffset, float currentRowHeight) const;
    float GetGreatestMinimumChildWidth() const;

    bool IsCenterAlign() const;
    bool IsRightAlign() const;
    bool IsMiddleAlign() const;
    bool IsLowerAlign() const;

private:
    std::vector<engine::Element*> _rowList;
    float _layoutHeight = 0;
};
