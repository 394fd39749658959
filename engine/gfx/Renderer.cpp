/*
 * Draws through SDL's 2D renderer into a window or into an RGBA surface in memory, and holds the
 * bitmaps and textures used with it. Rectangles and pictures become four vertices and six indices
 * that go to DrawGeometry. Clips and render targets are stacks: a push saves the outer state, and
 * a pop restores it and hands it to SDL again. BeginFrame empties both stacks, so pushes do not
 * carry over into the next frame. Textures share an alive flag with their renderer, which tells
 * them whether their SDL handle still exists.
 */
#include "engine/gfx/Renderer.h"
#include "engine/gfx/RendererParts.h"

#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace engine::gfx {
namespace {

void SetError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

SDL_Rect ToSdl(const Rect& r) {
    PixelRect p = RoundedPixels(r);
    return {p.x, p.y, p.w, p.h};
}

}  // namespace

// ---------------------------------------------------------------- Bitmap

uint32_t Bitmap::At(int x, int y) const {
    // Outside the picture the result is 0, transparent black. Inside, the bytes are packed red
    // first: 255, 128, 0, 255 gives 0xFF8000FF.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void Bitmap::Set(int x, int y, uint32_t rgba) {
    // Writes outside the picture are dropped. The value is unpacked in the order At packs it, so a
    // colour read with At can be stored unchanged.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = uint8_t(rgba >> 24); p[1] = uint8_t(rgba >> 16); p[2] = uint8_t(rgba >> 8); p[3] = uint8_t(rgba);
}

bool Bitmap::SavePNG(const std::string& path, std::string* error) const {
    if (Empty()) { SetError(error, "cannot save an empty picture to " + path); return false; }
    std::error_code ec;
    // A bare file name has no parent, so no folder is made. An error while creating folders is not
    // reported here; it shows when the file itself cannot be written.
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // The surface borrows the pixels without copying them, and freeing it leaves them alone. The
    // const_cast is there only because SDL takes a non-const pointer.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels.data()), width, height, 32,
                                                        width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) { SetError(error, std::string("cannot wrap pixels: ") + SDL_GetError()); return false; }
    int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) { SetError(error, "cannot write " + path + ": " + IMG_GetError()); return false; }
    return true;
}

// ---------------------------------------------------------------- Texture

namespace {
// One counter serves the textures of every renderer, so an id stands for one texture with one set
// of pixels. It is atomic, so ids stay distinct across threads, and 0 is not handed out.
std::atomic<uint64_t> g_nextTextureId{1};
}

Texture::Texture(SDL_Texture* t, int w, int h, TextureKind kind, std::shared_ptr<const bool> alive)
    : texture_(t), id_(g_nextTextureId++), width_(w), height_(h), kind_(kind), rendererAlive_(std::move(alive)) {}

// Scans for two properties: every alpha is 255, and every pixel equals the first. It stops after
// the row in which both have failed. The first pixel is stored either way, so uniformColor_ means
// something only while uniform_ is true. A red pixel beside a blue one, both with alpha 255, gives
// opaque but not uniform. At least one pixel is required.
void Texture::Inspect(const uint8_t* rgba, int pitch) {
    const uint8_t* first = rgba;
    uint32_t c0 = (uint32_t(first[0]) << 24) | (uint32_t(first[1]) << 16) | (uint32_t(first[2]) << 8) | first[3];
    bool opaque = true, uniform = true;
    for (int y = 0; y < height_ && (opaque || uniform); ++y) {
        const uint8_t* p = rgba + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < width_; ++x, p += 4) {
            opaque = opaque && p[3] == 255;
            uniform = uniform && std::memcmp(p, first, 4) == 0;
        }
    }
    opaque_ = opaque;
    uniform_ = uniform;
    uniformColor_ = c0;
}

Texture::~Texture() {
    // Destroying the SDL renderer also frees its textures, so a texture that outlives it must not
    // free the handle a second time.
    if (texture_ && rendererAlive_ && *rendererAlive_) SDL_DestroyTexture(texture_);
}

bool Texture::Update(int x, int y, int w, int h, const void* rgba, int pitch) {
    SDL_Texture* t = Native();
    // A rectangle that reaches outside is refused whole, not cut: with a width of 100, x = 90 and
    // w = 20 end at 110, and nothing is written.
    if (!t || !rgba || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width_ || y + h > height_) return false;
    SDL_Rect r{x, y, w, h};
    // A pitch of 0 or less means tightly packed rows of w * 4 bytes.
    if (SDL_UpdateTexture(t, &r, rgba, pitch > 0 ? pitch : w * 4) != 0) return false;
    id_ = g_nextTextureId++;  // new pixels: copies made from the old ones no longer apply
    // Only a full replacement shows every pixel. After a partial update the rest is unknown, so
    // both properties are given up rather than kept from the old pixels.
    if (x == 0 && y == 0 && w == width_ && h == height_) Inspect(static_cast<const uint8_t*>(rgba), pitch > 0 ? pitch : w * 4);
    else opaque_ = uniform_ = false;
    return true;
}

void Texture::SetSmooth(bool smooth) {
    if (SDL_Texture* t = Native()) SDL_SetTextureScaleMode(t, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

// ---------------------------------------------------------------- Renderer

std::unique_ptr<Renderer> Renderer::CreateWindowed(const WindowOptions& options, std::string* error) {
    // Each early return below destroys this object, and the destructor frees only the handles that
    // were already made.
    std::unique_ptr<Renderer> r(new Renderer());
    r->backend_ = Backend::Window;
    r->width_ = options.width;
    r->height_ = options.height;
    // Video is started only if nobody has done so yet, and ownsVideo_ makes the destructor stop it
    // only in that case.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            SetError(error, std::string("cannot start SDL video: ") + SDL_GetError());
            return nullptr;
        }
        r->ownsVideo_ = true;
    }
    // Fit the portrait canvas into the usable screen area, never larger than 1:1.
    int winW = options.width, winH = options.height;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // The tighter side decides. A 750x1334 canvas on a usable area of 1440x900 gives 1.824 for
        // the width and about 0.621 for the height, so the window is 465 wide and about 828 high.
        // If the area cannot be read, the window gets the canvas size.
        double scale = std::min({1.0, usable.w * 0.95 / options.width, usable.h * 0.92 / options.height});
        winW = std::max(1, static_cast<int>(options.width * scale));
        winH = std::max(1, static_cast<int>(options.height * scale));
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    r->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, winW, winH,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!r->window_) {
        SetError(error, std::string("cannot open the window: ") + SDL_GetError());
        return nullptr;
    }
    if (!options.software) {
        Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
        if (options.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
        r->renderer_ = SDL_CreateRenderer(r->window_, -1, flags);
    }
    // Reached when software drawing was asked for and also when the accelerated renderer could not
    // be created.
    if (!r->renderer_) r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!r->renderer_) {
        SetError(error, std::string("cannot create a renderer for the window: ") + SDL_GetError());
        return nullptr;
    }
    // Drawing stays in canvas units at any window size; SDL scales the result and keeps the aspect
    // ratio.
    SDL_RenderSetLogicalSize(r->renderer_, options.width, options.height);
    // The driver itself is asked, because the fallback above may have chosen software without the
    // option. CreateTexture picks its access mode by this flag.
    r->software_ = r->DriverName() == "software";
    SDL_SetRenderDrawBlendMode(r->renderer_, SDL_BLENDMODE_BLEND);
    log::Info("renderer: window {}x{} (canvas {}x{}), driver {}", winW, winH, options.width, options.height, r->DriverName());
    return r;
}

std::unique_ptr<Renderer> Renderer::CreateOffscreen(int width, int height, std::string* error) {
    if (width <= 0 || height <= 0) {
        SetError(error, "offscreen size must be positive, got " + std::to_string(width) + "x" + std::to_string(height));
        return nullptr;
    }
    std::unique_ptr<Renderer> r(new Renderer());
    r->backend_ = Backend::Offscreen;
    r->width_ = width;
    r->height_ = height;
    r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!r->surface_) {
        SetError(error, std::string("cannot create the offscreen surface: ") + SDL_GetError());
        return nullptr;
    }
    // This renderer draws directly into surface_, so the surface has to outlive it, and ReadPixels
    // can copy from there.
    r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
    if (!r->renderer_) {
        SetError(error, std::string("cannot create the software renderer: ") + SDL_GetError());
        return nullptr;
    }
    r->software_ = true;
    SDL_SetRenderDrawBlendMode(r->renderer_, SDL_BLENDMODE_BLEND);
    return r;
}

Renderer::~Renderer() {
    // The copy cache is trimmed while the alive flag is still true, since a texture released after
    // that no longer frees its own handle.
    TrimCopyCache(0);
    *alive_ = false;
    targets_.clear();
    currentTarget_.reset();
    // The renderer goes before the surface or window it draws on, and SDL video is stopped last.
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string Renderer::DriverName() const {
    SDL_RendererInfo info;
    if (renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name) return info.name;
    return "unknown";
}

TexturePtr Renderer::Wrap(SDL_Texture* t, int w, int h, TextureKind kind) {
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return TexturePtr(new Texture(t, w, h, kind, alive_));
}

bool Renderer::Usable(const Texture* t) const {
    // The flag pointer doubles as the renderer's identity: a texture from another renderer carries
    // a different one and is refused, even while that renderer lives.
    return t && t->Native() && t->rendererAlive_ == alive_;
}

TexturePtr Renderer::CreateTexture(int width, int height, const void* rgba, int pitch, TextureKind kind) {
    if (width <= 0 || height <= 0) {
        log::Error("renderer: cannot create a {}x{} texture", width, height);
        return nullptr;
    }
    // On the software renderer every texture that is not a target is a streaming one: its pixels
    // can then be read where they are (the fast paths stretch them straight into the output).
    int access = kind == TextureKind::Target ? SDL_TEXTUREACCESS_TARGET
               : kind == TextureKind::Streaming || software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC;
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, access, width, height);
    if (!t) {
        log::Error("renderer: cannot create a {}x{} texture: {}", width, height, SDL_GetError());
        return nullptr;
    }
    auto tex = Wrap(t, width, height, kind);
    if (rgba) {
        // Covering the full size, this also sets the opaque and uniform flags.
        tex->Update(0, 0, width, height, rgba, pitch);
    } else if (kind != TextureKind::Target) {
        // Blank: cleared where it lies when it can be (a software texture), else from a buffer.
        void* pixels = nullptr;
        int rowBytes = 0;
        if (software_ && SDL_LockTexture(t, nullptr, &pixels, &rowBytes) == 0) {
            for (int y = 0; y < height; ++y) std::memset(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * rowBytes, 0, static_cast<size_t>(width) * 4);
            SDL_UnlockTexture(t);
            // Locking bypasses Update, so the flags are set by hand to what a scan of all-zero
            // pixels would find.
            tex->opaque_ = false;
            tex->uniform_ = true;
            tex->uniformColor_ = 0;
        } else {
            std::vector<uint8_t> zero(static_cast<size_t>(width) * height * 4, 0);
            tex->Update(0, 0, width, height, zero.data());
        }
    }
    return tex;
}

TexturePtr Renderer::CreateTextureFromSurface(SDL_Surface* surface) {
    if (!surface) return nullptr;
    // Converting first gives CreateTexture the one layout it uploads. The caller keeps its
    // surface; only the converted copy is freed here.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!converted) {
        log::Error("renderer: cannot convert a surface: {}", SDL_GetError());
        return nullptr;
    }
    TexturePtr tex;
    if (SDL_MUSTLOCK(converted)) SDL_LockSurface(converted);
    tex = CreateTexture(converted->w, converted->h, converted->pixels, converted->pitch);
    if (SDL_MUSTLOCK(converted)) SDL_UnlockSurface(converted);
    SDL_FreeSurface(converted);
    return tex;
}

TexturePtr Renderer::CreateRenderTarget(int width, int height) {
    auto tex = CreateTexture(width, height, nullptr, 0, TextureKind::Target);
    if (!tex) return nullptr;
    // The new target is cleared to transparent, since its contents are undefined. The previous
    // target is then put back, which allows a call in the middle of a frame. Switching targets
    // disturbs SDL's clip, so that is applied again too.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, tex->Native());
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_SetRenderTarget(renderer_, previous);
    ApplyClip();
    return tex;
}

void Renderer::BeginFrame(Color clear) {
    // Whatever the last frame left pushed is dropped, and drawing returns to the main output. The
    // clip is applied after the target switch because the switch would change it.
    targets_.clear();
    currentTarget_.reset();
    SDL_SetRenderTarget(renderer_, nullptr);
    clips_.clear();
    ApplyClip();
    stats_ = {};
    ++frameIndex_;
    AgeCopyCache();
    SDL_SetRenderDrawColor(renderer_, ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), ToByte(clear.a));
    SDL_RenderClear(renderer_);
}

void Renderer::EndFrame() {
    // Targets still pushed are popped so that the frame ends on the main output. Each PopTarget
    // removes one entry, so the loop ends.
    if (!targets_.empty()) {
        log::Warning("renderer: frame ended with {} render target(s) still pushed", targets_.size());
        while (!targets_.empty()) PopTarget();
    }
    // Offscreen there is nothing to present; the flush runs SDL's queued commands so that the
    // surface holds the finished frame.
    if (backend_ == Backend::Window) SDL_RenderPresent(renderer_);
    else SDL_RenderFlush(renderer_);
}

void Renderer::Clear(Color color) {
    SDL_SetRenderDrawColor(renderer_, ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
    if (clips_.empty()) {
        SDL_RenderClear(renderer_);
        return;
    }
    // SDL_RenderClear ignores the clip rectangle; overwrite only the clipped area.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_Rect r = ToSdl(clips_.back());
    SDL_RenderFillRect(renderer_, &r);
    // Blending was off so that the colour replaces the old pixels, alpha included; blended, a
    // clear to alpha 0 would leave them as they were. Blend mode is the state set at creation, so
    // it is put back.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}


void Renderer::FillRect(const Rect& rect, Color color) {
    // Corners run clockwise from the top left, and triangles 0-1-2 and 0-2-3 share the diagonal. A
    // rectangle at (10, 20) of size 30x40 has the corners (10, 20), (40, 20), (40, 60) and (10,
    // 60).
    Vertex v[4] = {
        {{rect.x, rect.y}, color, {0, 0}},
        {{rect.x + rect.width, rect.y}, color, {1, 0}},
        {{rect.x + rect.width, rect.y + rect.height}, color, {1, 1}},
        {{rect.x, rect.y + rect.height}, color, {0, 1}},
    };
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    DrawGeometry(nullptr, v, idx);
}

void Renderer::DrawTexture(const Texture& texture, const Rect& dest, Color tint, const Rect& source) {
    float w = static_cast<float>(texture.Width()), h = static_cast<float>(texture.Height());
    // A source without a positive width and height stands for the whole texture.
    Rect s = (source.width > 0 && source.height > 0) ? source : Rect{0, 0, w, h};
    // Source pixels become texture coordinates: x = 64 and width 64 in a texture 256 wide give u
    // from 0.25 to 0.5.
    float u0 = s.x / w, v0 = s.y / h, u1 = (s.x + s.width) / w, v1 = (s.y + s.height) / h;
    Vertex v[4] = {
        {{dest.x, dest.y}, tint, {u0, v0}},
        {{dest.x + dest.width, dest.y}, tint, {u1, v0}},
        {{dest.x + dest.width, dest.y + dest.height}, tint, {u1, v1}},
        {{dest.x, dest.y + dest.height}, tint, {u0, v1}},
    };
    static const int idx[6] = {0, 1, 2, 0, 2, 3};
    DrawGeometry(&texture, v, idx);
}

void Renderer::PushClip(const Rect& rect) {
    Rect r = rect;
    // Intersecting with the enclosing clip means that a nested clip can narrow the drawing area
    // but not widen it.
    if (!clips_.empty()) r = Rect::Intersect(clips_.back(), rect);
    // A negative size becomes an empty clip, which is still pushed so that the matching PopClip
    // removes the right entry.
    if (r.width < 0) r.width = 0;
    if (r.height < 0) r.height = 0;
    clips_.push_back(r);
    ApplyClip();
}

void Renderer::PopClip() {
    if (clips_.empty()) {
        log::Warning("renderer: PopClip without a matching PushClip");
        return;
    }
    clips_.pop_back();
    ApplyClip();
}

Rect Renderer::CurrentClip() const {
    // With no clip the answer is the full current target, so inside PushTarget it is the texture's
    // size and not the canvas.
    if (!clips_.empty()) return clips_.back();
    Vector2 s = TargetSize();
    return {0, 0, s.x, s.y};
}

void Renderer::ApplyClip() {
    if (clips_.empty()) {
        SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    SDL_Rect r = ToSdl(clips_.back());
    if (r.w <= 0 || r.h <= 0) {
        // SDL treats an empty rectangle as "no clip"; drawing is skipped in DrawGeometry instead.
        SDL_Rect none{0, 0, 1, 1};
        // Clipping stays enabled this way, and a draw call that still reached SDL could touch no
        // more than the top left pixel.
        SDL_RenderSetClipRect(renderer_, &none);
        return;
    }
    SDL_RenderSetClipRect(renderer_, &r);
}

void Renderer::PushTarget(const TexturePtr& target) {
    if (!target || target->Kind() != TextureKind::Target || !Usable(target.get())) {
        log::Error("renderer: PushTarget needs a texture made with CreateRenderTarget");
        // Keep the stack balanced so the matching PopTarget restores the same state.
        targets_.push_back({currentTarget_, clips_});
        return;
    }
    // The outer clips are saved with the target and then cleared, because they are in the outer
    // target's coordinates and would cut the wrong area here.
    targets_.push_back({currentTarget_, clips_});
    currentTarget_ = target;
    // Blending onto a transparent target leaves colours already multiplied by alpha: red with
    // alpha 128 is stored as 128, 0, 0, 128. The mark records this, since blending it as a plain
    // picture would apply alpha twice.
    target->premultiplied_ = true;
    clips_.clear();
    SDL_SetRenderTarget(renderer_, target->Native());
    ApplyClip();
}

void Renderer::PopTarget() {
    if (targets_.empty()) {
        log::Warning("renderer: PopTarget without a matching PushTarget");
        return;
    }
    // The state is moved out before pop_back destroys its entry. After a refused push it equals
    // the current state, so restoring it changes nothing.
    TargetState outer = std::move(targets_.back());
    targets_.pop_back();
    currentTarget_ = outer.texture;
    clips_ = std::move(outer.clips);
    // A null target means the window or the offscreen surface. The clip has to follow the switch,
    // as in PushTarget.
    SDL_SetRenderTarget(renderer_, currentTarget_ ? currentTarget_->Native() : nullptr);
    ApplyClip();
}

Vector2 Renderer::TargetSize() const {
    if (currentTarget_) return currentTarget_->Size();
    return {static_cast<float>(width_), static_cast<float>(height_)};
}

Bitmap Renderer::ReadPixels() {
    // SDL queues draw commands; without the flush, the direct copy from the surface could miss the
    // latest ones.
    SDL_RenderFlush(renderer_);
    int w = 0, h = 0;
    if (currentTarget_) {
        w = currentTarget_->Width();
        h = currentTarget_->Height();
    } else if (backend_ == Backend::Offscreen) {
        w = width_;
        h = height_;
    } else {
        // This is the real output size in pixels, so a picture of a resized or high-DPI window can
        // differ from the canvas size.
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    }
    Bitmap out(w, h);
    // Read the whole target, unaffected by the clip rectangle and the logical scaling.
    SDL_Rect savedClip;
    bool clipped = SDL_RenderIsClipEnabled(renderer_);
    if (clipped) SDL_RenderGetClipRect(renderer_, &savedClip);
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (backend_ == Backend::Offscreen && !currentTarget_) {
        SDL_LockSurface(surface_);
        // The surface may pad its rows, so each is copied by pitch into the unpadded bitmap.
        for (int y = 0; y < h; ++y)
            std::memcpy(&out.pixels[static_cast<size_t>(y) * w * 4], static_cast<uint8_t*>(surface_->pixels) + y * surface_->pitch,
                        static_cast<size_t>(w) * 4);
        SDL_UnlockSurface(surface_);
    } else if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.pixels.data(), w * 4) != 0) {
        // After a failed read the caller still gets a bitmap of the full size; the failure shows
        // only in the log.
        log::Error("renderer: reading pixels failed: {}", SDL_GetError());
    }
    if (clipped) SDL_RenderSetClipRect(renderer_, &savedClip);
    return out;
}

bool Renderer::SavePNG(const std::string& path, std::string* error) {
    // Saves whichever target is current, so between PushTarget and PopTarget it writes that
    // texture and not the frame.
    return ReadPixels().SavePNG(path, error);
}

}  // namespace engine::gfx
