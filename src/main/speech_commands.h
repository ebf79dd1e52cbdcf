// Text-to-speech through the speech client "spd-say", found on the program search path by asking
// "which".
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process_starter.h"

namespace shell {

inline constexpr std::string_view kSpeechClient = "spd-say";

// The answer of the first tts_available call, kept for the rest of the process.
struct TtsAvailableCache {
  bool probed = false;
  bool present = false;
};

// The one cache of the process; only tts_available uses it.
TtsAvailableCache& process_tts_available_cache();

// Runs "which spd-say" (output discarded) and waits for it: the speech client's name when it ends
// with 0, nothing when it fails or cannot be started.
std::optional<std::string> find_tts_backend(platform::ProcessStarter& starter);

// Whether a speech client exists, probed once in the life of cache.
bool tts_available(platform::ProcessStarter& starter, TtsAvailableCache& cache);

// The speech client's integer rate for the page's rate (1.0 is normal): the rate limited to 0.1
// to 2.0, then (rate - 1) x 100 in single precision, rounded half away from zero.
int speech_rate(float rate);

// Speaks the first 400 code points of text: probes anew, cancels what is being said, then starts
// the speech client without waiting for it. A text that is only white space starts nothing. Fails
// with "no tts backend" without a speech client, or with the system's text when the speech run
// cannot be started.
std::expected<void, std::string> tts_speak(std::string_view text,
                                           const std::optional<std::string>& lang, float rate,
                                           platform::ProcessStarter& starter);

// Cancels what the speech client is saying, when there is one.
void tts_stop(platform::ProcessStarter& starter);

}  // namespace shell
