/*
 * Signs out in a fixed order while the device lock is held: load the record, end it at the
 * service, delete the credential, write the stamp. The load has to precede the delete because
 * logout_everywhere needs the stored refresh token, and the stamp comes last so that it is written
 * only once the credential is gone.
 */
#include "desktop-shell/shared-signin/src/net/sign_out_everywhere.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "desktop-shell/shared-signin/src/net/device_lock.h"
#include "desktop-shell/shared-signin/src/net/exchanges.h"
#include "desktop-shell/shared-signin/src/net/now_ms.h"
#include "desktop-shell/shared-signin/src/net/private_dir.h"
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"

namespace signin {

namespace {

// Replaces the stamp in place (truncate, then write); every failure is ignored.
void write_signed_out_at(const SigninDir& dir) {
  auto dir_fd = open_private_dir(dir, DirMode::CreateMissing);
  if (!dir_fd) {
    return;
  }
  // The old stamp has to be read before the open below, whose O_TRUNC empties the file.
  const std::string text = std::to_string(next_signed_out_at(read_signed_out_at(dir), now_ms()));
  const std::string name(kSignedOutAtFileName);
  const UniqueFd file(::openat(dir_fd->get(), name.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                               0600));
  if (!file) {
    return;
  }
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t result = ::write(file.get(), text.data() + written, text.size() - written);
    if (result < 0 && errno == EINTR) {
      continue;
    }
    if (result <= 0) {
      return;
    }
    written += static_cast<std::size_t>(result);
  }
}

}  // namespace

std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now) {
  // Adding as unsigned avoids signed overflow. With previous and now both 500 the result is 501,
  // so the stamp still changes within one millisecond.
  const auto following = static_cast<std::int64_t>(static_cast<std::uint64_t>(previous) + 1);
  return following > now ? following : now;
}

std::expected<bool, SigninError> sign_out_everywhere(SigninContext& context) {
  auto lock = acquire_device_lock(context.dir, context.lock_timeout);
  if (!lock) {
    return std::unexpected(SigninError::busy());
  }
  const auto loaded = load_shared_record(context.vault_ids);
  if (!loaded) {
    return std::unexpected(SigninError::no_vault());
  }
  const bool had_record = loaded->has_value();
  // Without a valid record only the service call is skipped; the delete and the stamp still
  // follow.
  if (had_record) {
    logout_everywhere(context.client, (*loaded)->refresh_token());
  }
  if (!vault_delete(context.vault_ids)) {
    return std::unexpected(SigninError::no_vault());
  }
  write_signed_out_at(context.dir);
  return had_record;
}

}  // namespace signin
