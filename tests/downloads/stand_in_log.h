// The stand-in programs of tests/stand-ins first on PATH, and what they recorded.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace downloads_test {

struct StandInCall {
  std::string program;
  std::vector<std::string> arguments;
  std::string files;  // "sha256 size path" lines of the arguments that named files
  std::string standard_input;
};

inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// PATH with the stand-ins first, and their log folder.
class StandIns {
 public:
  StandIns()
      : path_("PATH", (std::string(ORVIK_STAND_INS) + ":" + system_path()).c_str()),
        log_("ORVIK_STAND_IN_LOG", log_dir_.path().c_str()) {}

  static std::string system_path() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? path : "/usr/bin:/bin";
  }

  // The completed calls, oldest first.
  std::vector<StandInCall> calls() const {
    std::vector<std::filesystem::path> records;
    for (const auto& entry : std::filesystem::directory_iterator(log_dir_.path())) {
      if (entry.path().extension() == ".args") {
        records.push_back(entry.path());
      }
    }
    std::ranges::sort(records);
    std::vector<StandInCall> calls;
    for (const auto& record : records) {
      StandInCall call;
      // <time>-<pid>.<program>.args
      std::filesystem::path stem = record;
      stem.replace_extension();
      const std::string name = stem.filename().string();
      call.program = name.substr(name.find('.') + 1);
      const std::string args = read_file(record);
      for (std::size_t start = 0; start < args.size();) {
        const std::size_t end = args.find('\0', start);
        call.arguments.push_back(args.substr(start, end - start));
        start = end + 1;
      }
      std::filesystem::path files = stem;
      call.files = read_file(files += ".files");
      std::filesystem::path input = stem;
      call.standard_input = read_file(input += ".stdin");
      calls.push_back(std::move(call));
    }
    return calls;
  }

 private:
  test_support::ScratchDir log_dir_;
  test_support::ScopedEnv path_;
  test_support::ScopedEnv log_;
};

// Waits up to 10 s until stand_ins recorded at least count calls.
inline bool poll_calls(const StandIns& stand_ins, std::size_t count) {
  for (int i = 0; i < 1000; ++i) {
    if (stand_ins.calls().size() >= count) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace downloads_test
