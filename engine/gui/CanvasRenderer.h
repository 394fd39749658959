#pragma once
// Draws element trees: parent first, children in sibling order, active elements only. Each
// enabled graphic's vertex list (after its mesh modifiers) is transformed by its element's world
// matrix and the canvas mapping and drawn with SDL_RenderGeometry; a RectMask clips its children;
// canvas groups fade their subtrees. Graphics wholly outside the current clip are skipped.
//
// The tree is first recorded as a list of draws and clip changes, then played back. On the
// software renderer (Renderer::FastPaths) a draw that an opaque, axis-aligned rectangle drawn
// later covers completely is left out: its pixels would all be overwritten. A cover whose edges
// fall on whole pixels (a page background, say) also hides what lies exactly within its edges,
// however either of them is rounded. An opaque image that covers the whole target is found
// before recording: nothing drawn before it is recorded at all (its meshes, texts and sprites are
// not even built until they show).
#include "engine/gfx/Renderer.h"
#include "engine/gui/CanvasScaler.h"

#include <vector>

namespace engine {
class Element;
}

namespace engine::gui {

class Graphic;

struct DrawStats {
    int graphics = 0;  // graphics drawn
    int culled = 0;    // skipped outside the clip
    int hidden = 0;    // draws skipped under an opaque rectangle
};

class CanvasRenderer {
public:
    void Draw(gfx::Renderer& renderer, const CanvasScaler& scaler, const std::vector<Element*>& roots);
    // One subtree into the current target (render targets: the subtree's own rect fills the
    // target when `fitToTarget`).
    void DrawTree(gfx::Renderer& renderer, const CanvasScaler& scaler, Element* root);
    const DrawStats& Stats() const { return stats_; }

private:
    struct Command {
        enum Kind { Geometry, PushClip, PopClip } kind = Geometry;
        const gfx::Texture* texture = nullptr;
        size_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
        Rect bounds;        // pixels it may touch (geometry), or the clip pushed
        Rect box;           // its corners' box, unrounded and unclipped (geometry)
        bool occludes = false;
        Rect opaque;        // pixels it surely covers with opaque colour (when `occludes`)
        bool whole = false; // its opaque part ends on whole pixels: `exact` is covered to the edge
        Rect exact;
        bool hidden = false;
    };

    void Walk(const CanvasScaler& s, Element* e, float alpha);
    // The last graphic in drawing order that covers the whole target with opaque pixels, if any.
    void FindScreenCover(const CanvasScaler& s, Element* e, float alpha, bool masked);
    bool CoversScreen(const CanvasScaler& s, const Graphic& g, float alpha) const;
    void Record(const gfx::Texture* texture, size_t firstVertex, size_t vertexCount, std::span<const int> indices);
    void HideCovered();
    void Play(gfx::Renderer& r);

    std::vector<gfx::Vertex> vertices_;
    std::vector<int> indices_;
    std::vector<Command> commands_;
    std::vector<Rect> clips_;  // while recording: the clip in force (screen pixels)
    const Graphic* cover_ = nullptr;  // graphics before it are not recorded (software renderer)
    bool beforeCover_ = false;
    DrawStats stats_;
};

}  // namespace engine::gui
