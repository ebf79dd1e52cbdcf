// UTF-8 well-formedness check and repair, as the WHATWG UTF-8 decoder does it.
#include "core/text/utf.h"
#include "core/url/percent_encode.h"

namespace core::url::detail {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

// Calls emit with each sequence of input, and whether it is well-formed. An ill-formed one is a
// maximal ill-formed subpart, which the decoder reads as U+FFFD.
template <typename Emit>
bool for_each_sequence(std::string_view input, Emit emit) {
  for (std::size_t pos = 0; pos < input.size();) {
    const std::size_t start = pos;
    const char32_t code_point = text::decode_next_utf8(input, pos);
    const std::string_view sequence = input.substr(start, pos - start);
    const bool well_formed =
        code_point != text::kReplacementCharacter || sequence == kReplacementUtf8;
    if (!emit(sequence, well_formed)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_well_formed_utf8(std::string_view input) {
  return for_each_sequence(input, [](std::string_view, bool well_formed) { return well_formed; });
}

void append_scalar_values(std::string_view input, std::string& out) {
  for_each_sequence(input, [&out](std::string_view sequence, bool well_formed) {
    out.append(well_formed ? sequence : kReplacementUtf8);
    return true;
  });
}

}  // namespace core::url::detail
