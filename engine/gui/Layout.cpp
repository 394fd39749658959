/*
 * Sizes and places UI elements in two passes over the tree, first all widths and then all heights.
 * Within a pass, components report their sizes from the leaves up, and then controllers set rects
 * from the root down. Layout groups gather their children in the horizontal measuring step and
 * reuse that list in the three later steps, so the order of calls matters. Parents learn of a
 * child's wishes through LayoutUtility, which settles between several components on one element.
 * LayoutSystem runs this again only when the layout change counter has moved or a run is forced.
 */
#include "engine/gui/Layout.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace engine::gui {

// ---------------------------------------------------------------- LayoutUtility

namespace LayoutUtility {

// The highest priority wins, and among equals the larger value. A negative value means "not set"
// and is skipped before its priority counts, so a lower priority can still answer. Example: 80 at
// priority 0 and 50 at priority 1 give 50; with -1 at priority 1 the result is 80. The fallback is
// returned when nothing answers, but a null element gives 0.
float GetLayoutProperty(const Element* e, float (ILayoutElement::*property)() const, float fallback) {
    if (!e) return 0;
    float value = fallback;
    int maxPriority = INT_MIN;
    for (const auto& c : e->Components()) {
        if (c->IsDestroyed() || !c->Enabled()) continue;
        auto* le = dynamic_cast<ILayoutElement*>(c.get());
        if (!le) continue;
        int priority = le->layoutPriority();
        if (priority < maxPriority) continue;
        float v = (le->*property)();
        if (v < 0) continue;
        if (priority > maxPriority) {
            value = v;
            maxPriority = priority;
        } else if (v > value) {
            value = v;
        }
    }
    return value;
}

float GetMinWidth(const Element* e) { return GetLayoutProperty(e, &ILayoutElement::minWidth, 0); }
float GetMinHeight(const Element* e) { return GetLayoutProperty(e, &ILayoutElement::minHeight, 0); }
// Preferred size is raised to the minimum, so callers can rely on preferred >= min even when a
// component reports them the other way round.
float GetPreferredWidth(const Element* e) {
    return std::max(GetLayoutProperty(e, &ILayoutElement::minWidth, 0), GetLayoutProperty(e, &ILayoutElement::preferredWidth, 0));
}
float GetPreferredHeight(const Element* e) {
    return std::max(GetLayoutProperty(e, &ILayoutElement::minHeight, 0), GetLayoutProperty(e, &ILayoutElement::preferredHeight, 0));
}
float GetFlexibleWidth(const Element* e) { return GetLayoutProperty(e, &ILayoutElement::flexibleWidth, 0); }
float GetFlexibleHeight(const Element* e) { return GetLayoutProperty(e, &ILayoutElement::flexibleHeight, 0); }
float GetMinSize(const Element* e, int axis) { return axis == 0 ? GetMinWidth(e) : GetMinHeight(e); }
float GetPreferredSize(const Element* e, int axis) { return axis == 0 ? GetPreferredWidth(e) : GetPreferredHeight(e); }
float GetFlexibleSize(const Element* e, int axis) { return axis == 0 ? GetFlexibleWidth(e) : GetFlexibleHeight(e); }

// One enabled component that asks to be ignored is enough, whatever the others on the element say.
bool IgnoresLayout(const Element* e) {
    for (const auto& c : e->Components()) {
        if (c->IsDestroyed() || !c->Enabled()) continue;
        if (auto* ig = dynamic_cast<ILayoutIgnorer*>(c.get()); ig && ig->ignoreLayout()) return true;
    }
    return false;
}

}  // namespace LayoutUtility

// Pins the element to one parent edge on one axis and leaves the other axis as it was. Both
// anchors meet at that edge, which makes the size delta equal to the size itself.
void SetInsetAndSizeFromParentEdge(Element* e, Edge edge, float inset, float size) {
    int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    bool end = edge == Edge::Top || edge == Edge::Right;
    float anchor = end ? 1.0f : 0.0f;
    Vector2 amin = e->AnchorMin(), amax = e->AnchorMax();
    if (axis == 0) { amin.x = anchor; amax.x = anchor; }
    else { amin.y = anchor; amax.y = anchor; }
    e->SetAnchors(amin, amax);
    Vector2 sd = e->SizeDelta();
    if (axis == 0) sd.x = size; else sd.y = size;
    e->SetSizeDelta(sd);
    Vector2 pos = e->AnchoredPosition();
    float pivot = axis == 0 ? e->Pivot().x : e->Pivot().y;
    // The anchored position refers to the pivot, so the distance from edge to pivot is added. With
    // inset 10, size 40 and pivot 0.5, Left gives 10 + 20 = 30 and Right gives -10 - 20 = -30. Y
    // grows upward, so Top counts downward from its edge with the same negative form as Right.
    float v = end ? -inset - size * (1 - pivot) : inset + size * pivot;
    if (axis == 0) pos.x = v; else pos.y = v;
    e->SetAnchoredPosition(pos);
}

// ---------------------------------------------------------------- LayoutElement

const meta::TypeInfo& LayoutElement::StaticType() {
    static const auto type = meta::TypeInfo::Make<LayoutElement, Component>("LayoutElement")
        .Field("minWidth", &LayoutElement::minWidthValue)
        .Field("minHeight", &LayoutElement::minHeightValue)
        .Field("preferredWidth", &LayoutElement::preferredWidthValue)
        .Field("preferredHeight", &LayoutElement::preferredHeightValue)
        .Field("flexibleWidth", &LayoutElement::flexibleWidthValue)
        .Field("flexibleHeight", &LayoutElement::flexibleHeightValue)
        .Field("ignoreLayout", &LayoutElement::ignoreLayoutValue)
        .Field("layoutPriority", &LayoutElement::priority);
    return type;
}

// ---------------------------------------------------------------- LayoutGroup

const meta::TypeInfo& LayoutGroup::StaticType() {
    static const auto type = meta::TypeInfo::Make<LayoutGroup, Component>("LayoutGroup")
        .Accessor<LayoutGroup>("padding", [](LayoutGroup& g) { return std::vector<int>{g.padding.left, g.padding.right, g.padding.top, g.padding.bottom}; },
                               [](LayoutGroup& g, std::vector<int> v) {
                                   // The order is left, right, top, bottom. A single value applies
                                   // to all four sides, and a list of another length leaves the
                                   // padding unchanged.
                                   if (v.size() == 4) g.padding = {v[0], v[1], v[2], v[3]};
                                   else if (v.size() == 1) g.padding = {v[0], v[0], v[0], v[0]};
                               })
        .Field("childAlignment", &LayoutGroup::childAlignment);
    return type;
}

// Builds the child list that the vertical measuring step and both placing steps use, so it has to
// run first in each layout. The list holds plain pointers and is rebuilt each time, which drops
// children that were removed, hidden or set to ignore layout since.
void LayoutGroup::CalculateLayoutInputHorizontal() {
    rectChildren_.clear();
    for (Element* child : element()->Children()) {
        if (!child->ActiveSelf() || child->IsDestroyed()) continue;
        if (LayoutUtility::IgnoresLayout(child)) continue;
        rectChildren_.push_back(child);
    }
}

// Index 0 holds the horizontal totals and index 1 the vertical ones. The callers count the padding
// in.
void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    totalMin_[axis] = totalMin;
    totalPreferred_[axis] = totalPreferred;
    totalFlexible_[axis] = totalFlexible;
}

// Shares out the spare room by the alignment fraction. With width 200, padding 10 on both sides
// and content of 100, the surplus is 80, so an alignment of 0.5 starts at 10 + 40 = 50. If the
// content is too large the surplus is negative, and centred content sticks out equally on both
// sides of the padded area.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    float required = requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    float available = axis == 0 ? element()->LocalRect().width : element()->LocalRect().height;
    float surplus = available - required;
    return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * GetAlignmentOnAxis(axis);
}

// Keeps the child's present size but still rewrites its anchors, so a stretched child becomes one
// of fixed size. The position counts from the left or top edge.
void LayoutGroup::SetChildAlongAxis(Element* child, int axis, float pos) {
    float size = axis == 0 ? child->LocalRect().width : child->LocalRect().height;
    SetInsetAndSizeFromParentEdge(child, axis == 0 ? Edge::Left : Edge::Top, pos, size);
}

void LayoutGroup::SetChildAlongAxis(Element* child, int axis, float pos, float size) {
    SetInsetAndSizeFromParentEdge(child, axis == 0 ? Edge::Left : Edge::Top, pos, size);
}

// ---------------------------------------------------------------- horizontal / vertical

const meta::TypeInfo& HorizontalOrVerticalLayoutGroup::StaticType() {
    static const auto type = meta::TypeInfo::Make<HorizontalOrVerticalLayoutGroup, LayoutGroup>("HorizontalOrVerticalLayoutGroup")
        .Field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
        .Field("childForceExpandWidth", &HorizontalOrVerticalLayoutGroup::childForceExpandWidth)
        .Field("childForceExpandHeight", &HorizontalOrVerticalLayoutGroup::childForceExpandHeight)
        .Field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth)
        .Field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight);
    return type;
}

LayoutSizes HorizontalOrVerticalLayoutGroup::ChildSizes(Element* child, int axis, bool controlSize, bool forceExpand) const {
    LayoutSizes s;
    // A size the group doesn't control is a given: the current size serves as both minimum and
    // preferred, whatever the child's layout components say.
    if (!controlSize) {
        s.min = axis == 0 ? child->LocalRect().width : child->LocalRect().height;
        s.preferred = s.min;
        s.flexible = 0;
    } else {
        s.min = LayoutUtility::GetMinSize(child, axis);
        s.preferred = LayoutUtility::GetPreferredSize(child, axis);
        s.flexible = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Forced expansion only raises the weight: a child with flexible 0 gets 1, while one with 3
    // keeps 3.
    if (forceExpand) s.flexible = std::max(s.flexible, 1.0f);
    return s;
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    std::vector<LayoutSizes> kids;
    for (Element* c : rectChildren_) kids.push_back(ChildSizes(c, axis, control, expand));
    // True when the measured axis is the one the children are lined up on: axis 0 for a horizontal
    // group, axis 1 for a vertical one. On the other axis the children lie beside the line and
    // don't add up.
    bool stacked = !(isVertical ^ (axis == 1));
    float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
    LayoutSizes t = MeasureAxis(kids, pad, spacing, stacked);
    SetLayoutInputForAxis(t.min, t.preferred, t.flexible, axis);
}

// Asks the children for their sizes again instead of keeping those from CalcAlongAxis, because the
// group's own rect has been settled in between by its parent or a fitter on the same element.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    bool control = axis == 0 ? childControlWidth : childControlHeight;
    bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    std::vector<LayoutSizes> kids;
    std::vector<float> current;
    for (Element* c : rectChildren_) {
        kids.push_back(ChildSizes(c, axis, control, expand));
        // PlaceAxis also receives the actual sizes, since children outside the group's control
        // keep them.
        current.push_back(axis == 0 ? c->LocalRect().width : c->LocalRect().height);
    }
    AxisInput in;
    Rect own = element()->LocalRect();
    in.size = axis == 0 ? own.width : own.height;
    in.padLead = static_cast<float>(axis == 0 ? padding.left : padding.top);
    in.padTrail = static_cast<float>(axis == 0 ? padding.right : padding.bottom);
    in.spacing = spacing;
    in.alignment = GetAlignmentOnAxis(axis);
    in.stacked = !(isVertical ^ (axis == 1));
    in.controlSize = control;
    auto placed = PlaceAxis(kids, current, in);
    // placed is read by child index, so it must hold one entry for each child in the same order.
    for (size_t i = 0; i < rectChildren_.size(); ++i) {
        if (control) SetChildAlongAxis(rectChildren_[i], axis, placed[i].pos, placed[i].size);
        else SetChildAlongAxis(rectChildren_[i], axis, placed[i].pos);
    }
}

const meta::TypeInfo& HorizontalLayoutGroup::StaticType() {
    static const auto type = meta::TypeInfo::Make<HorizontalLayoutGroup, HorizontalOrVerticalLayoutGroup>("HorizontalLayoutGroup");
    return type;
}
void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    // Must come before CalcAlongAxis, which would otherwise measure the child list of the previous
    // layout.
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, false); }

const meta::TypeInfo& VerticalLayoutGroup::StaticType() {
    static const auto type = meta::TypeInfo::Make<VerticalLayoutGroup, HorizontalOrVerticalLayoutGroup>("VerticalLayoutGroup");
    return type;
}
void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, true); }

// ---------------------------------------------------------------- grid

const meta::TypeInfo& GridLayoutGroup::StaticType() {
    static const auto type = meta::TypeInfo::Make<GridLayoutGroup, LayoutGroup>("GridLayoutGroup")
        .Field("startCorner", &GridLayoutGroup::startCorner)
        .Field("startAxis", &GridLayoutGroup::startAxis)
        .Field("cellSize", &GridLayoutGroup::cellSize)
        .Field("spacing", &GridLayoutGroup::spacing)
        .Field("constraint", &GridLayoutGroup::constraint)
        .Field("constraintCount", &GridLayoutGroup::constraintCount);
    return type;
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    int count = static_cast<int>(rectChildren_.size());
    int minColumns = 0, preferredColumns = 0;
    // A count below 1 is treated as 1, which also keeps the divisions by k from dividing by zero.
    int k = std::max(1, constraintCount);
    if (constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = k;
    } else if (constraint == Constraint::FixedRowCount) {
        // Rounds up: 7 children in 3 rows need (7 + 2) / 3 = 3 columns.
        minColumns = preferredColumns = (count + k - 1) / k;
    } else {
        minColumns = 1;
        // With no constraint the grid can shrink to one column but prefers a roughly square shape:
        // 7 children give a root of 2.65 and so 3 columns.
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    float pad = static_cast<float>(padding.horizontal());
    // There is one gap fewer than there are columns, hence the subtraction. Three columns of 100
    // with spacing 10 and padding 20 make 20 + 330 - 10 = 340. The flexible total of -1 falls
    // under the "not set" rule of GetLayoutProperty.
    SetLayoutInputForAxis(pad + (cellSize.x + spacing.x) * static_cast<float>(minColumns) - spacing.x,
                          pad + (cellSize.x + spacing.x) * static_cast<float>(preferredColumns) - spacing.x, -1, 0);
}

// In the unconstrained case the row count follows from the real width, so this relies on the
// horizontal pass having set it. Minimum and preferred height are the same.
void GridLayoutGroup::CalculateLayoutInputVertical() {
    int count = static_cast<int>(rectChildren_.size());
    int k = std::max(1, constraintCount);
    int minRows = 0;
    if (constraint == Constraint::FixedColumnCount) {
        minRows = (count + k - 1) / k;
    } else if (constraint == Constraint::FixedRowCount) {
        minRows = k;
    } else {
        float width = element()->LocalRect().width;
        // Adding one spacing makes up for the missing gap after the last column. Width 340,
        // padding 20, cells of 100 and spacing 10 give 330 / 110 = 3 columns. The 0.001 keeps an
        // exact fit from being rounded down to 2.
        int cellCountX = std::max(1, static_cast<int>(std::floor((width - static_cast<float>(padding.horizontal()) + spacing.x + 0.001f) /
                                                                  (cellSize.x + spacing.x))));
        minRows = (count + cellCountX - 1) / cellCountX;
    }
    float minSpace = static_cast<float>(padding.vertical()) + (cellSize.y + spacing.y) * static_cast<float>(minRows) - spacing.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    int count = static_cast<int>(rectChildren_.size());
    // The rows and columns can depend on the height, which isn't settled until the vertical pass.
    // That pass writes both coordinates of each cell.
    if (axis == 0) {
        // sizes only; the vertical step places the cells
        for (Element* c : rectChildren_) {
            c->SetAnchors({0, 1}, {0, 1});
            c->SetSizeDelta(cellSize);
        }
        return;
    }
    // An empty grid has nothing to place, and the clamps below need an upper bound of at least 1.
    if (count == 0) return;
    Rect own = element()->LocalRect();
    int cellCountX = 1, cellCountY = 1;
    int k = std::max(1, constraintCount);
    if (constraint == Constraint::FixedColumnCount) {
        cellCountX = k;
        if (count > cellCountX) cellCountY = (count + cellCountX - 1) / cellCountX;
    } else if (constraint == Constraint::FixedRowCount) {
        cellCountY = k;
        if (count > cellCountY) cellCountX = (count + cellCountY - 1) / cellCountY;
    } else {
        // Cells that take up no room would mean dividing by zero or less, so the count is set
        // practically without limit. A quarter of INT_MAX leaves headroom for the rounding-up sums
        // below.
        cellCountX = cellSize.x + spacing.x <= 0 ? INT_MAX / 4
                     : std::max(1, static_cast<int>(std::floor((own.width - static_cast<float>(padding.horizontal()) + spacing.x + 0.001f) / (cellSize.x + spacing.x))));
        cellCountY = cellSize.y + spacing.y <= 0 ? INT_MAX / 4
                     : std::max(1, static_cast<int>(std::floor((own.height - static_cast<float>(padding.vertical()) + spacing.y + 0.001f) / (cellSize.y + spacing.y))));
    }
    // The corner value splits into two bits: an odd value starts at the right, and 2 or more
    // starts at the bottom. So 3 is the bottom right corner.
    int cornerX = static_cast<int>(startCorner) % 2;
    int cornerY = static_cast<int>(startCorner) / 2;
    int cellsPerMainAxis, actualX, actualY;
    if (startAxis == Axis::Horizontal) {
        cellsPerMainAxis = cellCountX;
        // Counts only the columns and rows really filled, so that alignment works on the visible
        // block. With room for 5 columns and 3 children, actualX is 3 and the block of three is
        // what gets centred.
        actualX = std::clamp(cellCountX, 1, count);
        actualY = std::clamp(cellCountY, 1, (count + cellsPerMainAxis - 1) / cellsPerMainAxis);
    } else {
        cellsPerMainAxis = cellCountY;
        actualY = std::clamp(cellCountY, 1, count);
        actualX = std::clamp(cellCountX, 1, (count + cellsPerMainAxis - 1) / cellsPerMainAxis);
    }
    Vector2 required{static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x,
                     static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y};
    Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
    for (int i = 0; i < count; ++i) {
        int px, py;
        if (startAxis == Axis::Horizontal) { px = i % cellsPerMainAxis; py = i / cellsPerMainAxis; }
        else { px = i / cellsPerMainAxis; py = i % cellsPerMainAxis; }
        // Mirrors the cell within the filled block. In 3 columns, child 5 has px 2 and py 1;
        // starting at the right its px becomes 3 - 1 - 2 = 0.
        if (cornerX == 1) px = actualX - 1 - px;
        if (cornerY == 1) py = actualY - 1 - py;
        SetChildAlongAxis(rectChildren_[static_cast<size_t>(i)], 0, start.x + (cellSize.x + spacing.x) * static_cast<float>(px), cellSize.x);
        SetChildAlongAxis(rectChildren_[static_cast<size_t>(i)], 1, start.y + (cellSize.y + spacing.y) * static_cast<float>(py), cellSize.y);
    }
}

// ---------------------------------------------------------------- content size fitter

const meta::TypeInfo& ContentSizeFitter::StaticType() {
    static const auto type = meta::TypeInfo::Make<ContentSizeFitter, Component>("ContentSizeFitter")
        .Field("horizontalFit", &ContentSizeFitter::horizontalFit)
        .Field("verticalFit", &ContentSizeFitter::verticalFit);
    return type;
}

// Sizes the element from what its own components report, such as a group beside the fitter. Those
// values must have been measured earlier in the same pass. An unconstrained axis keeps its size.
void ContentSizeFitter::Fit(int axis) {
    FitMode mode = axis == 0 ? horizontalFit : verticalFit;
    if (mode == FitMode::Unconstrained) return;
    float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(element(), axis) : LayoutUtility::GetPreferredSize(element(), axis);
    element()->SetSizeWithCurrentAnchors(axis, size);
}

void ContentSizeFitter::SetLayoutHorizontal() { Fit(0); }
void ContentSizeFitter::SetLayoutVertical() { Fit(1); }

// ---------------------------------------------------------------- the pass

namespace {
// Lists parents before their children, an order Pass depends on. An inactive or destroyed element
// takes its whole subtree out of the layout.
void Collect(Element* e, std::vector<Element*>& out) {
    if (!e->ActiveSelf() || e->IsDestroyed()) return;
    out.push_back(e);
    for (size_t i = 0; i < e->ChildCount(); ++i) Collect(e->GetChild(i), out);
}

template <class F>
void ForEach(Element* e, F&& f) {
    for (const auto& c : e->Components())
        if (!c->IsDestroyed() && c->Enabled()) f(c.get());
}

void Pass(const std::vector<Element*>& order, int axis) {
    // Walking the list backwards reaches children before their parents, so a group adds up totals
    // its nested groups have just worked out.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        ForEach(*it, [axis](Component* c) {
            if (auto* le = dynamic_cast<ILayoutElement*>(c)) {
                if (axis == 0) le->CalculateLayoutInputHorizontal();
                else le->CalculateLayoutInputVertical();
            }
        });
    // Walking forwards, a parent has set a child's rect before the child lays out its own children
    // inside it.
    for (Element* e : order) {
        // Components that size their own element go first, so that a group on the same element
        // places its children in the final size.
        ForEach(e, [axis](Component* c) {
            if (auto* sc = dynamic_cast<ILayoutSelfController*>(c)) {
                if (axis == 0) sc->SetLayoutHorizontal();
                else sc->SetLayoutVertical();
            }
        });
        ForEach(e, [axis](Component* c) {
            auto* lc = dynamic_cast<ILayoutController*>(c);
            // Self controllers already ran in the round above and must not run a second time.
            if (!lc || dynamic_cast<ILayoutSelfController*>(c)) return;
            if (axis == 0) lc->SetLayoutHorizontal();
            else lc->SetLayoutVertical();
        });
    }
}
}  // namespace

void LayoutSystem::Run(Element* root) {
    if (!root) return;
    std::vector<Element*> order;
    Collect(root, order);
    // Widths are finished for the whole tree before any height is measured, because heights can
    // depend on them, as in a grid that fits its columns to the width.
    Pass(order, 0);
    Pass(order, 1);
}

void LayoutSystem::Run(const std::vector<Element*>& roots) {
    for (Element* r : roots) Run(r);
    ++passes_;
    // Read after the runs, so changes made by the layout itself count as seen. Reading it earlier
    // would make the next Update lay everything out again.
    seen_ = Element::LayoutChangeCount();
    force_ = false;
}

// Returns whether a layout ran. The counter belongs to the Element class, not to one tree, so a
// change anywhere lays out all the given roots again.
bool LayoutSystem::Update(const std::vector<Element*>& roots) {
    if (!force_ && Element::LayoutChangeCount() == seen_) return false;
    Run(roots);
    return true;
}

}  // namespace engine::gui
