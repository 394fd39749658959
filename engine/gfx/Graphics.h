#pragma once
// Everything the drawing layer needs, made in the right order and registered as the process-wide
// services (FontLibrary/GlyphAtlas/SpriteLibrary::Active) for as long as it lives:
//
//   gfx::GraphicsOptions o;
//   o.offscreen = true;                              // or a window: o.window.title = "...";
//   o.spriteFolder = TQ_CONTENT_DIR "/sprites";
//   auto g = gfx::Graphics::Create(o, &error);       // null with one message on failure
//   g->renderer ... g->atlas ... g->sprites.Find("coin")
//
// A window that cannot be opened (no display) is an error here; the caller decides whether to
// fall back to offscreen.
#include "engine/gfx/Font.h"
#include "engine/gfx/GlyphAtlas.h"
#include "engine/gfx/Renderer.h"
#include "engine/gfx/Sprite.h"
#include "engine/gfx/TextCache.h"

#include <memory>
#include <string>

namespace engine::gfx {

struct GraphicsOptions {
    bool offscreen = true;
    int width = 750;         // offscreen size; the window's logical size comes from `window`
    int height = 1334;
    WindowOptions window;
    FontOptions font;
    std::string spriteFolder;  // empty: no sprites loaded
    bool drawSpritesAhead = true;  // sprites' pictures drawn on background threads after loading
    GlyphAtlasOptions atlas;
    size_t textCacheBytes = 16u << 20;
};

class Graphics {
public:
    static std::unique_ptr<Graphics> Create(const GraphicsOptions& options, std::string* error = nullptr);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<FontLibrary> fonts;
    std::unique_ptr<GlyphAtlas> atlas;
    std::unique_ptr<SpriteLibrary> sprites;
    std::unique_ptr<TextCache> texts;

private:
    Graphics() = default;
};

}  // namespace engine::gfx
