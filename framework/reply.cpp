#include <atomic>

#include "framework/invoke.h"

namespace framework {

namespace detail {
struct ReplyState {
  explicit ReplyState(ReplySink s) : sink(std::move(s)) {}
  ReplySink sink;
  std::atomic<bool> answered{false};
};
}  // namespace detail

Reply::Reply(ReplySink sink) : state_(std::make_shared<detail::ReplyState>(std::move(sink))) {}

void Reply::answer(std::expected<Json, std::string> result) const {
  if (state_->answered.exchange(true)) {
    return;
  }
  auto sink = std::move(state_->sink);
  state_->sink = nullptr;
  if (sink) {
    sink(std::move(result));
  }
}

void Reply::resolve(Json value) const {
  answer(std::move(value));
}

void Reply::reject(std::string error) const {
  answer(std::unexpected(std::move(error)));
}

bool Reply::answered() const {
  return state_->answered.load();
}

}  // namespace framework
