// Reading a command's arguments from a page call. Every failure is the one text the page gets:
// "invalid args `key` for command `name`: " + reason.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "framework/invoke.h"

namespace framework::args {

// Required named arguments. A missing key fails with "command <name> missing required key <key>", a
// value of another JSON type (null included) with a description of the mismatch, and a call whose
// payload is a byte body with "command <name> expected a value for key <key> but the IPC call used
// a bytes payload".
std::expected<std::string, std::string> text(const Invoke& call, std::string_view key);
std::expected<float, std::string> f32(const Invoke& call, std::string_view key);
std::expected<double, std::string> f64(const Invoke& call, std::string_view key);
// A non-negative JSON integer.
std::expected<std::uint64_t, std::string> u64(const Invoke& call, std::string_view key);

// Optional named arguments: a missing key or JSON null is nullopt; other failures as above.
std::expected<std::optional<std::string>, std::string> optional_text(const Invoke& call,
                                                                     std::string_view key);
std::expected<std::optional<float>, std::string> optional_f32(const Invoke& call,
                                                              std::string_view key);
std::expected<std::optional<double>, std::string> optional_f64(const Invoke& call,
                                                               std::string_view key);
std::expected<std::optional<std::uint64_t>, std::string> optional_u64(const Invoke& call,
                                                                      std::string_view key);

// Required lists: a JSON array of texts; a JSON array of integers 0..255 (bytes). At most
// `max_items` members; a longer list fails before its members are read.
std::expected<std::vector<std::string>, std::string> text_list(const Invoke& call,
                                                               std::string_view key,
                                                               std::size_t max_items);
std::expected<Bytes, std::string> byte_list(const Invoke& call, std::string_view key,
                                            std::size_t max_items);

// The text of a managed state that was never registered.
std::string unmanaged_state_error(const Invoke& call, const std::type_info& type);

// A managed state of the application, by type; pages cannot give it.
template <class T>
std::expected<T*, std::string> state(const Invoke& call) {
  if (T* value = call.app.state<T>()) {
    return value;
  }
  return std::unexpected(unmanaged_state_error(call, typeid(T)));
}

}  // namespace framework::args
