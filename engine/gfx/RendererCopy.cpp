#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererParts.h"

#include "engine/base/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace engine::gfx {

bool Renderer::CopyRect(SDL_Texture* t, const Texture* texture, const Rect& dest, const Rect& uv, Color c) {
    auto byte = [](float f) { return ToByte(f); };
    if (!t) {
        // A plain rectangle is a fill.
        SDL_SetRenderDrawColor(renderer_, byte(c.r), byte(c.g), byte(c.b), byte(c.a));
        SDL_FRect d{dest.x, dest.y, dest.width, dest.height};
        if (SDL_RenderFillRectF(renderer_, &d) != 0) return false;
        ++stats_.drawCalls;
        return true;
    }
    // The copy takes whole texels; anything finer goes the triangle way.
    float tw = static_cast<float>(texture->Width()), th = static_cast<float>(texture->Height());
    float sx = uv.x * tw, sy = uv.y * th, sw = uv.width * tw, sh = uv.height * th;
    auto whole = [](float v) { return std::fabs(v - std::round(v)) < 1e-3f; };
    if (!whole(sx) || !whole(sy) || !whole(sw) || !whole(sh)) return false;
    SDL_Rect src{static_cast<int>(std::lround(sx)), static_cast<int>(std::lround(sy)), static_cast<int>(std::lround(sw)),
                 static_cast<int>(std::lround(sh))};
    SDL_FRect d{dest.x, dest.y, dest.width, dest.height};
    if (FastPaths() && texture->Kind() != TextureKind::Target) {
        const uint8_t mod[4] = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
        if (FastCopy(t, *texture, src, d, mod)) return true;
    }
    SDL_SetTextureColorMod(t, byte(c.r), byte(c.g), byte(c.b));
    SDL_SetTextureAlphaMod(t, byte(c.a));
    int rc = SDL_RenderCopyF(renderer_, t, &src, &d);
    SDL_SetTextureColorMod(t, 255, 255, 255);
    SDL_SetTextureAlphaMod(t, 255);
    if (rc != 0) return false;
    ++stats_.drawCalls;
    return true;
}

bool Renderer::FastPaths() const {
    if (!software_ || !fastPaths_) return false;
    float scaleX = 1, scaleY = 1;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
    return scaleX == 1 && scaleY == 1;
}

void Renderer::SetFastPaths(bool on) {
    fastPaths_ = on;
    if (!on) TrimCopyCache(0);
}

void Renderer::SetCopyCacheBytes(size_t bytes) {
    copyCacheLimit_ = bytes;
    TrimCopyCache(bytes);
}

void Renderer::TrimCopyCache(size_t limit) {
    while (copyCacheUsed_ > limit && !copyCache_.empty()) {
        auto oldest = copyCache_.begin();
        for (auto it = copyCache_.begin(); it != copyCache_.end(); ++it)
            if (it->second.lastUse < oldest->second.lastUse) oldest = it;
        if (oldest->second.texture && *alive_) SDL_DestroyTexture(oldest->second.texture);
        copyCacheUsed_ -= oldest->second.bytes;
        copyCache_.erase(oldest);
    }
}

bool Renderer::MakeCopyRoom(size_t bytes) {
    while (copyCacheUsed_ + bytes > copyCacheLimit_) {
        auto oldest = copyCache_.end();
        for (auto it = copyCache_.begin(); it != copyCache_.end(); ++it)
            if (it->second.frame != frameIndex_ && (oldest == copyCache_.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        if (oldest == copyCache_.end()) return false;
        if (oldest->second.texture && *alive_) SDL_DestroyTexture(oldest->second.texture);
        copyCacheUsed_ -= oldest->second.bytes;
        copyCache_.erase(oldest);
    }
    return true;
}

namespace {
constexpr long kMinCachedTintedArea = 128 * 128;
}

// SDL's software renderer places a copy at the truncated position and size of its float
// rectangle; the same numbers are used here, so a cached copy lands on the same pixels.
bool Renderer::FastCopy(SDL_Texture* t, const Texture& texture, const SDL_Rect& src, const SDL_FRect& d, const uint8_t mod[4]) {
    if (texture.Uniform()) {
        // One colour: the copy is a fill of that colour times the tint.
        uint32_t u = texture.UniformColor();
        const unsigned texel[4] = {u >> 24, (u >> 16) & 255, (u >> 8) & 255, u & 255};
        uint8_t rgba[4];
        for (int i = 0; i < 4; ++i) rgba[i] = static_cast<uint8_t>((texel[i] * mod[i] + 127) / 255);
        ++stats_.fills;
        if (rgba[3] == 0) return true;  // nothing shows
        SDL_SetRenderDrawColor(renderer_, rgba[0], rgba[1], rgba[2], rgba[3]);
        SDL_Rect r{static_cast<int>(d.x), static_cast<int>(d.y), static_cast<int>(d.w), static_cast<int>(d.h)};
        if (r.w <= 0 || r.h <= 0) return true;
        if (SDL_RenderFillRect(renderer_, &r) != 0) return false;
        ++stats_.drawCalls;
        return true;
    }
    const int w = static_cast<int>(d.w), h = static_cast<int>(d.h);
    const bool tinted = mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255;
    // Unscaled copies stay SDL's: plain ones are its fast blit, and small tinted ones (glyphs)
    // cost less tinted on the way than a cached copy each.
    if (w == src.w && h == src.h && (!tinted || static_cast<long>(w) * h < kMinCachedTintedArea)) return false;
    if (w <= 0 || h <= 0) return true;
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    if (bytes > copyCacheLimit_ / 2) return false;
    CopyKey key{texture.id_, src.x, src.y, src.w, src.h, w, h,
                (uint32_t(mod[0]) << 24) | (uint32_t(mod[1]) << 16) | (uint32_t(mod[2]) << 8) | mod[3]};
    auto it = copyCache_.find(key);
    if (it == copyCache_.end()) {
        if (!MakeCopyRoom(bytes)) return false;
        SDL_Texture* copy = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!copy) return false;
        // The copy holds what the scaled, tinted copy would blend (up to filtering): SDL
        // stretches it once without blending into the cached texture.
        SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, copy);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);  // writes every pixel: no clearing first
        int rc = SDL_RenderCopy(renderer_, t, &src, nullptr);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        if (rc == 0 && tinted) {
            // SDL's tinted stretch is its slowest copy: stretch plainly, then tint in place.
            std::unique_ptr<uint8_t[]> px(new uint8_t[bytes]);  // read over at once: no clearing first
            rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, px.get(), w * 4);
            if (rc == 0) {
                for (size_t i = 0; i < bytes; i += 4)
                    for (int k = 0; k < 4; ++k) px[i + k] = static_cast<uint8_t>((px[i + k] * mod[k] + 127) / 255);
                rc = SDL_UpdateTexture(copy, nullptr, px.get(), w * 4);
            }
        }
        SDL_SetRenderTarget(renderer_, previous);
        ApplyClip();
        if (rc != 0) {
            SDL_DestroyTexture(copy);
            return false;
        }
        // An opaque copy replaces what is under it: no blending needed.
        SDL_SetTextureBlendMode(copy, texture.Opaque() && mod[3] == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        it = copyCache_.emplace(key, CopyEntry{copy, bytes, 0}).first;
        copyCacheUsed_ += bytes;
        ++stats_.cacheMisses;
    }
    it->second.lastUse = ++copyUse_;
    it->second.frame = frameIndex_;
    SDL_Rect r{static_cast<int>(d.x), static_cast<int>(d.y), w, h};
    if (SDL_RenderCopy(renderer_, it->second.texture, nullptr, &r) != 0) return false;
    ++stats_.drawCalls;
    ++stats_.cachedCopies;
    return true;
}


}  // namespace engine::gfx
