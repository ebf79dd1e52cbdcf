/*
 * Checks which directory signin_dir() picks from four environment variables, and the home_hash()
 * value that ends the shared default names. Each table row is applied through a ScopedEnvironment,
 * which restores the previous values before the next row runs. The environment belongs to the
 * whole process, so these cases must not run beside threads that read it.
 */
#include "desktop-shell/shared-signin/src/net/signin_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace signin {
namespace {

// Sets or unsets the variables of one case and puts them back afterwards.
class ScopedEnvironment {
 public:
  void set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    // The old value is copied because setenv may invalidate the pointer getenv returned. The name
    // is kept as a bare pointer and must outlive this object.
    saved_.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
    apply(name, value);
  }
  ~ScopedEnvironment() {
    // Undoing in reverse order lets the oldest saved value win when one name was set twice.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      apply(it->first, it->second);
    }
  }

 private:
  static void apply(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// An empty optional means the variable is unset, while an empty string means it is set to nothing.
struct DirCase {
  std::optional<std::string> signin_dir;
  std::optional<std::string> runtime_dir;
  std::optional<std::string> tmpdir;
  std::optional<std::string> home;
  std::string expected;
  bool named = false;
};

TEST(SigninDirTest, FollowsTheEnvironment) {
  // A non-empty ORVIK_SIGNIN_DIR is used as it stands, even when relative or blank. Otherwise the
  // base is XDG_RUNTIME_DIR, then TMPDIR, then /tmp, with empty values skipped.
  const DirCase cases[] = {
      {"/custom/dir", "/run/user/1", "/t", "/home/user", "/custom/dir", true},
      {"relative/dir", "/run/user/1", "/t", "/home/user", "relative/dir", true},
      {" ", std::nullopt, "/t", "/home/user", " ", true},
      {"", "/run/user/1", "/t", "/home/user", "/run/user/1/orvik-signin-09ba673d"},
      {std::nullopt, "/run/user/1", "/t", std::nullopt, "/run/user/1/orvik-signin-84222325"},
      {std::nullopt, "", "/t", "", "/t/orvik-signin-84222325"},
      {std::nullopt, std::nullopt, std::nullopt, "/home/user", "/tmp/orvik-signin-09ba673d"},
      {std::nullopt, std::nullopt, "", "/home/user", "/tmp/orvik-signin-09ba673d"},
      {std::nullopt, " ", "/t", "/home/user", " /orvik-signin-09ba673d"},
      {std::nullopt, "/r", "/t", "/home/\xFF", "/r/orvik-signin-84222325"},
  };
  for (const DirCase& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnvironment environment;
    environment.set("ORVIK_SIGNIN_DIR", c.signin_dir);
    environment.set("XDG_RUNTIME_DIR", c.runtime_dir);
    environment.set("TMPDIR", c.tmpdir);
    environment.set("HOME", c.home);
    EXPECT_EQ(signin_dir(), (SigninDir{std::filesystem::path(c.expected), c.named}));
  }
}

TEST(SigninDirTest, HomeHashIsTheLow32BitsOf64BitFnv1a) {
  EXPECT_EQ(home_hash(""), 0x84222325u);
  EXPECT_EQ(home_hash("/home/user"), 0x09ba673du);
  EXPECT_EQ(home_hash("a"), 0x8601ec8cu);  // FNV-1a 64 of "a" is 0xaf63dc4c8601ec8c
}

}  // namespace
}  // namespace signin
