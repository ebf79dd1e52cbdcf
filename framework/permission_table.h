// Which page may call which command: window-label and origin patterns, the allowed and denied
// command tables, and the admission test run before every page command.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/url/url.h"

namespace framework {

// The framework's own URI scheme serving the embedded assets; local pages are
// "app://localhost/...".
inline constexpr std::string_view kLocalScheme = "app";
inline constexpr std::string_view kLocalHost = "localhost";

// True when page is on the local origin: scheme kLocalScheme, host kLocalHost, no port.
bool is_local_origin(const core::url::Url& page);

// A window-label pattern: "*" stands for any run of characters (also none), every other
// character for itself; case counts.
class WindowPattern {
 public:
  // An empty pattern is an error.
  static std::expected<WindowPattern, std::string> compile(std::string_view pattern);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// A remote origin pattern with URL Pattern semantics, for patterns of the form
// "scheme://host[:port][/][*]" where host is a domain name or "*." followed by one. "*." stands for
// one or more labels. Every user name, password, path, query and fragment matches. A pattern
// without a port matches only pages on the scheme's default port. Other pattern syntax is refused
// when compiling.
class OriginPattern {
 public:
  static std::expected<OriginPattern, std::string> compile(std::string_view pattern);

  bool matches(const core::url::Url& page) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;  // the exact host, or the domain after "*."
  bool any_subdomain_ = false;
  std::optional<std::uint16_t> port_;
};

// The origin context of a table entry: the local origin, or one remote pattern.
struct LocalOrigin {};
using OriginContext = std::variant<LocalOrigin, OriginPattern>;

struct PermissionEntry {
  OriginContext origin;
  std::vector<WindowPattern> windows;
  std::vector<WindowPattern> webviews;  // not consulted: pages are told apart by window

  // The window label matches one of the window patterns and the page matches the origin.
  bool matches(std::string_view window_label, const core::url::Url& page) const;
};

// Command name to its entries.
using CommandTable = std::map<std::string, std::vector<PermissionEntry>, std::less<>>;

enum class Admission { Admitted, Refused };

struct PermissionTables {
  CommandTable allowed;
  CommandTable denied;

  // A matching denied entry refuses; otherwise one matching allowed entry admits. An unknown
  // command and an address that does not parse are refused.
  Admission admits(std::string_view command, std::string_view window_label,
                   std::string_view page_address) const;
  Admission admits(std::string_view command, std::string_view window_label,
                   const core::url::Url& page) const;
};

}  // namespace framework
