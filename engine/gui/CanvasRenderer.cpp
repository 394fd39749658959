#include "engine/gui/CanvasRenderer.h"

#include "engine/gui/Graphic.h"
#include "engine/scene/Element.h"

#include <algorithm>

namespace engine::gui {

void CanvasRenderer::Draw(gfx::Renderer& renderer, const CanvasScaler& scaler, const std::vector<Element*>& roots) {
    stats_ = {};
    for (Element* root : roots)
        if (root) Walk(renderer, scaler, root, 1.0f);
}

void CanvasRenderer::DrawTree(gfx::Renderer& renderer, const CanvasScaler& scaler, Element* root) {
    stats_ = {};
    if (root) Walk(renderer, scaler, root, CanvasGroup::AlphaOf(root->Parent()));
}

void CanvasRenderer::Walk(gfx::Renderer& r, const CanvasScaler& s, Element* e, float alpha) {
    if (!e->ActiveSelf() || e->IsDestroyed()) return;
    if (auto* group = e->GetComponent<CanvasGroup>(); group && group->Enabled()) {
        alpha = group->ignoreParentGroups ? group->alpha : alpha * group->alpha;
        if (alpha <= 0) return;
    }
    const auto& comps = e->Components();
    for (const auto& c : comps) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || !g->Enabled() || g->IsDestroyed()) continue;
        const VertexHelper& mesh = g->Mesh();
        const auto& textures = g->textures_;
        if (mesh.currentIndexCount() == 0) continue;
        Element::Affine world = e->WorldMatrix();
        Color tint = g->Tint();
        tint.a *= alpha;
        vertices_.clear();
        vertices_.reserve(mesh.Vertices().size());
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (const auto& v : mesh.Vertices()) {
            Vector2 p = s.CanvasToScreen(world.Apply({v.position.x, v.position.y}));
            minX = std::min(minX, p.x); maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y); maxY = std::max(maxY, p.y);
            vertices_.push_back({p, v.color * tint, v.uv0});
        }
        Rect clip = r.CurrentClip();
        if (maxX < clip.xMin() || minX > clip.xMax() || maxY < clip.yMin() || minY > clip.yMax()) {
            ++stats_.culled;
            continue;
        }
        ++stats_.graphics;
        // triangles in runs of the same texture, in order
        const auto& idx = mesh.Indices();
        const auto& verts = mesh.Vertices();
        size_t t = 0;
        while (t + 2 < idx.size()) {
            int texIndex = verts[static_cast<size_t>(idx[t])].texture;
            size_t end = t;
            while (end + 2 < idx.size() && verts[static_cast<size_t>(idx[end])].texture == texIndex) end += 3;
            indices_.assign(idx.begin() + static_cast<long>(t), idx.begin() + static_cast<long>(end));
            const gfx::Texture* tex =
                texIndex >= 0 && static_cast<size_t>(texIndex) < textures.size() ? textures[static_cast<size_t>(texIndex)] : nullptr;
            r.DrawGeometry(tex, vertices_, indices_);
            t = end;
        }
    }
    bool clip = false;
    if (auto* mask = e->GetComponent<RectMask>(); mask && mask->Enabled()) {
        Vector2 corners[4];
        e->WorldCorners(corners);
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        for (auto& c : corners) {
            Vector2 p = s.CanvasToScreen(c);
            x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
        }
        r.PushClip({x0, y0, x1 - x0, y1 - y0});
        clip = true;
    }
    for (size_t i = 0; i < e->ChildCount(); ++i)
        if (Element* child = e->GetChild(i)) Walk(r, s, child, alpha);
    if (clip) r.PopClip();
}

}  // namespace engine::gui
