// Opening the sign-in directory. A default one may lie in a temporary folder that other users can
// write to, so only a directory of this user that nobody else can write to is used; one that the
// user named is used as it is.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "desktop-shell/shared-signin/src/net/signin_dir.h"
#include "platform/unique_fd.h"

namespace signin {

using UniqueFd = platform::UniqueFd;

enum class DirMode { OpenExisting, CreateMissing };

// Whether a refused directory is logged every time, or only when the reason differs from the
// last one logged (for a directory that is polled).
enum class RefusalLog { Always, OnChange };

// The directory opened for *at() calls; trailing "/" do not matter. CreateMissing creates its
// missing parents and the directory itself with mode 0700. Fails (with the system's text) when
// the path is not a directory. A default directory (not named) is also refused when it is
// another user's link, not owned by this user, or writable by others: by everyone, or by a group
// other than the user's private group; a refusal logs "[orvik-signin] sign-in folder refused: "
// and the reason on stderr.
std::expected<UniqueFd, std::string> open_private_dir(const SigninDir& dir, DirMode mode,
                                                      RefusalLog log = RefusalLog::Always);

// The system's description of errno_value.
std::string system_error_text(int errno_value);

}  // namespace signin
