#pragma once
// Whole text runs rendered into one texture each (for labels that never animate per character),
// cached by content, size, boldness, colour and wrap width. The cache is bounded by the total
// texture bytes it holds; the least recently used entries are dropped first, and a dropped text
// is simply rendered again when it is asked for.
//
//   gfx::TextCache cache(renderer, fonts);
//   TexturePtr t = cache.Get("还差2首", 28, false, Color::White());   // null for an empty text
#include "engine/gfx/Font.h"
#include "engine/gfx/Renderer.h"

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

namespace engine::gfx {

class TextCache {
public:
    TextCache(Renderer& renderer, FontLibrary& fonts, size_t maxBytes = 16u << 20);

    // wrapWidth > 0 wraps lines at that many pixels ('\n' always breaks). Null for an empty text
    // or when rendering fails (logged).
    TexturePtr Get(const std::string& utf8, int size, bool bold, Color color, int wrapWidth = 0);

    size_t Bytes() const { return bytes_; }
    size_t Count() const { return entries_.size(); }
    void Clear();

private:
    struct Item {
        std::string key;
        TexturePtr texture;
        size_t bytes = 0;
    };
    Renderer& renderer_;
    FontLibrary& fonts_;
    size_t maxBytes_;
    size_t bytes_ = 0;
    std::list<Item> lru_;  // front = most recently used
    std::unordered_map<std::string, std::list<Item>::iterator> entries_;
};

}  // namespace engine::gfx
