// Trimming and splitting UTF-8 text at characters with the Unicode property White_Space.
#pragma once

#include <string_view>
#include <vector>

namespace core::text {

bool is_white_space(char32_t code_point);

// text without White_Space characters at either end. Ill-formed bytes count as U+FFFD, which is
// not white space, so they are kept.
std::string_view trim_white_space(std::string_view text);

// The non-empty runs of text between White_Space characters, in order.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace core::text
