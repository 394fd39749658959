#pragma once
// The layout pass and its components.
//
// Each element reports minimum, preferred and flexible width and height through the
// ILayoutElement components on it (LayoutElement overrides the defaults of Text and Image by
// priority; a group reports the totals of its children). The pass runs over the whole tree:
// measure widths children first, set widths parents first, then the same for heights (heights
// may depend on widths: wrapped text). It runs only when an element changed since the last pass.
#include "engine/gui/LayoutInterfaces.h"
#include "engine/gui/LayoutMath.h"
#include "engine/scene/Component.h"
#include "engine/scene/Element.h"

#include <cstdint>
#include <vector>

namespace engine::gui {

namespace LayoutUtility {
float GetMinSize(const Element* e, int axis);
float GetPreferredSize(const Element* e, int axis);  // never below the minimum
float GetFlexibleSize(const Element* e, int axis);
float GetMinWidth(const Element* e);
float GetPreferredWidth(const Element* e);
float GetFlexibleWidth(const Element* e);
float GetMinHeight(const Element* e);
float GetPreferredHeight(const Element* e);
float GetFlexibleHeight(const Element* e);
// The value of the highest-priority component that gives one (>= 0); `fallback` when none does.
float GetLayoutProperty(const Element* e, float (ILayoutElement::*property)() const, float fallback);
bool IgnoresLayout(const Element* e);
}  // namespace LayoutUtility

// Places an element along one edge of its parent: anchors on that edge, `inset` from it, `size`
// long (0 left, 1 right, 2 top, 3 bottom).
enum class Edge { Left, Right, Top, Bottom };
void SetInsetAndSizeFromParentEdge(Element* e, Edge edge, float inset, float size);

class LayoutElement : public Component, public ILayoutElement, public ILayoutIgnorer {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    float minWidthValue = -1, minHeightValue = -1;
    float preferredWidthValue = -1, preferredHeightValue = -1;
    float flexibleWidthValue = -1, flexibleHeightValue = -1;
    bool ignoreLayoutValue = false;
    int priority = 1;

    // Setters that also schedule a layout pass (direct writes to the fields need SetLayoutDirty()).
    void SetMinWidth(float v) { minWidthValue = v; SetLayoutDirty(); }
    void SetMinHeight(float v) { minHeightValue = v; SetLayoutDirty(); }
    void SetPreferredWidth(float v) { preferredWidthValue = v; SetLayoutDirty(); }
    void SetPreferredHeight(float v) { preferredHeightValue = v; SetLayoutDirty(); }
    void SetFlexibleWidth(float v) { flexibleWidthValue = v; SetLayoutDirty(); }
    void SetFlexibleHeight(float v) { flexibleHeightValue = v; SetLayoutDirty(); }
    void SetIgnoreLayout(bool v) { ignoreLayoutValue = v; SetLayoutDirty(); }
    void SetLayoutDirty() { if (element()) element()->SetDirty(); }

    float minWidth() const override { return minWidthValue; }
    float preferredWidth() const override { return preferredWidthValue; }
    float flexibleWidth() const override { return flexibleWidthValue; }
    float minHeight() const override { return minHeightValue; }
    float preferredHeight() const override { return preferredHeightValue; }
    float flexibleHeight() const override { return flexibleHeightValue; }
    int layoutPriority() const override { return priority; }
    bool ignoreLayout() const override { return ignoreLayoutValue; }

protected:
    void OnEnable() override { element()->SetDirty(); }
    void OnDisable() override { element()->SetDirty(); }
};

// Base of the layout groups: padding, child alignment, the children taking part.
class LayoutGroup : public Component, public ILayoutElement, public ILayoutController {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    // Collects the active children that do not ignore layout (call from overrides first).
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override {}

    float minWidth() const override { return totalMin_[0]; }
    float preferredWidth() const override { return totalPreferred_[0]; }
    float flexibleWidth() const override { return totalFlexible_[0]; }
    float minHeight() const override { return totalMin_[1]; }
    float preferredHeight() const override { return totalPreferred_[1]; }
    float flexibleHeight() const override { return totalFlexible_[1]; }
    int layoutPriority() const override { return 0; }

    const std::vector<Element*>& rectChildren() const { return rectChildren_; }
    // Schedules a layout pass after fields were changed directly.
    void SetLayoutDirty() { if (element()) element()->SetDirty(); }

protected:
    void OnEnable() override { element()->SetDirty(); }
    void OnDisable() override { element()->SetDirty(); }

    float GetTotalMinSize(int axis) const { return totalMin_[axis]; }
    float GetTotalPreferredSize(int axis) const { return totalPreferred_[axis]; }
    float GetTotalFlexibleSize(int axis) const { return totalFlexible_[axis]; }
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    // Where a block of `requiredSpaceWithoutPadding` starts along the axis (alignment, padding).
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float GetAlignmentOnAxis(int axis) const { return AlignmentOnAxis(childAlignment, axis); }
    // Positions from the left (axis 0) or top (axis 1) edge of this element.
    void SetChildAlongAxis(Element* child, int axis, float pos);
    void SetChildAlongAxis(Element* child, int axis, float pos, float size);

    std::vector<Element*> rectChildren_;

private:
    float totalMin_[2] = {0, 0}, totalPreferred_[2] = {0, 0}, totalFlexible_[2] = {0, 0};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    float spacing = 0;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = true;
    bool childControlHeight = true;

protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);
    LayoutSizes ChildSizes(Element* child, int axis, bool controlSize, bool forceExpand) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class GridLayoutGroup : public LayoutGroup {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;

private:
    void SetCellsAlongAxis(int axis);
};

class ContentSizeFitter : public Component, public ILayoutSelfController {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    void SetLayoutDirty() { if (element()) element()->SetDirty(); }

protected:
    void OnEnable() override { element()->SetDirty(); }
    void OnDisable() override { element()->SetDirty(); }

private:
    void Fit(int axis);
};

// Runs the pass over trees when something changed since it last ran.
class LayoutSystem {
public:
    // Returns true when a pass ran.
    bool Update(const std::vector<Element*>& roots);
    // A full pass regardless of changes.
    void Run(const std::vector<Element*>& roots);
    void Run(Element* root);
    int64_t PassCount() const { return passes_; }
    void MarkDirty() { force_ = true; }

private:
    uint64_t seen_ = ~0ull;
    int64_t passes_ = 0;
    bool force_ = true;
};

}  // namespace engine::gui
