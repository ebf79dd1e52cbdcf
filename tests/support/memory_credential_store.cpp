/*
 * Keeps credentials in a map keyed by target name, under one mutex, in place of the system's
 * store. Reads, writes and deletes look at the planted failures before they touch the map, so a
 * failed one changes nothing. The helpers that plant or inspect entries pass over those failures,
 * which lets a test look inside while the store is failing. ScopedMemoryStore makes such a store
 * the default for its lifetime.
 */
#include "tests/support/memory_credential_store.h"

#include <vector>

namespace test_support {

namespace {

// Fields are named one by one because the blob is copied through copy(). A field added to the
// struct must be added here too, or copies lose its value.
platform::GenericCredential copy_credential(const platform::GenericCredential& credential) {
  return platform::GenericCredential{.target_name = credential.target_name,
                                     .user_name = credential.user_name,
                                     .comment = credential.comment,
                                     .target_alias = credential.target_alias,
                                     .persist = credential.persist,
                                     .blob = credential.blob.copy()};
}

}  // namespace

std::expected<void, std::string> MemoryCredentialStore::write(
    const platform::GenericCredential& credential) {
  const std::lock_guard lock(mutex_);
  if (failure_) {
    return std::unexpected(*failure_);
  }
  // Checked second, so the general failure's text wins when both are set.
  if (change_failure_) {
    return std::unexpected(*change_failure_);
  }
  credentials_.insert_or_assign(credential.target_name, copy_credential(credential));
  return {};
}

std::expected<std::optional<platform::GenericCredential>, std::string> MemoryCredentialStore::read(
    std::string_view target_name) {
  const std::lock_guard lock(mutex_);
  // change_failure_ is not looked at, so reads go on working while changes fail.
  if (failure_) {
    return std::unexpected(*failure_);
  }
  const auto found = credentials_.find(target_name);
  if (found == credentials_.end()) {
    // Absence is a success with an empty value, not an error.
    return std::nullopt;
  }
  // A copy, so the caller holds nothing inside the map once the lock is released.
  return copy_credential(found->second);
}

std::expected<bool, std::string> MemoryCredentialStore::remove(std::string_view target_name) {
  const std::lock_guard lock(mutex_);
  if (failure_) {
    return std::unexpected(*failure_);
  }
  if (change_failure_) {
    return std::unexpected(*change_failure_);
  }
  const auto found = credentials_.find(target_name);
  if (found == credentials_.end()) {
    return false;
  }
  credentials_.erase(found);
  return true;
}

void MemoryCredentialStore::fail_with(std::optional<std::string> text) {
  // Stored credentials stay, so they can be read again once the failure is lifted.
  const std::lock_guard lock(mutex_);
  failure_ = std::move(text);
}

void MemoryCredentialStore::fail_changes_with(std::optional<std::string> text) {
  const std::lock_guard lock(mutex_);
  change_failure_ = std::move(text);
}

void MemoryCredentialStore::put_blob(const std::string& target_name,
                                     std::span<const std::uint8_t> blob) {
  const std::lock_guard lock(mutex_);
  // The blob goes in unchecked, so a test can plant bytes that are not UTF-16 or hold no record.
  credentials_.insert_or_assign(target_name,
                                platform::GenericCredential{.target_name = target_name,
                                                            .user_name = "shared",
                                                            .comment = {},
                                                            .target_alias = {},
                                                            .persist = {},
                                                            .blob = platform::SecretBytes(blob)});
}

void MemoryCredentialStore::put_text(const std::string& target_name, std::string_view text) {
  std::vector<std::uint8_t> blob;
  for (const char c : text) {
    blob.push_back(static_cast<std::uint8_t>(c));
    blob.push_back(0);
  }
  // put_blob() takes the lock. Holding it here as well would lock the mutex twice, which
  // std::mutex does not allow.
  put_blob(target_name, blob);
}

std::optional<std::string> MemoryCredentialStore::text_of(const std::string& target_name) const {
  const std::lock_guard lock(mutex_);
  const auto found = credentials_.find(target_name);
  if (found == credentials_.end()) {
    return std::nullopt;
  }
  std::string text;
  const auto bytes = found->second.blob.view();
  // The bound leaves out an odd last byte: of three bytes only the first is taken. High bytes are
  // dropped, so text beyond ASCII comes out altered.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char>(bytes[i]));
  }
  return text;
}

std::optional<platform::GenericCredential> MemoryCredentialStore::copy_of(
    const std::string& target_name) const {
  const std::lock_guard lock(mutex_);
  const auto found = credentials_.find(target_name);
  if (found == credentials_.end()) {
    return std::nullopt;
  }
  return copy_credential(found->second);
}

ScopedMemoryStore::ScopedMemoryStore() : store_(std::make_shared<MemoryCredentialStore>()) {
  platform::set_default_credential_store(store_);
}

ScopedMemoryStore::~ScopedMemoryStore() {
  // Sets null and not the store that was there before, so two such objects must not overlap.
  platform::set_default_credential_store(nullptr);
}

}  // namespace test_support
