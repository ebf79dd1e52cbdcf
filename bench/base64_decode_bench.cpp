// Decoding one 2 MiB chunk of the page-fed downloads: plain base64 as the add-on install bridge
// sends it, and the same text broken by line breaks every 76 characters.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "core/text/base64.h"

namespace {

constexpr std::size_t kChunkBytes = 2 * 1024 * 1024;

std::string encoded_chunk(std::size_t line_length) {
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(1);
  std::string text;
  for (std::size_t i = 0; i < kChunkBytes / 3 * 4; ++i) {
    text.push_back(alphabet[random() % 64]);
    if (line_length != 0 && i % line_length == line_length - 1) {
      text += "\r\n";
    }
  }
  return text;
}

void decode(benchmark::State& state, std::size_t line_length) {
  const std::string text = encoded_chunk(line_length);
  for (auto _ : state) {
    auto bytes = core::text::decode_base64(text);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// What reading the chunk's JSON request costs beside the decoding.
void parse_request(benchmark::State& state) {
  const std::string request = nlohmann::json{{"data", encoded_chunk(0)}}.dump();
  for (auto _ : state) {
    auto parsed = nlohmann::ordered_json::parse(request);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(request.size()));
}

BENCHMARK_CAPTURE(decode, plain, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decode, lines_of_76, 76)->Unit(benchmark::kMicrosecond);
BENCHMARK(parse_request)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
