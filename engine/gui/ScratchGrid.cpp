/*
 * Holds one byte per cell, 0 for covered and 1 for erased, beside a running count, so that the
 * erased share needs no scan. Reset sizes the grid and has to come before erasing. A stroke is
 * broken into circles, and the revision number tells a reader when to look at the cells again.
 */
#include "engine/gui/ScratchGrid.h"

#include <algorithm>
#include <cmath>

namespace engine::gui {

void ScratchGrid::Reset(float width, float height, float cell) {
    width_ = std::max(width, 0.0f);
    height_ = std::max(height, 0.0f);
    cell_ = cell > 0 ? cell : 1;
    // Rounds up so that a partial last cell is covered too: width 101 with cell 2 gives 51
    // columns.
    cols_ = std::max(1, static_cast<int>(std::ceil(width_ / cell_)));
    rows_ = std::max(1, static_cast<int>(std::ceil(height_ / cell_)));
    cells_.assign(static_cast<size_t>(cols_ * rows_), 0);
    erased_ = 0;
    ++revision_;
}

int ScratchGrid::EraseCircle(Vector2 c, float radius) {
    if (cells_.empty() || radius <= 0) return 0;
    // The clamped box limits the scan and the centre test picks the cells. With cell 2, x 5 and
    // radius 3, columns 1 to 4 have centres 3, 5, 7 and 9, and 9 is out of reach.
    int c0 = std::max(0, static_cast<int>(std::floor((c.x - radius) / cell_)));
    int c1 = std::min(cols_ - 1, static_cast<int>(std::floor((c.x + radius) / cell_)));
    int r0 = std::max(0, static_cast<int>(std::floor((c.y - radius) / cell_)));
    int r1 = std::min(rows_ - 1, static_cast<int>(std::floor((c.y + radius) / cell_)));
    float r2 = radius * radius;
    int added = 0;
    for (int row = r0; row <= r1; ++row) {
        float cy = (static_cast<float>(row) + 0.5f) * cell_ - c.y;
        for (int col = c0; col <= c1; ++col) {
            float cx = (static_cast<float>(col) + 0.5f) * cell_ - c.x;
            if (cx * cx + cy * cy > r2) continue;
            auto& cellValue = cells_[static_cast<size_t>(row * cols_ + col)];
            if (!cellValue) {
                cellValue = 1;
                ++added;
            }
        }
    }
    if (added) {
        erased_ += added;
        ++revision_;
    }
    return added;
}

int ScratchGrid::EraseStroke(Vector2 from, Vector2 to, float radius) {
    if (radius <= 0) return 0;
    float length = (to - from).Length();
    // Stamps half a radius apart overlap; the half-cell minimum keeps a tiny brush from stamping
    // far more often than the grid can show.
    float step = std::max(radius * 0.5f, cell_ * 0.5f);
    int stamps = std::max(1, static_cast<int>(std::ceil(length / step)));
    int added = 0;
    for (int i = 0; i <= stamps; ++i) added += EraseCircle(Vector2::Lerp(from, to, static_cast<float>(i) / static_cast<float>(stamps)), radius);
    return added;
}

void ScratchGrid::EraseAll() {
    if (erased_ == CellCount()) return;
    std::fill(cells_.begin(), cells_.end(), 1);
    erased_ = CellCount();
    ++revision_;
}

void ScratchGrid::CoverAll() {
    std::fill(cells_.begin(), cells_.end(), 0);
    erased_ = 0;
    ++revision_;
}

}  // namespace engine::gui
