#pragma once
// Procedural sprites: described in JSON files (content/sprites/*.json), checked at load, drawn
// by a small anti-aliased software rasteriser the first time they are used (so a start draws
// only what its first pages show) and uploaded as textures. Nothing binary is shipped.
//
//   gfx::SpriteLibrary sprites(&renderer, &fonts);       // renderer may be null: pixels only
//   if (!sprites.LoadFolder(TQ_CONTENT_DIR "/sprites", &error)) ...
//   const gfx::Sprite* s = sprites.Find("card_white");   // null when unknown
//
// File format:
//   { "sprites": [ {
//       "name": "button_red",            unique over all files
//       "size": [240, 96],               pixels
//       "pixelsPerUnit": 100,            optional (100); native size = size / pixelsPerUnit
//       "border": 40,                    optional nine-slice border in pixels: one number or
//                                        {"left", "top", "right", "bottom"}
//       "layers": [ ... ]                drawn first to last
//   } ] }
//
// A layer is one shape with a fill:
//   "shape":   "rect" | "roundRect" | "circle" | "ellipse" | "ring" | "polygon" | "star" |
//              "heart" | "line" | "glyph"
//   "rect":    [x, y, w, h] pixels, y down (default: the whole sprite); "inset": n shrinks it
//   "radius":  roundRect corner radius (px); circle radius (default: fits the rect)
//   "thickness": ring width (px)
//   "points":  polygon [[x, y], ...] (px) | star: number of tips | line: [[x, y], ...] polyline
//   "width":   line width (px, round caps and joins)
//   "innerRatio": star inner radius ÷ outer radius (default 0.45)
//   "rotation": degrees, polygon/star/line/glyph turned about the rect centre
//   "text", "size", "bold": glyph layer: text drawn from the font, centred in the rect
//   "fill":    "#RRGGBB[AA]" or a gradient
//              {"gradient": "linear", "angle": 90, "stops": [...]}   angle 0 = left→right,
//                                                                     90 = top→bottom
//              {"gradient": "radial", "center": [0.5, 0.5], "radius": 0.5, "stops": [...]}
//                                     (centre and radius relative to the rect; radius × max side)
//              stops: ["#..", "#..", ...] evenly spaced, or [[0, "#.."], [0.6, "#.."], ...]
//   "stroke":  {"width": 3, "fill": colour or gradient}  a border inside the shape's edge
//   "blur":    soft edge in px (shadows, glows); "grow": n px grows the shape (negative shrinks)
//   "offset":  [dx, dy] px;  "opacity": 0…1
//   "clip":    true: only where the layers below already drew (highlights inside a shape)
//   "erase":   true: cuts the shape out of the layers below
//
// Errors name the file, the sprite and the problem; a file with an error adds none of its
// sprites.
#include "engine/gfx/Font.h"
#include "engine/gfx/Renderer.h"

#include <nlohmann/json_fwd.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace engine::gfx {

// Nine-slice border in pixels of the sprite.
struct SpriteBorder {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool IsZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const SpriteBorder&) const = default;
};

struct SpriteSource;

struct Sprite {
    std::string name;
    std::string file;          // where it was declared
    int width = 0, height = 0; // pixels
    float pixelsPerUnit = 100;
    SpriteBorder border;
    Rect textureRect;          // the sprite's pixels inside its texture

    // A library draws its sprites when they are first used, not at load: these draw it then.
    // The texture is null when the library has no renderer.
    const TexturePtr& GetTexture() const;
    const Bitmap& Pixels() const;  // the generated picture (alpha hit tests, previews)

    // Filled at once by RasteriseSprite. A library's sprite gets its texture on first use and its
    // pixels only when Pixels() asks for them (drawing needs the texture alone).
    mutable TexturePtr texture;
    mutable Bitmap pixels;
    // The description to draw from, and the renderer its texture goes to (library sprites).
    mutable std::shared_ptr<SpriteSource> pending;
    Renderer* renderer = nullptr;

    Vector2 PixelSize() const { return {static_cast<float>(width), static_cast<float>(height)}; }
    Vector2 NativeSize() const { return PixelSize() / (pixelsPerUnit > 0 ? pixelsPerUnit : 1.0f); }
    bool Sliced() const { return !border.IsZero(); }
};

// Draws one sprite description into `out` (name, size, border, pixels; no texture).
// `fonts` is needed only by glyph layers. False with the problem in `error`.
bool RasteriseSprite(const nlohmann::json& description, FontLibrary* fonts, Sprite& out, std::string& error);

class SpriteLibrary {
public:
    SpriteLibrary(Renderer* renderer, FontLibrary* fonts);
    ~SpriteLibrary();
    SpriteLibrary(const SpriteLibrary&) = delete;
    SpriteLibrary& operator=(const SpriteLibrary&) = delete;

    // Every *.json in the folder, in name order (read side by side). Stops at the first bad file.
    bool LoadFolder(const std::string& folder, std::string* error = nullptr);
    bool LoadFile(const std::string& path, std::string* error = nullptr);
    // `source` names the text in messages (usually the file path).
    bool LoadText(std::string_view json, const std::string& source, std::string* error = nullptr);

    const Sprite* Find(std::string_view name) const;
    // Like Find, with "unknown sprite \"name\"" in `error` when missing.
    const Sprite* Require(std::string_view name, std::string* error = nullptr) const;
    std::vector<std::string> Names() const;
    size_t Count() const { return sprites_.size(); }

    // All sprites laid out on one picture with their names' order (previews, design checks).
    Bitmap ContactSheet(int columns = 6, int cell = 160, Color background = {0.16f, 0.12f, 0.30f, 1}) const;

    // Drawn files are kept for the process (by font and file text), so later libraries load the
    // same files without drawing them again; this forgets them (benchmarks of the drawing).
    static void ClearCache();
    // Whether a drawn picture stays in that cache once its texture is made (the default, so tests
    // and tools that load the files again draw nothing twice). A program that loads its sprites
    // once turns it off and keeps only the textures; Pixels() then draws a sprite again for
    // whoever asks for its picture.
    static void SetKeepPictures(bool keep);
    static bool KeepsPictures();

    // The process-wide library for components that name sprites in scene files.
    static SpriteLibrary* Active();
    static void SetActive(SpriteLibrary* library);

    // Starts drawing the loaded sprites' pictures on background threads of lower priority than
    // the frame's, so that a page finds the pictures it shows ready instead of drawing them in
    // its first frame; a sprite used before its turn is drawn there and then as usual. Sprites
    // with glyph layers are drawn with a font of the threads' own, one thread at a time. Besides those asked for
    // soon, pictures are drawn in name order while their packed size stays under `aheadBytes` (a
    // picture drawn ahead waits for its first use LZ4-compressed, about a tenth of its size, and is
    // unpacked then); then the threads end and the rest is drawn on first use. Stops (and waits for
    // the sprite being drawn) when the library goes.
    void DrawAheadInBackground(size_t aheadBytes = kDrawAheadBytes);
    static constexpr size_t kDrawAheadBytes = 4u << 20;
    // Waits until the background threads have drawn what they will (tests, benchmarks).
    void WaitDrawnAhead();
    // Moves a sprite still waiting for the background threads to the front of their queue (the
    // newest request first): an image that shows asks for its sprite when it is enabled, so the
    // first frame finds the sprites it draws ready. Main thread; nothing happens when it is drawn or not theirs.
    void DrawSoon(const Sprite& sprite);

private:
    // One file's sprites, read and checked (any thread), before they join the library.
    struct Parsed {
        std::string source;
        std::string error;  // the file's first problem: none of its sprites are added
        std::vector<std::unique_ptr<Sprite>> sprites;
    };
    Parsed Parse(std::string_view json, const std::string& source) const;
    bool Add(Parsed parsed, std::string* error);
    struct Ahead;
    void StopDrawingAhead();

    Renderer* renderer_;
    FontLibrary* fonts_;
    std::map<std::string, std::unique_ptr<Sprite>, std::less<>> sprites_;
    std::shared_ptr<Ahead> ahead_;
    std::vector<std::thread> aheadThreads_;
};

}  // namespace engine::gfx
