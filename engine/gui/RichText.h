#pragma once
// Rich-text markup of text elements:
//   <color=#RRGGBB> <color=#RRGGBBAA> <color=red> … </color>   (tag names in any letter case)
//   <size=N> … </size>   <b> … </b>   <i> … </i>
// Tags nest. A closing tag closes the innermost open tag of its kind (and any tags opened inside
// it); a tag left open runs to the end of the text. Anything that is not a well-formed known tag
// (unknown names, bad values, a closing tag with nothing to close) is shown as written.
#include "engine/base/Math.h"

#include <string>
#include <string_view>
#include <vector>

namespace engine::gui {

struct StyledChar {
    char32_t code = 0;
    bool hasColor = false;  // false: the element's colour
    Color color;
    float size = 0;         // 0: the element's font size
    bool bold = false;
    bool italic = false;
};

// Parses markup into styled characters. With `rich` false every character is taken literally.
std::vector<StyledChar> ParseRichText(std::string_view utf8, bool rich = true);

// The text without its tags.
std::string StripRichText(std::string_view utf8);

// Named colours understood by <color=name>.
bool ParseColorName(std::string_view name, Color& out);

}  // namespace engine::gui
