// The main window's own page for a failed navigation: a Persian page with an English line, the
// window title, the error status and a retry to the start address, at once on the button and
// every 10 seconds.
#pragma once

#include <string>
#include <string_view>

#include "framework/window.h"

namespace shell {

// "&", "<", ">" and the double quote as character references, in that order.
std::string escape_html(std::string_view text);

// "کدِ خطا · error " and the status as a signed decimal number.
std::string offline_error_line(int status);

// address as a script string literal, in double quotes, whose value is exactly the address (ill-
// formed UTF-8 read as U+FFFD) and that no character can end, neither the literal nor the script
// element: the backslash, both quotes, "<", ">", "&", every control character and the line and
// paragraph separators are written as \uXXXX.
std::string retry_address_literal(std::string_view address);

// The offline page for this title, error status and retry address.
std::string offline_page(std::string_view title, int status, std::string_view retry_address);

// Shows the offline page in the sending window for every completed top-level navigation that
// failed, unless it was cancelled or replaced; successful ones are left alone.
class OfflinePageHandler {
 public:
  OfflinePageHandler(std::string title, std::string retry_address)
      : title_(std::move(title)), retry_address_(std::move(retry_address)) {}

  void operator()(const framework::Window& sender,
                  const framework::NavigationCompleted& outcome) const;

 private:
  std::string title_;
  std::string retry_address_;
};

// Turns the engine's own error page of the window off, gives its top-level loads 30 s for the
// first byte of their response and registers OfflinePageHandler with the two texts. Failures are
// ignored: the window then keeps what it has.
class OfflinePageHook {
 public:
  OfflinePageHook(std::string title, std::string retry_address)
      : title_(std::move(title)), retry_address_(std::move(retry_address)) {}

  void operator()(const framework::Window& window) &&;

 private:
  std::string title_;
  std::string retry_address_;
};

}  // namespace shell
