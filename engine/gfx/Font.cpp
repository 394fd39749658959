/*
 * Finds a font file and keeps it open in SDL_ttf, one font for regular and one for bold. Open runs
 * Locate and then OpenFace, which starts SDL_ttf, maps the file and opens the regular font as a
 * test. Get hands out the fonts and changes their size in place, so a font obtained earlier
 * follows the latest call of the same boldness. Each library holds one TTF_Init, which its
 * destructor gives back.
 */
#include "engine/gfx/Font.h"

#include "engine/base/Log.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace engine::gfx {
namespace {

// Not owned here. The destructor of the library it points to resets it.
FontLibrary* g_active = nullptr;

// Tells only that the file can be opened for reading. Whether it holds a usable font shows when
// OpenFace opens it.
bool Readable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

// Case-insensitive, ignoring spaces: "WenQuanYi Micro Hei" == "wenquanyi microhei".
std::string Normalise(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool FromFontconfig(const std::string& family, FontFace& out, std::string& why) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) { why = "fontconfig could not be initialised"; return false; }
    bool found = false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    // Both substitutions have to run before FcFontMatch: they apply the configuration's rules and
    // fill in the defaults that matching relies on.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match) {
        // These strings belong to match, so they are copied into std::string before
        // FcPatternDestroy.
        FcChar8* file = nullptr;
        FcChar8* matchedFamily = nullptr;
        int index = 0;
        // index keeps its 0, the first face of the file, when the pattern has no such entry.
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            // A font matches when any of its family names (it may have several, e.g. localised
            // ones) is the one asked for; anything else is fontconfig's fallback.
            bool sameFamily = false;
            std::string firstFamily;
            for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &matchedFamily) == FcResultMatch; ++i) {
                std::string name = reinterpret_cast<const char*>(matchedFamily);
                if (i == 0) firstFamily = name;
                if (Normalise(name) == Normalise(family)) sameFamily = true;
            }
            if (sameFamily) {
                out.path = reinterpret_cast<const char*>(file);
                out.index = index;
                out.family = family;
                out.source = "fontconfig";
                found = true;
            } else {
                why = "fontconfig has no font of family \"" + family + "\" (closest is \"" + firstFamily + "\")";
            }
        } else {
            why = "fontconfig returned a match without a file";
        }
        FcPatternDestroy(match);
    } else {
        why = "fontconfig found no match for \"" + family + "\"";
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

}  // namespace

// Tries the sources in order and stops at the first readable file. Each source that fails leaves a
// line in tried, from which the error text is built. out is written only on success.
bool FontLibrary::Locate(const FontOptions& options, FontFace& out, std::string* error) {
    std::vector<std::string> tried;
    // An empty variable counts as not set. One that names an unreadable file does not end the
    // search, it is only noted.
    if (const char* env = std::getenv("TQ_FONT"); env && *env) {
        if (Readable(env)) {
            out = {env, 0, std::filesystem::path(env).stem().string(), "TQ_FONT"};
            return true;
        }
        tried.push_back(std::string("TQ_FONT=") + env + " (not a readable file)");
    } else {
        tried.push_back("TQ_FONT (not set)");
    }
    if (!options.path.empty()) {
        if (Readable(options.path)) {
            out = {options.path, 0, std::filesystem::path(options.path).stem().string(), "settings"};
            return true;
        }
        tried.push_back("font path from the settings \"" + options.path + "\" (not a readable file)");
    }
    if (!options.family.empty()) {
        std::string why;
        // A separate face keeps the caller's out untouched when fontconfig names a file that
        // cannot be read.
        FontFace face;
        if (FromFontconfig(options.family, face, why)) {
            if (Readable(face.path)) {
                out = face;
                return true;
            }
            why = "fontconfig named \"" + face.path + "\", which is not readable";
        }
        tried.push_back(why);
    }
    std::string message = "no font found; looked at: ";
    for (size_t i = 0; i < tried.size(); ++i) message += (i ? "; " : "") + tried[i];
    if (!options.family.empty()) message += ". Install the font \"" + options.family + "\" or set TQ_FONT to a font file";
    if (error) *error = message;
    return false;
}

std::unique_ptr<FontLibrary> FontLibrary::Open(const FontOptions& options, std::string* error) {
    FontFace face;
    if (!Locate(options, face, error)) return nullptr;
    return OpenFace(face, error);
}

// OpenFace has already opened the regular font, and the Get here adds the bold one. Later calls on
// the new library then only change sizes and open no more faces.
std::unique_ptr<FontLibrary> FontLibrary::OpenAgain() const {
    std::unique_ptr<FontLibrary> lib = OpenFace(face_, nullptr);
    if (!lib || !lib->Get(16, true)) return nullptr;
    return lib;
}

std::unique_ptr<FontLibrary> FontLibrary::OpenFace(const FontFace& face, std::string* error) {
    // SDL_ttf counts its starts, so several libraries can live side by side as long as each
    // successful TTF_Init is matched by one TTF_Quit.
    if (TTF_Init() != 0) {
        if (error) *error = std::string("cannot start SDL_ttf: ") + TTF_GetError();
        return nullptr;
    }
    // From here on the library owns the TTF_Init. The constructor is private, which rules out
    // make_unique.
    std::unique_ptr<FontLibrary> lib(new FontLibrary(face));
    // Must come before the first Get, which picks between memory and path by looking at mapped_.
    lib->MapFile();
    if (!lib->Get(16, false)) {
        if (error) *error = "cannot open the font " + face.path + " (from " + face.source + "): " + TTF_GetError();
        return nullptr;  // the destructor balances TTF_Init
    }
    return lib;
}

// The order matters: open fonts still read from the mapping, so they are closed before munmap, and
// TTF_Quit comes after all of them.
FontLibrary::~FontLibrary() {
    if (g_active == this) g_active = nullptr;
    for (auto& [bold, face] : fonts_)
        if (face.font) TTF_CloseFont(face.font);
    if (mapped_) ::munmap(const_cast<void*>(mapped_), mappedBytes_);
    TTF_Quit();
}

void FontLibrary::MapFile() {
    int fd = ::open(face_.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;  // opened by path then, which reports what is wrong
    struct stat st {};
    // An empty file cannot be mapped, and SDL_RWFromConstMem takes the length as an int, hence the
    // upper limit. When mapping is not possible mapped_ stays null and Get opens by path.
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= INT32_MAX) {
        void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            mapped_ = p;
            mappedBytes_ = static_cast<size_t>(st.st_size);
        }
    }
    ::close(fd);
}

TTF_Font* FontLibrary::Get(int size, bool bold) {
    size = std::clamp(size, 1, 512);
    // One open font per boldness, set to the size asked for: every open size would keep its own
    // FreeType face, shaping tables and glyph cache (about 300 KB each for a CJK font).
    OpenFont& face = fonts_[bold];
    if (face.font) {
        if (face.size != size) {
            if (TTF_SetFontSize(face.font, size) != 0) {
                log::Error("font: cannot set {} to size {}: {}", face_.path, size, TTF_GetError());
                return nullptr;
            }
            // Recorded only after SDL_ttf accepted the size, so after a failure the same request
            // tries again.
            face.size = size;
        }
        return face.font;
    }
    TTF_Font* font = nullptr;
    if (mapped_) {
        SDL_RWops* rw = SDL_RWFromConstMem(mapped_, static_cast<int>(mappedBytes_));
        if (rw) font = TTF_OpenFontIndexRW(rw, 1, size, face_.index);  // closes rw with the font
    } else {
        font = TTF_OpenFontIndex(face_.path.c_str(), size, face_.index);
    }
    if (!font) {
        log::Error("font: cannot open {} at size {}: {}", face_.path, size, TTF_GetError());
        return nullptr;
    }
    // Style, hinting and kerning are set once, when the font is opened. Later calls for the same
    // boldness change only the size.
    if (bold) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
    TTF_SetFontKerning(font, 1);
    // Stored only on success. After a failure the entry keeps its null font and the next Get tries
    // to open it again.
    face = {font, size};
    return font;
}

bool FontLibrary::HasGlyph(uint32_t codepoint) {
    // This sets the shared regular font to size 16. Code that holds that font at another size has
    // to call Get again afterwards.
    TTF_Font* f = Get(16, false);
    return f && TTF_GlyphIsProvided32(f, codepoint) != 0;
}

FontLibrary* FontLibrary::Active() { return g_active; }
void FontLibrary::SetActive(FontLibrary* library) { g_active = library; }


}  // namespace engine::gfx
