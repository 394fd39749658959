#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererParts.h"

#include "engine/base/Log.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace engine::gfx {

namespace {

// Two faults of SDL's software renderer (2.26) are kept away from it here:
// - its triangle rasteriser works in 32-bit fixed point, and big triangles (about a screen-sized
//   quad over a large texture) overflow it and sample outside the texture; triangles are split at
//   their edge midpoints until none spans more than kMaxSoftwareSpan pixels (exact: positions,
//   colours and texture coordinates are all interpolated linearly);
// - within one call it takes two consecutive triangles that share two corners for a rectangle
//   and draws them as one, which loses or garbles any pair that is not one (radial fills, split
//   triangles, moved characters); such pairs therefore go to separate calls. True axis-aligned
//   rectangles (the common case: sprites, glyphs, slices) are drawn here as one copy instead.
constexpr float kMaxSoftwareSpan = 256;

using Tri = std::array<Vertex, 3>;

Vertex Mid(const Vertex& a, const Vertex& b) {
    return {(a.position + b.position) * 0.5f, Color::Lerp(a.color, b.color, 0.5f), (a.uv + b.uv) * 0.5f};
}

float Span(const Tri& t) {
    float x0 = std::min({t[0].position.x, t[1].position.x, t[2].position.x});
    float x1 = std::max({t[0].position.x, t[1].position.x, t[2].position.x});
    float y0 = std::min({t[0].position.y, t[1].position.y, t[2].position.y});
    float y1 = std::max({t[0].position.y, t[1].position.y, t[2].position.y});
    return std::max(x1 - x0, y1 - y0);
}

// Halvings needed until a span fits.
int Levels(float span) {
    int levels = 0;
    while (span > kMaxSoftwareSpan && levels < 8) {
        span /= 2;
        ++levels;
    }
    return levels;
}

// Splits `levels` times into 4^levels pieces. Every triangle of one call is split the same number
// of times, so an edge shared by two triangles gets the same points on both sides (the midpoint
// of (a, b) equals that of (b, a)) and no T-junction opens a crack between them.
void Split(const Tri& t, std::vector<Tri>& out, int levels) {
    if (levels <= 0) {
        out.push_back(t);
        return;
    }
    Vertex ab = Mid(t[0], t[1]), bc = Mid(t[1], t[2]), ca = Mid(t[2], t[0]);
    Split({t[0], ab, ca}, out, levels - 1);
    Split({ab, t[1], bc}, out, levels - 1);
    Split({ca, bc, t[2]}, out, levels - 1);
    Split({ab, bc, ca}, out, levels - 1);
}

int SharedCorners(const Tri& a, const Tri& b) {
    int n = 0;
    for (const Vertex& u : a)
        for (const Vertex& v : b)
            if (u.position == v.position) {
                ++n;
                break;
            }
    return n;
}

// An axis-aligned rectangle made of two triangles, with texture coordinates that follow the axes
// without flipping and one colour. Fills dest (pixels), uv rect (0…1) and colour.
bool RectPair(const Tri& a, const Tri& b, Rect& dest, Rect& uv, Color& color) {
    if (SharedCorners(a, b) != 2) return false;
    const Vertex* all[6] = {&a[0], &a[1], &a[2], &b[0], &b[1], &b[2]};
    color = a[0].color;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Vertex* v : all) {
        if (!(v->color == color)) return false;
        x0 = std::min(x0, v->position.x); x1 = std::max(x1, v->position.x);
        y0 = std::min(y0, v->position.y); y1 = std::max(y1, v->position.y);
    }
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return false;
    // Every corner of the box must appear, and nothing else.
    bool seen[4] = {false, false, false, false};
    Vector2 uvAt[4];
    for (const Vertex* v : all) {
        bool left = v->position.x == x0, right = v->position.x == x1, top = v->position.y == y0, bottom = v->position.y == y1;
        if (!(left || right) || !(top || bottom)) return false;
        int k = (right ? 1 : 0) + (bottom ? 2 : 0);
        if (seen[k] && !(uvAt[k] == v->uv)) return false;
        seen[k] = true;
        uvAt[k] = v->uv;
    }
    if (!(seen[0] && seen[1] && seen[2] && seen[3])) return false;
    // u follows x only, v follows y only, both increasing.
    if (uvAt[0].x != uvAt[2].x || uvAt[1].x != uvAt[3].x || uvAt[0].y != uvAt[1].y || uvAt[2].y != uvAt[3].y) return false;
    if (!(uvAt[1].x > uvAt[0].x) || !(uvAt[2].y > uvAt[0].y)) return false;
    dest = {x0, y0, x1 - x0, y1 - y0};
    uv = {uvAt[0].x, uvAt[0].y, uvAt[1].x - uvAt[0].x, uvAt[2].y - uvAt[0].y};
    return true;
}

// A corner the renderer's own rasteriser takes: finite, well within the range of its integers,
// and with a texture coordinate SDL accepts.
bool OwnCorner(const Vertex& v, bool textured) {
    constexpr float kFar = 1 << 24;
    if (!(std::fabs(v.position.x) < kFar && std::fabs(v.position.y) < kFar)) return false;
    return !textured || (v.uv.x >= 0 && v.uv.x <= 1 && v.uv.y >= 0 && v.uv.y <= 1);
}

}  // namespace

void Renderer::DrawGeometry(const Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices) {
    if (vertices.empty()) return;
    if (!clips_.empty() && (clips_.back().width <= 0 || clips_.back().height <= 0)) return;
    SDL_Texture* t = nullptr;
    if (texture) {
        if (!Usable(texture)) return;
        t = texture->Native();
        if (texture->premultiplied_ && texture != currentTarget_.get()) PrepareTarget(*texture);
    }
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] < 0 || static_cast<size_t>(indices[i]) >= vertices.size()) {
            log::Error("renderer: geometry index {} out of range (0…{})", indices[i], vertices.size() - 1);
            return;
        }
    if (!software_) {
        if (texture && texture->premultipliedBlend_) {
            // Blended as premultiplied: the tint must be premultiplied too, or fading it out
            // would leave the colour behind.
            scratchSplit_.assign(vertices.begin(), vertices.end());
            for (Vertex& v : scratchSplit_) v.color = {v.color.r * v.color.a, v.color.g * v.color.a, v.color.b * v.color.a, v.color.a};
            Submit(t, scratchSplit_, indices);
        } else {
            Submit(t, vertices, indices);
        }
        stats_.triangles += static_cast<int>((indices.empty() ? vertices.size() : indices.size()) / 3);
        return;
    }

    size_t count = (indices.empty() ? vertices.size() : indices.size()) / 3;
    stats_.triangles += static_cast<int>(count);
    // Into the offscreen output the triangles are rasterised here as SDL would (see
    // BlendTriangle), reading the texture where it lies; into render targets and windows, and for
    // corners SDL would refuse (texture coordinates outside 0…1), SDL draws them.
    PixelTarget direct;
    TexelSource texels;
    bool own = (!texture || texture->Kind() != TextureKind::Target) &&
               std::all_of(vertices.begin(), vertices.end(), [&](const Vertex& v) { return OwnCorner(v, texture != nullptr); }) &&
               DirectTarget(direct);
    if (own && texture) {
        void* pixels = nullptr;
        int pitch = 0;
        own = SDL_LockTexture(t, nullptr, &pixels, &pitch) == 0;
        texels = {static_cast<const uint8_t*>(pixels), pitch, texture->Width(), texture->Height(), texture->Opaque()};
    }
    int rasterised = 0;
    auto rasterise = [&](const Tri& x) {
        TriangleCorner c[3];
        for (int k = 0; k < 3; ++k) {
            c[k].x = static_cast<int>(x[k].position.x);
            c[k].y = static_cast<int>(x[k].position.y);
            if (texture) {
                c[k].u = static_cast<int>(x[k].uv.x * static_cast<float>(texels.width));
                c[k].v = static_cast<int>(x[k].uv.y * static_cast<float>(texels.height));
            }
            const Color& col = x[k].color;
            c[k].rgba[0] = ToByte(col.r);
            c[k].rgba[1] = ToByte(col.g);
            c[k].rgba[2] = ToByte(col.b);
            c[k].rgba[3] = ToByte(col.a);
        }
        BlendTriangle(direct, c, texture ? &texels : nullptr, scratchRow_);
        ++rasterised;
    };
    auto tri = [&](size_t i) -> Tri {
        auto at = [&](size_t k) -> const Vertex& { return vertices[indices.empty() ? k : static_cast<size_t>(indices[k])]; };
        return {at(i * 3), at(i * 3 + 1), at(i * 3 + 2)};
    };
    scratchSplit_.clear();
    auto flush = [&] {
        if (!scratchSplit_.empty()) Submit(t, scratchSplit_, {});
        scratchSplit_.clear();
    };
    // Appends a triangle to the pending call, first ending the call when the triangle shares two
    // corners with the one before it.
    auto add = [&](const Tri& x) {
        if (scratchSplit_.size() >= 3) {
            Tri last = {scratchSplit_[scratchSplit_.size() - 3], scratchSplit_[scratchSplit_.size() - 2], scratchSplit_.back()};
            if (SharedCorners(last, x) >= 2) flush();
        }
        scratchSplit_.insert(scratchSplit_.end(), x.begin(), x.end());
    };
    // One split depth for the whole call: the largest triangle that is not drawn as a copy decides.
    int levels = 0;
    for (size_t i = 0; i < count; ++i) {
        Tri a = tri(i);
        if (i + 1 < count) {
            Rect dest, uv;
            Color c;
            if (RectPair(a, tri(i + 1), dest, uv, c)) {
                ++i;
                continue;
            }
        }
        levels = std::max(levels, Levels(Span(a)));
    }
    std::vector<Tri> pieces;
    for (size_t i = 0; i < count; ++i) {
        Tri a = tri(i);
        if (i + 1 < count) {
            Tri b = tri(i + 1);
            Rect dest, uv;
            Color c;
            if (RectPair(a, b, dest, uv, c)) {
                flush();  // the triangles before it are drawn first
                if (CopyRect(t, texture, dest, uv, c)) {
                    if (own) SDL_RenderFlush(renderer_);  // a copy SDL queued lands before the next triangle
                    ++i;
                    continue;
                }
            }
        }
        if (own) {
            // Split as for SDL, so that the same pixels come out; no order to mind.
            pieces.clear();
            Split(a, pieces, levels);
            for (const Tri& piece : pieces) rasterise(piece);
            continue;
        }
        if (levels == 0) {
            add(a);
            continue;
        }
        pieces.clear();
        Split(a, pieces, levels);
        // The pieces tile the triangle without overlapping, so their order is free: pick each
        // next piece so that it does not share an edge with the one before, where possible.
        while (!pieces.empty()) {
            size_t pick = 0;
            if (scratchSplit_.size() >= 3) {
                Tri last = {scratchSplit_[scratchSplit_.size() - 3], scratchSplit_[scratchSplit_.size() - 2], scratchSplit_.back()};
                for (size_t k = 0; k < pieces.size(); ++k)
                    if (SharedCorners(last, pieces[k]) < 2) {
                        pick = k;
                        break;
                    }
            }
            add(pieces[pick]);
            pieces.erase(pieces.begin() + static_cast<long>(pick));
        }
    }
    flush();
    if (own && texture) SDL_UnlockTexture(t);
    if (rasterised > 0) {
        ++stats_.drawCalls;
        stats_.rasterised += rasterised;
    }
}

void Renderer::PrepareTarget(const Texture& texture) {
    Texture& tex = const_cast<Texture&>(texture);
    if (tex.premultipliedBlend_) return;
    if (!software_) {
        SDL_BlendMode pm = SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                                      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
        if (SDL_SetTextureBlendMode(tex.Native(), pm) == 0) {
            tex.premultipliedBlend_ = true;
            return;
        }
    }
    // Divide the colour by alpha once, in place.
    int w = tex.Width(), h = tex.Height();
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, tex.Native());
    SDL_RenderSetClipRect(renderer_, nullptr);
    bool ok = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), w * 4) == 0;
    SDL_SetRenderTarget(renderer_, previous);
    ApplyClip();
    if (!ok) {
        log::Error("renderer: reading a render target failed: {}", SDL_GetError());
        return;
    }
    for (size_t i = 0; i < px.size(); i += 4) {
        unsigned a = px[i + 3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c) px[i + c] = static_cast<uint8_t>(std::min(255u, (px[i + c] * 255u + a / 2) / a));
    }
    SDL_UpdateTexture(tex.Native(), nullptr, px.data(), w * 4);
    tex.premultiplied_ = false;
}

void Renderer::Submit(SDL_Texture* t, std::span<const Vertex> vertices, std::span<const int> indices) {
    scratchColor_.resize(vertices.size() * 4);
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Color& c = vertices[i].color;
        scratchColor_[i * 4 + 0] = ToByte(c.r);
        scratchColor_[i * 4 + 1] = ToByte(c.g);
        scratchColor_[i * 4 + 2] = ToByte(c.b);
        scratchColor_[i * 4 + 3] = ToByte(c.a);
    }
    const float* xy = &vertices[0].position.x;
    const float* uv = &vertices[0].uv.x;
    int n = static_cast<int>(vertices.size());
    int rc = SDL_RenderGeometryRaw(renderer_, t, xy, sizeof(Vertex), reinterpret_cast<const SDL_Color*>(scratchColor_.data()),
                                   4, t ? uv : nullptr, t ? static_cast<int>(sizeof(Vertex)) : 0, n,
                                   indices.empty() ? nullptr : indices.data(), static_cast<int>(indices.size()),
                                   indices.empty() ? 0 : 4);
    if (rc != 0) {
        log::Error("renderer: drawing geometry failed: {}", SDL_GetError());
        return;
    }
    ++stats_.drawCalls;
}

void Renderer::DrawGeometry(const Texture* texture, std::span<const Vertex> vertices) {
    DrawGeometry(texture, vertices, std::span<const int>{});
}

}  // namespace engine::gfx
