#include "src/main/offline_page.h"

#include <array>
#include <chrono>
#include <optional>

#include "core/text/utf.h"
#include "web/offline_page.h"
#include "web/scripts.h"

namespace shell {
namespace {

constexpr std::string_view kErrorLinePrefix = "کدِ خطا · error ";

// How long a top-level load of the main window waits for the first byte of its response before
// it counts as failed with the time-out status (a host that accepts and never answers).
constexpr std::chrono::seconds kFirstByteTimeLimit{30};

// Replaces each {{name}} of the template by its value in one pass; values are never scanned
// again, so a value that holds a place's name stays as it is.
std::string fill_template(std::string_view page,
                          std::span<const std::pair<std::string_view, std::string_view>> values) {
  std::string filled;
  filled.reserve(page.size() + 256);
  std::size_t pos = 0;
  while (pos < page.size()) {
    const std::size_t open = page.find("{{", pos);
    if (open == std::string_view::npos) {
      break;
    }
    const std::size_t close = page.find("}}", open + 2);
    if (close == std::string_view::npos) {
      break;
    }
    const std::string_view name = page.substr(open + 2, close - open - 2);
    std::optional<std::string_view> value;
    for (const auto& [key, text] : values) {
      if (key == name) {
        value = text;
      }
    }
    filled += page.substr(pos, open - pos);
    if (value) {
      filled += *value;
    } else {
      filled += page.substr(open, close + 2 - open);
    }
    pos = close + 2;
  }
  filled += page.substr(std::min(pos, page.size()));
  return filled;
}

bool needs_unicode_escape(char32_t c) {
  switch (c) {
    case U'\\':
    case U'"':
    case U'\'':
    case U'<':
    case U'>':
    case U'&':
    case U'\u2028':
    case U'\u2029':
      return true;
    default:
      return c < 0x20 || (c >= 0x7f && c <= 0x9f);
  }
}

}  // namespace

std::string escape_html(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string offline_error_line(int status) {
  return std::string(kErrorLinePrefix) + std::to_string(status);
}

std::string retry_address_literal(std::string_view address) {
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  std::string literal = "\"";
  std::size_t pos = 0;
  while (pos < address.size()) {
    const char32_t c = core::text::decode_next_utf8(address, pos);
    if (needs_unicode_escape(c)) {
      literal += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) {
        literal += kHexDigits[(static_cast<std::uint32_t>(c) >> shift) & 0xf];
      }
    } else {
      core::text::append_utf8(literal, c);
    }
  }
  literal += '"';
  return literal;
}

std::string offline_page(std::string_view title, int status, std::string_view retry_address) {
  const std::string escaped_title = escape_html(title);
  const std::string error_line = escape_html(offline_error_line(status));
  const std::string retry = retry_address_literal(retry_address);
  const std::array<std::pair<std::string_view, std::string_view>, 3> values = {{
      {"title", escaped_title},
      {"error_line", error_line},
      {"retry_address", retry},
  }};
  return fill_template(web::as_text(web::offline_page_template()), values);
}

void OfflinePageHandler::operator()(const framework::Window& sender,
                                    const framework::NavigationCompleted& outcome) const {
  if (outcome.success || outcome.status == framework::WebErrorStatus::operation_canceled) {
    return;
  }
  std::ignore =
      sender.show_html(offline_page(title_, static_cast<int>(outcome.status), retry_address_));
}

void OfflinePageHook::operator()(const framework::Window& window) && {
  std::ignore = window.set_builtin_error_page(false);
  std::ignore = window.set_first_byte_time_limit(kFirstByteTimeLimit);
  std::ignore = window.on_navigation_completed(
      OfflinePageHandler(std::move(title_), std::move(retry_address_)));
}

}  // namespace shell
