#pragma once
// The drawing layer's one entry point.
//
// A Renderer draws into an SDL_Renderer: either a window (CreateWindowed: 750×1334 portrait by
// default, scaled to fit the screen with letterboxing, GPU renderer where available, software
// otherwise) or an offscreen RGBA surface (CreateOffscreen: software renderer, needs no video
// device at all, reads back pixels and saves PNGs). Both backends run exactly the same drawing
// code below; only creation and Present differ.
//
// Coordinates are pixels of the logical output (or of the current render target), origin at the
// top-left corner, y pointing down. The canvas converts its y-up space before submitting.
//
//   auto r = gfx::Renderer::CreateOffscreen(750, 1334, &error);
//   auto tex = r->CreateTexture(w, h, rgbaBytes);          // RGBA byte order, straight alpha
//   r->BeginFrame(Color{0.1f, 0.05f, 0.3f, 1});
//   r->PushClip({x, y, w, h});                              // intersected with the current clip
//   r->DrawGeometry(tex.get(), vertices, indices);          // SDL_RenderGeometry; tex may be null
//   r->PopClip();
//   r->PushTarget(targetTexture);                           // draw a subtree into a texture ...
//   ...                                                     // (clip stack starts empty there)
//   r->PopTarget();                                         // ... then draw the texture itself
//   r->EndFrame();                                          // presents a window; no-op offscreen
//   r->SavePNG("shot.png", &error);  Bitmap b = r->ReadPixels();
//
// Vertex colours multiply the texture (white glyph atlases and sprites are tinted this way).
// Textures use straight (non-premultiplied) alpha and SDL_BLENDMODE_BLEND. What is drawn into a
// render target over transparency comes out premultiplied; before such a target is drawn it is
// blended as premultiplied where the renderer can (GPU), or converted back to straight alpha
// once (software), so soft edges of a rendered figure do not darken.
// Textures are shared_ptr handles; one that outlives its Renderer becomes an inert handle
// (drawing it does nothing, destroying it is safe).
// Everything here runs on the main thread.
#include "engine/base/Math.h"

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
struct SDL_Surface;
struct SDL_Rect;
struct SDL_FRect;

namespace engine::gfx {

// One corner of a triangle: pixel position, colour (multiplies the texture), texture coordinate
// 0…1 (ignored without a texture).
struct Vertex {
    Vector2 position;
    Color color = Color::White();
    Vector2 uv;
};

// 8-bit RGBA pixels in memory order R, G, B, A; rows top to bottom, no padding.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
    bool Empty() const { return width <= 0 || height <= 0; }
    // Pixel at (x, y) as 0xRRGGBBAA; 0 outside.
    uint32_t At(int x, int y) const;
    Color ColorAt(int x, int y) const { return Color::FromRGBA32(At(x, y)); }
    void Set(int x, int y, uint32_t rgba);
    // Writes a PNG file (folders created); false with a message on failure.
    bool SavePNG(const std::string& path, std::string* error = nullptr) const;
};

class Renderer;
struct PixelTarget;
struct PixelRect;

enum class TextureKind { Static, Streaming, Target };

class Texture {
public:
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    Vector2 Size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
    TextureKind Kind() const { return kind_; }
    // Null once the renderer is gone.
    SDL_Texture* Native() const { return rendererAlive_ && *rendererAlive_ ? texture_ : nullptr; }

    // Replaces a sub-rectangle with RGBA bytes (pitch 0 = width * 4). False when out of bounds.
    bool Update(int x, int y, int w, int h, const void* rgba, int pitch = 0);
    // Linear (smooth) or nearest sampling when scaled; linear by default.
    void SetSmooth(bool smooth);
    // Every texel fully opaque (known for pixels given whole; false for render targets).
    bool Opaque() const { return opaque_; }
    // Every texel the same colour (a plain block, drawn as a fill); `UniformColor` is 0xRRGGBBAA.
    bool Uniform() const { return uniform_; }
    uint32_t UniformColor() const { return uniformColor_; }

private:
    friend class Renderer;
    Texture(SDL_Texture* t, int w, int h, TextureKind kind, std::shared_ptr<const bool> alive);
    // Learns whether the pixels are opaque or one colour (called with the whole texture's pixels).
    void Inspect(const uint8_t* rgba, int pitch);
    SDL_Texture* texture_ = nullptr;
    uint64_t id_ = 0;  // unique over the process, renewed when the pixels change (copy cache key)
    bool opaque_ = false, uniform_ = false;
    uint32_t uniformColor_ = 0;
    int width_ = 0, height_ = 0;
    TextureKind kind_ = TextureKind::Static;
    std::shared_ptr<const bool> rendererAlive_;  // false once the renderer (and its textures) is gone
    // A render target drawn into holds colour already multiplied by alpha (SDL's blending makes
    // it so); it is corrected before the target itself is drawn (see Renderer::PrepareTarget).
    bool premultiplied_ = false;
    bool premultipliedBlend_ = false;  // the renderer blends it as premultiplied (GPU renderers)
};

using TexturePtr = std::shared_ptr<Texture>;

struct WindowOptions {
    std::string title;
    int width = 750;    // logical (canvas) size
    int height = 1334;
    bool software = false;  // force the software renderer
    bool vsync = true;
};

struct FrameStats {
    int drawCalls = 0;   // draws made: calls into SDL and the software fast paths' own
    int triangles = 0;   // triangles submitted by callers
    int fills = 0;       // plain-colour copies drawn as fills (software)
    int cachedCopies = 0;  // scaled or tinted copies drawn from the copy cache (software)
    int cacheMisses = 0;   // copies the cache had to make first
    int stretched = 0;     // scaled or tinted copies stretched straight into the output (software)
    int rasterised = 0;    // triangles drawn by the renderer's own rasteriser (software)
};

class Renderer {
public:
    enum class Backend { Window, Offscreen };

    // A window scaled to fit the screen (the logical size keeps its aspect, letterboxed).
    // Null with a message when SDL video or the window cannot be created.
    static std::unique_ptr<Renderer> CreateWindowed(const WindowOptions& options, std::string* error = nullptr);
    // A software renderer on an RGBA surface of the given size; needs no video device.
    static std::unique_ptr<Renderer> CreateOffscreen(int width, int height, std::string* error = nullptr);

    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Backend GetBackend() const { return backend_; }
    // Logical output size (750×1334 for the game), independent of the window's real size.
    int Width() const { return width_; }
    int Height() const { return height_; }
    SDL_Renderer* Native() const { return renderer_; }
    SDL_Window* Window() const { return window_; }  // null offscreen
    // Name of the SDL render driver in use ("software", "opengl", ...).
    std::string DriverName() const;

    // --- textures ---
    // RGBA bytes (memory order R, G, B, A), straight alpha; pitch 0 = width * 4. Null on failure.
    TexturePtr CreateTexture(int width, int height, const void* rgba = nullptr, int pitch = 0,
                             TextureKind kind = TextureKind::Static);
    TexturePtr CreateTexture(const Bitmap& bitmap) { return CreateTexture(bitmap.width, bitmap.height, bitmap.pixels.data()); }
    // Any SDL surface (converted as needed); the surface stays the caller's.
    TexturePtr CreateTextureFromSurface(SDL_Surface* surface);
    // A texture that can be drawn into with PushTarget, cleared to transparent.
    TexturePtr CreateRenderTarget(int width, int height);

    // --- frame ---
    // Starts a frame: the main output becomes the target, the clip stack is emptied, the output
    // is cleared to `clear`.
    void BeginFrame(Color clear = Color::Black());
    // Ends the frame; a window is presented.
    void EndFrame();
    const FrameStats& Stats() const { return stats_; }
    // Counts BeginFrame calls (caches use it to keep what the current frame still needs).
    uint64_t FrameIndex() const { return frameIndex_; }
    // Clears the current target (inside the current clip rectangle when one is set).
    void Clear(Color color);

    // --- software fast paths ---
    // SDL's software renderer is slow at scaled, tinted or translucent copies and at translucent
    // fills. On it, drawing into the offscreen output, the renderer writes the pixels itself with
    // loops of its own (the same blending arithmetic as SDL's, several pixels at a time): a copy
    // of a one-colour texture becomes a fill; a scaled or tinted copy is stretched straight into
    // the output the first time, and when the next frame draws it again it is kept at the size
    // and tint it is drawn with and from then on only blended (a cache bounded by
    // `CopyCacheBytes`, no copy over a quarter of it; copies that no frame has drawn for about two
    // seconds are dropped). Inside render targets SDL draws. The canvas also skips what an opaque
    // element hides. Triangles that are no such copy (rotated sprites and text, fans, gradients)
    // are rasterised by the renderer itself with SDL's rules (the same pixels covered, nearest
    // texel, the same modulation and blending), a row's run at a time. The pictures stay the same
    // up to filtering. On by default; off draws every copy and triangle the plain way (reference
    // pictures, comparisons). GPU renderers never take these paths.
    void SetFastPaths(bool on);
    // On for the software renderer drawing 1:1 (a scaled software window stretches every copy).
    bool FastPaths() const;
    void SetCopyCacheBytes(size_t bytes);
    size_t CopyCacheBytes() const { return copyCacheLimit_; }
    size_t CopyCacheUsed() const { return copyCacheUsed_; }

    // --- drawing ---
    // Triangles by index (every 3 indices make one). `texture` may be null for plain colour.
    void DrawGeometry(const Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices);
    // Triangles without indices (every 3 vertices make one).
    void DrawGeometry(const Texture* texture, std::span<const Vertex> vertices);
    // A solid rectangle.
    void FillRect(const Rect& rect, Color color);
    // `source` in texture pixels (empty = whole texture) stretched over `dest`, tinted.
    void DrawTexture(const Texture& texture, const Rect& dest, Color tint = Color::White(), const Rect& source = {});

    // --- clipping ---
    // Pixels outside the clip rectangle are left untouched. Each push intersects with the
    // current one; an empty intersection clips everything.
    void PushClip(const Rect& rect);
    void PopClip();
    bool HasClip() const { return !clips_.empty(); }
    Rect CurrentClip() const;  // the whole target when no clip is set

    // --- render targets ---
    // Draws into `target` (made with CreateRenderTarget) until the matching PopTarget; the clip
    // stack is saved and starts empty inside. Targets nest.
    void PushTarget(const TexturePtr& target);
    void PopTarget();
    // Size of what is drawn into now (the output or the current target).
    Vector2 TargetSize() const;

    // --- read back ---
    // Pixels of the current target (the output when none is pushed).
    Bitmap ReadPixels();
    bool SavePNG(const std::string& path, std::string* error = nullptr);

private:
    Renderer() = default;
    void ApplyClip();
    void Submit(SDL_Texture* texture, std::span<const Vertex> vertices, std::span<const int> indices);
    bool CopyRect(SDL_Texture* t, const Texture* texture, const Rect& dest, const Rect& uv, Color color);
    bool FastCopy(SDL_Texture* t, const Texture& texture, const SDL_Rect& src, const SDL_FRect& dest, const uint8_t mod[4]);
    // The pixels drawn into now, when the fast paths may write them themselves (the offscreen
    // output; SDL's queued drawing is done first). False inside render targets and windows.
    bool DirectTarget(PixelTarget& out);
    // A fill of one colour over whole pixels: written directly where it can be, else by SDL.
    bool FastFill(const PixelRect& rect, const uint8_t rgba[4]);
    // Stretches `src` of `t` to w×h and tints it, into RGBA32 pixels of the copy cache.
    bool MakeCopy(SDL_Texture* t, const SDL_Rect& src, int w, int h, const uint8_t mod[4], std::unique_ptr<uint8_t[]>& out);
    void TrimCopyCache(size_t limit);
    // Drops copies no frame has used for a while (called as a frame begins).
    void AgeCopyCache();
    // Makes room for `bytes` more in the copy cache by dropping copies not used in this frame,
    // least recently used first. False when this frame's copies alone leave no room: the copy is
    // then drawn the plain way, rather than every frame dropping copies the next one makes again.
    bool MakeCopyRoom(size_t bytes);
    void PrepareTarget(const Texture& texture);
    TexturePtr Wrap(SDL_Texture* t, int w, int h, TextureKind kind);
    bool Usable(const Texture* t) const;

    struct TargetState {
        TexturePtr texture;
        std::vector<Rect> clips;
    };

    Backend backend_ = Backend::Offscreen;
    SDL_Window* window_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // offscreen output
    SDL_Renderer* renderer_ = nullptr;
    int width_ = 0, height_ = 0;
    bool ownsVideo_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<Rect> clips_;
    std::vector<TargetState> targets_;  // stack of outer states while a target is pushed
    TexturePtr currentTarget_;
    FrameStats stats_;
    uint64_t frameIndex_ = 0;
    std::vector<uint8_t> scratchColor_;
    std::vector<Vertex> scratchSplit_;
    std::vector<uint8_t> scratchRow_;  // a row of a tinted copy on its way
    bool software_ = false;  // SDL's software rasteriser: large triangles are split (see Renderer.cpp)
    bool fastPaths_ = true;

    // Scaled or tinted copies made once, by source texture, source rect, size and tint.
    struct CopyKey {
        uint64_t texture;
        int sx, sy, sw, sh, w, h;
        uint32_t tint;
        auto operator<=>(const CopyKey&) const = default;
    };
    struct CopyEntry {
        std::unique_ptr<uint8_t[]> pixels;  // RGBA32, the copy's size, no padding
        size_t bytes = 0;
        bool opaque = false;
        uint64_t lastUse = 0;
        uint64_t frame = 0;  // frame of its last use
    };
    std::map<CopyKey, CopyEntry> copyCache_;
    std::map<CopyKey, uint64_t> copyAsked_;  // copies not kept, by the frame that last drew them
    size_t copyCacheLimit_ = 6u << 20;
    size_t copyCacheUsed_ = 0;
    uint64_t copyUse_ = 0;
};

}  // namespace engine::gfx
