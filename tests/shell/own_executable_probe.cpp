// Prints its own path, replaces its own file with a copy as an upgrade does, and prints it again.
#include <cstdio>
#include <filesystem>

#include "platform/own_executable.h"

int main() {
  auto before = platform::own_executable_path();
  if (!before) {
    std::fprintf(stderr, "%s\n", before.error().c_str());
    return 1;
  }
  std::filesystem::path fresh = *before;
  fresh += ".new";
  std::filesystem::copy_file(*before, fresh);
  std::filesystem::rename(fresh, *before);
  auto after = platform::own_executable_path();
  if (!after) {
    std::fprintf(stderr, "%s\n", after.error().c_str());
    return 1;
  }
  std::printf("%s\n%s\n", before->c_str(), after->c_str());
  return 0;
}
