#include "src/main/speech_commands.h"

#include <algorithm>
#include <cmath>

#include "core/text/utf.h"
#include "core/text/white_space.h"

namespace shell {
namespace {

using platform::ChildOutput;
using platform::ProcessCommand;

constexpr std::string_view kProbeProgram = "which";
constexpr std::string_view kNoBackend = "no tts backend";
constexpr std::size_t kMaxSpokenCodePoints = 400;
constexpr float kMinRate = 0.1f;
constexpr float kMaxRate = 2.0f;

// The first max_code_points code points of text.
std::string_view leading_code_points(std::string_view text, std::size_t max_code_points) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < max_code_points && pos < text.size(); ++count) {
    core::text::decode_next_utf8(text, pos);
  }
  return text.substr(0, pos);
}

// Everything before the first "-" or "_": "fa-IR" and "fa_IR" give "fa".
std::string_view language_part(std::string_view lang) {
  return lang.substr(0, lang.find_first_of("-_"));
}

// "spd-say -C" with every standard stream inherited, waited for; its outcome does not matter.
void cancel_speech(platform::ProcessStarter& starter, const std::string& client) {
  (void)starter.run({.program = client, .arguments = {"-C"}});
}

}  // namespace

TtsAvailableCache& process_tts_available_cache() {
  static TtsAvailableCache cache;
  return cache;
}

std::optional<std::string> find_tts_backend(platform::ProcessStarter& starter) {
  auto probe = starter.run({.program = std::string(kProbeProgram),
                            .arguments = {std::string(kSpeechClient)},
                            .standard_output = ChildOutput::discard,
                            .standard_error = ChildOutput::discard});
  if (!probe || probe->exit_code != 0) {
    return std::nullopt;
  }
  return std::string(kSpeechClient);
}

bool tts_available(platform::ProcessStarter& starter, TtsAvailableCache& cache) {
  if (!cache.probed) {
    cache.present = find_tts_backend(starter).has_value();
    cache.probed = true;
  }
  return cache.present;
}

int speech_rate(float rate) {
  const float limited = std::min(std::max(rate, kMinRate), kMaxRate);
  const float scaled = (limited - 1.0f) * 100.0f;
  return static_cast<int>(std::lround(scaled));
}

std::expected<void, std::string> tts_speak(std::string_view text,
                                           const std::optional<std::string>& lang, float rate,
                                           platform::ProcessStarter& starter) {
  const std::optional<std::string> client = find_tts_backend(starter);
  if (!client) {
    return std::unexpected(std::string(kNoBackend));
  }
  const std::string_view kept = leading_code_points(text, kMaxSpokenCodePoints);
  if (core::text::trim_white_space(kept).empty()) {
    return {};
  }
  cancel_speech(starter, *client);

  ProcessCommand speech{.program = *client,
                        .arguments = {"-r", std::to_string(speech_rate(rate))},
                        .standard_output = ChildOutput::discard,
                        .standard_error = ChildOutput::discard};
  if (lang) {
    speech.arguments.emplace_back("-l");
    speech.arguments.emplace_back(language_part(*lang));
  }
  // The end of the options: a text that begins with "-" is still spoken as text.
  speech.arguments.emplace_back("--");
  speech.arguments.emplace_back(kept);
  return starter.start_detached(speech);
}

void tts_stop(platform::ProcessStarter& starter) {
  if (const std::optional<std::string> client = find_tts_backend(starter)) {
    cancel_speech(starter, *client);
  }
}

}  // namespace shell
