#pragma once
// The arithmetic of the layout pass, kept apart from elements so that it can be tested alone.
// Positions along an axis are measured from the leading edge: the left edge horizontally, the top
// edge vertically.
#include "engine/base/Meta.h"

#include <string>
#include <vector>

namespace engine::gui {

enum class TextAnchor {
    UpperLeft, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight
};

// 0, 0.5 or 1 along the axis (0 = horizontal: left/center/right; 1 = vertical: upper/middle/lower).
float AlignmentOnAxis(TextAnchor anchor, int axis);

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
    bool operator==(const RectOffset&) const = default;
};

struct LayoutSizes {
    float min = 0, preferred = 0, flexible = 0;
};

struct AxisPlacement {
    float pos = 0;   // from the leading edge of the parent
    float size = 0;
};

// Totals of a group along one axis. `stacked`: children follow each other on this axis (the
// group's own direction); otherwise they lie side by side across it and the largest one counts.
LayoutSizes MeasureAxis(const std::vector<LayoutSizes>& children, float padding, float spacing, bool stacked);

struct AxisInput {
    float size = 0;          // the group's own size on this axis
    float padLead = 0;       // left or top padding
    float padTrail = 0;      // right or bottom padding
    float spacing = 0;
    float alignment = 0;     // 0…1 along the axis
    bool stacked = true;
    bool controlSize = true; // the group sets the children's sizes
};

// Places children along an axis. `children` are the sizes the group works with (already with
// force-expand applied), `current` the children's present sizes (used when the group does not
// control the size).
std::vector<AxisPlacement> PlaceAxis(const std::vector<LayoutSizes>& children, const std::vector<float>& current,
                                     const AxisInput& in);

}  // namespace engine::gui

namespace engine::meta {
// Alignment in scene files: the number or the name ("UpperLeft" … "LowerRight").
template <>
struct JsonValue<gui::TextAnchor, void> {
    static constexpr bool supported = true;
    static bool Read(const nlohmann::json& j, gui::TextAnchor& out, std::string& err);
};
}  // namespace engine::meta
