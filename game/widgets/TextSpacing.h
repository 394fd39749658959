#pragma once
// Extra letter spacing for a text element: each character of a line moves right by the spacing
// times its place in the line; centred and right-aligned lines are moved back so they keep their
// alignment.
//
//   { "type": "TextSpacing", "_textSpacing": 6 }   (beside a Text)
#include "engine/gui/Graphic.h"

class TextSpacing : public engine::gui::BaseMeshEffect {
public:
    static const engine::meta::TypeInfo& StaticType();
    const engine::meta::TypeInfo& Type() const override { return StaticType(); }

    // The characters of one line in the drawn vertex stream (6 vertices a character).
    struct Line {
        Line(int32_t startVertexIndex, int32_t length)
            : _startVertexIndex(startVertexIndex), _endVertexIndex(startVertexIndex + length * 6 - 1), _vertexCount(length * 6) {}
        int32_t _startVertexIndex = 0;
        int32_t _endVertexIndex = 0;
        int32_t _vertexCount = 0;
        int32_t StartVertexIndex() const { return _startVertexIndex; }
        int32_t EndVertexIndex() const { return _endVertexIndex; }
        int32_t VertexCount() const { return _vertexCount; }
    };

    float _textSpacing = 1;
    float Spacing() const { return _textSpacing; }
    void SetSpacing(float value);

    void ModifyMesh(engine::gui::VertexHelper& vh) override;
};
