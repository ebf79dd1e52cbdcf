// A page call as the framework hands it to the command handler, and the reply that answers it once.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "framework/app.h"
#include "framework/json.h"
#include "framework/window.h"

namespace framework {

using Bytes = std::vector<std::uint8_t>;

// The arguments of a call: a JSON object of named arguments, or the raw byte body the page sent
// instead (a Uint8Array or ArrayBuffer given as the arguments).
using Payload = std::variant<Json, Bytes>;

// Where an answer goes: to a page's pending promise, or to a test.
using ReplySink = std::function<void(std::expected<Json, std::string>)>;

namespace detail {
struct ReplyState;
}

// Answers one page call, exactly once: the first answer counts, later ones are dropped. Copies
// share the one call; a reply may be answered from any thread.
class Reply {
 public:
  explicit Reply(ReplySink sink);

  // Resolves the page's promise with a JSON value (null for a command that returns nothing).
  void resolve(Json value) const;
  // Rejects the page's promise with this text itself.
  void reject(std::string error) const;
  // resolve or reject, by the result.
  void answer(std::expected<Json, std::string> result) const;
  bool answered() const;

 private:
  std::shared_ptr<detail::ReplyState> state_;
};

// One page call.
struct Invoke {
  std::string command;  // as the page wrote it
  Payload payload;
  Window window;  // the calling window (it holds exactly one webview, with the same label)
  App app;
  Reply reply;
  // The identity of the calling document, as the relay gives it (empty when unknown).
  std::string document{};
};

// The application's command handler. Returns true when it serves the command (the call is then
// answered by it, at once or later), false to give the call back unanswered: the framework then
// rejects it with "Command " + name + " not found".
using CommandHandler = std::function<bool(Invoke&&)>;

}  // namespace framework
