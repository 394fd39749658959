#pragma once
// A scratch-off surface: a cover (a sprite or a plain colour) over whatever lies beneath the
// element; dragging (or pressing) erases the cover with a round brush. The erased fraction 0…1 is
// reported through onProgress whenever it changes. RevealAll erases everything, Cover puts the
// whole cover back (progress 0), ResetProgress makes the progress count from the present state:
// what is erased already stays erased but no longer counts.
#include "engine/gfx/Renderer.h"
#include "engine/gfx/Sprite.h"
#include "engine/gui/Event.h"
#include "engine/gui/EventData.h"
#include "engine/gui/Graphic.h"
#include "engine/gui/ScratchGrid.h"

namespace engine::gui {

class ScratchSurface : public Graphic, public IPointerDownHandler, public IInitializePotentialDragHandler,
                       public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    // Table "ScratchSurface": "coverSprite", "brushRadius", "cellSize", "interactable"
    // (and "color" from Graphic: the cover's tint).
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    const gfx::Sprite* coverSprite = nullptr;
    float brushRadius = 30;  // canvas units
    float cellSize = 2;      // side of one coverage cell, canvas units
    bool interactable = true;

    Event<float> onProgress;

    float progress() const;
    // Erases along a stroke in canvas space (the drag path uses this too).
    void EraseAt(Vector2 canvasPoint);
    void EraseStroke(Vector2 fromCanvas, Vector2 toCanvas);
    void RevealAll();
    void Cover();
    void ResetProgress();
    const ScratchGrid& Grid();

    void OnPointerDown(PointerEventData& d) override;
    void OnInitializePotentialDrag(PointerEventData& d) override { d.useDragThreshold = false; }
    void OnBeginDrag(PointerEventData& d) override;
    void OnDrag(PointerEventData& d) override;
    void OnEndDrag(PointerEventData&) override { stroking_ = false; }

    const gfx::Texture* MainTexture() const override { return texture_.get(); }

protected:
    void OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>& textures) override;
    bool NeedsRebuild() const override { return grid_.Revision() != builtRevision_; }

private:
    void EnsureGrid();
    Vector2 ToGrid(Vector2 canvasPoint) const;
    void Report();
    void RefreshTexture();

    ScratchGrid grid_;
    int base_ = 0;
    float lastReported_ = 0;
    bool stroking_ = false;
    Vector2 last_;
    gfx::TexturePtr texture_;
    gfx::Bitmap pixels_;
    uint64_t builtRevision_ = ~0ull;
    uint64_t textureRevision_ = ~0ull;
};

}  // namespace engine::gui
