// The scripts that run in a window's top frame before the page's own, and the quoting of the
// values they carry.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// value as a double-quoted script string literal. Quote, backslash, NUL, tab, LF and CR get
// their short escapes; format, control, separator (but the space), private-use, unassigned and
// Grapheme_Extend characters are written as \u{hex}; everything else stays as UTF-8. Ill-formed
// UTF-8 is read as U+FFFD.
std::string quote_script_value(std::string_view value);

// The main window's init script: the panel and boot-language globals, then the bridge text.
std::string main_window_init_script(std::string_view start_address, std::string_view boot_language,
                                    std::string_view bridge_text);

// A further window's init script: the panel global, then the bridge text.
std::string further_window_init_script(std::string_view address, std::string_view bridge_text);

}  // namespace shell
