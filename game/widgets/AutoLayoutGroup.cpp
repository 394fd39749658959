/*
 * Flows child elements into wrapped rows within the padded width. Measuring and placing share
 * SetLayout, so for the same width both break rows at the same points. The vertical measuring pass
 * stores the total height in _layoutHeight; the placing passes hand each finished row to
 * LayoutRow, which writes x or y depending on the axis. Middle alignments read the stored height,
 * so the vertical measure has to run before SetLayoutVertical. Lower alignments reverse the
 * children and fill from the bottom edge up.
 */
#include "game/widgets/AutoLayoutGroup.h"

#include <algorithm>

using engine::Element;
using engine::gui::LayoutUtility::GetFlexibleSize;
using engine::gui::LayoutUtility::GetMinWidth;
using engine::gui::LayoutUtility::GetPreferredSize;
using engine::gui::TextAnchor;
using engine::meta::TypeInfo;

const TypeInfo& AutoLayoutGroup::StaticType() {
    static const auto type = TypeInfo::Make<AutoLayoutGroup, engine::gui::LayoutGroup>("AutoLayoutGroup")
        .Field("ChildForceExpandHeight", &AutoLayoutGroup::ChildForceExpandHeight)
        .Field("ChildForceExpandWidth", &AutoLayoutGroup::ChildForceExpandWidth)
        .Field("Spacing", &AutoLayoutGroup::Spacing);
    return type;
}

bool AutoLayoutGroup::IsCenterAlign() const {
    return childAlignment == TextAnchor::UpperCenter || childAlignment == TextAnchor::MiddleCenter ||
           childAlignment == TextAnchor::LowerCenter;
}
bool AutoLayoutGroup::IsRightAlign() const {
    return childAlignment == TextAnchor::UpperRight || childAlignment == TextAnchor::MiddleRight ||
           childAlignment == TextAnchor::LowerRight;
}
bool AutoLayoutGroup::IsMiddleAlign() const {
    return childAlignment == TextAnchor::MiddleLeft || childAlignment == TextAnchor::MiddleCenter ||
           childAlignment == TextAnchor::MiddleRight;
}
bool AutoLayoutGroup::IsLowerAlign() const {
    return childAlignment == TextAnchor::LowerLeft || childAlignment == TextAnchor::LowerCenter ||
           childAlignment == TextAnchor::LowerRight;
}

void AutoLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    // The widest single minimum is enough, since other children can wrap below it: minimums of 50
    // and 80 with 10 of padding on both sides give 100.
    const float minWidth = GetGreatestMinimumChildWidth() + static_cast<float>(padding.left + padding.right);
    SetLayoutInputForAxis(minWidth, -1, -1, 0);
}

void AutoLayoutGroup::CalculateLayoutInputVertical() {
    // Row breaks, and with them the height, follow from the element's current width, so that width
    // must be settled before this runs.
    _layoutHeight = SetLayout(element()->LocalRect().width, 1, true);
}

void AutoLayoutGroup::SetLayoutHorizontal() { SetLayout(element()->LocalRect().width, 0, false); }

void AutoLayoutGroup::SetLayoutVertical() { SetLayout(element()->LocalRect().width, 1, false); }

float AutoLayoutGroup::SetLayout(float width, int axis, bool layoutInput) {
    const float groupHeight = element()->LocalRect().height;
    const float workingWidth = width - static_cast<float>(padding.left + padding.right);
    const bool lower = IsLowerAlign();
    float yOffset = static_cast<float>(lower ? padding.bottom : padding.top);
    float rowWidth = 0, rowHeight = 0;
    _rowList.clear();

    // Work on a copy: the reversal must leave rectChildren_ in order for the other passes.
    std::vector<Element*> children = rectChildren_;
    // The last children then fill the first row built, which sits at the bottom. Five children at
    // two per row leave the first child alone in the top row.
    if (lower) std::reverse(children.begin(), children.end());
    for (Element* child : children) {
        // Capped so that an oversized child still fits a row; the overflow test below therefore
        // cannot fire while the row is empty.
        const float w = std::min(GetPreferredSize(child, 0), workingWidth);
        const float h = GetPreferredSize(child, 1);
        if (!_rowList.empty()) rowWidth += Spacing;
        // rowWidth already holds the gap before this child, hence the minus Spacing in the call.
        // At a working width of 100 and Spacing 10, three children of 40 reach 90, then 100 + 40
        // overflows and the closed row is 90 wide.
        if (rowWidth + w > workingWidth) {
            if (!layoutInput)
                LayoutRow(_rowList, rowWidth - Spacing, rowHeight, workingWidth, static_cast<float>(padding.left),
                          CalculateRowVerticalOffset(groupHeight, yOffset, rowHeight), axis);
            _rowList.clear();
            yOffset += rowHeight + Spacing;
            rowWidth = 0;
            rowHeight = 0;
        }
        _rowList.push_back(child);
        rowWidth += w;
        rowHeight = std::max(rowHeight, h);
    }
    // A row is closed only when a further child overflows it, so the last one is still open after
    // the loop.
    if (!layoutInput)
        LayoutRow(_rowList, rowWidth, rowHeight, workingWidth, static_cast<float>(padding.left),
                  CalculateRowVerticalOffset(groupHeight, yOffset, rowHeight), axis);
    _rowList.clear();

    // yOffset already covers the leading padding and the earlier rows with their gaps; the last
    // row and the padding at the far edge are still to be added.
    const float total = rowHeight + yOffset + static_cast<float>(lower ? padding.top : padding.bottom);
    if (layoutInput && axis == 1) SetLayoutInputForAxis(total, total, -1, 1);
    return total;
}

float AutoLayoutGroup::CalculateRowVerticalOffset(float groupHeight, float yOffset, float currentRowHeight) const {
    // Turns a distance from the bottom into one from the top: height 200, offset 8 and a row of 30
    // give 162.
    if (IsLowerAlign()) return groupHeight - yOffset - currentRowHeight;
    // Centres the whole block of rows: height 200, measured height 120 and offset 10 give 100 - 60
    // + 10 = 50.
    if (IsMiddleAlign()) return groupHeight * 0.5f - _layoutHeight * 0.5f + yOffset;
    return yOffset;
}

void AutoLayoutGroup::LayoutRow(const std::vector<Element*>& contents, float rowWidth, float rowHeight, float maxWidth,
                                float xOffset, float yOffset, int axis) {
    float xPos = xOffset;
    if (!ChildForceExpandWidth && IsCenterAlign()) xPos += (maxWidth - rowWidth) * 0.5f;
    if (!ChildForceExpandWidth && IsRightAlign()) xPos += maxWidth - rowWidth;

    float extraWidth = 0;
    const auto flexibleCount =
        std::count_if(contents.begin(), contents.end(), [](Element* e) { return GetFlexibleSize(e, 0) > 0; });
    // Free width is split among the children with flexible width: a row of 240 in 300 with two of
    // them adds 30 to each. The count test also prevents a division by zero.
    if (ChildForceExpandWidth && flexibleCount > 0) extraWidth = (maxWidth - rowWidth) / static_cast<float>(flexibleCount);

    std::vector<Element*> row = contents;
    // Undoes the reversal made in SetLayout, so the row reads left to right in child order.
    if (IsLowerAlign()) std::reverse(row.begin(), row.end());
    for (Element* child : row) {
        float w = GetPreferredSize(child, 0);
        if (GetFlexibleSize(child, 0) > 0) w += extraWidth;
        w = std::min(w, maxWidth);
        const float h = ChildForceExpandHeight ? rowHeight : GetPreferredSize(child, 1);
        float yPos = yOffset;
        if (IsMiddleAlign()) yPos += (rowHeight - h) * 0.5f;
        else if (IsLowerAlign()) yPos += rowHeight - h;
        if (axis == 0) SetChildAlongAxis(child, 0, xPos, w);
        else SetChildAlongAxis(child, 1, yPos, h);
        xPos += w + Spacing;
    }
}

float AutoLayoutGroup::GetGreatestMinimumChildWidth() const {
    float greatest = 0;
    for (Element* child : rectChildren_) greatest = std::max(greatest, GetMinWidth(child));
    return greatest;
}
