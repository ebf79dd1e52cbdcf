// WHATWG URL Standard parser for absolute URLs (and relative ones against a base).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace core::url {

// A parsed URL record. Accessors return the parts as the standard serialises them.
class Url {
 public:
  // The whole URL serialised (the href).
  const std::string& href() const { return href_; }
  // Lower-case scheme without the trailing ':' ("https").
  std::string_view scheme() const;
  std::string_view username() const;
  std::string_view password() const;
  // Serialised host ("example.com", "127.0.0.1", "[::1]"); nullopt when the URL has no host.
  std::optional<std::string_view> host() const;
  // Host plus ":" and port when a port is present.
  std::string_view host_and_port() const;
  // The port when present; the scheme's default port is never present.
  std::optional<std::uint16_t> port() const { return port_; }
  // Serialised path ("/a/b", or the opaque path).
  std::string_view path() const;
  // Query and fragment without their leading '?' / '#'; nullopt when absent.
  std::optional<std::string_view> query() const;
  std::optional<std::string_view> fragment() const;
  // ASCII serialisation of the origin ("https://example.com:8443", or "null" for opaque origins).
  std::string origin() const;
  bool is_special() const { return special_; }
  bool has_opaque_path() const { return opaque_path_; }

  // Replaces the query as the URL Standard's search setter does: one leading '?' is dropped,
  // the rest percent-encoded; an empty value removes the query.
  void set_query(std::string_view query);

 private:
  friend class Parser;
  // href_ holds the serialisation; the offsets below mark its components.
  std::string href_;
  std::uint32_t scheme_end_ = 0;  // index of ':'
  std::uint32_t username_begin_ = 0, username_end_ = 0;
  std::uint32_t password_begin_ = 0, password_end_ = 0;
  std::uint32_t host_begin_ = 0, host_end_ = 0;
  std::uint32_t path_begin_ = 0, path_end_ = 0;
  std::uint32_t query_begin_ = 0;     // index of '?' (where it would be when absent)
  std::uint32_t fragment_begin_ = 0;  // index of '#' (where it would be when absent)
  std::optional<std::uint16_t> port_;
  bool has_host_ = false, has_query_ = false, has_fragment_ = false;
  bool special_ = false, opaque_path_ = false;
};

// Parses input under the URL Standard; with base, as a relative reference against it.
// The error is a short description of why the input is not a URL.
std::expected<Url, std::string> parse(std::string_view input, const Url* base = nullptr);

}  // namespace core::url
