// The offline page template embedded in the executable: an HTML document with the places
// {{title}}, {{error_line}} and {{retry_address}}.
#pragma once

#include <cstdint>
#include <span>

namespace web {

std::span<const std::uint8_t> offline_page_template();

}  // namespace web
