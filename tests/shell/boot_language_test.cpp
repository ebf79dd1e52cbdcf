/*
 * Pins how the language number stored by the installer becomes "en", "ar", "fa" or an empty
 * answer. Most tests pass boot_language a scripted starter that answers by registry key and
 * records the commands, so they can check both the result and which keys were asked, in what
 * order. The last two use the system's process starter with PATH changed, one finding a shell
 * script named reg and the other finding no such program.
 */
#include "src/main/boot_language.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/support/scratch_dir.h"

namespace {

using platform::Finished;
using platform::ProcessCommand;
using shell::boot_language;
using shell::BootLanguageSource;

// Answers "reg" by key; a key without an answer cannot be started.
class ScriptedReg final : public platform::ProcessStarter {
 public:
  std::map<std::string, std::string> output_by_key;
  // Commands are recorded before they are answered, so failed queries count as well.
  std::vector<ProcessCommand> started;

  std::expected<Finished, std::string> run(const ProcessCommand& command) override {
    started.push_back(command);
    // Checked before the key is read from index 1, so a malformed command gives an error and not
    // an access out of range.
    if (command.arguments.size() != 4) {
      return std::unexpected(std::string("unexpected arguments"));
    }
    auto found = output_by_key.find(command.arguments[1]);
    if (found == output_by_key.end()) {
      return std::unexpected(std::string("No such file or directory"));
    }
    return Finished{.exit_code = 0, .standard_output = found->second};
  }
  // Recorded too, so an unwanted detached start would upset the query counts in the tests.
  std::expected<void, std::string> start_detached(const ProcessCommand& command) override {
    started.push_back(command);
    return std::unexpected(std::string("not expected"));
  }
};

// Yields two keys: the first from the publisher, the second from the part of the identifier
// between its first two dots, "orvik".
const BootLanguageSource kTwoCandidates{.publisher = "Maker",
                                        .identifier = "com.orvik.desktop.ovel-dwell-pa",
                                        .product_name = "Orvik-ovel-dwell-pa"};
const std::string kPublisherKey = "HKCU\\Software\\Maker\\Orvik-ovel-dwell-pa";
const std::string kIdentifierKey = "HKCU\\Software\\orvik\\Orvik-ovel-dwell-pa";

// Imitates the layout of a reg query answer: a blank line, the key, then an indented line with
// name, type and value. The value is the last word of the text.
std::string reg_answer(const std::string& value_and_type) {
  return "\r\nHKEY_CURRENT_USER\\Software\\orvik\\Orvik-ovel-dwell-pa\r\n    Installer Language   "
         " " +
         value_and_type + "\r\n\r\n";
}

TEST(BootLanguage, FirstCandidateWithANumberDecides) {
  struct Case {
    std::string first_output;
    std::string expected;
    std::size_t queries;  // 2: the second candidate (which says 1033, "en") was asked too
  };
  // A number that fits 32 bits settles the search even when its language isn't supported: 2052
  // gives an empty answer after one query. 4294967295 still fits; 4294967296 doesn't, so it counts
  // as no number and the second key is asked. The sign "+" and leading zeros are accepted, while
  // "-", hexadecimal and trailing characters are not.
  const Case cases[] = {
      {reg_answer("REG_SZ    1033"), "en", 1},
      {reg_answer("REG_SZ    1025"), "ar", 1},
      {reg_answer("REG_SZ    1065"), "fa", 1},
      {reg_answer("REG_SZ    +1065"), "fa", 1},
      {reg_answer("REG_SZ    0001065"), "fa", 1},
      {reg_answer("REG_SZ    2052"), "", 1},
      {reg_answer("REG_SZ    4294967295"), "", 1},
      {"1065", "fa", 1},
      {"x\xe3\x80\x80"
       "1065\xc2\xa0",
       "fa", 1},  // ideographic space, no-break space
      {reg_answer("REG_SZ    -1065"), "en", 2},
      {reg_answer("REG_SZ"), "en", 2},
      {reg_answer("REG_SZ    +"), "en", 2},
      {reg_answer("REG_SZ    -"), "en", 2},
      {reg_answer("REG_SZ    4294967296"), "en", 2},
      {reg_answer("REG_SZ    99999999999999999999"), "en", 2},
      {reg_answer("REG_SZ    1065x"), "en", 2},
      {reg_answer("REG_SZ    0x429"), "en", 2},
      {reg_answer("REG_SZ    1065\xff"), "en", 2},
      {"", "en", 2},
      {" \r\n\t ", "en", 2},
  };
  for (const Case& c : cases) {
    ScriptedReg reg;
    // The second key answers "en", so a first answer that is passed over shows as "en" with two
    // queries, and the count tells it from a first key that says 1033 itself.
    reg.output_by_key = {{kPublisherKey, c.first_output},
                         {kIdentifierKey, reg_answer("REG_SZ 1033")}};
    EXPECT_EQ(boot_language(kTwoCandidates, reg), c.expected) << c.first_output;
    EXPECT_EQ(reg.started.size(), c.queries) << c.first_output;
  }
}

TEST(BootLanguage, QueryIsHiddenRegWithFourArguments) {
  ScriptedReg reg;
  // With no scripted answers both queries fail, which makes boot_language go through all its
  // candidates and exposes both commands.
  EXPECT_EQ(boot_language(kTwoCandidates, reg), "");
  ASSERT_EQ(reg.started.size(), 2u);
  for (const ProcessCommand& command : reg.started) {
    EXPECT_EQ(command.program, "reg");
    EXPECT_TRUE(command.hidden);
    EXPECT_EQ(command.standard_output, platform::ChildOutput::capture);
  }
  EXPECT_EQ(reg.started[0].arguments,
            (std::vector<std::string>{"query", kPublisherKey, "/v", "Installer Language"}));
  EXPECT_EQ(reg.started[1].arguments[1], kIdentifierKey);
}

TEST(BootLanguage, KeyCandidatesComeFromPublisherAndIdentifier) {
  struct Case {
    BootLanguageSource source;
    std::vector<std::string> expected_keys;
  };
  // With "com." the part after the dot is empty, which leaves two backslashes in a row in the key;
  // ".x.y" gives "x". An identifier without a dot adds no candidate, so with no publisher nothing
  // is started.
  const Case cases[] = {
      {{.identifier = "com.orvik.desktop.ovel-dwell-pa", .product_name = "Orvik-ovel-dwell-pa"},
       {kIdentifierKey}},
      {{.identifier = "com.orvik", .product_name = "P"}, {"HKCU\\Software\\orvik\\P"}},
      {{.identifier = "com.", .product_name = "P"}, {"HKCU\\Software\\\\P"}},
      {{.identifier = ".x.y", .product_name = "P"}, {"HKCU\\Software\\x\\P"}},
      {{.identifier = "com.orvik.desktop"}, {"HKCU\\Software\\orvik\\"}},
      {{.publisher = "", .identifier = "nodots"}, {"HKCU\\Software\\\\"}},
      {{.identifier = "nodots", .product_name = "P"}, {}},
      {{.identifier = ""}, {}},
  };
  for (const Case& c : cases) {
    ScriptedReg reg;
    EXPECT_EQ(boot_language(c.source, reg), "");
    std::vector<std::string> keys;
    for (const ProcessCommand& command : reg.started) {
      keys.push_back(command.arguments.at(1));
    }
    EXPECT_EQ(keys, c.expected_keys) << c.source.identifier;
  }
}

TEST(BootLanguage, RealRegProgramOnPathGetsExactlyTheFourArguments) {
  test_support::ScratchDir dir;
  // The script appends each argument it gets as a line to a file beside itself, prints an answer
  // with 1065, then writes to standard error and exits with 1. The test still expects "fa", so
  // neither the error text nor the exit status may discard the output.
  dir.write_script("reg",
                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$(dirname \"$0\")/args\"; done\n"
                   "printf '\\r\\nHKEY_CURRENT_USER\\\\x\\r\\n    Installer Language    REG_SZ    "
                   "1065\\r\\n\\r\\n'\n"
                   "echo 'ignored error text' >&2\nexit 1\n");
  // The scratch directory comes first so that this reg is the one found; the system directories
  // stay because the script calls dirname.
  test_support::ScopedEnv path("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str());
  const BootLanguageSource source{.identifier = "com.orvik.desktop.ovel-dwell-pa",
                                  .product_name = "Orvik-ovel-dwell-pa"};
  EXPECT_EQ(boot_language(source, platform::system_process_starter()), "fa");
  // One line per argument shows that "Installer Language" arrived whole and wasn't split at the
  // space.
  EXPECT_EQ(dir.read("args"), "query\n" + kIdentifierKey + "\n/v\nInstaller Language\n");
}

TEST(BootLanguage, NoRegProgramGivesTheEmptyLanguage) {
  test_support::ScratchDir dir;
  // PATH names just the new directory, which has no reg in it, so the start itself fails and that
  // has to end in an empty answer, not an error.
  test_support::ScopedEnv path("PATH", dir.path().c_str());
  EXPECT_EQ(boot_language(kTwoCandidates, platform::system_process_starter()), "");
}

}  // namespace
