// The shared sign-in record: its rules, its JSON form and the reader of stored texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace signin {

// A sign-in shared by the maker's desktop programs. Only the factories make one, so every
// record keeps the record rules.
class SharedRecord {
 public:
  static constexpr std::uint8_t kVersion = 1;

  // The record of these texts with updated_at = now_ms(); nullopt when they break the rules.
  static std::optional<SharedRecord> create(std::string_view user_id,
                                            std::string_view refresh_token);
  // The same with a given time.
  static std::optional<SharedRecord> create(std::string_view user_id,
                                            std::string_view refresh_token,
                                            std::int64_t updated_at);

  std::uint8_t v() const { return kVersion; }
  const std::string& user_id() const { return user_id_; }
  const std::string& refresh_token() const { return refresh_token_; }
  std::int64_t updated_at() const { return updated_at_; }

  friend bool operator==(const SharedRecord&, const SharedRecord&) = default;

 private:
  SharedRecord(std::string_view user_id, std::string_view refresh_token, std::int64_t updated_at)
      : user_id_(user_id), refresh_token_(refresh_token), updated_at_(updated_at) {}

  std::string user_id_;
  std::string refresh_token_;
  std::int64_t updated_at_ = 0;
};

inline constexpr std::size_t kMaxUserIdBytes = 64;
inline constexpr std::size_t kMinRefreshTokenBytes = 16;
inline constexpr std::size_t kMaxRefreshTokenBytes = 4096;

// A-Z, a-z, 0-9, "-" and "_".
bool is_user_id_char(char c);
// A-Z, a-z, 0-9, "+", "-", ".", "/", "=", "_" and "~".
bool is_token_char(char c);
// 1 to 64 bytes, each is_user_id_char.
bool is_valid_user_id(std::string_view user_id);
// 16 to 4096 bytes, each is_token_char.
bool is_valid_refresh_token(std::string_view refresh_token);

// The record as one line of JSON without whitespace: {"v":1,"user_id":..,"refresh_token":..,
// "updated_at":..}.
std::string shared_record_to_json(const SharedRecord& record);

// Reads a stored text: an object (members in any order, unknown ones skipped, updated_at
// optional) or an array of 3 or 4 elements, then applies the record rules. nullopt when the
// text is unreadable or breaks the rules.
std::optional<SharedRecord> shared_record_from_json(std::string_view text);

}  // namespace signin
