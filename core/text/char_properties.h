// Unicode properties of single code points, from ICU's character database.
#pragma once

namespace core::text {

// The Unicode general categories, by their two-letter aliases.
enum class GeneralCategory {
  Lu,
  Ll,
  Lt,
  Lm,
  Lo,
  Mn,
  Mc,
  Me,
  Nd,
  Nl,
  No,
  Pc,
  Pd,
  Ps,
  Pe,
  Pi,
  Pf,
  Po,
  Sm,
  Sc,
  Sk,
  So,
  Zs,
  Zl,
  Zp,
  Cc,
  Cf,
  Cs,
  Co,
  Cn,
};

// Values above U+10FFFF are unassigned (Cn).
GeneralCategory general_category(char32_t code_point);

bool has_grapheme_extend(char32_t code_point);

}  // namespace core::text
