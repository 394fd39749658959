/*
 * Fills the Text component beside it, either with a plain string through SetTextValue or by
 * running arguments through TextContent. SetText hands the format to Format, a single
 * left-to-right scan that either returns the whole result or stops at the first mistake with a
 * reason. Both paths look the component up through TextElement and do nothing when there is none.
 */
#include "game/widgets/TextSet.h"

#include "engine/base/Log.h"
#include "engine/base/Utf8.h"

#include <charconv>

using engine::meta::TypeInfo;

const TypeInfo& TextSet::StaticType() {
    static const auto type = TypeInfo::Make<TextSet, engine::Component>("TextSet")
        .Field("TextContent", &TextSet::TextContent)
        .Accessor<TextSet>("text", &TextSet::text, &TextSet::SetTextValue);
    return type;
}

engine::gui::Text* TextSet::TextElement() {
    // Only a found component is kept; while there is none, each call searches again.
    if (!_text) _text = GetComponent<engine::gui::Text>();
    return _text;
}

std::string TextSet::text() {
    engine::gui::Text* t = TextElement();
    return t ? t->text() : std::string();
}

void TextSet::SetTextValue(const std::string& value) {
    if (engine::gui::Text* t = TextElement()) t->SetText(value);
}

void TextSet::SetText(const Arg& content) { SetText(std::vector<Arg>{content}); }

void TextSet::SetText(const std::vector<Arg>& strs) {
    engine::gui::Text* t = TextElement();
    if (!t) return;
    std::string error;
    std::optional<std::string> shown = Format(TextContent, strs, error);
    if (!shown) {
        engine::log::Error("TextSet {}: the format \"{}\" cannot be used ({}); it is shown as it is",
                           element()->HierarchyPath(), TextContent, error);
        // The raw format replaces the result as a whole, since Format drops its partial output on
        // an error.
        shown = TextContent;
    }
    t->SetText(*shown);
}

namespace {

// Takes the whole of s as a decimal integer or fails. The spaces are cut by hand because
// from_chars does not skip them, so "{0, 6}" works like "{0,6}".
bool ParseInt(std::string_view s, int& out) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The end check rejects trailing characters: "12x" parses as 12 but stops before the x.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

std::optional<std::string> TextSet::Format(const std::string& format, const std::vector<Arg>& args, std::string& error) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '}') {
            // A doubled brace is consumed as a pair, hence the extra ++i.
            if (i + 1 < format.size() && format[i + 1] == '}') { out += '}'; ++i; continue; }
            error = "a \"}\" without its \"{\" at " + std::to_string(i);
            return std::nullopt;
        }
        if (c != '{') { out += c; continue; }
        if (i + 1 < format.size() && format[i + 1] == '{') { out += '{'; ++i; continue; }
        // The first "}" ends the item, so a pattern cannot contain braces itself.
        const size_t close = format.find('}', i);
        if (close == std::string::npos) {
            error = "a \"{\" without its \"}\" at " + std::to_string(i);
            return std::nullopt;
        }
        const std::string item = format.substr(i + 1, close - i - 1);
        const size_t colon = item.find(':');
        // Without a colon the count is npos and head is the whole item. "{1,-8:N0}" splits into
        // head "1,-8" and pattern "N0", then into index 1 and alignment -8.
        const std::string head = item.substr(0, colon);
        const std::string pattern = colon == std::string::npos ? "" : item.substr(colon + 1);
        const size_t comma = head.find(',');
        int index = 0, alignment = 0;
        if (!ParseInt(head.substr(0, comma), index) || index < 0) {
            error = "\"{" + item + "}\" does not start with an argument number";
            return std::nullopt;
        }
        if (comma != std::string::npos && !ParseInt(std::string_view(head).substr(comma + 1), alignment)) {
            error = "\"{" + item + "}\" has no number after its comma";
            return std::nullopt;
        }
        if (static_cast<size_t>(index) >= args.size()) {
            error = "\"{" + item + "}\" names argument " + std::to_string(index) + " of " + std::to_string(args.size());
            return std::nullopt;
        }
        // The value itself through the bindings' formatter (F, D, N patterns).
        std::string value = UIBinding::TextBinding::FormatValue(pattern.empty() ? "{0}" : "{0:" + pattern + "}",
                                                                args[static_cast<size_t>(index)]);
        const int width = alignment < 0 ? -alignment : alignment;
        // Counted with the UTF-8 helper because value.size() would give bytes and pad multi-byte
        // text too little.
        const int length = static_cast<int>(engine::utf8::Length(value));
        if (length < width) {
            std::string pad(static_cast<size_t>(width - length), ' ');
            // Negative alignment pads on the right, positive on the left: "42" becomes "    42"
            // with 6 and "42    " with -6. A longer value is never cut.
            value = alignment < 0 ? value + pad : pad + value;
        }
        out += value;
        i = close;
    }
    return out;
}
