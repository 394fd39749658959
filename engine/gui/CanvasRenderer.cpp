/*
 * Turns element trees into flat vertex, index and command lists, then replays the commands on the
 * renderer. Walk transforms each graphic's mesh and hands it to Record in runs of one texture,
 * while clips_ tracks the masks in force. With fast paths on, FindScreenCover runs before Walk so
 * that graphics ahead of the cover are skipped, and HideCovered runs after it, since it needs the
 * complete list. The buffers are shared by these steps and reset at the start of each Draw or
 * DrawTree.
 */
#include "engine/gui/CanvasRenderer.h"

#include "engine/gui/Graphic.h"
#include "engine/gui/Image.h"
#include "engine/scene/Element.h"

#include <algorithm>
#include <cmath>

namespace engine::gui {
namespace {

// Inclusive on all four sides: a rectangle contains one equal to itself.
bool Contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.xMax() <= outer.xMax() && inner.yMax() <= outer.yMax();
}

}  // namespace

void CanvasRenderer::Draw(gfx::Renderer& renderer, const CanvasScaler& scaler, const std::vector<Element*>& roots) {
    stats_ = {};
    vertices_.clear();
    indices_.clear();
    commands_.clear();
    // The bottom clip stands for the whole target: CoversScreen and Record read it as
    // clips_.front(), so it must be set before either runs.
    clips_.assign(1, renderer.CurrentClip());
    cover_ = nullptr;
    if (renderer.FastPaths())
        for (Element* root : roots)
            if (root) FindScreenCover(scaler, root, 1.0f, false);
    beforeCover_ = cover_ != nullptr;
    for (Element* root : roots)
        if (root) Walk(scaler, root, 1.0f);
    if (renderer.FastPaths()) HideCovered();
    Play(renderer);
}

void CanvasRenderer::DrawTree(gfx::Renderer& renderer, const CanvasScaler& scaler, Element* root) {
    stats_ = {};
    vertices_.clear();
    indices_.clear();
    commands_.clear();
    clips_.assign(1, renderer.CurrentClip());
    cover_ = nullptr;
    // The walk meets only groups inside the subtree, so it starts from the alpha its ancestors
    // contribute. Both passes need the same starting value, or they could disagree on which
    // graphics are visible.
    if (root && renderer.FastPaths()) FindScreenCover(scaler, root, CanvasGroup::AlphaOf(root->Parent()), false);
    beforeCover_ = cover_ != nullptr;
    if (root) Walk(scaler, root, CanvasGroup::AlphaOf(root->Parent()));
    if (renderer.FastPaths()) HideCovered();
    Play(renderer);
}

void CanvasRenderer::Walk(const CanvasScaler& s, Element* e, float alpha) {
    if (!e->ActiveSelf() || e->IsDestroyed()) return;
    if (auto* group = e->GetComponent<CanvasGroup>(); group && group->Enabled()) {
        // Nested groups multiply: 0.5 inside 0.5 draws at 0.25, while a group ignoring its parents
        // restarts from its own alpha. At zero the whole subtree is left out.
        alpha = group->ignoreParentGroups ? group->alpha : alpha * group->alpha;
        if (alpha <= 0) return;
    }
    const auto& comps = e->Components();
    for (const auto& c : comps) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || !g->Enabled() || g->IsDestroyed()) continue;
        if (beforeCover_) {
            if (g != cover_) {
                ++stats_.hidden;  // under the screen's cover: not even its mesh is needed
                continue;
            }
            // Cleared on reaching the cover itself, so it and all that follows are recorded. This
            // relies on both passes visiting graphics in the same order.
            beforeCover_ = false;
        }
        const VertexHelper& mesh = g->Mesh();
        const auto& textures = g->textures_;
        if (mesh.currentIndexCount() == 0) continue;
        Element::Affine world = e->WorldMatrix();
        Color tint = g->Tint();
        tint.a *= alpha;
        const size_t first = vertices_.size();
        float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
        for (const auto& v : mesh.Vertices()) {
            Vector2 p = s.CanvasToScreen(world.Apply({v.position.x, v.position.y}));
            minX = std::min(minX, p.x); maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y); maxY = std::max(maxY, p.y);
            vertices_.push_back({p, v.color * tint, v.uv0});
        }
        const Rect& clip = clips_.back();
        if (maxX < clip.xMin() || minX > clip.xMax() || maxY < clip.yMin() || minY > clip.yMax()) {
            // Takes back the vertices just added, as no command will refer to them. The test is
            // strict, so a mesh that only touches the clip's edge is kept.
            vertices_.resize(first);
            ++stats_.culled;
            continue;
        }
        ++stats_.graphics;
        // triangles in runs of the same texture, in order
        const auto& idx = mesh.Indices();
        const auto& verts = mesh.Vertices();
        size_t t = 0;
        while (t + 2 < idx.size()) {
            // A triangle's texture is that of its first vertex. An index outside the graphic's
            // texture list draws with no texture.
            int texIndex = verts[static_cast<size_t>(idx[t])].texture;
            size_t end = t;
            while (end + 2 < idx.size() && verts[static_cast<size_t>(idx[end])].texture == texIndex) end += 3;
            const gfx::Texture* tex =
                texIndex >= 0 && static_cast<size_t>(texIndex) < textures.size() ? textures[static_cast<size_t>(texIndex)] : nullptr;
            // Indices stay relative to the graphic's first vertex, so each run passes the full
            // vertex range and needs no rebasing.
            Record(tex, first, verts.size(), std::span<const int>(idx.data() + t, end - t));
            t = end;
        }
    }
    // The mask is applied after the element's own graphics, so it clips only the children.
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
        Command push;
        push.kind = Command::PushClip;
        push.bounds = {x0, y0, x1 - x0, y1 - y0};
        commands_.push_back(push);
        // The command carries the mask's own rectangle, while clips_ holds its intersection with
        // the enclosing clips for culling and bounds. Negative sizes are raised to zero, leaving
        // an empty clip.
        Rect inner = Rect::Intersect(clips_.back(), push.bounds);
        inner.width = std::max(0.0f, inner.width);
        inner.height = std::max(0.0f, inner.height);
        clips_.push_back(inner);
        clip = true;
    }
    for (size_t i = 0; i < e->ChildCount(); ++i)
        if (Element* child = e->GetChild(i)) Walk(s, child, alpha);
    if (clip) {
        Command pop;
        pop.kind = Command::PopClip;
        commands_.push_back(pop);
        clips_.pop_back();
    }
}

void CanvasRenderer::FindScreenCover(const CanvasScaler& s, Element* e, float alpha, bool masked) {
    // The same elements, groups and graphics as Walk, in the same order.
    if (!e->ActiveSelf() || e->IsDestroyed()) return;
    if (auto* group = e->GetComponent<CanvasGroup>(); group && group->Enabled()) {
        alpha = group->ignoreParentGroups ? group->alpha : alpha * group->alpha;
        if (alpha <= 0) return;
    }
    for (const auto& c : e->Components()) {
        auto* g = dynamic_cast<Graphic*>(c.get());
        if (!g || !g->Enabled() || g->IsDestroyed()) continue;
        // Later matches overwrite earlier ones, so the last cover in drawing order wins. Under a
        // mask nothing qualifies, because the mask could cut the image short.
        if (!masked && CoversScreen(s, *g, alpha)) cover_ = g;
    }
    if (auto* mask = e->GetComponent<RectMask>(); mask && mask->Enabled()) masked = true;
    for (size_t i = 0; i < e->ChildCount(); ++i)
        if (Element* child = e->GetChild(i)) FindScreenCover(s, child, alpha, masked);
}

bool CanvasRenderer::CoversScreen(const CanvasScaler& s, const Graphic& g, float alpha) const {
    // Cheap tests first: a plain image whose rect reaches past every edge of the target.
    auto* image = dynamic_cast<const Image*>(&g);
    if (!image || image->type() != Image::ImageType::Simple || image->preserveAspect()) return false;
    // The threshold accepts alphas that round to 255 in eight bits. A full-screen image in a group
    // at 0.5 fails here.
    if (g.color().a * g.Tint().a * alpha < 254.5f / 255.0f) return false;
    const Rect& target = clips_.front();
    Vector2 corners[4];
    g.element()->WorldCorners(corners);
    for (Vector2& c : corners) c = s.CanvasToScreen(c);
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Vector2& c : corners) {
        x0 = std::min(x0, c.x); x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y); y1 = std::max(y1, c.y);
    }
    if (x0 > target.xMin() || y0 > target.yMin() || x1 < target.xMax() || y1 < target.yMax()) return false;
    // Then what it really draws: one axis-aligned quad of opaque colour over an opaque texture.
    const gfx::Texture* texture = image->MainTexture();  // none: plain colour
    if (texture && !texture->Opaque()) return false;
    // Reached only after the cheap tests pass, so meshes are not built for images that could not
    // be covers.
    const VertexHelper& mesh = const_cast<Graphic&>(g).Mesh();
    if (mesh.Indices().size() != 6 || mesh.Vertices().size() != 4) return false;
    Element::Affine world = g.element()->WorldMatrix();
    Color tint = g.Tint();
    tint.a *= alpha;
    x0 = y0 = 1e30f;
    x1 = y1 = -1e30f;
    std::vector<Vector2> points;
    for (const auto& v : mesh.Vertices()) {
        if ((v.color * tint).a < 254.5f / 255.0f) return false;
        Vector2 p = s.CanvasToScreen(world.Apply({v.position.x, v.position.y}));
        points.push_back(p);
        x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
    }
    // Every corner must lie on both a vertical and a horizontal side of the box. A square turned
    // by 45 degrees has its corners halfway along the sides and is rejected.
    for (const Vector2& p : points)
        if ((p.x != x0 && p.x != x1) || (p.y != y0 && p.y != y1)) return false;
    return x0 <= target.xMin() && y0 <= target.yMin() && x1 >= target.xMax() && y1 >= target.yMax();
}

void CanvasRenderer::Record(const gfx::Texture* texture, size_t firstVertex, size_t vertexCount, std::span<const int> indices) {
    Command c;
    c.texture = texture;
    c.firstVertex = firstVertex;
    c.vertexCount = vertexCount;
    c.firstIndex = indices_.size();
    c.indexCount = indices.size();
    indices_.insert(indices_.end(), indices.begin(), indices.end());
    // What the run may touch: its corners' box, a pixel wider for rounding, inside the clip.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (int i : indices) {
        const Vector2& p = vertices_[firstVertex + static_cast<size_t>(i)].position;
        x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
    }
    const Rect& clip = clips_.back();
    c.box = {x0, y0, x1 - x0, y1 - y0};
    // For corners from 10.4 to 20.2 this spans 9 to 22 before clipping: x is 10 - 1 and the width
    // 21 - 10 + 2 = 13.
    c.bounds = Rect::Intersect(clip, {std::floor(x0) - 1, std::floor(y0) - 1, std::ceil(x1) - std::floor(x0) + 2,
                                      std::ceil(y1) - std::floor(y0) + 2});
    // An occluder: one axis-aligned quad of opaque colour over an opaque texture (or none).
    bool opaque = indices.size() == 6 && (!texture || texture->Opaque());
    for (int i : indices) {
        const gfx::Vertex& v = vertices_[firstVertex + static_cast<size_t>(i)];
        opaque = opaque && v.color.a >= 254.5f / 255.0f && (v.position.x == x0 || v.position.x == x1) &&
                 (v.position.y == y0 || v.position.y == y1);
    }
    if (opaque && x1 > x0 && y1 > y0) {
        // Only pixels well inside its edges and the clip's count (both are rounded to whole
        // pixels on the way): a pixel less on each side, except where it reaches past the edge
        // of the whole target, which is exact.
        const Rect& target = clips_.front();
        float left = std::max(x0, clip.xMin()), top = std::max(y0, clip.yMin());
        float right = std::min(x1, clip.xMax()), bottom = std::min(y1, clip.yMax());
        const auto whole = [](float v) { return std::fabs(v - std::round(v)) < 1e-3f; };
        // Measured after clipping, so a quad with fractional edges still counts when the clip cuts
        // it at whole pixels. The tolerance absorbs float error from the transforms.
        if (whole(left) && whole(top) && whole(right) && whole(bottom) && right - left >= 1 && bottom - top >= 1) {
            c.whole = true;
            c.exact = {std::round(left), std::round(top), std::round(right) - std::round(left),
                       std::round(bottom) - std::round(top)};
        }
        // Edges at 10.4 and 20.2 shrink to 12 and 19. An edge on or past the target's border is
        // not inset.
        left = left <= target.xMin() ? target.xMin() : std::ceil(left) + 1;
        top = top <= target.yMin() ? target.yMin() : std::ceil(top) + 1;
        right = right >= target.xMax() ? target.xMax() : std::floor(right) - 1;
        bottom = bottom >= target.yMax() ? target.yMax() : std::floor(bottom) - 1;
        c.opaque = {left, top, right - left, bottom - top};
        // A quad from 10 to 12 has an empty inset span (11 to 11) but still occludes through
        // `exact`. An empty or negative `opaque` cannot contain bounds of positive size.
        c.occludes = (right > left && bottom > top) || c.whole;
    }
    commands_.push_back(c);
}

void CanvasRenderer::HideCovered() {
    struct Cover {
        Rect opaque;
        bool whole;
        Rect exact;
    };
    std::vector<Cover> covers;  // opaque rectangles drawn later than the command looked at
    // Going backwards means that covers holds only what is drawn after the current command. Clip
    // commands can be passed over because Record already cut both cover rectangles to their clip.
    for (size_t k = commands_.size(); k-- > 0;) {
        Command& c = commands_[k];
        if (c.kind != Command::Geometry) continue;
        if (c.bounds.width <= 0 || c.bounds.height <= 0) continue;
        // Two quads spanning 10 to 110 show why there are two tests: the cover's inset 11 to 109
        // does not contain the other's bounds 9 to 111, but its exact span contains the box 10 to
        // 110.
        for (const Cover& cover : covers)
            if (Contains(cover.opaque, c.bounds) || (cover.whole && Contains(cover.exact, c.box))) {
                c.hidden = true;
                // Counts texture runs here, but whole graphics in Walk.
                ++stats_.hidden;
                break;
            }
        if (!c.hidden && c.occludes) covers.push_back({c.opaque, c.whole, c.exact});
    }
}

// Clip commands are replayed even when all geometry between them is hidden, which keeps pushes and
// pops paired.
void CanvasRenderer::Play(gfx::Renderer& r) {
    for (const Command& c : commands_) {
        switch (c.kind) {
            case Command::PushClip: r.PushClip(c.bounds); break;
            case Command::PopClip: r.PopClip(); break;
            case Command::Geometry:
                if (c.hidden) break;
                r.DrawGeometry(c.texture, std::span<const gfx::Vertex>(vertices_.data() + c.firstVertex, c.vertexCount),
                               std::span<const int>(indices_.data() + c.firstIndex, c.indexCount));
                break;
        }
    }
}

}  // namespace engine::gui
