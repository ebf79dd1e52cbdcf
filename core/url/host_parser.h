// Host parser of the URL Standard: domains (through UTS #46), IPv4, IPv6 and opaque hosts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace core::url::detail {

// Parses input as a host and appends its serialisation to out. is_opaque is true for the hosts
// of non-special schemes. On failure out may hold a partial host; the error is a static text.
std::expected<void, std::string_view> parse_host(std::string_view input, bool is_opaque,
                                                 std::string& out);

// "domain to ASCII" with beStrict false: appends the ASCII form of domain (UTF-8) to out.
std::expected<void, std::string_view> domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace core::url::detail
