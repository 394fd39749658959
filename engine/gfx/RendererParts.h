#pragma once
// Small pieces shared by the renderer's files (Renderer.cpp: set-up, frames, clips, targets;
// RendererGeometry.cpp: triangles; RendererCopy.cpp: rectangle copies and the software fast
// paths). Not for use outside engine/gfx.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine::gfx {

inline uint8_t ToByte(float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); }

}  // namespace engine::gfx
