// The stored-record reader against a reference built on the JSON document parser: both accept
// the same texts with the same record, every accepted record keeps the record rules, and its
// JSON form reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "desktop-shell/shared-signin/src/net/shared_record.h"

namespace {

using nlohmann::json;

// Both bounds are inclusive and count bytes. The extra text lists the punctuation allowed besides
// ASCII letters and digits, so a quote, a backslash or a byte above 127 fails.
bool keeps_rules(std::string_view text, std::size_t min, std::size_t max, std::string_view extra) {
  if (text.size() < min || text.size() > max) {
    return false;
  }
  for (const char c : text) {
    const bool alphanumeric =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alphanumeric && extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The unsigned test comes first because the library also counts unsigned values as integers;
// without the range check 2^63 would wrap to a negative number. A float such as 1.0 gives nothing.
std::optional<std::int64_t> as_int64(const json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

// The reader rules, stated over the parsed document.
std::optional<signin::SharedRecord> reference_read(std::string_view text) {
  // JSON has no raw NUL byte anywhere; the document parser would stop reading at one.
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) {
    // The document parser would skip a leading byte order mark, so the refusal has to be made
    // here.
    return std::nullopt;
  }
  std::set<std::string> seen;
  bool duplicate = false;
  // A parsed object keeps one value per key, so repeats must be caught while parsing. Depth 1
  // means the keys of the outermost object: a second v there refuses the text, while repeats of
  // unknown or nested keys do not.
  const json::parser_callback_t watch_keys = [&](int depth, json::parse_event_t event,
                                                 json& parsed) {
    if (event == json::parse_event_t::key && depth == 1) {
      const auto key = parsed.get<std::string>();
      const bool known =
          key == "v" || key == "user_id" || key == "refresh_token" || key == "updated_at";
      if (known && !seen.insert(key).second) {
        duplicate = true;
      }
    }
    return true;
  };
  // The two false arguments turn off exceptions and comments: malformed text gives a discarded
  // value, tested next.
  const json document = json::parse(text.begin(), text.end(), watch_keys, false, false);
  if (document.is_discarded() || duplicate) {
    return std::nullopt;
  }
  const json* v = nullptr;
  const json* user_id = nullptr;
  const json* refresh_token = nullptr;
  const json* updated_at = nullptr;
  if (document.is_object()) {
    if (!document.contains("v") || !document.contains("user_id") ||
        !document.contains("refresh_token")) {
      return std::nullopt;
    }
    v = &document["v"];
    user_id = &document["user_id"];
    refresh_token = &document["refresh_token"];
    if (document.contains("updated_at")) {
      updated_at = &document["updated_at"];
    }
  } else if (document.is_array()) {
    // In the array form position stands for the name: v, user_id, refresh_token, then an optional
    // updated_at.
    if (document.size() < 3 || document.size() > 4) {
      return std::nullopt;
    }
    v = &document[0];
    user_id = &document[1];
    refresh_token = &document[2];
    if (document.size() == 4) {
      updated_at = &document[3];
    }
  } else {
    return std::nullopt;
  }
  const auto version = as_int64(*v);
  if (!version || *version < 0 || *version > 255 || !user_id->is_string() ||
      !refresh_token->is_string()) {
    return std::nullopt;
  }
  // A missing updated_at reads as 0; one that is present but null, 1.5 or past the 64-bit range
  // refuses the whole record.
  std::int64_t time = 0;
  if (updated_at != nullptr) {
    const auto read_time = as_int64(*updated_at);
    if (!read_time) {
      return std::nullopt;
    }
    time = *read_time;
  }
  if (*version != 1) {
    return std::nullopt;
  }
  // The text rules are left to create, which belongs to the library under test, so the entry point
  // checks accepted records with keeps_rules as well.
  return signin::SharedRecord::create(user_id->get<std::string>(),
                                      refresh_token->get<std::string>(), time);
}

// Most inputs are spliced into a valid record, so that the fuzzer reaches the member rules
// without a seed corpus: the first byte picks the template and where the rest goes in.
std::string text_of_input(const uint8_t* data, size_t size) {
  static constexpr std::string_view kTemplates[] = {
      R"({"v":1,"user_id":"user-1","refresh_token":"abcdefghijklmnop","updated_at":17})",
      R"([1,"user-1","abcdefghijklmnop",17])",
  };
  const std::string_view rest(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                              size > 0 ? size - 1 : 0);
  if (size == 0 || data[0] < 64) {
    return std::string(rest);  // the input as it is
  }
  const std::string_view base = kTemplates[data[0] & 1];
  // The lowest bit picks the template, the bits above it the place. Byte 97 takes the array form
  // and (97 - 64) >> 1 = 16, inside the token. The + 1 lets the rest also go after the last
  // character.
  const std::size_t at = static_cast<std::size_t>((data[0] - 64) >> 1) % (base.size() + 1);
  std::string text(base.substr(0, at));
  text.append(rest).append(base.substr(at));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = text_of_input(data, size);
  const std::string_view text = input;
  const auto record = signin::shared_record_from_json(text);
  // Compares the optionals, so one side accepting what the other refuses aborts just as differing
  // records do.
  if (record != reference_read(text)) {
    std::abort();
  }
  if (!record) {
    return 0;
  }
  if (record->v() != 1 || !keeps_rules(record->user_id(), 1, 64, "-_") ||
      !keeps_rules(record->refresh_token(), 16, 4096, "+-./=_~")) {
    std::abort();
  }
  const std::string written = signin::shared_record_to_json(*record);
  // 53 is the length of the fixed JSON text: braces, names, quotes, commas, colons and the version
  // digit. With user-1, a 16-character token and 17 the sum is 53 + 6 + 16 + 2 = 77. It holds
  // because no allowed character needs escaping.
  if (written.size() != 53 + record->user_id().size() + record->refresh_token().size() +
                            std::to_string(record->updated_at()).size() ||
      signin::shared_record_from_json(written) != record) {
    std::abort();
  }
  return 0;
}
