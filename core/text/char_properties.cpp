/*
 * Answers questions about single code points by asking ICU and translating its results into the
 * project's own types, so callers need no ICU header.
 */
#include "core/text/char_properties.h"

#include <unicode/uchar.h>

namespace core::text {

GeneralCategory general_category(char32_t code_point) {
  // Checked before the cast because UChar32 is signed: 0xFFFFFFFF would reach ICU as -1.
  if (code_point > 0x10FFFF) {
    return GeneralCategory::Cn;
  }
  // Mapped by name, not by number, since GeneralCategory is ordered differently from ICU's
  // enumeration, which starts with the unassigned category. A new enumerator here needs its own
  // case.
  switch (u_charType(static_cast<UChar32>(code_point))) {
    case U_UPPERCASE_LETTER:
      return GeneralCategory::Lu;
    case U_LOWERCASE_LETTER:
      return GeneralCategory::Ll;
    case U_TITLECASE_LETTER:
      return GeneralCategory::Lt;
    case U_MODIFIER_LETTER:
      return GeneralCategory::Lm;
    case U_OTHER_LETTER:
      return GeneralCategory::Lo;
    case U_NON_SPACING_MARK:
      return GeneralCategory::Mn;
    case U_COMBINING_SPACING_MARK:
      return GeneralCategory::Mc;
    case U_ENCLOSING_MARK:
      return GeneralCategory::Me;
    case U_DECIMAL_DIGIT_NUMBER:
      return GeneralCategory::Nd;
    // Letter-like numbers such as the Roman numeral U+2160 belong here; fractions such as U+00BD
    // are U_OTHER_NUMBER.
    case U_LETTER_NUMBER:
      return GeneralCategory::Nl;
    case U_OTHER_NUMBER:
      return GeneralCategory::No;
    case U_CONNECTOR_PUNCTUATION:
      return GeneralCategory::Pc;
    case U_DASH_PUNCTUATION:
      return GeneralCategory::Pd;
    case U_START_PUNCTUATION:
      return GeneralCategory::Ps;
    case U_END_PUNCTUATION:
      return GeneralCategory::Pe;
    case U_INITIAL_PUNCTUATION:
      return GeneralCategory::Pi;
    case U_FINAL_PUNCTUATION:
      return GeneralCategory::Pf;
    case U_OTHER_PUNCTUATION:
      return GeneralCategory::Po;
    case U_MATH_SYMBOL:
      return GeneralCategory::Sm;
    case U_CURRENCY_SYMBOL:
      return GeneralCategory::Sc;
    case U_MODIFIER_SYMBOL:
      return GeneralCategory::Sk;
    case U_OTHER_SYMBOL:
      return GeneralCategory::So;
    case U_SPACE_SEPARATOR:
      return GeneralCategory::Zs;
    case U_LINE_SEPARATOR:
      return GeneralCategory::Zl;
    case U_PARAGRAPH_SEPARATOR:
      return GeneralCategory::Zp;
    case U_CONTROL_CHAR:
      return GeneralCategory::Cc;
    case U_FORMAT_CHAR:
      return GeneralCategory::Cf;
    // A lone surrogate value such as 0xD800 is accepted as input and gets its own category.
    case U_SURROGATE:
      return GeneralCategory::Cs;
    case U_PRIVATE_USE_CHAR:
      return GeneralCategory::Co;
    // Takes U_UNASSIGNED, which has no case of its own, and whatever other value ICU might return.
    default:
      return GeneralCategory::Cn;
  }
}

// Cannot be derived from general_category(): the property also covers some spacing marks, such as
// U+09BE, and the format character U+200C.
bool has_grapheme_extend(char32_t code_point) {
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_GRAPHEME_EXTEND) != 0;
}

}  // namespace core::text
