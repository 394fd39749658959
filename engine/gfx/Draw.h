#pragma once
// Small drawing helpers on top of Renderer for tools, overlays and tests. The UI toolkit builds
// its own meshes; these produce the same quads for the simple cases.
//
//   gfx::AppendSprite(vertices, indices, sprite, dest, tint, /*sliced*/ true);
//   gfx::DrawSprite(renderer, sprite, dest, tint, true);
//   gfx::DrawText(renderer, atlas, "还差2首", {x, y}, 28, Color::White());   // y = top of the line
#include "engine/gfx/GlyphAtlas.h"
#include "engine/gfx/Sprite.h"

#include <string_view>
#include <vector>

namespace engine::gfx {

// One quad (two triangles) with texture coordinates `uv` (0…1).
void AppendQuad(std::vector<Vertex>& vertices, std::vector<int>& indices, const Rect& dest, const Rect& uv, Color color);

// The sprite stretched over `dest`, or, when `sliced` and the sprite has a border, as nine
// slices: corners keep their pixel size, edges stretch along one axis, the centre along both.
// When `dest` is smaller than the two borders together, the borders shrink in proportion.
void AppendSprite(std::vector<Vertex>& vertices, std::vector<int>& indices, const Sprite& sprite, const Rect& dest, Color tint,
                  bool sliced);
void DrawSprite(Renderer& renderer, const Sprite& sprite, const Rect& dest, Color tint = Color::White(), bool sliced = true);

// A single line of text from the glyph atlas, top-left at `topLeft`; returns its width.
float DrawText(Renderer& renderer, GlyphAtlas& atlas, std::string_view utf8, Vector2 topLeft, int size, Color color,
               bool bold = false);

}  // namespace engine::gfx
