/*
 * Turns an Image's single quad into two or four mirrored ones while its mesh is built. ModifyMesh
 * lets only Simple images through; _SimpleMirror then shrinks the quad towards the rect's
 * lower-left corner and adds mirrored vertices and triangles for the chosen direction. The
 * shrinking has to come first, since the new vertices are reflections of the shrunken ones. The
 * helpers count on corners 0 to 3 being lower left, upper left, upper right and lower right.
 */
#include "game/widgets/UIImageMirror.h"

using engine::Rect;
using engine::gui::Image;
using engine::gui::UIVertex;
using engine::gui::VertexHelper;
using engine::meta::TypeInfo;

const TypeInfo& UIImageMirror::StaticType() {
    static const auto type = TypeInfo::Make<UIImageMirror, engine::gui::BaseMeshEffect>("UIImageMirror")
        .Field("_direction", &UIImageMirror::_direction)
        .Method("SetNativeSize", &UIImageMirror::SetNativeSize);
    return type;
}

engine::Element* UIImageMirror::RectTrans() {
    if (!_rectTrans) _rectTrans = element();
    return _rectTrans;
}

void UIImageMirror::ModifyMesh(VertexHelper& vh) {
    if (!IsActiveAndEnabled()) return;
    auto* image = GetComponent<Image>();
    if (!image || image->type() != Image::ImageType::Simple) return;
    _SimpleMirror(vh);
}

void UIImageMirror::_SimpleMirror(VertexHelper& vh) {
    auto* image = GetComponent<Image>();
    // The helpers read vertices 0 to 3 by number.
    if (!image || vh.currentVertCount() < 4) return;
    const Rect rect = image->GetPixelAdjustedRect();
    ShrinkVert(vh, rect);
    switch (_direction) {
    case MirrorDir::Horizontal: SimpleMirrorHor(vh, rect); break;
    case MirrorDir::Vertical: SimpleMirrorVer(vh, rect); break;
    case MirrorDir::Quater: SimpleMirrorQuat(vh, rect); break;
    }
}

void UIImageMirror::ShrinkVert(VertexHelper& vh, const Rect& rect) {
    const bool hor = _direction == MirrorDir::Horizontal || _direction == MirrorDir::Quater;
    const bool ver = _direction == MirrorDir::Vertical || _direction == MirrorDir::Quater;
    for (UIVertex& v : vh.Vertices()) {
        // Halves the distance to the left edge: in a rect from x = 10 to 110, 10 stays and 110
        // becomes 60, the centre.
        if (hor) v.position.x = (v.position.x + rect.xMin()) * 0.5f;
        if (ver) v.position.y = (v.position.y + rect.yMin()) * 0.5f;
    }
}

void UIImageMirror::AddMirrorVert(VertexHelper& vh, int source, int axis, float doubledCentre) {
    UIVertex v;
    vh.PopulateUIVertex(v, source);
    // Only the position changes; the copied texture coordinates make the picture run backwards.
    // With doubledCentre 10 + 110 = 120, x = 10 lands on 110.
    if (axis == AxisX) v.position.x = doubledCentre - v.position.x;
    else v.position.y = doubledCentre - v.position.y;
    vh.AddVert(v);
}

void UIImageMirror::SimpleMirrorHor(VertexHelper& vh, const Rect& rect) {
    const float c = rect.xMin() + rect.xMax();
    AddMirrorVert(vh, 0, AxisX, c);  // 4
    AddMirrorVert(vh, 1, AxisX, c);  // 5
    // Vertices 2 and 3 already lie on the centre line, so both halves share them and only the left
    // edge is mirrored.
    vh.AddTriangle(2, 4, 3);
    vh.AddTriangle(2, 5, 4);
}

void UIImageMirror::SimpleMirrorVer(VertexHelper& vh, const Rect& rect) {
    const float c = rect.yMin() + rect.yMax();
    AddMirrorVert(vh, 0, AxisY, c);  // 4
    AddMirrorVert(vh, 3, AxisY, c);  // 5
    // Here 1 and 2 lie on the centre line, and the bottom edge is mirrored to the top.
    vh.AddTriangle(2, 1, 4);
    vh.AddTriangle(2, 4, 5);
}

void UIImageMirror::SimpleMirrorQuat(VertexHelper& vh, const Rect& rect) {
    // Must run first: it adds vertices 4 and 5, and 4 is mirrored again below for the upper right
    // corner. The four triangles then fill the top half above the middle row 1, 2, 5.
    SimpleMirrorHor(vh, rect);
    const float c = rect.yMin() + rect.yMax();
    AddMirrorVert(vh, 0, AxisY, c);  // 6
    AddMirrorVert(vh, 3, AxisY, c);  // 7
    AddMirrorVert(vh, 4, AxisY, c);  // 8
    vh.AddTriangle(7, 1, 6);
    vh.AddTriangle(7, 2, 1);
    vh.AddTriangle(7, 5, 2);
    vh.AddTriangle(7, 8, 5);
}

void UIImageMirror::SetNativeSize() {
    auto* image = GetComponent<Image>();
    if (!image || !image->sprite()) return;
    const float ppu = image->pixelsPerUnit() > 0 ? image->pixelsPerUnit() : 1;
    const float w = static_cast<float>(image->sprite()->width) / ppu;
    const float h = static_cast<float>(image->sprite()->height) / ppu;
    engine::Element* rt = RectTrans();
    // With both anchors together the size delta is the size itself, not an offset from the
    // parent's size. A 100×60 sprite at 2 pixels per unit is 50×30, set as 100×30 for Horizontal
    // and 100×60 for Quater.
    rt->SetAnchorMax(rt->AnchorMin());
    switch (_direction) {
    case MirrorDir::Horizontal: rt->SetSizeDelta({2 * w, h}); break;
    case MirrorDir::Vertical: rt->SetSizeDelta({w, 2 * h}); break;
    case MirrorDir::Quater: rt->SetSizeDelta({2 * w, 2 * h}); break;
    }
    image->SetVerticesDirty();
}
