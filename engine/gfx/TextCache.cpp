/*
 * Keeps rendered text textures in a recency list, with a map from key to list node for lookup. Get
 * either moves a hit to the front or renders, stores and then evicts from the back. The list, the
 * map and bytes_ describe the same entries and must change together.
 */
#include "engine/gfx/TextCache.h"

#include "engine/base/Log.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <fmt/format.h>

namespace engine::gfx {

TextCache::TextCache(Renderer& renderer, FontLibrary& fonts, size_t maxBytes)
    : renderer_(renderer), fonts_(fonts), maxBytes_(maxBytes) {}

void TextCache::Clear() {
    lru_.clear();
    entries_.clear();
    bytes_ = 0;
}

TexturePtr TextCache::Get(const std::string& utf8, int size, bool bold, Color color, int wrapWidth) {
    if (utf8.empty()) return nullptr;
    // The text goes last, so a '|' inside it cannot be mistaken for a field separator.
    std::string key = fmt::format("{}|{}|{:08X}|{}|", size, bold ? 1 : 0, color.ToRGBA32(), wrapWidth) + utf8;
    if (auto it = entries_.find(key); it != entries_.end()) {
        // splice relinks the node without invalidating iterators, so the one stored in entries_
        // stays good.
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->texture;
    }
    TTF_Font* f = fonts_.Get(size, bold);
    if (!f) return nullptr;
    uint32_t c = color.ToRGBA32();
    SDL_Color sc{uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
    SDL_Surface* s = wrapWidth > 0 ? TTF_RenderUTF8_Blended_Wrapped(f, utf8.c_str(), sc, static_cast<Uint32>(wrapWidth))
                                   : TTF_RenderUTF8_Blended(f, utf8.c_str(), sc);
    if (!s) {
        log::Error("text cache: cannot render \"{}\": {}", utf8, TTF_GetError());
        return nullptr;
    }
    TexturePtr tex = renderer_.CreateTextureFromSurface(s);
    SDL_FreeSurface(s);
    if (!tex) return nullptr;
    // Counted as four bytes a pixel: 200 by 30 gives 24000.
    size_t bytes = static_cast<size_t>(tex->Width()) * tex->Height() * 4;
    lru_.push_front({key, tex, bytes});
    entries_[key] = lru_.begin();
    bytes_ += bytes;
    // Keep the newest entry even when it alone exceeds the budget.
    while (bytes_ > maxBytes_ && lru_.size() > 1) {
        Item& last = lru_.back();
        bytes_ -= last.bytes;
        // Erase from the map first: the key lives in the node that pop_back destroys.
        entries_.erase(last.key);
        lru_.pop_back();
    }
    return tex;
}

}  // namespace engine::gfx
