#pragma once
// Small pieces shared by the renderer's files (Renderer.cpp: set-up, frames, clips, targets;
// RendererGeometry.cpp: triangles; RendererCopy.cpp: rectangle copies and the software fast
// paths; RendererBlend.cpp: the fast paths' own pixel loops). Not for use outside engine/gfx.
#include "engine/base/Math.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace engine::gfx {

inline uint8_t ToByte(float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); }

// A rectangle of whole pixels.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
    static PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
        int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
        return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    }
};

// A clip rectangle as the renderer hands it to SDL: edges rounded to the nearest pixel.
inline PixelRect RoundedPixels(const Rect& r) {
    int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    int x1 = static_cast<int>(std::lround(r.x + r.width)), y1 = static_cast<int>(std::lround(r.y + r.height));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// RGBA32 pixels (memory order R, G, B, A, straight alpha) that can be written directly.
struct PixelTarget {
    uint8_t* pixels = nullptr;
    int pitch = 0;
    PixelRect clip;  // what may be written: the current clip within the picture
};

// The fast paths' own loops over rows of RGBA32 pixels; each gives what SDL's software renderer
// gives for the same drawing (SDL_BLENDMODE_BLEND, straight alpha), many times faster. `rect`
// must lie within the picture.
// One colour over a rectangle (an opaque one replaces what is there).
void BlendFill(const PixelTarget& target, const PixelRect& rect, const uint8_t rgba[4]);
// `src` (the same size as `rect`, `srcPitch` bytes a row) over a rectangle; `opaque` when every
// pixel of it is (then, or to write pixels as they are, it replaces what is there).
void BlendCopy(const PixelTarget& target, const PixelRect& rect, const uint8_t* src, int srcPitch, bool opaque);

// Each channel of `n` pixels times `mod` (0…255 a channel), rounded.
void TintPixels(uint8_t* px, size_t n, const uint8_t mod[4]);
// `src` (srcW×srcH pixels, `srcPitch` bytes a row) stretched over `dest` as SDL's linear
// stretch does, tinted by `mod` (0…255 a channel) and blended; only the part `shown` of `dest` is
// written. `opaque` when the source and the tint are (or to write the pixels as they are).
void StretchBlend(const PixelTarget& target, const PixelRect& dest, const PixelRect& shown, const uint8_t* src, int srcPitch,
                  int srcW, int srcH, const uint8_t mod[4], bool opaque);

}  // namespace engine::gfx
