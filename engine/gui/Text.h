#pragma once
// Text: UTF-8 text drawn from the glyph atlas, one quad (4 vertices, 2 triangles) per character of
// the shown text (tags removed; blanks and line feeds get an empty quad, characters cut off by
// truncation get none). Rich text, nine alignments, line spacing, wrapping, overflow, best fit.
#include "engine/gui/Graphic.h"
#include "engine/gui/LayoutInterfaces.h"
#include "engine/gui/LayoutMath.h"
#include "engine/gui/RichText.h"

#include <string>
#include <vector>

namespace engine::gfx {
class GlyphAtlas;
}

namespace engine::gui {

enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

struct TextSettings {
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;
    bool richText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    bool bestFit = false;
    int bestFitMin = 10;
    int bestFitMax = 40;
};

// The laid out text, in the element's local space (y up).
struct TextLayout {
    struct Char {
        char32_t code = 0;
        int line = 0;
        float penX = 0;       // caret position before the character
        float advance = 0;
        Rect quad;            // the glyph's box (empty for blanks)
        Rect uv;              // texture space of the glyph (y down)
        const void* texture = nullptr;  // gfx::Texture of the atlas page, null for blanks
        Color color;
        bool hasColor = false;
        bool italic = false;
        bool visible = true;  // false when cut off by truncation
    };
    struct Line {
        int first = 0, end = 0;  // characters [first, end)
        float top = 0, baseline = 0, height = 0, width = 0;
    };
    std::vector<Char> chars;
    std::vector<Line> lines;   // shown lines only
    float width = 0;           // widest shown line
    float height = 0;          // all lines (before truncation)
    int fontSize = 0;          // after best fit
};

// Lays out styled characters in `rect` (local space). Without an atlas every size is zero.
TextLayout LayoutText(const std::vector<StyledChar>& chars, const TextSettings& s, const Rect& rect, gfx::GlyphAtlas* atlas);

class Text : public Graphic, public ILayoutElement {
public:
    // Table "Text": "text", "fontSize", "fontStyle", "alignment" (number or name such as
    // "MiddleCenter"), "lineSpacing", "supportRichText", "horizontalOverflow",
    // "verticalOverflow", "resizeTextForBestFit", "resizeTextMinSize", "resizeTextMaxSize".
    static const meta::TypeInfo& StaticType();
    const meta::TypeInfo& Type() const override { return StaticType(); }

    Text();

    const std::string& text() const { return text_; }
    void SetText(const std::string& utf8);
    int fontSize() const { return settings_.fontSize; }
    void SetFontSize(int size);
    FontStyle fontStyle() const { return settings_.fontStyle; }
    void SetFontStyle(FontStyle s);
    TextAnchor alignment() const { return settings_.alignment; }
    void SetAlignment(TextAnchor a);
    float lineSpacing() const { return settings_.lineSpacing; }
    void SetLineSpacing(float v);
    bool supportRichText() const { return settings_.richText; }
    void SetSupportRichText(bool v);
    HorizontalWrapMode horizontalOverflow() const { return settings_.horizontalOverflow; }
    void SetHorizontalOverflow(HorizontalWrapMode m);
    VerticalWrapMode verticalOverflow() const { return settings_.verticalOverflow; }
    void SetVerticalOverflow(VerticalWrapMode m);
    bool resizeTextForBestFit() const { return settings_.bestFit; }
    void SetResizeTextForBestFit(bool v);
    int resizeTextMinSize() const { return settings_.bestFitMin; }
    void SetResizeTextMinSize(int v);
    int resizeTextMaxSize() const { return settings_.bestFitMax; }
    void SetResizeTextMaxSize(int v);
    const TextSettings& Settings() const { return settings_; }

    // The layout for the current rect (rebuilt when needed).
    const TextLayout& Layout();

    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }

protected:
    void OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>& textures) override;
    bool NeedsRebuild() const override;

private:
    void Changed();
    const std::vector<StyledChar>& Styled() const;

    std::string text_;
    TextSettings settings_;
    mutable std::vector<StyledChar> styled_;
    mutable bool styledDirty_ = true;
    TextLayout layout_;
    uint64_t layoutKey_ = ~0ull;
    Rect layoutRect_;
    uint64_t revision_ = 0;
    uint64_t builtGeneration_ = 0;
    mutable uint64_t prefWidthKey_ = ~0ull;
    mutable float prefWidth_ = 0;
    mutable uint64_t prefHeightKey_ = ~0ull;
    mutable float prefHeightWidth_ = -1;
    mutable float prefHeight_ = 0;
};

}  // namespace engine::gui
