// Generic credentials of the user's credential store, and entries that read and write one of them
// as text. The persisted form is shared with the maker's other desktop programs.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret_bytes.h"

namespace platform {

enum class CredentialPersist { Session, LocalMachine, Enterprise };

// Limits checked before every operation of an entry.
inline constexpr std::size_t kMaxCredentialUserName = 513;
inline constexpr std::size_t kMaxCredentialTargetName = 32767;
inline constexpr std::size_t kMaxCredentialComment = 256;
inline constexpr std::size_t kMaxCredentialTargetAlias = 256;
inline constexpr std::size_t kMaxCredentialBlob = 2560;

// One generic credential, found by its target name.
struct GenericCredential {
  std::string target_name;
  std::string user_name;
  std::string comment;
  std::string target_alias;
  CredentialPersist persist = CredentialPersist::Enterprise;
  SecretBytes blob;
};

// A store of generic credentials. Failures are texts that describe them.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Creates the credential, or replaces the one with the same target name.
  virtual std::expected<void, std::string> write(const GenericCredential& credential) = 0;
  // The credential with this target name; nullopt when there is none.
  virtual std::expected<std::optional<GenericCredential>, std::string> read(
      std::string_view target_name) = 0;
  // Deletes the credential with this target name; false when there was none.
  virtual std::expected<bool, std::string> remove(std::string_view target_name) = 0;
};

// The store entries use: the Secret Service, unless set_default_credential_store replaced it.
std::shared_ptr<CredentialStore> default_credential_store();
// Replaces the default store (tests); nullptr goes back to the Secret Service.
void set_default_credential_store(std::shared_ptr<CredentialStore> store);

// One credential of a store, addressed by a service and a user: its target name is
// user + "." + service. Opening it reads and writes nothing.
class CredentialEntry {
 public:
  static std::expected<CredentialEntry, std::string> open(std::shared_ptr<CredentialStore> store,
                                                          std::string_view service,
                                                          std::string_view user);
  // Opens the entry in the default store.
  static std::expected<CredentialEntry, std::string> open(std::string_view service,
                                                          std::string_view user);

  const std::string& target_name() const { return target_name_; }

  // Writes text, which must be UTF-8, as UTF-16LE code units without a terminator.
  std::expected<void, std::string> set_secret(std::string_view text) const;
  // The stored text; nullopt when there is no credential. A blob that is not UTF-16LE fails.
  std::expected<std::optional<std::string>, std::string> get_secret() const;
  // Deletes the credential; false when there was none.
  std::expected<bool, std::string> delete_credential() const;

 private:
  CredentialEntry(std::shared_ptr<CredentialStore> store, std::string target_name,
                  std::string user_name);
  std::expected<void, std::string> check_limits() const;

  std::shared_ptr<CredentialStore> store_;
  std::string target_name_;
  std::string user_name_;
};

// The fixed comment written with every credential: the component and its version.
std::string_view credential_comment();

// text (UTF-8) as UTF-16LE bytes, or a failure when text is not UTF-8.
std::expected<SecretBytes, std::string> encode_utf16le(std::string_view text);
// UTF-16LE bytes as UTF-8; an odd length or an unpaired surrogate is a failure.
std::expected<std::string, std::string> decode_utf16le(std::span<const std::uint8_t> bytes);

}  // namespace platform
