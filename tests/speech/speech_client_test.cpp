// The speech commands with the real speech client: spd-say starts speech-dispatcher in a private
// runtime folder, whose audio goes to libao's null driver; the server's log shows what it got.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process_starter.h"
#include "src/main/speech_commands.h"
#include "tests/support/scratch_dir.h"

namespace {

using test_support::ScopedEnv;
using test_support::ScratchDir;

constexpr const char* kServer = "/usr/bin/speech-dispatcher";
constexpr const char* kClient = "/usr/bin/spd-say";
constexpr std::string_view kCancelRequest = "DATA:|CANCEL ALL";

// Counts copies that do not overlap: "aaa" holds "aa" once. part must not be empty, as the search
// moves on by its length.
std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// The folders of one private server and the environment that leads client and server to them. The
// object must exist before the client's first run, because a started program inherits the
// environment as it is then.
class SpeechServerFolders {
 public:
  SpeechServerFolders()
      : home_(make("home")),
        config_(make("config")),
        runtime_(make("runtime")),
        log_dir_(make("log")),
        home_env_("HOME", home_.c_str()),
        config_env_("XDG_CONFIG_HOME", config_.c_str()),
        runtime_env_("XDG_RUNTIME_DIR", runtime_.c_str()),
        address_env_("SPEECHD_ADDRESS", nullptr),
        path_env_("PATH", "/usr/bin:/bin") {
    ::chmod(runtime_.c_str(), 0700);
    std::filesystem::create_directories(config_ / "speech-dispatcher");
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // server can read it. LogDir must name the folder that read_log() uses.
    std::ofstream(config_ / "speech-dispatcher" / "speechd.conf")
        << "AudioOutputMethod \"libao\"\n"
        << "LogLevel 5\n"
        << "LogDir \"" << log_dir_.string() << "\"\n"
        << "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
        << "DefaultModule espeak-ng\n";
    std::ofstream(home_ / ".libao") << "default_driver=null\n";
  }

  // Ends the server that the client started, by the process id it wrote.
  ~SpeechServerFolders() {
    // Members outlive this body, so the runtime folder can still be read. Without a pid file
    // nothing is signalled; pid > 1 also keeps out 0 and negative numbers, which kill() takes as
    // groups of processes.
    std::ifstream pid_file(runtime_ / "speech-dispatcher" / "pid" / "speech-dispatcher.pid");
    pid_t pid = 0;
    if (pid_file >> pid && pid > 1) {
      ::kill(pid, SIGTERM);
      // Signal 0 only asks whether the process exists. The wait ends after 100 rounds of 20 ms,
      // about 2 s, even if it still does.
      for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }

  // The server's log once it holds count copies of every one of lines, or what it holds after
  // 20 s.
  std::string wait_for_log(std::initializer_list<std::string_view> lines,
                           std::size_t count = 1) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      // The whole file is read anew each round, so a line caught half written is found complete
      // later.
      std::string log = read_log();
      bool all = true;
      for (std::string_view line : lines) {
        all = all && occurrences(log, line) >= count;
      }
      if (all || std::chrono::steady_clock::now() > deadline) {
        return log;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  std::filesystem::path make(const char* name) {
    std::filesystem::path folder = dir_.path() / name;
    std::filesystem::create_directories(folder);
    return folder;
  }

  std::string read_log() const {
    // A log that does not exist yet reads as an empty string, so the wait can begin before the
    // server has made it.
    std::ifstream in(log_dir_ / "speech-dispatcher.log", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Members are built in this order: make() needs dir_, and the environment values need the folder
  // paths.
  ScratchDir dir_;
  std::filesystem::path home_, config_, runtime_, log_dir_;
  ScopedEnv home_env_, config_env_, runtime_env_, address_env_, path_env_;
};

TEST(RealSpeechClient, TakesTheArgumentsOfSpeakAndStop) {
  if (!std::filesystem::exists(kServer) || !std::filesystem::exists(kClient)) {
    GTEST_SKIP() << "speech-dispatcher is not installed";
  }
  SpeechServerFolders server;
  shell::TtsAvailableCache cache;
  ASSERT_TRUE(shell::tts_available(platform::system_process_starter(), cache));

  // The leading dash checks that the text is not taken for an option. 1.5 becomes rate 50, and
  // en-US becomes en.
  auto spoken = shell::tts_speak("-from the shell, said once", std::string("en-US"), 1.5f,
                                 platform::system_process_starter());
  ASSERT_TRUE(spoken) << spoken.error();
  const std::string log =
      server.wait_for_log({"SET SELF RATE 50", "SET SELF LANGUAGE en",
                           "DATA:|-from the shell, said once", "Using libao audio output method"});
  // The wait returns the log on timeout too, so each line is checked again here.
  EXPECT_NE(log.find("SET SELF RATE 50"), std::string::npos) << log.substr(0, 4000);
  EXPECT_NE(log.find("SET SELF LANGUAGE en"), std::string::npos);
  EXPECT_NE(log.find("DATA:|-from the shell, said once"), std::string::npos);
  EXPECT_NE(log.find("Using libao audio output method"), std::string::npos);
  // The cancel run came before the text.
  EXPECT_LT(log.find(kCancelRequest), log.find("DATA:|-from the shell"));

  shell::tts_stop(platform::system_process_starter());
  // One cancel comes from tts_speak and one from tts_stop.
  EXPECT_EQ(occurrences(server.wait_for_log({kCancelRequest}, 2), kCancelRequest), 2u);
}

}  // namespace
