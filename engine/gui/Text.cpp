/*
 * Turns styled characters into lines of placed glyph quads and writes those quads into a UI mesh.
 * LayoutText does the geometry from its arguments alone: it measures glyphs, breaks lines, applies
 * alignment and can search for the largest font size that fits. Text wraps it with caches, which
 * its setters invalidate through Changed by raising revision_. OnPopulateMesh records the atlas
 * generation, asks Layout for the cached or fresh result and emits four vertices per visible
 * character; NeedsRebuild later compares that recorded generation with the current one.
 */
#include "engine/gui/Text.h"

#include "engine/base/Log.h"
#include "engine/gfx/GlyphAtlas.h"

#include <algorithm>
#include <cmath>

namespace engine::gui {
namespace {

// East Asian scripts and full-width forms, which are written without spaces, so a line may break
// next to such a character.
bool IsWide(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}

// Characters that must not start a line (closing punctuation).
bool NoLineStart(char32_t c) {
    // Consulted only for breaks beside wide characters. A break after a space, or a forced one in
    // a word too long for the line, can still put these characters first.
    static constexpr char32_t kList[] = {U'，', U'。', U'、', U'！', U'？', U'；', U'：', U'）', U'」', U'』', U'》',
                                         U'】', U'”', U'’', U'…', U',', U'.', U'!', U'?', U';', U':', U')', U'%'};
    return std::find(std::begin(kList), std::end(kList), c) != std::end(kList);
}

// One entry per input character, at the same index. Size and weight are kept so that the line
// metrics are later asked for with the values the glyph was fetched with.
struct Measured {
    gfx::Glyph glyph;
    int size = 0;
    bool bold = false;
};

// Half-open range [first, end) of character indices. A newline belongs to the line it ends.
struct WorkLine {
    int first = 0, end = 0;
};

}  // namespace

// The y axis points up, so lines start at the rect's yMax and move down. The lambda does a
// complete layout at one font size, which lets best fit run it repeatedly with different sizes.
TextLayout LayoutText(const std::vector<StyledChar>& chars, const TextSettings& s, const Rect& rect, gfx::GlyphAtlas* atlas) {
    auto layoutAt = [&](int fontSize, TextLayout& out) {
        out = {};
        out.fontSize = fontSize;
        bool styleBold = s.fontStyle == FontStyle::Bold || s.fontStyle == FontStyle::BoldAndItalic;
        bool styleItalic = s.fontStyle == FontStyle::Italic || s.fontStyle == FontStyle::BoldAndItalic;
        // Inline sizes shrink and grow with the tried size. With a font size of 20 and an inline
        // size of 30, a trial at 10 gives a scale of 0.5 and an inline size of 15.
        float scale = s.fontSize > 0 ? static_cast<float>(fontSize) / static_cast<float>(s.fontSize) : 1.0f;
        std::vector<Measured> m(chars.size());
        out.chars.resize(chars.size());
        for (size_t i = 0; i < chars.size(); ++i) {
            const auto& c = chars[i];
            int size = c.size > 0 ? std::max(1, static_cast<int>(std::lround(c.size * scale))) : fontSize;
            bool bold = styleBold || c.bold;
            m[i].size = size;
            m[i].bold = bold;
            if (atlas && c.code != U'\n') {
                char32_t code = c.code == U'\t' ? U' ' : c.code;
                m[i].glyph = atlas->Get(size, bold, code);
                // A tab is measured as four spaces. Only the local copy of the glyph is widened,
                // not the atlas's own.
                if (c.code == U'\t') m[i].glyph.advance *= 4;
            }
            auto& oc = out.chars[i];
            oc.code = c.code;
            oc.advance = m[i].glyph.advance;
            oc.hasColor = c.hasColor;
            oc.color = c.color;
            oc.italic = styleItalic || c.italic;
        }
        // line breaking
        bool wrap = s.horizontalOverflow == HorizontalWrapMode::Wrap && rect.width > 0;
        std::vector<WorkLine> lines;
        int n = static_cast<int>(chars.size());
        int lineStart = 0;
        float lineWidth = 0;
        int lastBreak = -1;  // a break may come before this index
        for (int i = 0; i < n; ++i) {
            char32_t c = chars[static_cast<size_t>(i)].code;
            if (c == U'\n') {
                // The newline is included, so the ranges cover every index without gaps: "a\n"
                // gives {0, 2} here and an empty {2, 2} after the loop.
                lines.push_back({lineStart, i + 1});
                lineStart = i + 1;
                lineWidth = 0;
                lastBreak = -1;
                continue;
            }
            float adv = m[static_cast<size_t>(i)].glyph.advance;
            if (i > lineStart) {
                char32_t prev = chars[static_cast<size_t>(i - 1)].code;
                if (prev == U' ' || ((IsWide(c) || IsWide(prev)) && c != U' ' && !NoLineStart(c))) lastBreak = i;
            }
            // Spaces never start a wrap; they may hang over the right edge. Requiring i >
            // lineStart leaves at least one character on each line, however narrow the rect. The
            // small tolerance absorbs float rounding.
            if (wrap && i > lineStart && c != U' ' && lineWidth + adv > rect.width + 0.01f) {
                // Without a break opportunity in this line the word is split at i. With advances
                // of 10 and a width of 45, "ab cdef" overflows at 'd', where lastBreak is 3,
                // giving the lines {0, 3} and {3, 7}.
                int at = lastBreak > lineStart ? lastBreak : i;
                lines.push_back({lineStart, at});
                lineStart = at;
                lastBreak = -1;
                lineWidth = 0;
                // Characters between the break and i move to the new line, so their widths must be
                // counted again. In the example above that is 'c', 10 wide.
                for (int k = lineStart; k < i; ++k) lineWidth += m[static_cast<size_t>(k)].glyph.advance;
            }
            lineWidth += adv;
        }
        // Pushed unconditionally, so even empty text has one line.
        lines.push_back({lineStart, n});
        // metrics per line
        gfx::LineMetrics base = atlas ? atlas->Metrics(fontSize, styleBold) : gfx::LineMetrics{};
        float cursorTop = 0;  // distance from the block's top, downwards
        struct LineBox { float ascent, height, width; };
        std::vector<LineBox> boxes;
        for (auto& l : lines) {
            float ascent = 0, lineHeight = 0;
            bool any = false;
            float width = 0, widthTrimmed = 0;
            for (int i = l.first; i < l.end; ++i) {
                auto& mi = m[static_cast<size_t>(i)];
                char32_t c = chars[static_cast<size_t>(i)].code;
                if (atlas && c != U'\n') {
                    gfx::LineMetrics lm = atlas->Metrics(mi.size, mi.bold);
                    ascent = std::max(ascent, lm.ascent);
                    lineHeight = std::max(lineHeight, lm.lineHeight);
                    any = true;
                }
                if (c != U'\n') {
                    width += mi.glyph.advance;
                    // Trailing blanks don't count towards the width used for alignment, while
                    // inner ones do: "ab  " with advances of 10 measures 20, not 40.
                    if (c != U' ' && c != U'\t') widthTrimmed = width;
                }
            }
            // A blank line has no glyph to measure and takes the height of the base font.
            if (!any) {
                ascent = base.ascent;
                lineHeight = base.lineHeight;
            }
            // Spacing scales the height but not the ascent, so the extra room falls below the
            // baseline.
            boxes.push_back({ascent, lineHeight * s.lineSpacing, widthTrimmed});
            cursorTop += lineHeight * s.lineSpacing;
        }
        out.height = cursorTop;
        // which lines are shown
        size_t shown = lines.size();
        if (s.verticalOverflow == VerticalWrapMode::Truncate) {
            float h = 0;
            shown = 0;
            for (auto& b : boxes) {
                // Whole lines are dropped, starting with the first that doesn't fit. A rect 50
                // high shows two lines of 20, as a third would need 60.
                if (h + b.height > rect.height + 0.5f) break;
                h += b.height;
                ++shown;
            }
        }
        float blockHeight = 0;
        for (size_t i = 0; i < shown; ++i) blockHeight += boxes[i].height;
        float vAlign = AlignmentOnAxis(s.alignment, 1);
        float hAlign = AlignmentOnAxis(s.alignment, 0);
        // A factor of 0 puts the block at the top, 1 at the bottom. With a rect 100 high, a block
        // of 40 and a factor of 0.5, the text starts 30 below yMax.
        float top = rect.yMax() - (rect.height - blockHeight) * vAlign;
        top = std::round(top);
        for (auto& c : out.chars) c.visible = false;
        float y = top;
        for (size_t li = 0; li < lines.size(); ++li) {
            const auto& l = lines[li];
            const auto& b = boxes[li];
            // Taken before hidden lines are skipped, so the width, like the height, describes the
            // whole text.
            out.width = std::max(out.width, b.width);
            if (li >= shown) continue;
            TextLayout::Line line;
            line.first = l.first;
            line.end = l.end;
            line.top = y;
            line.height = b.height;
            line.baseline = std::round(y - b.ascent);
            line.width = b.width;
            float x = std::round(rect.xMin() + (rect.width - b.width) * hAlign);
            for (int i = l.first; i < l.end; ++i) {
                auto& oc = out.chars[static_cast<size_t>(i)];
                const auto& g = m[static_cast<size_t>(i)].glyph;
                oc.line = static_cast<int>(out.lines.size());
                oc.penX = x;
                oc.visible = true;
                if (g.texture && g.width > 0 && g.height > 0) {
                    // Only the quad is rounded, not the pen, so rounding errors don't add up along
                    // the line. bearingY leads from the baseline to the glyph's top: baseline 100,
                    // bearing 12 and height 15 span 97 to 112.
                    oc.quad = {std::round(x + g.bearingX), line.baseline + g.bearingY - static_cast<float>(g.height),
                               static_cast<float>(g.width), static_cast<float>(g.height)};
                    oc.uv = g.uv;
                    oc.texture = g.texture;
                } else {
                    // Characters without a bitmap stay visible with an empty quad, so they still
                    // produce four vertices.
                    oc.quad = {x, line.baseline, 0, 0};
                }
                if (oc.code != U'\n') x += g.advance;
            }
            out.lines.push_back(line);
            y -= b.height;
        }
    };

    TextLayout result;
    if (!s.bestFit) {
        layoutAt(s.fontSize, result);
        return result;
    }
    // best fit: the largest size in [min, max] whose wrapped text fits the rect
    int lo = std::max(1, std::min(s.bestFitMin, s.bestFitMax)), hi = std::max(lo, s.bestFitMax);
    auto fits = [&](int size) {
        TextLayout t;
        layoutAt(size, t);
        // Truncation shows as a last line ending before the text does. If no line was shown, this
        // test passes, but the height test fails because it includes hidden lines.
        bool allShown = t.lines.empty() || t.lines.back().end == static_cast<int>(chars.size());
        return allShown && t.height <= rect.height + 0.5f &&
               (s.horizontalOverflow == HorizontalWrapMode::Wrap || t.width <= rect.width + 0.5f);
    };
    // The minimum is used even when it doesn't fit.
    int best = lo;
    while (lo <= hi) {
        // Binary search, relying on smaller sizes fitting whenever a larger one does. For 10 to 40
        // with 28 as the largest fit, it tries 25, 33, 29, 27 and 28.
        int mid = (lo + hi) / 2;
        if (fits(mid)) { best = mid; lo = mid + 1; }
        else hi = mid - 1;
    }
    layoutAt(best, result);
    return result;
}

// ---------------------------------------------------------------- Text

const meta::TypeInfo& Text::StaticType() {
    // Properties go through the setters, so values written by name get the same clamping and
    // invalidation as calls from code.
    static const auto type = meta::TypeInfo::Make<Text, Graphic>("Text")
        .Accessor<Text>("text", [](Text& t) { return t.text(); }, [](Text& t, std::string v) { t.SetText(v); })
        .Accessor<Text>("fontSize", [](Text& t) { return t.fontSize(); }, [](Text& t, int v) { t.SetFontSize(v); })
        .Accessor<Text>("fontStyle", [](Text& t) { return t.fontStyle(); }, [](Text& t, FontStyle v) { t.SetFontStyle(v); })
        .Accessor<Text>("alignment", [](Text& t) { return t.alignment(); }, [](Text& t, TextAnchor v) { t.SetAlignment(v); })
        .Accessor<Text>("lineSpacing", [](Text& t) { return t.lineSpacing(); }, [](Text& t, float v) { t.SetLineSpacing(v); })
        .Accessor<Text>("supportRichText", [](Text& t) { return t.supportRichText(); }, [](Text& t, bool v) { t.SetSupportRichText(v); })
        .Accessor<Text>("horizontalOverflow", [](Text& t) { return t.horizontalOverflow(); },
                        [](Text& t, HorizontalWrapMode v) { t.SetHorizontalOverflow(v); })
        .Accessor<Text>("verticalOverflow", [](Text& t) { return t.verticalOverflow(); },
                        [](Text& t, VerticalWrapMode v) { t.SetVerticalOverflow(v); })
        .Accessor<Text>("resizeTextForBestFit", [](Text& t) { return t.resizeTextForBestFit(); },
                        [](Text& t, bool v) { t.SetResizeTextForBestFit(v); })
        .Accessor<Text>("resizeTextMinSize", [](Text& t) { return t.resizeTextMinSize(); }, [](Text& t, int v) { t.SetResizeTextMinSize(v); })
        .Accessor<Text>("resizeTextMaxSize", [](Text& t) { return t.resizeTextMaxSize(); }, [](Text& t, int v) { t.SetResizeTextMaxSize(v); });
    return type;
}

Text::Text() { color_ = Color(50 / 255.0f, 50 / 255.0f, 50 / 255.0f, 1); }

// Must follow every change to the text or settings. The layout and preferred size caches compare
// against revision_, so without the increment they would keep returning old results.
void Text::Changed() {
    ++revision_;
    styledDirty_ = true;
    SetLayoutDirty();
}

void Text::SetText(const std::string& v) { if (text_ != v) { text_ = v; Changed(); } }
// Clamped before the comparison, so asking for 600 when the size is already 512 changes nothing.
void Text::SetFontSize(int v) { v = std::clamp(v, 1, 512); if (settings_.fontSize != v) { settings_.fontSize = v; Changed(); } }
void Text::SetFontStyle(FontStyle v) { if (settings_.fontStyle != v) { settings_.fontStyle = v; Changed(); } }
void Text::SetAlignment(TextAnchor v) { if (settings_.alignment != v) { settings_.alignment = v; Changed(); } }
void Text::SetLineSpacing(float v) { if (settings_.lineSpacing != v) { settings_.lineSpacing = v; Changed(); } }
void Text::SetSupportRichText(bool v) { if (settings_.richText != v) { settings_.richText = v; Changed(); } }
void Text::SetHorizontalOverflow(HorizontalWrapMode v) { if (settings_.horizontalOverflow != v) { settings_.horizontalOverflow = v; Changed(); } }
void Text::SetVerticalOverflow(VerticalWrapMode v) { if (settings_.verticalOverflow != v) { settings_.verticalOverflow = v; Changed(); } }
void Text::SetResizeTextForBestFit(bool v) { if (settings_.bestFit != v) { settings_.bestFit = v; Changed(); } }
// Both limits are stored as given and ordered by LayoutText: a minimum of 40 with a maximum of 20
// results in size 20.
void Text::SetResizeTextMinSize(int v) { if (settings_.bestFitMin != v) { settings_.bestFitMin = v; Changed(); } }
void Text::SetResizeTextMaxSize(int v) { if (settings_.bestFitMax != v) { settings_.bestFitMax = v; Changed(); } }

const std::vector<StyledChar>& Text::Styled() const {
    if (styledDirty_) {
        styled_ = ParseRichText(text_, settings_.richText);
        styledDirty_ = false;
    }
    return styled_;
}

const TextLayout& Text::Layout() {
    Rect rect = GetPixelAdjustedRect();
    auto* atlas = gfx::GlyphAtlas::Active();
    // The layout holds texture pointers and uv rects from the atlas, so a new generation must
    // invalidate it even when the text is unchanged.
    uint64_t key = revision_ * 1000003ull + (atlas ? atlas->Generation() : 0);
    if (key != layoutKey_ || !(rect == layoutRect_)) {
        layout_ = LayoutText(Styled(), settings_, rect, atlas);
        layoutKey_ = key;
        layoutRect_ = rect;
    }
    return layout_;
}

float Text::preferredWidth() const {
    if (prefWidthKey_ != revision_) {
        TextSettings s = settings_;
        s.horizontalOverflow = HorizontalWrapMode::Overflow;
        s.verticalOverflow = VerticalWrapMode::Overflow;
        s.bestFit = false;
        // The empty rect does no harm: with wrapping off only newlines break lines, and the rect
        // affects positions, not the measured width.
        prefWidth_ = LayoutText(Styled(), s, {0, 0, 0, 0}, gfx::GlyphAtlas::Active()).width;
        prefWidthKey_ = revision_;
    }
    return prefWidth_;
}

float Text::preferredHeight() const {
    float width = element() ? element()->LocalRect().width : 0;
    // Wrapping makes the height depend on the width, so both form the cache key. A width of 0
    // turns wrapping off in LayoutText.
    if (prefHeightKey_ != revision_ || prefHeightWidth_ != width) {
        TextSettings s = settings_;
        s.verticalOverflow = VerticalWrapMode::Overflow;
        s.bestFit = false;
        prefHeight_ = LayoutText(Styled(), s, {0, 0, width, 0}, gfx::GlyphAtlas::Active()).height;
        prefHeightKey_ = revision_;
        prefHeightWidth_ = width;
    }
    return prefHeight_;
}

bool Text::NeedsRebuild() const {
    auto* atlas = gfx::GlyphAtlas::Active();
    return atlas && atlas->Generation() != builtGeneration_;
}

void Text::OnPopulateMesh(VertexHelper& vh, std::vector<const gfx::Texture*>& textures) {
    auto* atlas = gfx::GlyphAtlas::Active();
    if (!atlas && !text_.empty()) {
        static bool warned = false;
        if (!warned) log::Warning("Text: no glyph atlas is active; texts are not drawn");
        warned = true;
    }
    // Read before Layout fetches glyphs. If the generation moves on during that call, the stored
    // number is the older one and NeedsRebuild reports true.
    builtGeneration_ = atlas ? atlas->Generation() : 0;
    const TextLayout& layout = Layout();
    int lastTexture = 0;
    for (const auto& c : layout.chars) {
        if (!c.visible) continue;
        // An inline colour replaces the text's rgb but is multiplied by its alpha, so fading the
        // component also fades coloured parts: 0.5 times 0.5 gives 0.25.
        Color col = c.hasColor ? Color(c.color.r, c.color.g, c.color.b, c.color.a * color_.a) : color_;
        // A character without a texture reuses the previous index and adds nothing to the texture
        // list.
        int tex = lastTexture;
        if (c.texture) {
            auto* t = static_cast<const gfx::Texture*>(c.texture);
            auto it = std::find(textures.begin(), textures.end(), t);
            if (it == textures.end()) {
                textures.push_back(t);
                tex = static_cast<int>(textures.size()) - 1;
            } else {
                tex = static_cast<int>(it - textures.begin());
            }
            lastTexture = tex;
        }
        const Rect& q = c.quad;
        // Italics are made by moving the top edge right by a fifth of the height, 4 units for a
        // quad 20 high; the bottom edge stays put.
        float shear = c.italic ? q.height * 0.2f : 0;
        // The v coordinate runs opposite to the quad's y: the lower edge takes yMax, the upper
        // edge y.
        Vector2 uvLL{c.uv.x, c.uv.yMax()}, uvUR{c.uv.xMax(), c.uv.y};
        UIVertex v[4];
        v[0] = {{q.xMin(), q.yMin(), 0}, col, {uvLL.x, uvLL.y}, tex};
        v[1] = {{q.xMin() + shear, q.yMax(), 0}, col, {uvLL.x, uvUR.y}, tex};
        v[2] = {{q.xMax() + shear, q.yMax(), 0}, col, {uvUR.x, uvUR.y}, tex};
        v[3] = {{q.xMax(), q.yMin(), 0}, col, {uvUR.x, uvLL.y}, tex};
        vh.AddUIVertexQuad(v);
    }
}

}  // namespace engine::gui

