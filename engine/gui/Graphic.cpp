/*
 * Builds and caches the vertex lists of graphics, and answers the mask and group questions asked
 * about an element. Setters and enable hooks only mark a list as stale; Mesh does the work on the
 * next request, filling the list first and then running the modifiers over it. Masks and groups
 * store no results: their static queries walk up the parents each time, so a change takes effect
 * at once.
 */
#include "engine/gui/Graphic.h"

namespace engine::gui {

const meta::TypeInfo& Graphic::StaticType() {
    // Both accessors go through the setters, so a colour set through the type table also marks the
    // mesh for rebuilding.
    static const auto type = meta::TypeInfo::Make<Graphic, Component>("Graphic")
        .Accessor<Graphic>("color", [](Graphic& g) { return g.color(); }, [](Graphic& g, Color c) { g.SetColor(c); })
        .Accessor<Graphic>("raycastTarget", [](Graphic& g) { return g.raycastTarget(); }, [](Graphic& g, bool v) { g.SetRaycastTarget(v); });
    return type;
}

void Graphic::SetColor(Color c) {
    // Setting the same colour again, for instance every frame, costs no rebuild.
    if (color_ == c) return;
    color_ = c;
    dirty_ = true;
}

// Does not mark the mesh, since the vertices built here carry color_ alone.
void Graphic::SetTint(Color c) { tint_ = c; }

void Graphic::SetVerticesDirty() { dirty_ = true; }

void Graphic::SetLayoutDirty() {
    dirty_ = true;
    if (element()) element()->SetDirty();
}

void Graphic::OnEnable() { SetLayoutDirty(); }
void Graphic::OnDisable() { SetLayoutDirty(); }

Rect Graphic::GetPixelAdjustedRect() const { return element() ? element()->LocalRect() : Rect{}; }

const VertexHelper& Graphic::Mesh() {
    Element* e = element();
    if (!e) return mesh_;
    Rect rect = e->LocalRect();
    // A moved version or a changed rect forces a rebuild even if nobody called a dirty setter.
    if (!dirty_ && builtVersion_ == e->Version() && builtRect_ == rect && !NeedsRebuild()) return mesh_;
    mesh_.Clear();
    // Reset to a single entry before filling, so index 0 is the main texture and appended ones do
    // not pile up over rebuilds.
    textures_.assign(1, MainTexture());
    OnPopulateMesh(mesh_, textures_);
    // Modifiers run in component order, each working on the result of the one before, so
    // reordering them can change the outcome.
    for (auto& c : e->Components()) {
        if (c->IsDestroyed() || !c->Enabled()) continue;
        if (auto* m = dynamic_cast<IMeshModifier*>(c.get())) m->ModifyMesh(mesh_);
    }
    dirty_ = false;
    builtVersion_ = e->Version();
    builtRect_ = rect;
    ++rebuilds_;
    return mesh_;
}

void Graphic::OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>&) {
    Rect r = GetPixelAdjustedRect();
    UIVertex q[4];
    // The corners go around the rect and the texture coordinates follow them. For a rect from (0,
    // 0) to (100, 50), the third corner is (100, 50) with (1, 1), so the whole texture is
    // stretched over it.
    q[0] = {{r.xMin(), r.yMin(), 0}, color_, {0, 0}};
    q[1] = {{r.xMin(), r.yMax(), 0}, color_, {0, 1}};
    q[2] = {{r.xMax(), r.yMax(), 0}, color_, {1, 1}};
    q[3] = {{r.xMax(), r.yMin(), 0}, color_, {1, 0}};
    vh.AddUIVertexQuad(q);
}

bool Graphic::Raycast(Vector2 p) const {
    Element* e = element();
    if (!e) return false;
    Rect r = e->LocalRect();
    Vector2 l = e->WorldToLocal(p);
    return l.x >= r.xMin() && l.x <= r.xMax() && l.y >= r.yMin() && l.y <= r.yMax();
}

// ---------------------------------------------------------------- mesh effects

const meta::TypeInfo& BaseMeshEffect::StaticType() {
    static const auto type = meta::TypeInfo::Make<BaseMeshEffect, Component>("BaseMeshEffect");
    return type;
}

Graphic* BaseMeshEffect::graphic() const { return GetComponent<Graphic>(); }

void BaseMeshEffect::OnEnable() {
    // Mesh skips disabled modifiers, so switching one on or off changes the result and the cached
    // list has to go.
    if (auto* g = graphic()) g->SetVerticesDirty();
}
void BaseMeshEffect::OnDisable() {
    if (auto* g = graphic()) g->SetVerticesDirty();
}

// ---------------------------------------------------------------- masks and groups

const meta::TypeInfo& RectMask::StaticType() {
    static const auto type = meta::TypeInfo::Make<RectMask, Component>("RectMask");
    return type;
}
void RectMask::OnEnable() { element()->SetDirty(); }
void RectMask::OnDisable() { element()->SetDirty(); }

bool InsideMasks(const Element* e, Vector2 p) {
    // Starts at the parent, so a mask never clips its own element. With no element or no masks the
    // answer is true.
    for (const Element* a = e ? e->Parent() : nullptr; a; a = a->Parent()) {
        auto* mask = a->GetComponent<RectMask>();
        if (!mask || !mask->Enabled()) continue;
        Rect r = a->LocalRect();
        Vector2 l = a->WorldToLocal(p);
        if (l.x < r.xMin() || l.x > r.xMax() || l.y < r.yMin() || l.y > r.yMax()) return false;
    }
    return true;
}

const meta::TypeInfo& CanvasGroup::StaticType() {
    static const auto type = meta::TypeInfo::Make<CanvasGroup, Component>("CanvasGroup")
        .Field("alpha", &CanvasGroup::alpha)
        .Field("interactable", &CanvasGroup::interactable)
        .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
    return type;
}

float CanvasGroup::AlphaOf(const Element* e) {
    float a = 1;
    for (; e; e = e->Parent()) {
        auto* g = e->GetComponent<CanvasGroup>();
        if (!g || !g->Enabled()) continue;
        // Multiplied before the break, so a group that ignores its parents still applies its own
        // alpha. With 0.5 inside 0.8 the result is 0.4, or 0.5 if the inner group ignores its
        // parents.
        a *= g->alpha;
        if (g->ignoreParentGroups) break;
    }
    return a;
}

bool CanvasGroup::InteractableAt(const Element* e) {
    for (; e; e = e->Parent()) {
        auto* g = e->GetComponent<CanvasGroup>();
        if (!g || !g->Enabled()) continue;
        // The nearest group decides first: one that is interactable and ignores its parents ends
        // the walk with true, even below a group that is switched off.
        if (!g->interactable) return false;
        if (g->ignoreParentGroups) break;
    }
    return true;
}

bool CanvasGroup::BlocksRaycastsAt(const Element* e) {
    for (; e; e = e->Parent()) {
        auto* g = e->GetComponent<CanvasGroup>();
        if (!g || !g->Enabled()) continue;
        if (!g->blocksRaycasts) return false;
        if (g->ignoreParentGroups) break;
    }
    return true;
}

const meta::TypeInfo& Canvas::StaticType() {
    static const auto type = meta::TypeInfo::Make<Canvas, Component>("Canvas").Field("sortingOrder", &Canvas::sortingOrder);
    return type;
}

}  // namespace engine::gui
