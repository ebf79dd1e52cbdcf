#include "src/main/command_router.h"

#include <algorithm>
#include <array>
#include <memory>

#include "framework/args.h"
#include "framework/runtime.h"
#include "platform/own_executable.h"
#include "platform/process_starter.h"
#include "src/fennet/fennet_commands.h"
#include "src/main/download_commands.h"
#include "src/main/own_page.h"
#include "src/main/speech_commands.h"
#include "src/main/window_commands.h"
#include "src/signin/signin_commands.h"
#include "web/scripts.h"

namespace shell {
namespace {

using framework::Invoke;
using framework::Json;

CommandResult to_result(std::expected<void, std::string> outcome) {
  if (!outcome) {
    return std::unexpected(std::move(outcome.error()));
  }
  return Json(nullptr);
}

CommandResult run_orvik_gate_open(const Invoke& call) {
  return to_result(orvik_gate_open(call.window));
}

CommandResult run_orvik_gate_show(const Invoke& call) {
  return to_result(orvik_gate_show(call.window));
}

CommandResult run_orvik_app_ready(const Invoke& call) {
  return to_result(orvik_app_ready(call.window));
}

CommandResult run_orvik_open_app_window(const Invoke& call) {
  auto url = framework::args::text(call, "url");
  if (!url) {
    return std::unexpected(std::move(url.error()));
  }
  return to_result(orvik_open_app_window(*url, platform::system_process_starter(),
                                         platform::own_executable_path));
}

CommandResult run_orvik_window_ctl(const Invoke& call) {
  auto op = framework::args::text(call, "op");
  if (!op) {
    return std::unexpected(std::move(op.error()));
  }
  auto width = framework::args::optional_f64(call, "width");
  if (!width) {
    return std::unexpected(std::move(width.error()));
  }
  auto height = framework::args::optional_f64(call, "height");
  if (!height) {
    return std::unexpected(std::move(height.error()));
  }
  return to_result(orvik_window_ctl(call.window, *op, *width, *height));
}

CommandResult run_orvik_open_window(const Invoke& call) {
  auto url = framework::args::text(call, "url");
  if (!url) {
    return std::unexpected(std::move(url.error()));
  }
  auto width = framework::args::optional_f64(call, "width");
  if (!width) {
    return std::unexpected(std::move(width.error()));
  }
  auto height = framework::args::optional_f64(call, "height");
  if (!height) {
    return std::unexpected(std::move(height.error()));
  }
  auto label = framework::args::optional_text(call, "label");
  if (!label) {
    return std::unexpected(std::move(label.error()));
  }
  auto title = framework::args::optional_text(call, "title");
  if (!title) {
    return std::unexpected(std::move(title.error()));
  }
  const OpenWindowRequest request{std::move(*url), *width, *height, std::move(*label),
                                  std::move(*title)};
  return to_result(orvik_open_window(call.app, request, web::as_text(web::bridge_script())));
}

CommandResult run_tts_available(const Invoke&) {
  return Json(tts_available(platform::system_process_starter(), process_tts_available_cache()));
}

CommandResult run_tts_speak(const Invoke& call) {
  auto text = framework::args::text(call, "text");
  if (!text) {
    return std::unexpected(std::move(text.error()));
  }
  auto lang = framework::args::optional_text(call, "lang");
  if (!lang) {
    return std::unexpected(std::move(lang.error()));
  }
  auto rate = framework::args::optional_f32(call, "rate");
  if (!rate) {
    return std::unexpected(std::move(rate.error()));
  }
  return to_result(
      tts_speak(*text, *lang, rate->value_or(1.0f), platform::system_process_starter()));
}

CommandResult run_tts_stop(const Invoke&) {
  tts_stop(platform::system_process_starter());
  return Json(nullptr);
}

SigninAnswer answer_to(const Invoke& call) {
  return [reply = call.reply](std::expected<Json, std::string> result) {
    reply.answer(std::move(result));
  };
}

void start_orvik_signin_state(Invoke&& call) {
  orvik_signin_state(call.window, answer_to(call));
}

void start_orvik_signin_mint(Invoke&& call) {
  auto access = framework::args::text(call, "access");
  if (!access) {
    return call.reply.reject(std::move(access.error()));
  }
  orvik_signin_mint(call.window, std::move(*access), answer_to(call));
}

void start_orvik_signin_share(Invoke&& call) {
  auto ticket = framework::args::text(call, "ticket");
  if (!ticket) {
    return call.reply.reject(std::move(ticket.error()));
  }
  orvik_signin_share(call.window, std::move(*ticket), answer_to(call));
}

void start_orvik_signin_forget(Invoke&& call) {
  orvik_signin_forget(answer_to(call));
}

void start_orvik_signin_forget_here(Invoke&& call) {
  orvik_signin_forget_here(call.window, answer_to(call));
}

constexpr std::array kCommands = {
    CommandRow{"orvik_gate_open", CommandKind::synchronous, run_orvik_gate_open},
    CommandRow{"orvik_gate_show", CommandKind::synchronous, run_orvik_gate_show},
    CommandRow{"orvik_app_ready", CommandKind::synchronous, run_orvik_app_ready},
    CommandRow{"orvik_open_app_window", CommandKind::synchronous, run_orvik_open_app_window},
    CommandRow{"orvik_window_ctl", CommandKind::asynchronous, run_orvik_window_ctl},
    CommandRow{"orvik_open_window", CommandKind::asynchronous, run_orvik_open_window},
    CommandRow{"tts_available", CommandKind::synchronous, run_tts_available},
    CommandRow{"tts_speak", CommandKind::synchronous, run_tts_speak},
    CommandRow{"tts_stop", CommandKind::synchronous, run_tts_stop},
    CommandRow{"orvik_update_begin", CommandKind::synchronous, run_orvik_update_begin},
    CommandRow{"orvik_update_chunk", CommandKind::synchronous, run_orvik_update_chunk},
    CommandRow{"orvik_update_install", CommandKind::synchronous, run_orvik_update_install},
    CommandRow{"orvik_fennet_begin", CommandKind::synchronous, run_orvik_fennet_begin},
    CommandRow{"orvik_fennet_chunk", CommandKind::synchronous, run_orvik_fennet_chunk},
    CommandRow{"orvik_fennet_cancel", CommandKind::synchronous, run_orvik_fennet_cancel},
    CommandRow{"orvik_fennet_install", CommandKind::asynchronous, nullptr,
               fennet::start_orvik_fennet_install},
    CommandRow{"orvik_fennet_installed", CommandKind::asynchronous, nullptr,
               fennet::start_orvik_fennet_installed},
    CommandRow{"orvik_fennet_launch", CommandKind::synchronous, fennet::run_orvik_fennet_launch},
    CommandRow{"orvik_signin_state", CommandKind::asynchronous, nullptr, start_orvik_signin_state},
    CommandRow{"orvik_signin_mint", CommandKind::asynchronous, nullptr, start_orvik_signin_mint},
    CommandRow{"orvik_signin_share", CommandKind::asynchronous, nullptr, start_orvik_signin_share},
    CommandRow{"orvik_signin_forget", CommandKind::asynchronous, nullptr,
               start_orvik_signin_forget},
    CommandRow{"orvik_signin_forget_here", CommandKind::asynchronous, nullptr,
               start_orvik_signin_forget_here},
};

}  // namespace

std::span<const CommandRow> command_table() {
  return kCommands;
}

bool route_command(std::span<const CommandRow> table, framework::Invoke&& call) {
  auto row = std::ranges::find(table, std::string_view(call.command), &CommandRow::name);
  if (row == table.end()) {
    return false;
  }
  if (row->kind == CommandKind::synchronous) {
    call.reply.answer(row->run(call));
    return true;
  }
  auto moved = std::make_shared<Invoke>(std::move(call));
  if (row->start != nullptr) {
    framework::Runtime::shared().spawn([start = row->start, moved] { start(std::move(*moved)); });
    return true;
  }
  auto task = [run = row->run, moved] { moved->reply.answer(run(*moved)); };
  framework::Runtime::shared().spawn(std::move(task));
  return true;
}

bool command_router(framework::Invoke&& call) {
  return route_command(command_table(), std::move(call));
}

}  // namespace shell
