/*
 * Turns presses and drags into erased cells of a coverage grid and draws the cover as one quad
 * whose texture has one texel per cell. Input goes from canvas space through ToGrid into grid_,
 * and Report passes the new share on to listeners. Drawing compares the grid's revision with
 * builtRevision_ and textureRevision_ to skip work when nothing changed. EnsureGrid comes before
 * erasing and drawing, since the element's size may have changed in between.
 */
#include "engine/gui/ScratchSurface.h"

#include "engine/gui/GuiSystem.h"
#include "engine/gui/Image.h"  // how a sprite is read from a scene file

#include <algorithm>
#include <cmath>

namespace engine::gui {

const meta::TypeInfo& ScratchSurface::StaticType() {
    static const auto type = meta::TypeInfo::Make<ScratchSurface, Graphic>("ScratchSurface")
        .Field("coverSprite", &ScratchSurface::coverSprite)
        .Field("brushRadius", &ScratchSurface::brushRadius)
        .Field("cellSize", &ScratchSurface::cellSize)
        .Field("interactable", &ScratchSurface::interactable)
        .Accessor<ScratchSurface>("progress", [](ScratchSurface& s) { return s.progress(); })
        .Method("RevealAll", &ScratchSurface::RevealAll)
        .Method("Cover", &ScratchSurface::Cover)
        .Method("ResetProgress", &ScratchSurface::ResetProgress);
    return type;
}

void ScratchSurface::EnsureGrid() {
    Rect r = element() ? element()->LocalRect() : Rect{};
    float cell = cellSize > 0 ? cellSize : 1;
    int cols = std::max(1, static_cast<int>(std::ceil(r.width / cell)));
    int rows = std::max(1, static_cast<int>(std::ceil(r.height / cell)));
    // A resize that leaves the column and row counts alone keeps the scratches. Otherwise the grid
    // starts fully covered and base_ returns to 0, as the old count refers to cells that are gone.
    if (grid_.Columns() == cols && grid_.Rows() == rows && grid_.CellSize() == cell) return;
    grid_.Reset(r.width, r.height, cell);
    base_ = 0;
}

const ScratchGrid& ScratchSurface::Grid() {
    EnsureGrid();
    return grid_;
}

float ScratchSurface::progress() const {
    // Cells erased before ResetProgress drop out of both sides of the fraction: with 100 cells,
    // base_ 40 and 70 erased, this is 30 / 60 = 0.5. With no cell left to count the answer is 1.
    int total = grid_.CellCount() - base_;
    if (grid_.CellCount() == 0) return 0;
    if (total <= 0) return 1;
    return std::clamp(static_cast<float>(grid_.ErasedCount() - base_) / static_cast<float>(total), 0.0f, 1.0f);
}

void ScratchSurface::Report() {
    float p = progress();
    if (p == lastReported_) return;
    lastReported_ = p;
    onProgress.Invoke(p);
}

Vector2 ScratchSurface::ToGrid(Vector2 canvasPoint) const {
    Rect r = element()->LocalRect();
    Vector2 l = element()->WorldToLocal(canvasPoint);
    // Moves the origin from the element's local zero to the rect's lower-left corner, where the
    // grid starts.
    return {l.x - r.xMin(), l.y - r.yMin()};
}

void ScratchSurface::EraseAt(Vector2 p) {
    EnsureGrid();
    if (grid_.EraseCircle(ToGrid(p), brushRadius) > 0) Report();
}

void ScratchSurface::EraseStroke(Vector2 a, Vector2 b) {
    EnsureGrid();
    if (grid_.EraseStroke(ToGrid(a), ToGrid(b), brushRadius) > 0) Report();
}

void ScratchSurface::RevealAll() {
    EnsureGrid();
    grid_.EraseAll();
    Report();
}

void ScratchSurface::Cover() {
    EnsureGrid();
    grid_.CoverAll();
    base_ = 0;
    Report();
}

void ScratchSurface::ResetProgress() {
    EnsureGrid();
    base_ = grid_.ErasedCount();
    Report();
}

void ScratchSurface::OnPointerDown(PointerEventData& d) {
    if (!interactable || !IsActiveAndEnabled() || d.button != PointerButton::Left) return;
    last_ = d.position;
    EraseAt(d.position);
}

void ScratchSurface::OnBeginDrag(PointerEventData& d) {
    if (!interactable || !IsActiveAndEnabled()) return;
    stroking_ = true;
    // Starts from the press position, so the stretch moved before the drag was recognised is
    // erased too.
    last_ = d.pressPosition;
}

void ScratchSurface::OnDrag(PointerEventData& d) {
    if (!interactable || !IsActiveAndEnabled() || !stroking_) return;
    EraseStroke(last_, d.position);
    last_ = d.position;
}

void ScratchSurface::RefreshTexture() {
    auto* gui = GuiSystem::Current();
    gfx::Renderer* renderer = gui ? gui->GetRenderer() : nullptr;
    if (!renderer) return;
    int w = grid_.Columns(), h = grid_.Rows();
    if (!texture_ || texture_->Width() != w || texture_->Height() != h) {
        texture_ = renderer->CreateTexture(w, h, nullptr, 0, gfx::TextureKind::Streaming);
        // A new texture has no picture yet; this value differs from the grid's revision and so
        // forces the upload below.
        textureRevision_ = ~0ull;
        if (!texture_) return;
    }
    if (textureRevision_ == grid_.Revision()) return;
    if (pixels_.width != w || pixels_.height != h) pixels_ = gfx::Bitmap(w, h);
    const gfx::Bitmap* cover = coverSprite && !coverSprite->pixels.Empty() ? &coverSprite->pixels : nullptr;
    for (int y = 0; y < h; ++y) {
        int row = h - 1 - y;  // grid rows go up, bitmap rows go down
        for (int x = 0; x < w; ++x) {
            uint32_t rgba = 0xFFFFFFFFu;
            if (cover) {
                // Samples the sprite at the texel's centre: x 0 of 4 over a sprite 100 wide gives
                // 12.5, so column 12. The min keeps rounding from going past the last column.
                int sx = std::min(cover->width - 1, static_cast<int>((static_cast<float>(x) + 0.5f) / static_cast<float>(w) * static_cast<float>(cover->width)));
                int sy = std::min(cover->height - 1, static_cast<int>((static_cast<float>(y) + 0.5f) / static_cast<float>(h) * static_cast<float>(cover->height)));
                rgba = cover->At(sx, sy);
            }
            // Clears the alpha in the low byte and leaves the colour bits as they are.
            if (grid_.Erased(x, row)) rgba &= 0xFFFFFF00u;
            pixels_.Set(x, y, rgba);
        }
    }
    texture_->Update(0, 0, w, h, pixels_.pixels.data());
    textureRevision_ = grid_.Revision();
}

void ScratchSurface::OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>& textures) {
    EnsureGrid();
    // Taken after EnsureGrid, which may bump the revision, and before the texture test, so that a
    // missing renderer does not ask for a rebuild again and again.
    builtRevision_ = grid_.Revision();
    RefreshTexture();
    if (!texture_) return;  // nothing to draw without a renderer
    textures[0] = texture_.get();
    Rect r = GetPixelAdjustedRect();
    // the texture covers whole cells; the rect may end inside the last one
    float u1 = r.width / (static_cast<float>(grid_.Columns()) * grid_.CellSize());
    // Bitmap row 0 is the top, so v runs downwards: the rect's bottom lies at v 1 and its top at 1
    // - v1. A height of 101 with cell 2 has 51 rows spanning 102 units, so v1 is 101 / 102.
    float v1 = r.height / (static_cast<float>(grid_.Rows()) * grid_.CellSize());
    UIVertex q[4];
    q[0] = {{r.xMin(), r.yMin(), 0}, color_, {0, 1}};
    q[1] = {{r.xMin(), r.yMax(), 0}, color_, {0, 1 - v1}};
    q[2] = {{r.xMax(), r.yMax(), 0}, color_, {u1, 1 - v1}};
    q[3] = {{r.xMax(), r.yMin(), 0}, color_, {u1, 1}};
    vh.AddUIVertexQuad(q);
}

}  // namespace engine::gui
