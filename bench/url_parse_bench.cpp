// Parsing time per URL over the special-scheme inputs of the WPT URL data (entries without a base
// whose expected result has a special scheme). --list prints those inputs, one JSON string a line;
// --inputs=FILE times the inputs of such a file instead.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/url/url.h"

namespace {

// Loads the test data from the directory fixed at build time. A missing or malformed file gives an
// empty list, not an exception, because the parse then yields a discarded value that is no array.
std::vector<std::string> special_inputs() {
  std::ifstream file(std::string(WPT_URL_DATA_DIR) + "/urltestdata.json", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const auto data = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  std::vector<std::string> inputs;
  if (!data.is_array())
    return inputs;
  for (const auto& entry : data) {
    // Plain strings in the array are remarks between the test cases. An entry with a base is left
    // out because the benchmark parses inputs on their own.
    if (!entry.is_object() || (entry.contains("base") && !entry["base"].is_null()))
      continue;
    if (entry.value("failure", false))
      continue;
    const std::string protocol = entry.value("protocol", "");
    if (protocol == "http:" || protocol == "https:" || protocol == "ws:" || protocol == "wss:" ||
        protocol == "ftp:" || protocol == "file:") {
      inputs.push_back(entry.at("input").get<std::string>());
    }
  }
  return inputs;
}

// Reads back what --list prints. Each line is a JSON string, so an input that contains a line feed
// still takes one line; lines that are not valid JSON strings are skipped.
std::vector<std::string> read_list(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::string> inputs;
  for (std::string line; std::getline(file, line);) {
    const auto input = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (input.is_string())
      inputs.push_back(input.get<std::string>());
  }
  return inputs;
}

// Built on the first call and shared from then on. The reference is mutable so that main() can
// replace the list, which has to happen before the benchmarks run.
std::vector<std::string>& inputs() {
  static std::vector<std::string> list = special_inputs();
  return list;
}

void BM_ParseSpecialUrls(benchmark::State& state) {
  const auto& list = inputs();
  if (list.empty()) {
    state.SkipWithError("no inputs: urltestdata.json not found");
    return;
  }
  for (auto _ : state) {
    // One iteration parses the whole list, so the plain time reported is per pass; the items count
    // and time_per_url bring it down to one URL.
    for (const std::string& input : list) {
      auto url = core::url::parse(input);
      benchmark::DoNotOptimize(url);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(list.size()));
  state.counters["urls"] = static_cast<double>(list.size());
  // Inverted rate of URLs per second: seconds per URL (shown as ns).
  state.counters["time_per_url"] = benchmark::Counter(
      static_cast<double>(list.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseSpecialUrls);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const std::string& input : inputs())
      std::cout << nlohmann::json(input).dump() << "\n";
    return 0;
  }
  // Initialize takes the library's own flags out of argv. The loop below then removes --inputs=,
  // which ReportUnrecognizedArguments would otherwise reject.
  benchmark::Initialize(&argc, argv);
  constexpr std::string_view kInputsFlag = "--inputs=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kInputsFlag)) {
      inputs() = read_list(std::string(arg.substr(kInputsFlag.size())));
      for (int k = i; k + 1 < argc; ++k)
        argv[k] = argv[k + 1];
      --argc;
      // The next argument has moved into this place, so the index steps back to look at it: after
      // removing argument 1, the former argument 2 is examined as 1. If the flag is repeated, the
      // last file wins.
      --i;
    }
  }
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
