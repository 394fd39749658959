#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererParts.h"

#include "engine/base/Log.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace engine::gfx {

namespace {
constexpr long kMinCachedTintedArea = 128 * 128;
constexpr size_t kLargestCachedShare = 4;  // no one copy takes more than a quarter of the budget
constexpr uint64_t kCopyKeptFrames = 120;  // a copy no frame used for this long is dropped
}  // namespace

bool Renderer::CopyRect(SDL_Texture* t, const Texture* texture, const Rect& dest, const Rect& uv, Color c) {
    auto byte = [](float f) { return ToByte(f); };
    if (!t) {
        // A plain rectangle is a fill (placed as SDL places a float rectangle: truncated, at
        // least a pixel wide and high).
        if (FastPaths()) {
            const uint8_t rgba[4] = {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
            return FastFill({static_cast<int>(dest.x), static_cast<int>(dest.y), std::max(static_cast<int>(dest.width), 1),
                             std::max(static_cast<int>(dest.height), 1)},
                            rgba);
        }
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
    if (!on) {
        TrimCopyCache(0);
        copyAsked_.clear();
    }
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
        copyCacheUsed_ -= oldest->second.bytes;
        copyCache_.erase(oldest);
    }
}

bool Renderer::MakeCopyRoom(size_t bytes) {
    while (copyCacheUsed_ + bytes > copyCacheLimit_) {
        auto oldest = copyCache_.end();
        for (auto it = copyCache_.begin(); it != copyCache_.end(); ++it)
            if (it->second.frame + 1 < frameIndex_ && (oldest == copyCache_.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        if (oldest == copyCache_.end()) return false;
        copyCacheUsed_ -= oldest->second.bytes;
        copyCache_.erase(oldest);
    }
    return true;
}

void Renderer::AgeCopyCache() {
    // Once a second or so: what the frames no longer draw goes, and so do the notes of what was
    // asked for.
    if (frameIndex_ % 30 != 0) return;
    for (auto it = copyCache_.begin(); it != copyCache_.end();) {
        if (it->second.frame + kCopyKeptFrames < frameIndex_) {
            copyCacheUsed_ -= it->second.bytes;
            it = copyCache_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = copyAsked_.begin(); it != copyAsked_.end();) it = it->second + 1 < frameIndex_ ? copyAsked_.erase(it) : std::next(it);
}

bool Renderer::DirectTarget(PixelTarget& out) {
    if (backend_ != Backend::Offscreen || currentTarget_ || !surface_ || !FastPaths()) return false;
    SDL_RenderFlush(renderer_);  // what SDL still holds queued lands first
    out.pixels = static_cast<uint8_t*>(surface_->pixels);
    out.pitch = surface_->pitch;
    const PixelRect whole{0, 0, surface_->w, surface_->h};
    out.clip = clips_.empty() ? whole : PixelRect::Intersect(whole, RoundedPixels(clips_.back()));
    return true;
}

bool Renderer::FastFill(const PixelRect& rect, const uint8_t rgba[4]) {
    if (rect.Empty() || rgba[3] == 0) return true;  // nothing shows
    PixelTarget target;
    if (DirectTarget(target)) {
        BlendFill(target, PixelRect::Intersect(rect, target.clip), rgba);
        ++stats_.drawCalls;
        return true;
    }
    SDL_SetRenderDrawColor(renderer_, rgba[0], rgba[1], rgba[2], rgba[3]);
    SDL_Rect r{rect.x, rect.y, rect.w, rect.h};
    if (SDL_RenderFillRect(renderer_, &r) != 0) return false;
    ++stats_.drawCalls;
    return true;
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
        PixelRect r{static_cast<int>(d.x), static_cast<int>(d.y), static_cast<int>(d.w), static_cast<int>(d.h)};
        return FastFill(r, rgba);
    }
    const int w = static_cast<int>(d.w), h = static_cast<int>(d.h);
    const bool tinted = mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255;
    if (w <= 0 || h <= 0) return true;
    PixelTarget target;
    if (!DirectTarget(target)) return false;  // render targets: SDL draws them the plain way
    const PixelRect dest{static_cast<int>(d.x), static_cast<int>(d.y), w, h};
    const PixelRect shown = PixelRect::Intersect(dest, target.clip);
    if (shown.Empty()) return true;
    const bool opaque = texture.Opaque() && mod[3] == 255;
    // Unscaled copies are blended from the texture's own pixels: plain ones as they are, and
    // small tinted ones (glyphs) tinted on the way, which costs less than a cached copy each.
    if (w == src.w && h == src.h && (!tinted || static_cast<long>(w) * h < kMinCachedTintedArea)) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
        const uint8_t* from = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(src.y + shown.y - dest.y) * pitch +
                              static_cast<size_t>(src.x + shown.x - dest.x) * 4;
        if (!tinted) {
            BlendCopy(target, shown, from, pitch, opaque);
        } else {
            scratchRow_.resize(static_cast<size_t>(shown.w) * 4);
            for (int y = 0; y < shown.h; ++y, from += pitch) {
                std::memcpy(scratchRow_.data(), from, scratchRow_.size());
                TintPixels(scratchRow_.data(), static_cast<size_t>(shown.w), mod);
                BlendCopy(target, {shown.x, shown.y + y, shown.w, 1}, scratchRow_.data(), 0, opaque);
            }
        }
        SDL_UnlockTexture(t);
        ++stats_.drawCalls;
        return true;
    }
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    CopyKey key{texture.id_, src.x, src.y, src.w, src.h, w, h,
                (uint32_t(mod[0]) << 24) | (uint32_t(mod[1]) << 16) | (uint32_t(mod[2]) << 8) | mod[3]};
    auto it = copyCache_.find(key);
    if (it == copyCache_.end()) {
        // Kept only when it pays: asked for in the frame before too (not a size or tint on its
        // way through an animation), not too large a share of the budget, and room for it
        // without dropping what the frame before used. Anything else is stretched straight
        // into the target.
        auto [asked, first] = copyAsked_.try_emplace(key, frameIndex_);
        const bool again = !first && asked->second + 1 == frameIndex_;
        asked->second = frameIndex_;
        if (!again || bytes > copyCacheLimit_ / kLargestCachedShare || !MakeCopyRoom(bytes)) {
            // The loop samples linearly; a nearest-sampled texture is left to SDL.
            SDL_ScaleMode mode = SDL_ScaleModeLinear;
            if (SDL_GetTextureScaleMode(t, &mode) != 0 || mode != SDL_ScaleModeLinear) return false;
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(t, nullptr, &pixels, &pitch) != 0) return false;
            const uint8_t* from = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(src.y) * pitch + static_cast<size_t>(src.x) * 4;
            StretchBlend(target, dest, shown, from, pitch, src.w, src.h, mod, opaque);
            SDL_UnlockTexture(t);
            ++stats_.drawCalls;
            ++stats_.stretched;
            return true;
        }
        CopyEntry entry;
        if (!MakeCopy(t, src, w, h, mod, entry.pixels)) return false;
        // An opaque copy replaces what is under it: no blending needed.
        entry.opaque = opaque;
        entry.bytes = bytes;
        it = copyCache_.emplace(key, std::move(entry)).first;
        copyCacheUsed_ += bytes;
        ++stats_.cacheMisses;
    }
    it->second.lastUse = ++copyUse_;
    it->second.frame = frameIndex_;
    const uint8_t* from = it->second.pixels.get() + (static_cast<size_t>(shown.y - dest.y) * w + (shown.x - dest.x)) * 4;
    BlendCopy(target, shown, from, w * 4, it->second.opaque);
    ++stats_.drawCalls;
    ++stats_.cachedCopies;
    return true;
}

// The copy holds what the scaled, tinted copy would blend (up to filtering), stretched by the
// renderer's own loop (linear sampling) or by SDL into a scratch target that is read back.
bool Renderer::MakeCopy(SDL_Texture* t, const SDL_Rect& src, int w, int h, const uint8_t mod[4], std::unique_ptr<uint8_t[]>& out) {
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    std::unique_ptr<uint8_t[]> px(new uint8_t[bytes]);  // written over at once: no clearing first
    SDL_ScaleMode mode = SDL_ScaleModeLinear;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_GetTextureScaleMode(t, &mode) == 0 && mode == SDL_ScaleModeLinear && SDL_LockTexture(t, nullptr, &pixels, &pitch) == 0) {
        const PixelTarget copy{px.get(), w * 4, {0, 0, w, h}};
        const uint8_t* from = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(src.y) * pitch + static_cast<size_t>(src.x) * 4;
        StretchBlend(copy, copy.clip, copy.clip, from, pitch, src.w, src.h, mod, true);  // "opaque": written as they are
        SDL_UnlockTexture(t);
        out = std::move(px);
        return true;
    }
    SDL_Texture* scratch = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!scratch) return false;
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, scratch);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);  // writes every pixel: no clearing first
    int rc = SDL_RenderCopy(renderer_, t, &src, nullptr);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    if (rc == 0) rc = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, px.get(), w * 4);
    SDL_SetRenderTarget(renderer_, previous);
    ApplyClip();
    SDL_DestroyTexture(scratch);
    if (rc != 0) return false;
    // SDL's tinted stretch is its slowest copy: stretch plainly, then tint here.
    if (mod[0] != 255 || mod[1] != 255 || mod[2] != 255 || mod[3] != 255) TintPixels(px.get(), bytes / 4, mod);
    out = std::move(px);
    return true;
}

}  // namespace engine::gfx
