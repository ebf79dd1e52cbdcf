// UTF-8 well-formedness check and repair, as the WHATWG UTF-8 decoder does it.
#include "core/url/percent_encode.h"

namespace core::url::detail {
namespace {

// Length of the well-formed sequence starting at input[i], or 0 when it is ill-formed; on
// failure, bad_length is the length of the maximal ill-formed subpart (at least 1).
std::size_t sequence_length(std::string_view input, std::size_t i, std::size_t& bad_length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(input[k]); };
  const unsigned char lead = byte(i);
  bad_length = 1;
  std::size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0)
      lower = 0xA0;
    if (lead == 0xED)
      upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0)
      lower = 0x90;
    if (lead == 0xF4)
      upper = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    if (i + k >= input.size())
      return 0;
    const unsigned char next = byte(i + k);
    if (next < lower || next > upper)
      return 0;
    lower = 0x80;
    upper = 0xBF;
    bad_length = k + 1;
  }
  return needed + 1;
}

}  // namespace

bool is_well_formed_utf8(std::string_view input) {
  for (std::size_t i = 0; i < input.size();) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t bad_length = 0;
    const std::size_t length = sequence_length(input, i, bad_length);
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}

void append_scalar_values(std::string_view input, std::string& out) {
  for (std::size_t i = 0; i < input.size();) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      out.push_back(input[i++]);
      continue;
    }
    std::size_t bad_length = 0;
    const std::size_t length = sequence_length(input, i, bad_length);
    if (length == 0) {
      out.append("\xEF\xBF\xBD");
      i += bad_length;
    } else {
      out.append(input.substr(i, length));
      i += length;
    }
  }
}

}  // namespace core::url::detail
