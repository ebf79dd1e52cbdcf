/*
 * Reads typed arguments out of a page call and words the errors when they do not fit. Each public
 * reader pairs a converter for one type with a shared routine for required, optional or list
 * arguments. That routine looks the key up in the payload, converts the value and wraps a
 * converter's complaint with the key and the command name. Converters therefore see only the JSON
 * value and know nothing of the call.
 */
#include "framework/args.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace framework::args {
namespace {

// Gives, for key `id` of command `open`, "invalid args `id` for command `open`: " followed by the
// reason.
std::string invalid_args(const Invoke& call, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += call.command;
  text += "`: ";
  text += reason;
  return text;
}

// How the JSON reader names a value it did not expect.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    // Signed and unsigned integers are separate types in the JSON library but read the same in an
    // error.
    case Json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case Json::value_t::string:
      // Dumping keeps the quotes and escapes of the string, and the replace handler prevents a
      // throw on invalid UTF-8.
      return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string mismatch(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

// The value under `key`: nullptr when the key is missing; an error text when it cannot be looked
// up.
std::expected<const Json*, std::string> lookup(const Invoke& call, std::string_view key) {
  // A bytes payload has no keys, so every lookup in it is an error, even for an optional argument.
  if (std::holds_alternative<Bytes>(call.payload)) {
    return std::unexpected(invalid_args(call, key,
                                        "command " + call.command + " expected a value for key " +
                                            std::string(key) +
                                            " but the IPC call used a bytes payload"));
  }
  const Json& object = std::get<Json>(call.payload);
  // A null payload counts as a call without arguments: required readers report a missing key and
  // optional ones return nullopt.
  if (object.is_null()) {
    return nullptr;
  }
  if (!object.is_object()) {
    return std::unexpected(invalid_args(call, key, mismatch(object, "a map")));
  }
  auto found = object.find(key);
  if (found == object.end()) {
    return nullptr;
  }
  // The pointer refers into the call's payload, so it is valid only while the call lives and its
  // payload is not changed.
  return &*found;
}

std::string missing(const Invoke& call, std::string_view key) {
  return invalid_args(call, key,
                      "command " + call.command + " missing required key " + std::string(key));
}

template <class T>
using Converter = std::expected<T, std::string> (*)(const Json&);

std::expected<std::string, std::string> to_text(const Json& value) {
  if (!value.is_string()) {
    return std::unexpected(mismatch(value, "a string"));
  }
  return value.get<std::string>();
}

std::expected<double, std::string> to_f64(const Json& value) {
  if (!value.is_number()) {
    return std::unexpected(mismatch(value, "f64"));
  }
  return value.get<double>();
}

std::expected<float, std::string> to_f32(const Json& value) {
  if (!value.is_number()) {
    return std::unexpected(mismatch(value, "f32"));
  }
  // Any JSON number: one beyond the range of a float becomes infinity of its sign.
  double wide = value.get<double>();
  // The range is tested first because converting a double outside the range of float is undefined
  // behaviour. 1e39 becomes infinity and -1e39 negative infinity.
  if (std::fabs(wide) > static_cast<double>(std::numeric_limits<float>::max())) {
    return wide > 0 ? std::numeric_limits<float>::infinity()
                    : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(wide);
}

std::expected<std::uint64_t, std::string> to_u64(const Json& value) {
  // The JSON parser stores non-negative integers as unsigned, but a value built in C++ from a
  // signed integer is stored signed, so the next test accepts that form too when it is not
  // negative.
  if (value.is_number_unsigned()) {
    return value.get<std::uint64_t>();
  }
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  // A negative integer has the right type but a wrong value: -3 gives "invalid value: integer
  // `-3`, expected u64". A float such as 1.0 falls through to the type mismatch, even though it is
  // whole.
  if (value.is_number_integer()) {
    return std::unexpected("invalid value: " + describe(value) + ", expected u64");
  }
  return std::unexpected(mismatch(value, "u64"));
}

template <class T>
std::expected<T, std::string> read_required(const Invoke& call, std::string_view key,
                                            Converter<T> convert) {
  auto value = lookup(call, key);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  // Only an absent key counts as missing. An explicit null goes to the converter, which for text
  // reports "invalid type: null, expected a string".
  if (*value == nullptr) {
    return std::unexpected(missing(call, key));
  }
  auto converted = convert(**value);
  if (!converted) {
    return std::unexpected(invalid_args(call, key, converted.error()));
  }
  return converted;
}

template <class T>
std::expected<std::optional<T>, std::string> read_optional(const Invoke& call, std::string_view key,
                                                           Converter<T> convert) {
  auto value = lookup(call, key);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  // An absent key and an explicit null both mean no value. A value of the wrong type is still an
  // error, not nullopt.
  if (*value == nullptr || (*value)->is_null()) {
    return std::optional<T>();
  }
  auto converted = convert(**value);
  if (!converted) {
    return std::unexpected(invalid_args(call, key, converted.error()));
  }
  return std::optional<T>(std::move(*converted));
}

// A JSON array of at most max_items members, each read by `convert`.
template <class T, class List>
std::expected<List, std::string> read_list(const Invoke& call, std::string_view key,
                                           std::size_t max_items, Converter<T> convert) {
  auto value = lookup(call, key);
  if (!value) {
    return std::unexpected(std::move(value.error()));
  }
  if (*value == nullptr) {
    return std::unexpected(missing(call, key));
  }
  const Json& list = **value;
  if (!list.is_array()) {
    return std::unexpected(invalid_args(call, key, mismatch(list, "a sequence")));
  }
  // The length is tested before anything is reserved or converted, so an oversized list costs no
  // further memory here. A list of exactly max_items passes.
  if (list.size() > max_items) {
    return std::unexpected(invalid_args(call, key,
                                        "invalid length " + std::to_string(list.size()) +
                                            ", expected at most " + std::to_string(max_items) +
                                            " elements"));
  }
  List items;
  items.reserve(list.size());
  for (const Json& member : list) {
    auto converted = convert(member);
    // The first bad member fails the whole list, and the error names the key but not the position
    // of the member.
    if (!converted) {
      return std::unexpected(invalid_args(call, key, converted.error()));
    }
    items.push_back(std::move(*converted));
  }
  return items;
}

std::expected<std::uint8_t, std::string> to_u8(const Json& value) {
  auto wide = to_u64(value);
  if (!wide) {
    // The error ends in "expected u64", and rfind changes that last mention only. A rejected
    // string that itself contains "u64" is quoted earlier in the text and stays as it was.
    return std::unexpected(std::string(wide.error()).replace(wide.error().rfind("u64"), 3, "u8"));
  }
  // 255 is the largest accepted value; 256 gives "invalid value: integer `256`, expected u8".
  if (*wide > 255) {
    return std::unexpected("invalid value: " + describe(value) + ", expected u8");
  }
  return static_cast<std::uint8_t>(*wide);
}

}  // namespace

std::expected<std::vector<std::string>, std::string> text_list(const Invoke& call,
                                                               std::string_view key,
                                                               std::size_t max_items) {
  return read_list<std::string, std::vector<std::string>>(call, key, max_items, to_text);
}

// Each member must be an integer from 0 to 255, and the limit counts members, which equals the
// bytes returned.
std::expected<Bytes, std::string> byte_list(const Invoke& call, std::string_view key,
                                            std::size_t max_items) {
  return read_list<std::uint8_t, Bytes>(call, key, max_items, to_u8);
}

std::expected<std::string, std::string> text(const Invoke& call, std::string_view key) {
  return read_required<std::string>(call, key, to_text);
}
std::expected<float, std::string> f32(const Invoke& call, std::string_view key) {
  return read_required<float>(call, key, to_f32);
}
std::expected<double, std::string> f64(const Invoke& call, std::string_view key) {
  return read_required<double>(call, key, to_f64);
}
std::expected<std::uint64_t, std::string> u64(const Invoke& call, std::string_view key) {
  return read_required<std::uint64_t>(call, key, to_u64);
}
std::expected<std::optional<std::string>, std::string> optional_text(const Invoke& call,
                                                                     std::string_view key) {
  return read_optional<std::string>(call, key, to_text);
}
std::expected<std::optional<float>, std::string> optional_f32(const Invoke& call,
                                                              std::string_view key) {
  return read_optional<float>(call, key, to_f32);
}
std::expected<std::optional<double>, std::string> optional_f64(const Invoke& call,
                                                               std::string_view key) {
  return read_optional<double>(call, key, to_f64);
}
std::expected<std::optional<std::uint64_t>, std::string> optional_u64(const Invoke& call,
                                                                      std::string_view key) {
  return read_optional<std::uint64_t>(call, key, to_u64);
}

std::string unmanaged_state_error(const Invoke& call, const std::type_info& type) {
  int status = 0;
  // The demangler returns a buffer from malloc, hence the deleter std::free. If demangling fails,
  // the raw type name is used, so the error always names a type.
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  return "state not managed for command `" + call.command + "`: `" + name +
         "` was never registered with the app";
}

}  // namespace framework::args
