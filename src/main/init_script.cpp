#include "src/main/init_script.h"

#include <cstdint>

#include "core/text/char_properties.h"
#include "core/text/utf.h"

namespace shell {
namespace {

bool needs_code_point_escape(char32_t code_point) {
  using core::text::GeneralCategory;
  if (core::text::has_grapheme_extend(code_point)) {
    return true;
  }
  switch (core::text::general_category(code_point)) {
    case GeneralCategory::Cc:
    case GeneralCategory::Cf:
    case GeneralCategory::Cs:
    case GeneralCategory::Co:
    case GeneralCategory::Cn:
    case GeneralCategory::Zl:
    case GeneralCategory::Zp:
      return true;
    case GeneralCategory::Zs:
      return code_point != U' ';
    default:
      return false;
  }
}

// "\u{" + lower-case hex without leading zeros + "}".
void append_code_point_escape(std::string& out, char32_t code_point) {
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  char digits[8];
  std::size_t count = 0;
  auto value = static_cast<std::uint32_t>(code_point);
  do {
    digits[count++] = kHexDigits[value & 0xf];
    value >>= 4;
  } while (value != 0);
  out += "\\u{";
  while (count > 0) {
    out += digits[--count];
  }
  out += '}';
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string quote_script_value(std::string_view value) {
  std::string quoted = "\"";
  quoted.reserve(value.size() + 2);
  std::size_t pos = 0;
  while (pos < value.size()) {
    char32_t code_point = core::text::decode_next_utf8(value, pos);
    switch (code_point) {
      case U'\0':
        // "\0" before a digit would read as a legacy octal escape.
        quoted += (pos < value.size() && is_ascii_digit(value[pos])) ? "\\u{0}" : "\\0";
        continue;
      case U'\t':
        quoted += "\\t";
        continue;
      case U'\n':
        quoted += "\\n";
        continue;
      case U'\r':
        quoted += "\\r";
        continue;
      case U'\\':
        quoted += "\\\\";
        continue;
      case U'"':
        quoted += "\\\"";
        continue;
      default:
        break;
    }
    if (needs_code_point_escape(code_point)) {
      append_code_point_escape(quoted, code_point);
    } else {
      core::text::append_utf8(quoted, code_point);
    }
  }
  quoted += '"';
  return quoted;
}

std::string main_window_init_script(std::string_view start_address, std::string_view boot_language,
                                    std::string_view bridge_text) {
  std::string script = "window.__OV_PANEL_URL=";
  script += quote_script_value(start_address);
  script += ";\nwindow.__OV_BOOT_LANG=";
  script += quote_script_value(boot_language);
  script += ";\n";
  script += bridge_text;
  return script;
}

std::string further_window_init_script(std::string_view address, std::string_view bridge_text) {
  std::string script = "window.__OV_PANEL_URL=";
  script += quote_script_value(address);
  script += ";\n";
  script += bridge_text;
  return script;
}

}  // namespace shell
