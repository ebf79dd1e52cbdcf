// Accessors and origin of a parsed URL.
#include "core/url/url.h"

#include <charconv>

namespace core::url {

// The views that the accessors return point into href_, so they hold only as long as the Url lives
// and is not changed.
std::string_view Url::scheme() const {
  return std::string_view(href_).substr(0, scheme_end_);
}

std::string_view Url::username() const {
  return std::string_view(href_).substr(username_begin_, username_end_ - username_begin_);
}

std::string_view Url::password() const {
  return std::string_view(href_).substr(password_begin_, password_end_ - password_begin_);
}

std::optional<std::string_view> Url::host() const {
  if (!has_host_)
    return std::nullopt;
  return std::string_view(href_).substr(host_begin_, host_end_ - host_begin_);
}

std::string_view Url::host_and_port() const {
  // With a host, just the port text lies between host_end_ and path_begin_. Without one, the "/."
  // that guards a path may stand there, and it must not be returned.
  if (!has_host_)
    return {};
  return std::string_view(href_).substr(host_begin_, path_begin_ - host_begin_);
}

std::string_view Url::path() const {
  return std::string_view(href_).substr(path_begin_, path_end_ - path_begin_);
}

std::optional<std::string_view> Url::query() const {
  if (!has_query_)
    return std::nullopt;
  // fragment_begin_ marks the end of the query even when there is no fragment.
  return std::string_view(href_).substr(query_begin_ + 1, fragment_begin_ - query_begin_ - 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (!has_fragment_)
    return std::nullopt;
  return std::string_view(href_).substr(fragment_begin_ + 1);
}

std::string Url::origin() const {
  const std::string_view name = scheme();
  if (name == "blob") {
    // The origin of the URL inside, when that is an http(s) URL.
    const auto inner = parse(path());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) {
      // This recursion is one level deep, because an http or https URL takes the branch below.
      return inner->origin();
    }
    return "null";
  }
  if (name != "http" && name != "https" && name != "ws" && name != "wss" && name != "ftp") {
    return "null";
  }
  std::string result;
  result.reserve(name.size() + 3 + (path_begin_ - host_begin_));
  result.append(name);
  result.append("://");
  result.append(host_and_port());
  return result;
}

}  // namespace core::url
