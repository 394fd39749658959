#pragma once
// Fonts through SDL2_ttf.
//
// The font file is found in this order:
//   1. the TQ_FONT environment variable (a path to a .ttf/.ttc/.otf file),
//   2. the path given by the caller's settings (FontOptions::path),
//   3. fontconfig: the file whose family is FontOptions::family ("WenQuanYi Micro Hei" by default).
// When none of them gives a readable font, Open fails with one message that names every place
// looked at. fontconfig's closest-match fallback is not accepted: the matched family must be the
// one asked for, otherwise Chinese text would silently turn into boxes.
//
//   auto fonts = gfx::FontLibrary::Open({}, &error);
//   TTF_Font* f = fonts->Get(28, /*bold*/ false);   // one font per boldness, set to the size
//
// The font Get returns is set to the size asked for until the next Get of the same boldness at
// another size: use it at once, do not keep it.
//
// Bold is SDL_ttf's synthetic bold (the font has one weight). Sizes are SDL_ttf point sizes at
// 72 dpi, i.e. pixels.
#include "engine/base/Utf8.h"
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace engine::gfx {

struct FontFace {
    std::string path;
    long index = 0;       // face inside a collection (.ttc)
    std::string family;
    std::string source;   // "TQ_FONT", "settings" or "fontconfig"
};

struct FontOptions {
    std::string path;                              // optional explicit file (settings)
    std::string family = "WenQuanYi Micro Hei";    // looked up through fontconfig
};

class FontLibrary {
public:
    // Finds the font file without opening it in SDL_ttf. False with a message on failure.
    static bool Locate(const FontOptions& options, FontFace& out, std::string* error = nullptr);
    // Locates and opens the font (SDL_ttf is started as needed). Null with a message on failure.
    static std::unique_ptr<FontLibrary> Open(const FontOptions& options = {}, std::string* error = nullptr);

    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    const FontFace& Face() const { return face_; }
    // Another library of the same face, both boldnesses open, for another thread to use alone
    // (SDL_ttf's fonts are not shared between threads). Made and destroyed on the thread that
    // made this one, where FreeType's faces are made. Null when the font does not open.
    std::unique_ptr<FontLibrary> OpenAgain() const;
    // The font at a pixel size (clamped to 1…512) and boldness; null when SDL_ttf fails. On the
    // library's own thread only.
    TTF_Font* Get(int size, bool bold = false);
    bool HasGlyph(uint32_t codepoint);

    // The process-wide library used by components that have no other way to reach one
    // (set by whoever owns it; null when none).
    static FontLibrary* Active();
    static void SetActive(FontLibrary* library);

private:
    explicit FontLibrary(FontFace face) : face_(std::move(face)) {}
    // Starts SDL_ttf and opens the face (the regular font at once, so a bad file fails here).
    static std::unique_ptr<FontLibrary> OpenFace(const FontFace& face, std::string* error);
    // The font file mapped into memory once: every size opens from it, and FreeType reads its
    // glyphs from memory instead of seeking and reading the file for each one.
    void MapFile();

    FontFace face_;
    struct OpenFont {
        TTF_Font* font = nullptr;
        int size = 0;  // what it is set to now
    };
    std::map<bool, OpenFont> fonts_;
    const void* mapped_ = nullptr;
    size_t mappedBytes_ = 0;
};

// UTF-8 to code points; malformed bytes become U+FFFD.
inline std::u32string DecodeUtf8(std::string_view text) { return utf8::Decode(text); }
inline void AppendUtf8(std::string& out, char32_t codepoint) { utf8::Append(out, codepoint); }

}  // namespace engine::gfx
