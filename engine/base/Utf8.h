#pragma once
// UTF-8 helpers for texts, input fields and text widths. Malformed bytes decode to U+FFFD, one per bad byte.
#include <string>
#include <string_view>

namespace engine::utf8 {

std::u32string Decode(std::string_view text);
std::string Encode(std::u32string_view text);
void Append(std::string& out, char32_t c);
// Number of code points.
size_t Length(std::string_view text);

}  // namespace engine::utf8
