#pragma once
// UTF-8 helpers for texts and input fields. Malformed bytes decode to U+FFFD, one per bad byte.
#include <string>
#include <string_view>

namespace engine::gui::utf8 {

std::u32string Decode(std::string_view text);
std::string Encode(std::u32string_view text);
void Append(std::string& out, char32_t c);
// Number of code points.
size_t Length(std::string_view text);

}  // namespace engine::gui::utf8
