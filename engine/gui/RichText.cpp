/*
 * Turns marked-up UTF-8 into a flat list of code points, each carrying the style in force where it
 * stands. ParseRichText scans the text once, keeping a current style and a stack of open tags; an
 * opening tag saves the style before changing it, and a closing tag puts the saved one back.
 * Anything that is not a well-formed, known tag stays in the output as ordinary characters, so bad
 * markup shows up as text and raises no error. StripRichText reuses the parser and keeps just the
 * characters.
 */
#include "engine/gui/RichText.h"

#include "engine/gui/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace engine::gui {
namespace {

enum class TagKind { Color, Size, Bold, Italic };

struct OpenTag {
    TagKind kind;
    StyledChar style;  // style in force before the tag opened
};

// Returns an empty string as soon as one non-ASCII character appears, which the caller treats as
// an unknown tag.
std::string Lower(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c >= 0x80) return {};  // tag names and values are ASCII
        out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}

bool KindFromName(const std::string& name, TagKind& kind) {
    if (name == "color") kind = TagKind::Color;
    else if (name == "size") kind = TagKind::Size;
    else if (name == "b") kind = TagKind::Bold;
    else if (name == "i") kind = TagKind::Italic;
    else return false;
    return true;
}

// Removes one pair of matching quotes. The length check keeps a lone quote character from counting
// as both ends, and mismatched quotes stay in the value.
std::string Unquote(std::string v) {
    if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
        return v.substr(1, v.size() - 2);
    return v;
}

// Applies an opening tag to `style`; false when the tag is not well formed.
bool ApplyOpen(TagKind kind, const std::string& value, bool hasValue, StyledChar& style) {
    switch (kind) {
        case TagKind::Color: {
            if (!hasValue) return false;
            std::string v = Unquote(value);
            Color c;
            if (!v.empty() && v[0] == '#') {
                if (v.size() != 7 && v.size() != 9) return false;
                if (!Color::Parse(v, c)) return false;
            } else if (!ParseColorName(v, c)) {
                return false;
            }
            style.hasColor = true;
            style.color = c;
            return true;
        }
        case TagKind::Size: {
            if (!hasValue) return false;
            std::string v = Unquote(value);
            if (v.empty()) return false;
            char* end = nullptr;
            float n = std::strtof(v.c_str(), &end);
            // The whole value must be a number, so "20px" fails. Writing the test as !(n > 0) also
            // turns away NaN, for which every comparison is false, and the upper limit stops
            // infinity.
            if (end == v.c_str() || *end != 0 || !(n > 0) || n > 1000) return false;
            style.size = n;
            return true;
        }
        case TagKind::Bold:
            if (hasValue) return false;
            style.bold = true;
            return true;
        case TagKind::Italic:
            if (hasValue) return false;
            style.italic = true;
            return true;
    }
    return false;
}

}  // namespace

// Ignores case by lowering the name first, so the table entries must be lower case. `out` is
// written only on a match.
bool ParseColorName(std::string_view name, Color& out) {
    struct Named { const char* name; uint32_t rgba; };
    static constexpr Named kNames[] = {
        {"aqua", 0x00FFFFFF},  {"black", 0x000000FF},  {"blue", 0x0000FFFF},     {"brown", 0xA52A2AFF},
        {"cyan", 0x00FFFFFF},  {"darkblue", 0x0000A0FF}, {"fuchsia", 0xFF00FFFF}, {"green", 0x008000FF},
        {"grey", 0x808080FF},  {"gray", 0x808080FF},   {"lightblue", 0xADD8E6FF}, {"lime", 0x00FF00FF},
        {"magenta", 0xFF00FFFF}, {"maroon", 0x800000FF}, {"navy", 0x000080FF},   {"olive", 0x808000FF},
        {"orange", 0xFFA500FF}, {"purple", 0x800080FF}, {"red", 0xFF0000FF},      {"silver", 0xC0C0C0FF},
        {"teal", 0x008080FF},  {"white", 0xFFFFFFFF},  {"yellow", 0xFFFF00FF},
    };
    std::string lower(name);
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const auto& n : kNames)
        if (lower == n.name) {
            out = Color::FromRGBA32(n.rgba);
            return true;
        }
    return false;
}

std::vector<StyledChar> ParseRichText(std::string_view utf8, bool rich) {
    std::u32string text = utf8::Decode(utf8);
    std::vector<StyledChar> out;
    // Each input code point yields at most one output entry, so this capacity is enough for the
    // whole parse.
    out.reserve(text.size());
    StyledChar style;
    std::vector<OpenTag> open;

    size_t i = 0;
    while (i < text.size()) {
        char32_t c = text[i];
        if (rich && c == U'<') {
            size_t close = text.find(U'>', i + 1);
            size_t nextOpen = text.find(U'<', i + 1);
            // A '<' met before the next '>' means this one does not start a tag. In "a < b <b>c"
            // the first '<' is kept as text and the later <b> still works.
            if (close != std::u32string::npos && (nextOpen == std::u32string::npos || nextOpen > close)) {
                std::u32string_view body(text.data() + i + 1, close - i - 1);
                bool closing = !body.empty() && body[0] == U'/';
                if (closing) body.remove_prefix(1);
                std::u32string_view namePart = body, valuePart;
                bool hasValue = false;
                if (auto eq = body.find(U'='); eq != std::u32string_view::npos) {
                    namePart = body.substr(0, eq);
                    valuePart = body.substr(eq + 1);
                    hasValue = true;
                }
                std::string name = Lower(namePart);
                std::string value;
                for (char32_t vc : valuePart) {
                    // Clearing the name makes the lookup below fail, so a tag with a non-ASCII
                    // value is shown as text.
                    if (vc >= 0x80) { name.clear(); break; }
                    value.push_back(static_cast<char>(vc));
                }
                TagKind kind;
                bool handled = false;
                if (!name.empty() && KindFromName(name, kind)) {
                    if (closing) {
                        if (!hasValue) {
                            // Searches from the innermost tag outwards for one of the same kind,
                            // so tags need not be closed in strict order.
                            auto it = std::find_if(open.rbegin(), open.rend(), [&](const OpenTag& t) { return t.kind == kind; });
                            if (it != open.rend()) {
                                // Converts the reverse iterator to a forward index. For
                                // "<b><i>x</b>y" the bold entry gives index 0: the style returns
                                // to what it was before <b> and the italic entry is dropped with
                                // it, so y is plain and a later </i> finds no match and appears as
                                // text.
                                size_t index = static_cast<size_t>(open.rend() - it) - 1;
                                style = open[index].style;
                                open.resize(index);
                                handled = true;
                            }
                        }
                    } else {
                        // Works on a copy so that a rejected tag leaves the current style as it
                        // was. The old style goes on the stack before the new one takes over.
                        StyledChar next = style;
                        if (ApplyOpen(kind, value, hasValue, next)) {
                            open.push_back({kind, style});
                            style = next;
                            handled = true;
                        }
                    }
                }
                if (handled) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // Reached for ordinary characters and for a '<' whose tag was not handled. Only that one
        // character is consumed, so the rest of the failed tag is scanned as normal text.
        StyledChar sc = style;
        sc.code = c;
        out.push_back(sc);
        ++i;
    }
    return out;
}

// Tags that the parser leaves as text remain in the result too.
std::string StripRichText(std::string_view utf8) {
    std::u32string plain;
    for (const auto& c : ParseRichText(utf8)) plain.push_back(c.code);
    return utf8::Encode(plain);
}

}  // namespace engine::gui
