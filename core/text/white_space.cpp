/*
 * Finds the edges of trimmed text and of words by decoding UTF-8 one code point at a time and
 * asking ICU about each. The results are views into the caller's text, which must outlive them.
 */
#include "core/text/white_space.h"

#include <unicode/uchar.h>

#include "core/text/utf.h"

namespace core::text {

bool is_white_space(char32_t code_point) {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_WHITE_SPACE) != 0;
}

std::string_view trim_white_space(std::string_view text) {
  // begin == text.size() stands for "nothing to keep found yet"; a real start is below the size,
  // so the two can't be confused.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    if (!is_white_space(decode_next_utf8(text, pos))) {
      if (begin == text.size()) {
        begin = start;
      }
      end = pos;
    }
  }
  if (begin >= end) {
    return text.substr(0, 0);
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_begin = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const bool space = is_white_space(decode_next_utf8(text, pos));
    if (space && in_word) {
      words.push_back(text.substr(word_begin, start - word_begin));
      in_word = false;
    } else if (!space && !in_word) {
      word_begin = start;
      in_word = true;
    }
  }
  if (in_word) {
    words.push_back(text.substr(word_begin));
  }
  return words;
}

}  // namespace core::text
