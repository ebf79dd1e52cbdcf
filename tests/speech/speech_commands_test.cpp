// The speech commands against stand-in "which" and "spd-say" programs, first and alone on PATH,
// that record how they were started.
#include "src/main/speech_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "framework/headless/headless_app.h"
#include "src/main/command_router.h"
#include "tests/support/scratch_dir.h"

namespace {

using framework::Json;
using test_support::ScopedEnv;
using test_support::ScratchDir;

// One start of a stand-in: which program, whether its standard output and standard error went to
// the null device, and its arguments.
struct Started {
  std::string program;
  bool output_discarded = false;
  bool errors_discarded = false;
  std::vector<std::string> arguments;

  bool operator==(const Started&) const = default;
};

// GoogleTest prints a run with this when a comparison fails. The brackets make empty arguments and
// blanks visible: an empty language shows as [-l] [].
std::ostream& operator<<(std::ostream& out, const Started& run) {
  out << run.program << (run.output_discarded ? " >null" : " >kept")
      << (run.errors_discarded ? " 2>null" : " 2>kept");
  for (const std::string& argument : run.arguments) {
    out << " [" << argument << "]";
  }
  return out;
}

// The probe's answer is its exit status, as both of its streams are discarded. The cancel run
// below differs from the other two kinds in keeping its streams.
const Started kProbe{"which", true, true, {"spd-say"}};
const Started kCancel{"spd-say", false, false, {"-C"}};

Started speech(std::vector<std::string> arguments) {
  return {"spd-say", true, true, std::move(arguments)};
}

// The folder of stand-ins is the whole PATH while the object lives. Each stand-in appends one
// record, fields ended by \037, the record by \036\037, in a single write.
class StandIns {
 public:
  StandIns() : bin_(dir_.path() / "bin"), path_("PATH", bin_.c_str()) {
    std::filesystem::create_directory(bin_);
  }

  // A "which" that finds programs on PATH as the real one does.
  void add_which() {
    // IFS splits $PATH at its colons. The loop uses only the shell's own commands, because no
    // other program can be found on this PATH. With no client there it exits with 1, which means
    // no speech.
    write("which", R"(IFS=:
for dir in $PATH; do
  [ -x "$dir/$1" ] && exit 0
done
exit 1
)");
  }
  // A "which" that claims to find everything.
  void add_which_finding_anything() { write("which", "exit 0\n"); }
  void add_client() { write("spd-say", "exit 0\n"); }

  std::vector<Started> runs() const {
    const std::string text = dir_.read("record");
    std::vector<Started> runs;
    std::size_t start = 0;
    // A record counts only once its end mark is there, so one still being written is left for a
    // later call. The next search starts after both bytes of the mark.
    for (std::size_t end; (end = text.find("\036\037", start)) != std::string::npos;
         start = end + 2) {
      std::vector<std::string> fields;
      // Each field ends with \037, the last one too, so which\037null\037null\037spd-say\037 gives
      // four fields. An empty argument leaves two marks side by side and comes out as an empty
      // string.
      for (std::size_t field = start, stop; field < end; field = stop + 1) {
        stop = text.find('\037', field);
        fields.push_back(text.substr(field, stop - field));
      }
      if (fields.size() < 3) {
        ADD_FAILURE() << "short record";
        continue;
      }
      runs.push_back({fields[0], fields[1] == "null", fields[2] == "null",
                      std::vector<std::string>(fields.begin() + 3, fields.end())});
    }
    return runs;
  }

  // The runs once there are at least count of them (a speech run is not waited for).
  std::vector<Started> wait_for_runs(std::size_t count) const {
    // On timeout the shorter list is returned, so the caller's comparison fails and shows which
    // runs are there. Runs beyond count are returned as well.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<Started> found = runs();
    while (found.size() < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      found = runs();
    }
    return found;
  }

  // Call this only when the runs so far have been recorded, or a late one is counted with the
  // next.
  void clear() const { std::filesystem::remove(dir_.path() / "record"); }

 private:
  void write(const std::string& name, const std::string& behaviour) {
    // -ef holds when both names are the same file, which is how a redirection to the null device
    // shows. printf repeats its format for each argument, so each field gets its \037 and the last
    // argument, \036, becomes the end mark. The record comes before behaviour because that ends
    // the script with exit. name and the folder's path go in unescaped, so they must hold no
    // single quotes.
    dir_.write_script("bin/" + name,
                      "[ /dev/stdout -ef /dev/null ] && out=null || out=kept\n"
                      "[ /dev/stderr -ef /dev/null ] && err=null || err=kept\n"
                      "printf '%s\\037' " +
                          name + " \"$out\" \"$err\" \"$@\" \"$(printf '\\036')\" >> '" +
                          (dir_.path() / "record").string() +
                          "'\n"
                          "echo " +
                          name + " writes to standard output\necho " + name +
                          " writes to standard error >&2\n" + behaviour);
  }

  // bin_ is made from dir_ and path_ from bin_, so this order of declaration must stay.
  ScratchDir dir_;
  std::filesystem::path bin_;
  ScopedEnv path_;
};

class SpeechCommandsTest : public ::testing::Test {
 protected:
  SpeechCommandsTest() {
    framework::WindowOptions options;
    options.label = "main";
    options.url = "https://" + std::string(build_settings::kPanelHost) + "/app/ovel-dwell-pa";
    EXPECT_TRUE(app.handle().create_window(std::move(options)));
  }

  // The label must be that of the window made in the constructor. The result is the command's
  // answer or its error text.
  std::expected<Json, std::string> call(std::string_view command, Json args = Json::object()) {
    return app.invoke("main", "", command, std::move(args));
  }

  StandIns stand_ins;
  framework::headless::App app{{.handler = shell::CommandRouter{}}};
};

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) {
    text += piece;
  }
  return text;
}

TEST_F(SpeechCommandsTest, SpeakProbesCancelsThenStartsTheClientWithTheseArguments) {
  stand_ins.add_which();
  stand_ins.add_client();
  // These two tell code points from other counts: 400 of persian are 800 bytes and 400 of emoji
  // are 800 UTF-16 units, yet neither may be cut.
  const std::string persian = "\xd8\xb4";        // U+0634, two bytes
  const std::string emoji = "\xf0\x9f\x98\x80";  // U+1F600, two UTF-16 units
  struct Case {
    Json args;
    std::vector<std::string> expected;
  };
  // The client's rate is (rate - 1) * 100, rounded and held between -90 and 100: 1.5 gives 50, 2.5
  // gives 150 and so 100, 0 gives -100 and so -90. No rate, or null, gives 0. The language is cut
  // at its first - or _, so pt_BR-x becomes pt, and -IR becomes an empty string that is still
  // passed; with no language -l is left out. The text follows --, which ends the options.
  const Case cases[] = {
      {{{"text", "hello"}}, {"-r", "0", "--", "hello"}},
      {{{"text", "hello"}, {"rate", nullptr}, {"lang", nullptr}}, {"-r", "0", "--", "hello"}},
      {{{"text", "a"}, {"rate", 0.5}}, {"-r", "-50", "--", "a"}},
      {{{"text", "a"}, {"rate", 1.5}}, {"-r", "50", "--", "a"}},
      {{{"text", "a"}, {"rate", 2}}, {"-r", "100", "--", "a"}},
      {{{"text", "a"}, {"rate", 2.5}}, {"-r", "100", "--", "a"}},
      {{{"text", "a"}, {"rate", 1e300}}, {"-r", "100", "--", "a"}},
      {{{"text", "a"}, {"rate", 0.1}}, {"-r", "-90", "--", "a"}},
      {{{"text", "a"}, {"rate", 0}}, {"-r", "-90", "--", "a"}},
      {{{"text", "a"}, {"rate", -4}}, {"-r", "-90", "--", "a"}},
      {{{"text", "a"}, {"rate", -1e300}}, {"-r", "-90", "--", "a"}},
      // Halves go away from zero.
      {{{"text", "a"}, {"rate", 1.125}}, {"-r", "13", "--", "a"}},
      {{{"text", "a"}, {"rate", 0.875}}, {"-r", "-13", "--", "a"}},
      // Single precision: 0.105 is 0.105000004, which gives -89.5 and so -90 (-89 in double).
      {{{"text", "a"}, {"rate", 0.105}}, {"-r", "-90", "--", "a"}},
      {{{"text", "a"}, {"lang", "fa-IR"}}, {"-r", "0", "-l", "fa", "--", "a"}},
      {{{"text", "a"}, {"lang", "en_US"}}, {"-r", "0", "-l", "en", "--", "a"}},
      {{{"text", "a"}, {"lang", "pt_BR-x"}}, {"-r", "0", "-l", "pt", "--", "a"}},
      {{{"text", "a"}, {"lang", "de"}}, {"-r", "0", "-l", "de", "--", "a"}},
      {{{"text", "a"}, {"lang", ""}}, {"-r", "0", "-l", "", "--", "a"}},
      {{{"text", "a"}, {"lang", "-IR"}}, {"-r", "0", "-l", "", "--", "a"}},
      {{{"text", "a"}, {"lang", "fa"}, {"rate", 0.5}}, {"-r", "-50", "-l", "fa", "--", "a"}},
      // A text that looks like an option is still the text.
      {{{"text", "-C"}}, {"-r", "0", "--", "-C"}},
      {{{"text", "--"}}, {"-r", "0", "--", "--"}},
      // Blanks around a word are spoken as they are.
      {{{"text", "  word \n"}}, {"-r", "0", "--", "  word \n"}},
      // The first 400 code points.
      {{{"text", repeated("a", 401)}}, {"-r", "0", "--", repeated("a", 400)}},
      {{{"text", repeated(persian, 400)}}, {"-r", "0", "--", repeated(persian, 400)}},
      {{{"text", repeated(persian, 401)}}, {"-r", "0", "--", repeated(persian, 400)}},
      {{{"text", repeated(emoji, 400) + "b"}}, {"-r", "0", "--", repeated(emoji, 400)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // Drops the runs of the case before, which that case has waited for, so that each sees only
    // its own three.
    stand_ins.clear();
    auto answer = call("tts_speak", c.args);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, Json(nullptr));
    // The comparison checks the order too: a cancel run after the speech run could silence the new
    // text.
    const std::vector<Started> expected = {kProbe, kCancel, speech(c.expected)};
    EXPECT_EQ(stand_ins.wait_for_runs(3), expected);
  }
}

// In the last text the cut to 400 code points comes first and leaves only blanks, so the word
// after them does not count.
TEST_F(SpeechCommandsTest, ATextOfWhiteSpaceOnlyStartsNothingAfterTheProbe) {
  stand_ins.add_which();
  stand_ins.add_client();
  // U+3000 ideographic space, U+00A0 no-break space, U+2028 line separator.
  for (const std::string& text :
       {std::string(), std::string(" "), std::string("\n\t \r\n"),
        std::string("\xe3\x80\x80\xc2\xa0\xe2\x80\xa8"), repeated(" ", 400) + "word"}) {
    SCOPED_TRACE(text);
    stand_ins.clear();
    auto answer = call("tts_speak", {{"text", text}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, Json(nullptr));
    // The cancel run is missing as well, so a blank text leaves earlier speech alone.
    EXPECT_EQ(stand_ins.runs(), std::vector<Started>{kProbe});
  }
}

TEST_F(SpeechCommandsTest, ArgumentErrorsComeBeforeAnythingIsStarted) {
  // Both programs are there, so an empty record at the end comes from the refused arguments and
  // not from a missing program.
  stand_ins.add_which();
  stand_ins.add_client();
  struct Case {
    Json args;
    std::string error;
  };
  const Case cases[] = {
      {{{"lang", "fa"}},
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {{{"text", 5}},
       "invalid args `text` for command `tts_speak`: invalid type: integer `5`, expected a string"},
      {{{"text", nullptr}},
       "invalid args `text` for command `tts_speak`: invalid type: null, expected a string"},
      {{{"text", "a"}, {"lang", 5}},
       "invalid args `lang` for command `tts_speak`: invalid type: integer `5`, expected a string"},
  };
  for (const Case& c : cases) {
    auto answer = call("tts_speak", c.args);
    ASSERT_FALSE(answer) << c.args.dump();
    EXPECT_EQ(answer.error(), c.error);
  }
  // Only the start of this error is compared; the reason after the colon is left open.
  auto rate_as_text = call("tts_speak", {{"text", "a"}, {"rate", "1.5"}});
  ASSERT_FALSE(rate_as_text);
  EXPECT_TRUE(rate_as_text.error().starts_with("invalid args `rate` for command `tts_speak`: "))
      << rate_as_text.error();
  EXPECT_EQ(stand_ins.runs(), std::vector<Started>{});
}

TEST_F(SpeechCommandsTest, WithoutWhichThereIsNoSpeechEvenOnceAClientAppears) {
  stand_ins.add_client();
  // A local cache keeps this test apart from the answer that the tts_available command holds for
  // the whole process.
  shell::TtsAvailableCache cache;
  EXPECT_FALSE(shell::tts_available(platform::system_process_starter(), cache));

  auto speak = call("tts_speak", {{"text", "hello"}});
  ASSERT_FALSE(speak);
  EXPECT_EQ(speak.error(), "no tts backend");
  // The probe comes before the text is looked at.
  auto empty = call("tts_speak", {{"text", ""}});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "no tts backend");
  auto stop = call("tts_stop");
  ASSERT_TRUE(stop) << stop.error();
  EXPECT_EQ(*stop, Json(nullptr));
  EXPECT_EQ(stand_ins.runs(), std::vector<Started>{});

  stand_ins.add_which();
  // The cache holds the false answer, so which is not even started now that it exists.
  EXPECT_FALSE(shell::tts_available(platform::system_process_starter(), cache));
  EXPECT_EQ(stand_ins.runs(), std::vector<Started>{});
}

TEST_F(SpeechCommandsTest, AClientInstalledAfterAFalseAnswerSpeaksButIsNotAvailable) {
  stand_ins.add_which();
  shell::TtsAvailableCache cache;
  EXPECT_FALSE(shell::tts_available(platform::system_process_starter(), cache));
  EXPECT_EQ(stand_ins.runs(), std::vector<Started>{kProbe});

  stand_ins.add_client();
  stand_ins.clear();
  EXPECT_FALSE(shell::tts_available(platform::system_process_starter(), cache));
  EXPECT_EQ(stand_ins.runs(), std::vector<Started>{});

  // The command makes a probe of its own, so it finds the client although the cache still says
  // false.
  auto speak = call("tts_speak", {{"text", "now"}});
  ASSERT_TRUE(speak) << speak.error();
  const std::vector<Started> expected = {kProbe, kCancel, speech({"-r", "0", "--", "now"})};
  EXPECT_EQ(stand_ins.wait_for_runs(3), expected);
}

TEST_F(SpeechCommandsTest, AvailableIsProbedOnceInTheProcess) {
  stand_ins.add_which();
  // Another test in this process may have asked first, so the answer may be true or false here.
  // The test checks only that it stays the same.
  auto first = call("tts_available");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->is_boolean());
  // At most the first call of the process probes; later ones start nothing and answer the same.
  EXPECT_LE(stand_ins.runs().size(), 1u);
  // If the call above did probe, it found no client; adding one now must not change the answer.
  stand_ins.add_client();
  stand_ins.clear();
  for (int i = 0; i < 2; ++i) {
    auto again = call("tts_available");
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, *first);
  }
  EXPECT_EQ(stand_ins.runs(), std::vector<Started>{});
}

TEST_F(SpeechCommandsTest, EachSpeakCancelsTheSpeechBeforeIt) {
  stand_ins.add_which();
  stand_ins.add_client();
  ASSERT_TRUE(call("tts_speak", {{"text", "first"}}));
  // The command does not wait for its speech run, so that record must be in before the second
  // call, or the order checked below could differ.
  ASSERT_EQ(stand_ins.wait_for_runs(3).size(), 3u);
  ASSERT_TRUE(call("tts_speak", {{"text", "second"}}));
  const std::vector<Started> expected = {kProbe, kCancel, speech({"-r", "0", "--", "first"}),
                                         kProbe, kCancel, speech({"-r", "0", "--", "second"})};
  EXPECT_EQ(stand_ins.wait_for_runs(6), expected);
}

TEST_F(SpeechCommandsTest, StopCancelsOnlyWhenThereIsAClient) {
  stand_ins.add_which();
  auto without = call("tts_stop");
  ASSERT_TRUE(without) << without.error();
  EXPECT_EQ(*without, Json(nullptr));
  EXPECT_EQ(stand_ins.runs(), std::vector<Started>{kProbe});

  stand_ins.add_client();
  stand_ins.clear();
  auto with = call("tts_stop");
  ASSERT_TRUE(with) << with.error();
  EXPECT_EQ(*with, Json(nullptr));
  // Read without waiting, which relies on tts_stop letting the cancel run end before it answers.
  EXPECT_EQ(stand_ins.runs(), (std::vector<Started>{kProbe, kCancel}));
}

TEST_F(SpeechCommandsTest, ASpeechRunThatCannotStartFailsWithTheSystemText) {
  // "which" finds a client that is not there: the cancel run fails unnoticed, the speech run fails.
  stand_ins.add_which_finding_anything();
  auto speak = call("tts_speak", {{"text", "hello"}});
  ASSERT_FALSE(speak);
  // A client missing from PATH gives ENOENT. The text is taken from the system because its wording
  // can differ between platforms.
  EXPECT_EQ(speak.error(), std::strerror(ENOENT));
  auto stop = call("tts_stop");
  ASSERT_TRUE(stop) << stop.error();
  EXPECT_EQ(*stop, Json(nullptr));
}

}  // namespace
