#include "core/text/lower_case.h"

#include <unicode/ustring.h>

#include "core/text/utf.h"

namespace core::text {
namespace {

// ICU measures strings in int32_t; longer texts are lower-cased in chunks. A seam between chunks
// can only change the context-dependent final-sigma rule, at a place no real text reaches.
constexpr std::size_t kChunkUnits = std::size_t{1} << 28;

void lower_chunk(std::u16string_view chunk, std::u16string& out) {
  const auto length = static_cast<int32_t>(chunk.size());
  std::u16string lowered(chunk.size(), u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()),
                                         chunk.data(), length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lowered.resize(static_cast<std::size_t>(written));
      continue;
    }
    if (U_FAILURE(status)) {
      break;  // cannot happen for well-formed input and a large enough buffer
    }
    out.append(lowered.data(), static_cast<std::size_t>(written));
    return;
  }
  out.append(chunk);
}

}  // namespace

std::string to_lower(std::string_view text) {
  const std::u16string units = utf8_to_utf16(text);
  std::u16string lowered;
  lowered.reserve(units.size());
  std::u16string_view rest = units;
  while (!rest.empty()) {
    std::size_t take = rest.size() < kChunkUnits ? rest.size() : kChunkUnits;
    if (take < rest.size() && rest[take - 1] >= 0xD800 && rest[take - 1] <= 0xDBFF) {
      --take;  // keep a surrogate pair in one chunk
    }
    lower_chunk(rest.substr(0, take), lowered);
    rest.remove_prefix(take);
  }
  // Lower-casing maps well-formed text to well-formed text.
  return utf16_to_utf8(lowered).value_or(std::string{});
}

}  // namespace core::text
