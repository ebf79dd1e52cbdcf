// The sign-out stamp "signed-out-at" in the sign-in directory: the time of the latest sign-out
// everywhere, in milliseconds since 1970, as decimal text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desktop-shell/shared-signin/src/net/signin_dir.h"

namespace signin {

inline constexpr std::string_view kSignedOutAtFileName = "signed-out-at";

// The stamp of text: white space trimmed at both ends, then an optional "+" or "-" and one or
// more ASCII digits within the signed 64-bit range. Anything else is 0.
std::int64_t parse_signed_out_at(std::string_view text);

// The most a stamp file may hold: the longest stamp (a sign and 19 digits) with room for white
// space around it. A longer file is not read to its end.
inline constexpr std::size_t kMaxSignedOutAtBytes = 64;

// The stamp stored in dir; 0 when there is no readable stamp (a file longer than
// kMaxSignedOutAtBytes included) or the directory is refused.
std::int64_t read_signed_out_at(const SigninDir& dir);

}  // namespace signin
