#pragma once
// Lets half or a quarter of a symmetric picture fill a whole image: the picture is squeezed into
// the left half, the bottom half or the lower-left quarter and mirrored into the rest.
//
//   { "type": "UIImageMirror", "_direction": 0 }   (beside a plain Image; 0 Horizontal, 1 Vertical, 2 Quater)
#include "engine/gui/Graphic.h"
#include "engine/gui/Image.h"

class UIImageMirror : public engine::gui::BaseMeshEffect {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    enum class MirrorDir { Horizontal = 0, Vertical = 1, Quater = 2 };  // sic: the scene data's name
    static constexpr int AxisX = 0;
    static constexpr int AxisY = 1;

    MirrorDir _direction = MirrorDir::Horizontal;
    engine::Element* RectTrans();

    void ModifyMesh(engine::gui::VertexHelper& vh) override;
    // The image at its sprite's size, doubled along the mirrored axes.
    void SetNativeSize();

    void _SimpleMirror(engine::gui::VertexHelper& vh);
    void ShrinkVert(engine::gui::VertexHelper& vh, const engine::Rect& rect);
    void SimpleMirrorHor(engine::gui::VertexHelper& vh, const engine::Rect& rect);
    void SimpleMirrorVer(engine::gui::VertexHelper& vh, const engine::Rect& rect);
    void SimpleMirrorQuat(engine::gui::VertexHelper& vh, const engine::Rect& rect);
    // Adds the mirror of vertex `source` about the doubled centre line `doubledCentre` of `axis`.
    void AddMirrorVert(engine::gui::VertexHelper& vh, int source, int axis, float doubledCentre);

private:
    engine::Element* _rectTrans = nullptr;
};
