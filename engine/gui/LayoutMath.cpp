/*
 * Works out one axis at a time how big a layout group wants to be and where its children go.
 * MeasureAxis folds the children's sizes into group totals, and PlaceAxis calls it again for the
 * stacked direction so that the space it shares out rests on the same sums. All of it is plain
 * arithmetic on the values passed in, with no state kept between calls. The end of the file reads
 * an alignment from JSON.
 */
#include "engine/gui/LayoutMath.h"

#include <algorithm>

namespace engine::gui {

// Relies on the enum running row by row, three to a row: MiddleRight is 5, so 5 % 3 = 2 gives 1
// horizontally and 5 / 3 = 1 gives 0.5 vertically.
float AlignmentOnAxis(TextAnchor anchor, int axis) {
    int a = static_cast<int>(anchor);
    return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

LayoutSizes MeasureAxis(const std::vector<LayoutSizes>& children, float padding, float spacing, bool stacked) {
    LayoutSizes t{padding, padding, 0};
    for (const auto& c : children) {
        if (stacked) {
            t.min += c.min + spacing;
            t.preferred += c.preferred + spacing;
            t.flexible += c.flexible;
        } else {
            t.min = std::max(t.min, c.min + padding);
            t.preferred = std::max(t.preferred, c.preferred + padding);
            t.flexible = std::max(t.flexible, c.flexible);
        }
    }
    // The loop adds a gap after each child, so the last one comes off again. Minimums 10 and 20
    // with padding 4 and spacing 5 give 4 + 15 + 25 - 5 = 39.
    if (stacked && !children.empty()) {
        t.min -= spacing;
        t.preferred -= spacing;
    }
    t.preferred = std::max(t.min, t.preferred);
    return t;
}

std::vector<AxisPlacement> PlaceAxis(const std::vector<LayoutSizes>& children, const std::vector<float>& current,
                                     const AxisInput& in) {
    std::vector<AxisPlacement> out(children.size());
    float padding = in.padLead + in.padTrail;
    auto startOffset = [&](float required) {
        float surplus = in.size - (required + padding);
        return in.padLead + surplus * in.alignment;
    };
    if (!in.stacked) {
        float inner = in.size - padding;
        for (size_t i = 0; i < children.size(); ++i) {
            const auto& c = children[i];
            float upper = c.flexible > 0 ? in.size : c.preferred;
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp requires. A child whose minimum exceeds the inner space keeps that
            // minimum and overflows.
            float space = std::clamp(inner, c.min, std::max(c.min, upper));
            float start = startOffset(space);
            if (in.controlSize) {
                out[i] = {start, space};
            } else {
                float own = i < current.size() ? current[i] : 0;
                out[i] = {start + (space - own) * in.alignment, own};
            }
        }
        return out;
    }
    LayoutSizes total = MeasureAxis(children, padding, in.spacing, true);
    float pos = in.padLead;
    float flexMultiplier = 0;
    float surplus = in.size - total.preferred;
    if (surplus > 0) {
        // The total already contains the padding and startOffset adds it back, so it is subtracted
        // here to avoid counting it twice.
        if (total.flexible == 0) pos = startOffset(total.preferred - padding);
        else if (total.flexible > 0) flexMultiplier = surplus / total.flexible;
    }
    float lerp = 0;
    // Between minimum and preferred, every child grows by the same fraction: size 100 with totals
    // 60 and 140 gives 0.5, so a child of 20 to 40 gets 30. The test avoids dividing by zero.
    if (total.min != total.preferred) lerp = std::clamp((in.size - total.min) / (total.preferred - total.min), 0.0f, 1.0f);
    for (size_t i = 0; i < children.size(); ++i) {
        const auto& c = children[i];
        float size = c.min + (c.preferred - c.min) * lerp + c.flexible * flexMultiplier;
        if (in.controlSize) {
            out[i] = {pos, size};
        } else {
            float own = i < current.size() ? current[i] : 0;
            out[i] = {pos + (size - own) * in.alignment, own};
        }
        // Advances by the computed slot even when the child keeps its own size, so a child larger
        // than its slot can overlap its neighbours.
        pos += size + in.spacing;
    }
    return out;
}

}  // namespace engine::gui

namespace engine::meta {
// The names must stay in enum order because the index is cast directly. Matching is
// case-sensitive, and on failure `out` is left untouched while `err` is set.
bool JsonValue<gui::TextAnchor, void>::Read(const nlohmann::json& j, gui::TextAnchor& out, std::string& err) {
    static constexpr const char* kNames[] = {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                             "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
    if (j.is_number_integer()) {
        auto v = j.get<int64_t>();
        if (v < 0 || v > 8) { err = "expected an alignment 0…8, got " + j.dump(); return false; }
        out = static_cast<gui::TextAnchor>(v);
        return true;
    }
    if (j.is_string()) {
        for (int i = 0; i < 9; ++i)
            if (j.get<std::string>() == kNames[i]) { out = static_cast<gui::TextAnchor>(i); return true; }
    }
    err = "expected an alignment (0…8 or a name such as \"MiddleCenter\"), got " + j.dump();
    return false;
}
}  // namespace engine::meta
