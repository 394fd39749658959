/*
 * Spreads the characters of a Text by moving the corners of their quads while the mesh is being
 * built. ModifyMesh splits the laid-out characters into lines, shifts each quad by its place in
 * its line, then moves the line back as its alignment needs. It relies on the quads being in the
 * same order as the layout's characters, four vertices each.
 */
#include "game/widgets/TextSpacing.h"

#include "engine/base/Log.h"
#include "engine/gui/Text.h"

#include <vector>

using engine::gui::TextAnchor;
using engine::meta::TypeInfo;

const TypeInfo& TextSpacing::StaticType() {
    static const auto type = TypeInfo::Make<TextSpacing, engine::gui::BaseMeshEffect>("TextSpacing")
        .Field("_textSpacing", &TextSpacing::_textSpacing)
        .Accessor<TextSpacing>("Spacing", &TextSpacing::Spacing, &TextSpacing::SetSpacing);
    return type;
}

void TextSpacing::SetSpacing(float value) {
    if (_textSpacing == value) return;
    _textSpacing = value;
    if (auto* g = graphic()) g->SetVerticesDirty();
}

void TextSpacing::ModifyMesh(engine::gui::VertexHelper& vh) {
    if (!IsActiveAndEnabled() || vh.currentVertCount() == 0) return;
    auto* text = GetComponent<engine::gui::Text>();
    if (!text) {
        engine::log::Error("Missing Text component");
        return;
    }
    // The characters drawn, tags removed: one quad each (line feeds included).
    const auto& chars = text->Layout().chars;
    // Characters per line without their line feeds; "AB\nCDE" gives {2, 3}.
    std::vector<int32_t> lineLengths{0};
    for (const auto& c : chars) {
        if (c.code == U'\n') lineLengths.push_back(0);
        else ++lineLengths.back();
    }

    // The drawn stream has 6 vertices a character; the vertex list has its 4 corners.
    auto& verts = vh.Vertices();
    // Whole quads only, so each index c * 4 + k below stays inside verts.
    const int32_t streamCount = vh.currentVertCount() / 4 * 6;
    const TextAnchor a = text->alignment();
    const bool centre = a == TextAnchor::UpperCenter || a == TextAnchor::MiddleCenter || a == TextAnchor::LowerCenter;
    const bool right = a == TextAnchor::UpperRight || a == TextAnchor::MiddleRight || a == TextAnchor::LowerRight;

    std::vector<Line> lines;
    for (size_t i = 0; i < lineLengths.size(); ++i) {
        const bool last = i + 1 == lineLengths.size();
        // Every line but the last also takes in its line feed, which has a quad too. For {2, 3}
        // the lines cover stream vertices 0 to 17 and 18 to 35. A single line also gets the extra
        // character, and the streamCount check in the loop below cuts it off.
        if (i == 0) lines.emplace_back(0, lineLengths[0] + 1);
        else lines.emplace_back(lines.back()._endVertexIndex + 1, lineLengths[i] + (last ? 0 : 1));
    }

    for (const Line& line : lines) {
        const int32_t firstChar = line._startVertexIndex / 6;
        int32_t lastChar = -1;
        float firstBefore = 0, lastBefore = 0, firstAfter = 0, lastAfter = 0;
        for (int32_t v = line._startVertexIndex; v <= line._endVertexIndex && v < streamCount; v += 6) {
            const int32_t c = v / 6;
            const float shift = _textSpacing * static_cast<float>((v - line._startVertexIndex) / 6);
            const float before = verts[static_cast<size_t>(c * 4)].position.x;
            for (int k = 0; k < 4; ++k) verts[static_cast<size_t>(c * 4 + k)].position.x += shift;
            if (c == firstChar) { firstBefore = before; firstAfter = before + shift; }
            lastChar = c;
            lastBefore = before;
            lastAfter = before + shift;
        }
        // An empty last line, after a closing line feed, has no quads to move.
        if (lastChar < firstChar) continue;
        float move = 0;
        // The first character has shift 0, so centring takes back half of the last shift and right
        // alignment all of it. With spacing 6 and three characters the shifts are 0, 6, 12;
        // centred they end as -6, 0, 6 and right-aligned as -12, -6, 0.
        if (centre) move = (firstBefore + lastBefore) * 0.5f - (firstAfter + lastAfter) * 0.5f;
        else if (right) move = lastBefore - lastAfter;
        if (move == 0) continue;
        for (int32_t c = firstChar; c <= lastChar; ++c)
            for (int k = 0; k < 4; ++k) verts[static_cast<size_t>(c * 4 + k)].position.x += move;
    }
}
