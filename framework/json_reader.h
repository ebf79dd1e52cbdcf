// The JSON reader of page calls: reads text as page scripts write it, fast and with bounded depth.
// Strings keep every character; an escaped unpaired surrogate half ("\ud800") and each ill-formed
// UTF-8 sequence become U+FFFD, as the web platform does when it turns script strings into
// Unicode text. Duplicate member names keep the first position and the last value.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "framework/json.h"

namespace framework {

// The one JSON value of `text` (white space around it allowed); nullopt for anything else, or when
// arrays and objects nest more than `max_levels` deep (an outermost array or object is level 1).
std::optional<Json> read_json(std::string_view text, std::size_t max_levels);

// Reads JSON text piece by piece, for readers that take an object apart member by member. Every
// read skips the white space before it and returns false (or nullopt) on ill-formed text.
class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  // Whether the next character is `c`; it is then consumed.
  bool take(char c);
  // Whether only white space is left.
  bool at_end();
  bool string(std::string& out);
  // The characters of the next string without its quotes, as they stand in the text (escapes not
  // undone); `escaped` tells whether it holds any.
  bool raw_string(std::string_view& raw, bool& escaped);
  bool value(Json& out, std::size_t max_levels);
  // Passes over one value, checking it as value() would; `covered` is its text.
  bool skip(std::string_view& covered, std::size_t max_levels);

 private:
  void skip_space();
  bool string_body(std::string* out);
  bool number(Json* out);
  bool literal(std::string_view word);
  bool any(Json* out, std::size_t levels);
  bool object(Json* out, std::size_t levels);
  bool array(Json* out, std::size_t levels);

  const char* at_;
  const char* end_;
};

}  // namespace framework
