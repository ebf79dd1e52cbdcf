#include "src/signin/signin_commands.h"

#include <utility>

#include "core/url/url.h"
#include "desktop-shell/shared-signin/src/net/signed_out_at.h"
#include "desktop-shell/shared-signin/src/net/signin_dir.h"
#include "desktop-shell/shared-signin/src/net/vault.h"
#include "framework/runtime.h"
#include "src/main/own_page.h"
#include "src/main/start_address.h"
#include "src/signin/last_seen_signed_out_at.h"
#include "src/signin/signin_enabled.h"
#include "src/signin/signin_log.h"
#include "src/signin/signin_tasks.h"

namespace shell {
namespace {

using framework::Json;
using signin::SigninError;

constexpr std::string_view kNotOwnPage = "no";
constexpr std::string_view kNoWorker = "worker";

using TaskResult = std::expected<bool, SigninError>;

// Runs task on the blocking pool; done gets its result or "worker" when it could not run.
template <class Task>
void run_signin_task(Task task, std::function<void(std::expected<bool, std::string>)> done) {
  framework::Runtime::shared().spawn_blocking(
      std::move(task), [done = std::move(done)](std::expected<TaskResult, std::string> ran) {
        if (!ran) {
          done(std::unexpected(std::string(kNoWorker)));
        } else if (!*ran) {
          done(std::unexpected(ran->error().code()));
        } else {
          done(**ran);
        }
      });
}

std::function<void(std::expected<bool, std::string>)> to_page(SigninAnswer answer) {
  return [answer = std::move(answer)](std::expected<bool, std::string> result) {
    if (!result) {
      answer(std::unexpected(std::move(result.error())));
    } else {
      answer(Json(*result));
    }
  };
}

std::expected<framework::Json, std::string> refused() {
  return std::unexpected(std::string(kNotOwnPage));
}

}  // namespace

void orvik_signin_state(const framework::Window& window, SigninAnswer answer) {
  if (!is_own_page(window)) {
    return answer(refused());
  }
  if (!shared_signin_enabled()) {
    return answer(Json{{"signed_in", false}});
  }
  framework::Runtime::shared().spawn_blocking(
      [] {
        auto loaded = signin::load_shared_record(signin::vault_ids());
        return loaded && loaded->has_value();
      },
      [answer = std::move(answer)](std::expected<bool, std::string> ran) {
        if (!ran) {
          return answer(std::unexpected(std::string(kNoWorker)));
        }
        answer(Json{{"signed_in", *ran}});
      });
}

void orvik_signin_mint(const framework::Window& window, std::string access, SigninAnswer answer) {
  if (!is_own_page(window)) {
    return answer(refused());
  }
  if (!shared_signin_enabled()) {
    return answer(Json(false));
  }
  run_signin_task([dir = signin::signin_dir(),
                   access = std::move(access)] { return mint_shared_record(dir, access); },
                  to_page(std::move(answer)));
}

void orvik_signin_share(const framework::Window& window, std::string ticket, SigninAnswer answer) {
  if (!is_own_page(window)) {
    return answer(refused());
  }
  if (!shared_signin_enabled()) {
    return answer(Json(false));
  }
  run_signin_task([dir = signin::signin_dir(),
                   ticket = std::move(ticket)] { return adopt_shared_record(dir, ticket); },
                  to_page(std::move(answer)));
}

void forget_async(std::function<void(std::expected<bool, std::string>)> done) {
  if (!shared_signin_enabled()) {
    return done(false);
  }
  run_signin_task([dir = signin::signin_dir()] { return forget_shared_record(dir); },
                  std::move(done));
}

void orvik_signin_forget(SigninAnswer answer) {
  forget_async(to_page(std::move(answer)));
}

void orvik_signin_forget_here(const framework::Window& window, SigninAnswer answer) {
  if (!is_own_page(window)) {
    return answer(refused());
  }
  forget_async([window, answer = std::move(answer)](std::expected<bool, std::string> result) {
    if (!result) {
      return answer(std::unexpected(std::move(result.error())));
    }
    last_seen_signed_out_at.exchange(signin::read_signed_out_at(signin::signin_dir()));
    log_signin("forget: this app clears its cookies now");
    // The clear is waited for before the navigation starts, so the new page's first request
    // carries no cookie of the old session. A failed clear still navigates.
    (void)window.clear_browsing_data();
    if (auto panel = core::url::parse(PANEL_ADDRESS)) {
      (void)window.navigate(panel->href());
    }
    answer(Json(*result));
  });
}

}  // namespace shell
