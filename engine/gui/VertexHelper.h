#pragma once
// The vertex list of one graphic before it is drawn. Graphics fill it in their element's local
// space (origin at the pivot, y up); mesh modifiers on the same element then receive it and may
// move, add or join vertices. Quads are written as corners 0 lower-left, 1 upper-left,
// 2 upper-right, 3 lower-right with triangles (0, 1, 2) and (2, 3, 0).
#include "engine/base/Math.h"

#include <vector>

namespace engine::gui {

struct UIVertex {
    Vector3 position;
    Color color = Color::White();
    Vector2 uv0;
    int texture = 0;  // index into the graphic's textures (text spans several atlas pages)
};

class VertexHelper {
public:
    void Clear() { vertices_.clear(); indices_.clear(); }
    int currentVertCount() const { return static_cast<int>(vertices_.size()); }
    int currentIndexCount() const { return static_cast<int>(indices_.size()); }

    void AddVert(const UIVertex& v) { vertices_.push_back(v); }
    void AddVert(Vector3 position, Color color, Vector2 uv) { vertices_.push_back({position, color, uv}); }
    void AddTriangle(int a, int b, int c) { indices_.insert(indices_.end(), {a, b, c}); }
    // Four corners in the order above, with their two triangles.
    void AddUIVertexQuad(const UIVertex (&quad)[4]);

    void PopulateUIVertex(UIVertex& v, int i) const { v = vertices_[static_cast<size_t>(i)]; }
    void SetUIVertex(const UIVertex& v, int i) { vertices_[static_cast<size_t>(i)] = v; }

    // The triangles written out vertex by vertex (three per triangle, six per quad).
    void GetUIVertexStream(std::vector<UIVertex>& stream) const;
    // Appends a triangle stream (three vertices per triangle); call Clear() first to replace.
    void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
    // Appends vertices with their triangles (indices into `vertices`).
    void AddUIVertexStream(const std::vector<UIVertex>& vertices, const std::vector<int>& indices);

    std::vector<UIVertex>& Vertices() { return vertices_; }
    const std::vector<UIVertex>& Vertices() const { return vertices_; }
    std::vector<int>& Indices() { return indices_; }
    const std::vector<int>& Indices() const { return indices_; }

private:
    std::vector<UIVertex> vertices_;
    std::vector<int> indices_;
};

// Receives a graphic's vertex list before it is drawn. Components on the element that implement
// it are applied in component order while they are enabled.
class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

}  // namespace engine::gui
