/*
 * Decides whether a page in a given window may call a command. Patterns are compiled once into
 * objects whose host and port are in the URL parser's own form, so matching later is plain
 * comparison. An admission test parses the page address, looks the command up in the denied table
 * and then in the allowed one, and asks each entry there whether both window label and origin fit.
 * Whatever fails to parse or match ends in a refusal.
 */
#include "framework/permission_table.h"

#include <algorithm>

namespace framework {
namespace {

// Scans without recursion, remembering only the latest star and where its run ends. For "a*b"
// against "abcb", the star first takes nothing and "b" matches too early. The star's run then
// grows to "bc", and the last "b" completes the match.
bool glob_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Mismatch after a star: let that star swallow one more character and retry what follows it.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // Text is used up, so only stars, which may stand for nothing, can remain in the pattern.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

// Upper case is refused, not folded.
bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || scheme.front() < 'a' || scheme.front() > 'z') {
    return false;
  }
  return std::ranges::all_of(scheme, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

// One or more non-empty labels.
bool is_label_run(std::string_view text) {
  return !text.empty() && text.front() != '.' && text.back() != '.' &&
         text.find("..") == std::string_view::npos;
}

}  // namespace

bool is_local_origin(const core::url::Url& page) {
  return page.scheme() == kLocalScheme && page.host() == kLocalHost && !page.port();
}

std::expected<WindowPattern, std::string> WindowPattern::compile(std::string_view pattern) {
  if (pattern.empty()) {
    return std::unexpected("empty window pattern");
  }
  WindowPattern compiled;
  compiled.text_ = pattern;
  return compiled;
}

bool WindowPattern::matches(std::string_view label) const {
  return glob_matches(text_, label);
}

std::expected<OriginPattern, std::string> OriginPattern::compile(std::string_view pattern) {
  const auto refuse = [&](std::string_view why) {
    return std::unexpected("origin pattern \"" + std::string(pattern) + "\": " + std::string(why));
  };
  const std::size_t separator = pattern.find("://");
  if (separator == std::string_view::npos) {
    return refuse("no scheme");
  }
  const std::string_view scheme = pattern.substr(0, separator);
  if (!valid_scheme(scheme)) {
    return refuse("bad scheme");
  }
  std::string_view authority = pattern.substr(separator + 3);
  const std::size_t path_begin = authority.find('/');
  const std::string_view path =
      path_begin == std::string_view::npos ? std::string_view{} : authority.substr(path_begin);
  // Without a slash, `path_begin` is npos and the authority stays whole.
  authority = authority.substr(0, path_begin);
  if (!path.empty() && path != "/" && path != "/*") {
    return refuse("only the whole path can be matched");
  }
  if (authority.find_first_of("@?#[]\\(){}+") != std::string_view::npos) {
    return refuse("unsupported pattern syntax");
  }
  std::string_view host = authority;
  std::string_view port;
  // Splits at the first colon, so a second one lands in the port and fails the digit test.
  if (const std::size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty() || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) {
      return refuse("bad port");
    }
  }
  OriginPattern compiled;
  // The leading "*." must go before the star test below, which then refuses "*", "a*.com" and
  // "*.*.com".
  if (host.starts_with("*.")) {
    compiled.any_subdomain_ = true;
    host.remove_prefix(2);
  }
  if (host.empty() || host.find('*') != std::string_view::npos) {
    return refuse("the host must be a name, or \"*.\" and a name");
  }
  // The URL parser gives the host and port in the form in which page addresses are compared.
  std::string probe = std::string(scheme) + "://" + std::string(host);
  if (!port.empty()) {
    probe += ":" + std::string(port);
  }
  const auto parsed = core::url::parse(probe + "/");
  if (!parsed || parsed->scheme() != scheme || !parsed->host() || parsed->host()->empty()) {
    return refuse("not a valid origin");
  }
  // Tested on the parsed host, the form that `matches` compares against.
  if (compiled.any_subdomain_ && !is_label_run(*parsed->host())) {
    return refuse("not a domain after \"*.\"");
  }
  compiled.text_ = pattern;
  compiled.scheme_ = scheme;
  compiled.host_ = *parsed->host();
  compiled.port_ = parsed->port();
  return compiled;
}

bool OriginPattern::matches(const core::url::Url& page) const {
  const std::optional<std::string_view> host = page.host();
  if (page.scheme() != scheme_ || page.port() != port_ || !host) {
    return false;
  }
  if (!any_subdomain_) {
    return *host == host_;
  }
  // Requires at least one character and a dot before the domain, which also keeps `labels.back()`
  // valid. With "example.com" (11 characters), "a.example.com" (13) leaves "a." and matches;
  // "badexample.com" leaves "bad", which has no final dot, and fails.
  if (host->size() <= host_.size() + 1 || !host->ends_with(host_)) {
    return false;
  }
  const std::string_view labels = host->substr(0, host->size() - host_.size());
  return labels.back() == '.' && is_label_run(labels.substr(0, labels.size() - 1));
}

bool PermissionEntry::matches(std::string_view window_label, const core::url::Url& page) const {
  // An entry with no window patterns matches no window.
  const bool window_matches = std::ranges::any_of(
      windows, [&](const WindowPattern& pattern) { return pattern.matches(window_label); });
  if (!window_matches) {
    return false;
  }
  if (const auto* remote = std::get_if<OriginPattern>(&origin)) {
    return remote->matches(page);
  }
  return is_local_origin(page);
}

Admission PermissionTables::admits(std::string_view command, std::string_view window_label,
                                   std::string_view page_address) const {
  const auto page = core::url::parse(page_address);
  if (!page) {
    return Admission::Refused;
  }
  return admits(command, window_label, *page);
}

Admission PermissionTables::admits(std::string_view command, std::string_view window_label,
                                   const core::url::Url& page) const {
  // The table's `std::less<>` lets `find` take the string_view without building a string.
  const auto any_match = [&](const CommandTable& table) {
    const auto found = table.find(command);
    return found != table.end() &&
           std::ranges::any_of(found->second, [&](const PermissionEntry& entry) {
             return entry.matches(window_label, page);
           });
  };
  // Denials must be tested first, so that one overrides any number of allowing entries.
  if (any_match(denied)) {
    return Admission::Refused;
  }
  return any_match(allowed) ? Admission::Admitted : Admission::Refused;
}

}  // namespace framework
