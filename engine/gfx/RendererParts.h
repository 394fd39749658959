#pragma once
// Small pieces shared by the renderer's files (Renderer.cpp: set-up, frames, clips, targets;
// RendererGeometry.cpp: triangles; RendererCopy.cpp: rectangle copies and the software fast
// paths; RendererTriangle.cpp: the fast paths' triangle rasteriser; RendererBlend.cpp: the fast
// paths' own pixel loops). Not for use outside engine/gfx.
#include "engine/base/Math.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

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
// `n` texels (RGBA) over `n` pixels as SDL's triangle blit blends them: each channel times its
// modulation (`mod`, one colour for all, or `n` colours when `modEach`), x·m/255 truncated, then
// premultiplied and blended d = s + d·(255 − a)/255.
void BlendTexels(uint8_t* dst, const uint8_t* texels, size_t n, const uint8_t* mod, bool modEach);
// `n` pixels (RGBA, straight alpha) over `n` pixels as SDL's blit of one surface over another
// does (its MMX loop): clear ones leave the pixel, opaque ones replace it, others give
// c = s·a/256 + d·(255 − a)/256 (each term truncated) for the colour and s·255/256 + the same for
// alpha.
void BlendColours(uint8_t* dst, const uint8_t* src, size_t n);

// One corner of a triangle as SDL's software renderer takes it: the position truncated to whole
// pixels, the texture coordinate (0…1 times the texture's size) truncated to whole texels, the
// colour in bytes.
struct TriangleCorner {
    int x = 0, y = 0;
    int u = 0, v = 0;
    uint8_t rgba[4] = {255, 255, 255, 255};
};
// A texture's RGBA32 pixels, read where they are.
struct TexelSource {
    const uint8_t* pixels = nullptr;
    int pitch = 0, width = 0, height = 0;
    bool opaque = false;
};
// A triangle drawn over `target` (within its clip) the way SDL's software renderer draws it: the
// same pixels covered, the nearest texel, modulated by the corners' colours and blended; or plain
// colour when `texels` is null. Corner positions must stay within ±2^24.
void BlendTriangle(const PixelTarget& target, const TriangleCorner corners[3], const TexelSource* texels,
                   std::vector<uint8_t>& scratch);

}  // namespace engine::gfx
