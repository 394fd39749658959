#pragma once
// Draws element trees: parent first, children in sibling order, active elements only. Each
// enabled graphic's vertex list (after its mesh modifiers) is transformed by its element's world
// matrix and the canvas mapping and drawn with SDL_RenderGeometry; a RectMask clips its children;
// canvas groups fade their subtrees. Graphics wholly outside the current clip are skipped.
#include "engine/gfx/Renderer.h"
#include "engine/gui/CanvasScaler.h"

#include <vector>

namespace engine {
class Element;
}

namespace engine::gui {

struct DrawStats {
    int graphics = 0;  // graphics drawn
    int culled = 0;    // skipped outside the clip
};

class CanvasRenderer {
public:
    void Draw(gfx::Renderer& renderer, const CanvasScaler& scaler, const std::vector<Element*>& roots);
    // One subtree into the current target (render targets: the subtree's own rect fills the
    // target when `fitToTarget`).
    void DrawTree(gfx::Renderer& renderer, const CanvasScaler& scaler, Element* root);
    const DrawStats& Stats() const { return stats_; }

private:
    void Walk(gfx::Renderer& r, const CanvasScaler& s, Element* e, float alpha);
    std::vector<gfx::Vertex> vertices_;
    std::vector<int> indices_;
    DrawStats stats_;
};

}  // namespace engine::gui
