#pragma once
// Graphics: components that draw. A graphic fills a vertex list in its element's local space
// (OnPopulateMesh); mesh modifiers on the same element then receive the list (the geometry hook);
// the canvas renderer transforms it to the screen and draws it with the graphic's textures.
// The list is kept and rebuilt only when the graphic, its element's rect or a modifier changed.
#include "engine/base/Math.h"
#include "engine/gui/VertexHelper.h"
#include "engine/scene/Component.h"
#include "engine/scene/Element.h"

#include <cstdint>
#include <vector>

namespace engine::gfx {
class Texture;
class Renderer;
}

namespace engine::gui {

class CanvasScaler;

class Graphic : public Component {
public:
    // Table "Graphic": "color" ("#RRGGBBAA"), "raycastTarget".
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    Color color() const { return color_; }
    void SetColor(Color c);
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool on) { raycastTarget_ = on; }

    // Colour multiplied over `color` by selectable transitions and toggles (white = none).
    Color Tint() const { return tint_; }
    void SetTint(Color c);

    // Marks the vertex list for rebuilding (a modifier changed, or a field set directly).
    void SetVerticesDirty();
    // Also tells the layout pass that the preferred size may have changed.
    void SetLayoutDirty();

    // The element's rect in local space, snapped to whole canvas units when the canvas is pixel
    // perfect (it always is here).
    Rect GetPixelAdjustedRect() const;

    // The vertex list after the modifiers, rebuilt when needed. Positions are local.
    const VertexHelper& Mesh();
    // Textures referenced by UIVertex::texture (index 0 = MainTexture()).
    const std::vector<const gfx::Texture*>& MeshTextures() { Mesh(); return textures_; }
    virtual const gfx::Texture* MainTexture() const { return nullptr; }

    // Whether a canvas point lies on this graphic (the element's rect by default).
    virtual bool Raycast(Vector2 canvasPoint) const;

    // Number of times the vertex list was built (tests check that nothing is rebuilt for nothing).
    int64_t RebuildCount() const { return rebuilds_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

    // Fills `vh` for the current rect. `textures` starts as {MainTexture()}; a graphic that draws
    // from several textures (text over atlas pages) appends them and sets UIVertex::texture.
    virtual void OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>& textures);
    // A graphic may ask for a rebuild when something outside it changed (the glyph atlas).
    virtual bool NeedsRebuild() const { return false; }

    Color color_ = Color::White();
    bool raycastTarget_ = true;

private:
    friend class CanvasRenderer;
    VertexHelper mesh_;
    std::vector<const gfx::Texture*> textures_;
    bool dirty_ = true;
    uint64_t builtVersion_ = ~0ull;
    Rect builtRect_;
    Color tint_ = Color::White();
    int64_t rebuilds_ = 0;
};

// Base of mesh effects: a component on a graphic's element that changes its vertex list.
class BaseMeshEffect : public Component, public IMeshModifier {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }
    Graphic* graphic() const;

protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Clips the element's children to its rect (drawing and pointer input).
class RectMask : public Component {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }
protected:
    void OnEnable() override;
    void OnDisable() override;
};

// Fades and blocks a whole subtree: alpha multiplies every graphic below; with interactable false
// no selectable below reacts; with blocksRaycasts false the subtree takes no pointer input.
class CanvasGroup : public Component {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    // Product of the alphas of the groups above and on `e`, and whether input reaches it.
    static float AlphaOf(const Element* e);
    static bool InteractableAt(const Element* e);
    static bool BlocksRaycastsAt(const Element* e);
};

// On a top element: its drawing order among the top elements (higher on top; equal orders keep
// the scene order, the persistent scene's elements after the active scene's).
class Canvas : public Component {
public:
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }
    int sortingOrder = 0;
};

// Whether every RectMask above `e` (not on `e` itself) contains the canvas point.
bool InsideMasks(const Element* e, Vector2 canvasPoint);

}  // namespace engine::gui
