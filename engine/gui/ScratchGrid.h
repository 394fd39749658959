#pragma once
// Coverage of a scratch surface: a grid of cells over the covered area, each either covered or
// erased. A round brush erases every cell whose centre lies within its radius; a stroke stamps
// the brush along a segment so that fast drags leave no gaps. Coordinates are in the surface's
// own units with (0, 0) at the lower-left corner.
#include "engine/base/Math.h"

#include <cstdint>
#include <vector>

namespace engine::gui {

class ScratchGrid {
public:
    ScratchGrid() = default;
    // `cell` is the side of one cell in surface units; the grid has at least 1×1 cells.
    void Reset(float width, float height, float cell);

    int Columns() const { return cols_; }
    int Rows() const { return rows_; }
    float CellSize() const { return cell_; }

    // Returns the number of cells newly erased.
    int EraseCircle(Vector2 centre, float radius);
    int EraseStroke(Vector2 from, Vector2 to, float radius);
    void EraseAll();
    void CoverAll();

    bool Erased(int col, int row) const { return cells_[static_cast<size_t>(row * cols_ + col)] != 0; }
    int ErasedCount() const { return erased_; }
    int CellCount() const { return cols_ * rows_; }
    float Fraction() const { return CellCount() > 0 ? static_cast<float>(erased_) / static_cast<float>(CellCount()) : 0.0f; }
    // Bumped on every change, so the drawing knows when to refresh its picture.
    uint64_t Revision() const { return revision_; }

private:
    std::vector<uint8_t> cells_;
    int cols_ = 0, rows_ = 0;
    float width_ = 0, height_ = 0, cell_ = 1;
    int erased_ = 0;
    uint64_t revision_ = 0;
};

}  // namespace engine::gui
