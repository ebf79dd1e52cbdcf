/*
 * Checks, writes and reads the stored sign-in record. Reading has two stages: read_stored_fields
 * runs the text through a SAX handler that enforces shape, types and unique names while it gathers
 * StoredFields, then shared_record_from_json checks the version and passes the texts to
 * SharedRecord::create, where the length and character rules apply. Writing joins the JSON by hand
 * and relies on those same rules.
 */
#include "desktop-shell/shared-signin/src/net/shared_record.h"

#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>

#include "desktop-shell/shared-signin/src/net/now_ms.h"

namespace signin {

namespace {

// Compares plain ranges because std::isalnum depends on the locale and is undefined for negative
// char values; bytes from 0x80 up never match.
bool is_ascii_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The fields of a stored record as read, before the record rules.
struct StoredFields {
  std::optional<std::uint8_t> v;
  std::optional<std::string> user_id;
  std::optional<std::string> refresh_token;
  // The one field that may stay empty in a complete record; shared_record_from_json then puts 0.
  std::optional<std::int64_t> updated_at;
};

// SAX handler for the reader rules. Returning false stops the parse: the text is unreadable.
class StoredRecordReader {
 public:
  using json = nlohmann::json;
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  // A null is a value of the wrong type, not an absent member: "updated_at":null makes the whole
  // text unreadable.
  bool null() { return scalar(Value::Other); }
  bool boolean(bool) { return scalar(Value::Other); }
  // The parser calls this for integers written with a minus sign and number_unsigned for the
  // others, so the checks in scalar() have to handle both.
  bool number_integer(number_integer_t value) {
    value_integer_ = value;
    return scalar(Value::Integer);
  }
  bool number_unsigned(number_unsigned_t value) {
    value_unsigned_ = value;
    return scalar(Value::Unsigned);
  }
  // Integers too large for 64 bits also arrive here, as does 1.0, so neither can fill v or
  // updated_at.
  bool number_float(number_float_t, const string_t&) { return scalar(Value::Other); }
  bool string(string_t& value) {
    // The string belongs to the parser and is good only during this call; scalar() moves it out
    // before returning.
    value_string_ = &value;
    return scalar(Value::String);
  }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) { return start_container(Shape::Object); }
  bool start_array(std::size_t) { return start_container(Shape::Array); }
  bool end_object() { return end_container(); }
  bool end_array() { return end_container(); }

  bool key(string_t& name) {
    // Names further down belong to a skipped member: in {"x":{"v":2},"v":1} the inner v is passed
    // over and v becomes 1.
    if (depth_ != 1) {
      return true;
    }
    member_ = member_of_key(name);
    if (member_ == Member::Skipped) {
      return true;
    }
    auto& seen = seen_[static_cast<std::size_t>(member_)];
    // A known name given twice stops the parse, while unknown names may repeat.
    if (seen) {
      return false;
    }
    seen = true;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

  // The fields once the whole text has been read.
  std::optional<StoredFields> fields() {
    // An element that fails its check stops the parse, so a count of 3 means that v, user_id and
    // refresh_token are filled.
    const bool complete = shape_ == Shape::Object
                              ? fields_.v && fields_.user_id && fields_.refresh_token
                              : shape_ == Shape::Array && elements_ >= 3;
    if (!complete) {
      return std::nullopt;
    }
    return std::move(fields_);
  }

 private:
  enum class Shape { None, Object, Array };
  // The first four values index seen_, so Skipped has to stay last.
  enum class Member : std::size_t { V, UserId, RefreshToken, UpdatedAt, Skipped };
  enum class Value { Integer, Unsigned, String, Other };

  static Member member_of_key(std::string_view name) {
    if (name == "v") {
      return Member::V;
    }
    if (name == "user_id") {
      return Member::UserId;
    }
    if (name == "refresh_token") {
      return Member::RefreshToken;
    }
    if (name == "updated_at") {
      return Member::UpdatedAt;
    }
    return Member::Skipped;
  }

  // The member that the next value at depth 1 fills; false when there is none (a fifth
  // array element).
  bool next_member() {
    // In an array the position picks the field; for an object key() has already set member_.
    if (shape_ == Shape::Array) {
      static constexpr std::array kOrder{Member::V, Member::UserId, Member::RefreshToken,
                                         Member::UpdatedAt};
      if (elements_ >= kOrder.size()) {
        return false;
      }
      member_ = kOrder[elements_++];
    }
    return true;
  }

  bool scalar(Value kind) {
    if (depth_ == 0) {
      return false;  // the text must be an object or an array
    }
    if (depth_ > 1) {
      return true;  // inside a skipped member
    }
    if (!next_member()) {
      return false;
    }
    switch (member_) {
      case Member::V:
        // The bound has to come before the cast: 257 would narrow to 1 and pass for the current
        // version.
        if (kind == Value::Unsigned && value_unsigned_ <= 255) {
          fields_.v = static_cast<std::uint8_t>(value_unsigned_);
          return true;
        }
        if (kind == Value::Integer && value_integer_ == 0) {  // "-0"
          fields_.v = 0;
          return true;
        }
        return false;
      case Member::UserId:
      case Member::RefreshToken:
        if (kind != Value::String) {
          return false;
        }
        (member_ == Member::UserId ? fields_.user_id : fields_.refresh_token) =
            std::move(*value_string_);
        return true;
      case Member::UpdatedAt:
        if (kind == Value::Integer) {
          fields_.updated_at = value_integer_;
          return true;
        }
        // A larger value, from 9223372036854775808 up, would turn negative in the cast.
        if (kind == Value::Unsigned &&
            value_unsigned_ <=
                static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
          fields_.updated_at = static_cast<std::int64_t>(value_unsigned_);
          return true;
        }
        return false;
      case Member::Skipped:
        return true;
    }
    return false;
  }

  bool start_container(Shape shape) {
    if (depth_ == 0) {
      shape_ = shape;
      depth_ = 1;
      return true;
    }
    // An unknown member of an object may hold a nested value, which is then skipped whole; in an
    // array each position is a known field, so nesting there ends the parse.
    if (depth_ == 1) {
      if (!next_member() || member_ != Member::Skipped) {
        return false;  // no member of the record is an object or an array
      }
    }
    ++depth_;
    return true;
  }

  bool end_container() {
    --depth_;
    return true;
  }

  Shape shape_ = Shape::None;
  // 0 outside the top value, 1 among its members, more inside a skipped member.
  std::size_t depth_ = 0;
  Member member_ = Member::Skipped;
  std::size_t elements_ = 0;
  std::array<bool, 4> seen_{};
  StoredFields fields_;
  number_integer_t value_integer_ = 0;
  number_unsigned_t value_unsigned_ = 0;
  string_t* value_string_ = nullptr;
};

std::optional<StoredFields> read_stored_fields(std::string_view text) {
  // The parser would skip a byte order mark; only whitespace may stand before the value. It also
  // takes a NUL byte for the end of the text, but a raw NUL is never JSON, wherever it stands.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // Depth, seen names and fields are never reset, so each text needs a reader of its own.
  StoredRecordReader reader;
  try {
    // The last two arguments make the parser refuse anything but whitespace after the value and
    // treat comments as errors.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                   nlohmann::json::input_format_t::json, true, false)) {
      return std::nullopt;
    }
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return reader.fields();
}

}  // namespace

bool is_user_id_char(char c) {
  return is_ascii_alphanumeric(c) || c == '-' || c == '_';
}

bool is_token_char(char c) {
  switch (c) {
    case '+':
    case '-':
    case '.':
    case '/':
    case '=':
    case '_':
    case '~':
      return true;
    default:
      return is_ascii_alphanumeric(c);
  }
}

bool is_valid_user_id(std::string_view user_id) {
  return !user_id.empty() && user_id.size() <= kMaxUserIdBytes &&
         std::ranges::all_of(user_id, is_user_id_char);
}

bool is_valid_refresh_token(std::string_view refresh_token) {
  return refresh_token.size() >= kMinRefreshTokenBytes &&
         refresh_token.size() <= kMaxRefreshTokenBytes &&
         std::ranges::all_of(refresh_token, is_token_char);
}

std::optional<SharedRecord> SharedRecord::create(std::string_view user_id,
                                                 std::string_view refresh_token,
                                                 std::int64_t updated_at) {
  // Only the texts are checked; updated_at is taken as given, negative values included.
  if (!is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) {
    return std::nullopt;
  }
  return SharedRecord(user_id, refresh_token, updated_at);
}

std::optional<SharedRecord> SharedRecord::create(std::string_view user_id,
                                                 std::string_view refresh_token) {
  if (!is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) {
    return std::nullopt;
  }
  return SharedRecord(user_id, refresh_token, now_ms());
}

std::string shared_record_to_json(const SharedRecord& record) {
  // The record rules leave nothing in the two texts that JSON would escape.
  std::string json;
  json.reserve(64 + record.user_id().size() + record.refresh_token().size());
  json.append(R"({"v":)")
      .append(std::to_string(record.v()))
      .append(R"(,"user_id":")")
      .append(record.user_id())
      .append(R"(","refresh_token":")")
      .append(record.refresh_token())
      .append(R"(","updated_at":)")
      .append(std::to_string(record.updated_at()))
      .append("}");
  return json;
}

std::optional<SharedRecord> shared_record_from_json(std::string_view text) {
  auto fields = read_stored_fields(text);
  // v can be dereferenced because fields() returns nothing unless v, user_id and refresh_token are
  // all set.
  if (!fields || *fields->v != SharedRecord::kVersion) {
    return std::nullopt;
  }
  return SharedRecord::create(*fields->user_id, *fields->refresh_token,
                              fields->updated_at.value_or(0));
}

}  // namespace signin
