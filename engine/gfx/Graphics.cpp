/*
 * Builds the drawing services in dependency order: the renderer, then the fonts, then the atlas,
 * text cache and sprites that need both. A step that fails returns null with its message, and the
 * destructor releases what was already built. The services become process-wide only after the last
 * step that can fail, so a failed Create registers none of its own.
 */
#include "engine/gfx/Graphics.h"

namespace engine::gfx {

std::unique_ptr<Graphics> Graphics::Create(const GraphicsOptions& o, std::string* error) {
    std::unique_ptr<Graphics> g(new Graphics());
    std::string e;
    g->renderer = o.offscreen ? Renderer::CreateOffscreen(o.width, o.height, &e) : Renderer::CreateWindowed(o.window, &e);
    if (!g->renderer) {
        if (error) *error = e;
        return nullptr;
    }
    g->fonts = FontLibrary::Open(o.font, &e);
    if (!g->fonts) {
        if (error) *error = e;
        return nullptr;
    }
    g->atlas = std::make_unique<GlyphAtlas>(*g->renderer, *g->fonts, o.atlas);
    g->texts = std::make_unique<TextCache>(*g->renderer, *g->fonts, o.textCacheBytes);
    g->sprites = std::make_unique<SpriteLibrary>(g->renderer.get(), g->fonts.get());
    if (!o.spriteFolder.empty() && !g->sprites->LoadFolder(o.spriteFolder, &e)) {
        if (error) *error = e;
        return nullptr;
    }
    if (o.drawSpritesAhead) g->sprites->DrawAheadInBackground();
    FontLibrary::SetActive(g->fonts.get());
    GlyphAtlas::SetActive(g->atlas.get());
    SpriteLibrary::SetActive(g->sprites.get());
    return g;
}

Graphics::~Graphics() {
    // A Graphics made later may have registered its own services, so each is cleared only while it
    // is still this object's.
    if (SpriteLibrary::Active() == sprites.get()) SpriteLibrary::SetActive(nullptr);
    if (GlyphAtlas::Active() == atlas.get()) GlyphAtlas::SetActive(nullptr);
    if (FontLibrary::Active() == fonts.get()) FontLibrary::SetActive(nullptr);
    // Textures go before the renderer that owns them.
    texts.reset();
    sprites.reset();
    atlas.reset();
    fonts.reset();
    renderer.reset();
}

}  // namespace engine::gfx
