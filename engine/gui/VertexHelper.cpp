/*
 * Appends geometry to a vertex list and an index list, shifting new indices by the vertex count
 * found before the append.
 */
#include "engine/gui/VertexHelper.h"

namespace engine::gui {

void VertexHelper::AddUIVertexQuad(const UIVertex (&quad)[4]) {
    int start = currentVertCount();
    for (const auto& v : quad) vertices_.push_back(v);
    // With 4 vertices already present, the quad adds indices 4, 5, 6 and 6, 7, 4.
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(indices_.size());
    for (int i : indices_) stream.push_back(vertices_[static_cast<size_t>(i)]);
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
    int start = currentVertCount();
    vertices_.insert(vertices_.end(), stream.begin(), stream.end());
    // One or two vertices left over after the last full triple are stored but get no triangle.
    for (size_t i = 0; i + 2 < stream.size(); i += 3)
        AddTriangle(start + static_cast<int>(i), start + static_cast<int>(i) + 1, start + static_cast<int>(i) + 2);
}

void VertexHelper::AddUIVertexStream(const std::vector<UIVertex>& vertices, const std::vector<int>& indices) {
    int start = currentVertCount();
    vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
    // Incoming indices count from 0 within `vertices`, hence the shift.
    for (int i : indices) indices_.push_back(start + i);
}

}  // namespace engine::gui
