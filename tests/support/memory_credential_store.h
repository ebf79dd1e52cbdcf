// A credential store in memory for tests of the store's callers, with failures on request.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/credential_store.h"

namespace test_support {

class MemoryCredentialStore final : public platform::CredentialStore {
 public:
  std::expected<void, std::string> write(const platform::GenericCredential& credential) override;
  std::expected<std::optional<platform::GenericCredential>, std::string> read(
      std::string_view target_name) override;
  std::expected<bool, std::string> remove(std::string_view target_name) override;

  // Every later operation fails with text; nullopt makes them work again.
  void fail_with(std::optional<std::string> text);
  // Only writes and deletes fail with text.
  void fail_changes_with(std::optional<std::string> text);
  // Stores blob as the credential of target_name as it is.
  void put_blob(const std::string& target_name, std::span<const std::uint8_t> blob);
  // Stores text (ASCII) as UTF-16LE.
  void put_text(const std::string& target_name, std::string_view text);
  // The stored credential's blob as ASCII text (each UTF-16LE unit's low byte); nullopt if none.
  std::optional<std::string> text_of(const std::string& target_name) const;
  std::optional<platform::GenericCredential> copy_of(const std::string& target_name) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, platform::GenericCredential, std::less<>> credentials_;
  std::optional<std::string> failure_;
  std::optional<std::string> change_failure_;
};

// Installs a fresh memory store as the default credential store for one scope.
class ScopedMemoryStore {
 public:
  ScopedMemoryStore();
  ~ScopedMemoryStore();
  ScopedMemoryStore(const ScopedMemoryStore&) = delete;
  ScopedMemoryStore& operator=(const ScopedMemoryStore&) = delete;

  MemoryCredentialStore& store() { return *store_; }

 private:
  std::shared_ptr<MemoryCredentialStore> store_;
};

}  // namespace test_support
