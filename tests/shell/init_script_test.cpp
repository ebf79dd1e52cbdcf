#include "src/main/init_script.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/text/utf.h"
#include "platform/process_starter.h"
#include "tests/support/scratch_dir.h"

namespace {

using shell::quote_script_value;

TEST(QuoteScriptValue, EscapesByTheTable) {
  struct Case {
    std::string value;
    std::string expected;
  };
  const Case cases[] = {
      {"", R"("")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      {std::string("\0", 1), R"("\0")"},
      {std::string("\0"
                   "7",
                   2),
       R"("\u{0}7")"},  // "\07" would be an octal escape
      {"\t\n\r", R"("\t\n\r")"},
      {"a\\b", R"("a\\b")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"\x1b", R"("\u{1b}")"},
      {"\x01\x1f", R"("\u{1}\u{1f}")"},
      {"\x7f", R"("\u{7f}")"},
      {"\u0085", R"("\u{85}")"},
      {"\u200f", R"("\u{200f}")"},
      {"\u200d", R"("\u{200d}")"},
      {"\ufeff", R"("\u{feff}")"},
      {"e\u0301", R"("e\u{301}")"},
      {"\u0628\u064e", "\"\u0628\\u{64e}\""},  // Persian letter and a vowel mark
      {"\uff9e", R"("\u{ff9e}")"},             // Grapheme_Extend, though a letter (Lm)
      {"\u0bbe", R"("\u{bbe}")"},              // Grapheme_Extend spacing mark (Mc)
      {"\u0903", "\"\u0903\""},                // spacing mark (Mc) without Grapheme_Extend
      {"\u2028\u2029", R"("\u{2028}\u{2029}")"},
      {"\u00a0\u3000", R"("\u{a0}\u{3000}")"},
      {"\ue000", R"("\u{e000}")"},
      {"\U0010FFFF", R"("\u{10ffff}")"},
      {"\u0378", R"("\u{378}")"},        // unassigned
      {"\U000E0041", R"("\u{e0041}")"},  // tag character, Cf
      {"\u0641\u0627\u0631\u0633\u06cc", "\"\u0641\u0627\u0631\u0633\u06cc\""},
      {"https://a.example/p?q='x'&y=/", R"("https://a.example/p?q='x'&y=/")"},
      {"a b", R"("a b")"},
      {"\xff", "\"\uFFFD\""},
      {"a\xc3", "\"a\uFFFD\""},
      {"\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""},  // an encoded surrogate is ill-formed
      {"\U0001F600", "\"\U0001F600\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_script_value(c.value), c.expected) << c.expected;
  }
}

TEST(InitScript, TemplatesPutTheGlobalsBeforeTheBridge) {
  EXPECT_EQ(shell::main_window_init_script("https://p.example/a", "fa", "/*bridge*/"),
            "window.__OV_PANEL_URL=\"https://p.example/a\";\nwindow.__OV_BOOT_LANG=\"fa\";\n"
            "/*bridge*/");
  EXPECT_EQ(shell::main_window_init_script("x", "", ""),
            "window.__OV_PANEL_URL=\"x\";\nwindow.__OV_BOOT_LANG=\"\";\n");
  EXPECT_EQ(shell::further_window_init_script("a\"b", "B"), "window.__OV_PANEL_URL=\"a\\\"b\";\nB");
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char byte : bytes) {
    const auto c = static_cast<unsigned char>(byte);
    out += kDigits[c >> 4];
    out += kDigits[c & 0xf];
  }
  return out;
}

// Runs the script in a fresh JavaScript context in strict mode and returns the two globals' UTF-8
// bytes in hex, separated by a space.
std::expected<std::string, std::string> globals_seen_by_node(const std::string& script) {
  test_support::ScratchDir dir;
  const auto file = dir.path() / "init.js";
  std::ofstream(file, std::ios::binary) << script;
  auto finished = platform::system_process_starter().run(
      {.program = "node",
       .arguments = {"-e",
                     "const vm = require('vm'); const fs = require('fs');"
                     "const window = {};"
                     "vm.runInNewContext('\"use strict\";' + fs.readFileSync(process.argv[1], "
                     "'utf8'), {window});"
                     "const h = (s) => Buffer.from(s, 'utf8').toString('hex');"
                     "process.stdout.write(h(window.__OV_PANEL_URL) + ' ' + "
                     "h(window.__OV_BOOT_LANG));",
                     file.string()},
       .standard_output = platform::ChildOutput::capture});
  if (!finished) {
    return std::unexpected(finished.error());
  }
  if (finished->exit_code != 0) {
    return std::unexpected("node failed for " + script);
  }
  return finished->standard_output;
}

TEST(InitScript, ParsesAsJavaScriptAndYieldsTheSameText) {
  if (!platform::system_process_starter().run(
          {.program = "node",
           .arguments = {"--version"},
           .standard_output = platform::ChildOutput::discard})) {
    GTEST_SKIP() << "node is not installed";
  }
  const std::string values[] = {
      "https://panel.orvik.example/app/ovel-dwell-pa?standalone=1&sv=1.2.0.3",
      std::string("\0"
                  "1\0"
                  "9\0",
                  6),
      "tab\tlf\ncr\rquote\"backslash\\single'slash/",
      "\x1b\x7f\u0085\u200f\u200d\ufeff\u2028\u2029\u00a0\u3000 e\u0301",
      "\u0641\u0627\u0631\u0633\u06cc \ue000\U0010FFFF\u0378\U000E0041\U0001F600",
      "bad \xff\xc3 bytes \xed\xa0\x80 end\\",
      "</script><!-- ${x} `y`",
  };
  for (const std::string& value : values) {
    auto seen = globals_seen_by_node(shell::main_window_init_script(value, "fa", ""));
    ASSERT_TRUE(seen) << seen.error();
    EXPECT_EQ(*seen, hex(core::text::utf8_with_replacement(value)) + " " + hex("fa"));
  }
}

}  // namespace
