#include "engine/gfx/Renderer.h"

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

uint8_t ToByte(float f) { return static_cast<uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); }

void SetError(std::string* error, const std::string& message) {
    if (error) *error = message;
}

SDL_Rect ToSdl(const Rect& r) {
    int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    int x1 = static_cast<int>(std::lround(r.x + r.width)), y1 = static_cast<int>(std::lround(r.y + r.height));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

// ---------------------------------------------------------------- Bitmap

uint32_t Bitmap::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void Bitmap::Set(int x, int y, uint32_t rgba) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
    p[0] = uint8_t(rgba >> 24); p[1] = uint8_t(rgba >> 16); p[2] = uint8_t(rgba >> 8); p[3] = uint8_t(rgba);
}

bool Bitmap::SavePNG(const std::string& path, std::string* error) const {
    if (Empty()) { SetError(error, "cannot save an empty picture to " + path); return false; }
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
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
std::atomic<uint64_t> g_nextTextureId{1};
}

Texture::Texture(SDL_Texture* t, int w, int h, TextureKind kind, std::shared_ptr<const bool> alive)
    : texture_(t), id_(g_nextTextureId++), width_(w), height_(h), kind_(kind), rendererAlive_(std::move(alive)) {}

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
    if (texture_ && rendererAlive_ && *rendererAlive_) SDL_DestroyTexture(texture_);
}

bool Texture::Update(int x, int y, int w, int h, const void* rgba, int pitch) {
    SDL_Texture* t = Native();
    if (!t || !rgba || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > width_ || y + h > height_) return false;
    SDL_Rect r{x, y, w, h};
    if (SDL_UpdateTexture(t, &r, rgba, pitch > 0 ? pitch : w * 4) != 0) return false;
    id_ = g_nextTextureId++;  // new pixels: copies made from the old ones no longer apply
    if (x == 0 && y == 0 && w == width_ && h == height_) Inspect(static_cast<const uint8_t*>(rgba), pitch > 0 ? pitch : w * 4);
    else opaque_ = uniform_ = false;
    return true;
}

void Texture::SetSmooth(bool smooth) {
    if (SDL_Texture* t = Native()) SDL_SetTextureScaleMode(t, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

// ---------------------------------------------------------------- Renderer

std::unique_ptr<Renderer> Renderer::CreateWindowed(const WindowOptions& options, std::string* error) {
    std::unique_ptr<Renderer> r(new Renderer());
    r->backend_ = Backend::Window;
    r->width_ = options.width;
    r->height_ = options.height;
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
    if (!r->renderer_) r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!r->renderer_) {
        SetError(error, std::string("cannot create a renderer for the window: ") + SDL_GetError());
        return nullptr;
    }
    SDL_RenderSetLogicalSize(r->renderer_, options.width, options.height);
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
    TrimCopyCache(0);
    *alive_ = false;
    targets_.clear();
    currentTarget_.reset();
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
    return t && t->Native() && t->rendererAlive_ == alive_;
}

TexturePtr Renderer::CreateTexture(int width, int height, const void* rgba, int pitch, TextureKind kind) {
    if (width <= 0 || height <= 0) {
        log::Error("renderer: cannot create a {}x{} texture", width, height);
        return nullptr;
    }
    int access = kind == TextureKind::Target ? SDL_TEXTUREACCESS_TARGET
               : kind == TextureKind::Streaming ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC;
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, access, width, height);
    if (!t) {
        log::Error("renderer: cannot create a {}x{} texture: {}", width, height, SDL_GetError());
        return nullptr;
    }
    auto tex = Wrap(t, width, height, kind);
    if (rgba) tex->Update(0, 0, width, height, rgba, pitch);
    else if (kind != TextureKind::Target) {
        std::vector<uint8_t> zero(static_cast<size_t>(width) * height * 4, 0);
        tex->Update(0, 0, width, height, zero.data());
    }
    return tex;
}

TexturePtr Renderer::CreateTextureFromSurface(SDL_Surface* surface) {
    if (!surface) return nullptr;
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
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_SetRenderTarget(renderer_, tex->Native());
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_SetRenderTarget(renderer_, previous);
    ApplyClip();
    return tex;
}

void Renderer::BeginFrame(Color clear) {
    targets_.clear();
    currentTarget_.reset();
    SDL_SetRenderTarget(renderer_, nullptr);
    clips_.clear();
    ApplyClip();
    stats_ = {};
    ++frameIndex_;
    SDL_SetRenderDrawColor(renderer_, ToByte(clear.r), ToByte(clear.g), ToByte(clear.b), ToByte(clear.a));
    SDL_RenderClear(renderer_);
}

void Renderer::EndFrame() {
    if (!targets_.empty()) {
        log::Warning("renderer: frame ended with {} render target(s) still pushed", targets_.size());
        while (!targets_.empty()) PopTarget();
    }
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
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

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
            if (RectPair(a, b, dest, uv, c) && CopyRect(t, texture, dest, uv, c)) {
                ++i;
                continue;
            }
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

namespace {
constexpr long kMinCachedTintedArea = 128 * 128;
}

// SDL's software renderer places a copy at the truncated position and size of its float
// rectangle; the same numbers are used here, so a cached copy lands on the same pixels.
bool Renderer::FastCopy(SDL_Texture* t, const Texture& texture, const SDL_Rect& src, const SDL_FRect& d, const uint8_t mod[4]) {
    float scaleX = 1, scaleY = 1;
    SDL_RenderGetScale(renderer_, &scaleX, &scaleY);
    if (scaleX != 1 || scaleY != 1) return false;  // a scaled window: SDL stretches every copy anyway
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
        SDL_Texture* copy = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
        if (!copy) return false;
        // The copy holds exactly what the scaled, tinted copy would blend: SDL draws it once
        // without blending into the cached texture.
        SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
        SDL_SetRenderTarget(renderer_, copy);
        SDL_RenderSetClipRect(renderer_, nullptr);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
        SDL_RenderClear(renderer_);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(t, mod[0], mod[1], mod[2]);
        SDL_SetTextureAlphaMod(t, mod[3]);
        int rc = SDL_RenderCopy(renderer_, t, &src, nullptr);
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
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
    SDL_Rect r{static_cast<int>(d.x), static_cast<int>(d.y), w, h};
    if (SDL_RenderCopy(renderer_, it->second.texture, nullptr, &r) != 0) return false;
    ++stats_.drawCalls;
    ++stats_.cachedCopies;
    if (copyCacheUsed_ > copyCacheLimit_) {
        SDL_Texture* keep = it->second.texture;
        it->second.lastUse = ~0ull;  // the copy just drawn stays
        TrimCopyCache(copyCacheLimit_);
        for (auto& [k, e] : copyCache_)
            if (e.texture == keep) e.lastUse = copyUse_;
    }
    return true;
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

void Renderer::FillRect(const Rect& rect, Color color) {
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
    Rect s = (source.width > 0 && source.height > 0) ? source : Rect{0, 0, w, h};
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
    if (!clips_.empty()) r = Rect::Intersect(clips_.back(), rect);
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
    targets_.push_back({currentTarget_, clips_});
    currentTarget_ = target;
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
    TargetState outer = std::move(targets_.back());
    targets_.pop_back();
    currentTarget_ = outer.texture;
    clips_ = std::move(outer.clips);
    SDL_SetRenderTarget(renderer_, currentTarget_ ? currentTarget_->Native() : nullptr);
    ApplyClip();
}

Vector2 Renderer::TargetSize() const {
    if (currentTarget_) return currentTarget_->Size();
    return {static_cast<float>(width_), static_cast<float>(height_)};
}

Bitmap Renderer::ReadPixels() {
    SDL_RenderFlush(renderer_);
    int w = 0, h = 0;
    if (currentTarget_) {
        w = currentTarget_->Width();
        h = currentTarget_->Height();
    } else if (backend_ == Backend::Offscreen) {
        w = width_;
        h = height_;
    } else {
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
        for (int y = 0; y < h; ++y)
            std::memcpy(&out.pixels[static_cast<size_t>(y) * w * 4], static_cast<uint8_t*>(surface_->pixels) + y * surface_->pitch,
                        static_cast<size_t>(w) * 4);
        SDL_UnlockSurface(surface_);
    } else if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.pixels.data(), w * 4) != 0) {
        log::Error("renderer: reading pixels failed: {}", SDL_GetError());
    }
    if (clipped) SDL_RenderSetClipRect(renderer_, &savedClip);
    return out;
}

bool Renderer::SavePNG(const std::string& path, std::string* error) {
    return ReadPixels().SavePNG(path, error);
}

}  // namespace engine::gfx
