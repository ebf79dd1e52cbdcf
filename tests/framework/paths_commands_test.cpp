// The paths command group on the headless backend. The standard folders come from the XDG
// variables, which the first test sets before anything reads them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "framework/context.h"
#include "framework/headless/headless_app.h"

namespace framework {
namespace {

using headless::App;

// A scratch folder that goes when the process ends.
struct ScratchRoot {
  std::filesystem::path path;
  ~ScratchRoot() {
    // With an error code, a failed removal is reported instead of thrown, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// The first call makes the folder and points the environment at it; later calls only return the
// path. It has to run before anything reads those variables.
const std::filesystem::path& test_root() {
  // The lambda returns a path that initialises the member directly, so there is no temporary
  // ScratchRoot whose destructor would delete the folder too early.
  static const ScratchRoot root{[] {
    auto made = std::filesystem::temp_directory_path() /
                ("paths-test-" + std::to_string(static_cast<long>(::getpid())));
    // Only `config` and `tmp` are made here; the home, data, cache, state and runtime folders are
    // just names in the variables.
    std::filesystem::create_directories(made / "config");
    std::filesystem::create_directories(made / "tmp");
    // One entry is relative to $HOME and one is absolute, so both forms are covered. Pictures is
    // left out on purpose of the test that expects it to be refused. The temporary stream closes
    // at the end of the statement, so the file is complete before it is read.
    std::ofstream(made / "config" / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\nXDG_MUSIC_DIR=\"" << (made / "tunes").string()
        << "\"\n";
    ::setenv("HOME", (made / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (made / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (made / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (made / "cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (made / "state/").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (made / "run").c_str(), 1);
    ::setenv("TMPDIR", (made / "tmp").c_str(), 1);
    return made;
  }()};
  return root.path;
}

// Permits everything, so the answers the tests see come from the commands themselves.
bool any_page(std::string_view, std::string_view, std::string_view) {
  return true;
}

class PathsCommandsTest : public ::testing::Test {
 protected:
  // test_root() is called for its effect on the environment and comes first, ahead of the context
  // and the app. The window must exist because call() invokes as `main`. Its check is an EXPECT
  // since the ASSERT macros cannot be used in a constructor.
  PathsCommandsTest() {
    (void)test_root();
    auto context = std::make_shared<Context>();
    context->config.identifier = "com.orvik.desktop.ovel-dwell-pa";
    app_.emplace(headless::Options{.context = context, .permits = any_page});
    EXPECT_TRUE(app_->handle().create_window({.label = "main", .url = "https://panel.example/"}));
  }
  std::expected<Json, std::string> call(const char* command, const Json& args) {
    return app_->invoke("main", "", command, args);
  }
  // Optional so that the app is built in the constructor's body, once the environment and the
  // identifier are set.
  std::optional<App> app_;
};

// `answer` is the command's value where a call should succeed, and the error text where it should
// be refused.
struct Case {
  const char* command;
  Json args;
  Json answer;
};

TEST_F(PathsCommandsTest, StandardFoldersComeFromTheXdgVariablesAndTheIdentifier) {
  const std::string root = test_root().string();
  const std::string id = "com.orvik.desktop.ovel-dwell-pa";
  // `$HOME/Fetched` from the user folders file becomes root/home/Fetched. The app folders add the
  // identifier to the matching base folder, and appLog lies under the state folder with `logs` at
  // the end.
  const std::pair<const char*, std::string> folders[] = {
      {"home", root + "/home"},
      {"config", root + "/config"},
      {"data", root + "/data"},
      {"cache", root + "/cache"},
      {"state", root + "/state"},  // the trailing slash of the variable is not kept
      {"runtime", root + "/run"},
      {"temp", root + "/tmp"},
      {"downloads", root + "/home/Fetched"},
      {"music", root + "/tunes"},
      {"appData", root + "/data/" + id},
      {"appConfig", root + "/config/" + id},
      {"appCache", root + "/cache/" + id},
      {"appLog", root + "/state/" + id + "/logs"},
  };
  for (const auto& [name, folder] : folders) {
    // Comparing the whole result means a refused call fails the check for its folder, and the loop
    // goes on to the next one.
    EXPECT_EQ(call("path_resolve_directory", {{"directory", name}}), Json(folder)) << name;
  }
  // A known name the user folders file does not set has its own message, apart from that of an
  // unknown name. Names are case-sensitive, so `AppData` below is unknown.
  EXPECT_EQ(call("path_resolve_directory", {{"directory", "pictures"}}).error(),
            "the system names no `pictures` folder");
  EXPECT_EQ(call("path_resolve_directory", {{"directory", "AppData"}}).error(),
            "unknown folder `AppData`");
}

TEST_F(PathsCommandsTest, APathResolvesInsideItsFolderOnly) {
  const std::string data = test_root().string() + "/data/com.orvik.desktop.ovel-dwell-pa";
  // The test creates none of these paths, so `a/../b` has to fold to `b` from the text alone. An
  // empty path and `x/..` both end at the folder itself, which still counts as inside.
  const Case resolved[] = {
      {"path_resolve",
       {{"directory", "appData"}, {"path", "logs/./today.txt"}},
       data + "/logs/today.txt"},
      {"path_resolve", {{"directory", "appData"}, {"path", "a/../b"}}, data + "/b"},
      {"path_resolve", {{"directory", "appData"}, {"path", ""}}, data},
      {"path_resolve", {{"directory", "appData"}, {"path", "x/.."}}, data},
  };
  for (const Case& c : resolved) {
    EXPECT_EQ(call(c.command, c.args), c.answer) << c.args;
  }
  // In `a/../../com.orvik.desktop.x` the first `..` cancels `a` and the second leaves the folder.
  // The `pa2` case names a sibling that begins with the folder's own full name, so comparing plain
  // string prefixes would wrongly let it through.
  const Case refused[] = {
      {"path_resolve",
       {{"directory", "appData"}, {"path", ".."}},
       "the path `..` leads out of the folder"},
      {"path_resolve",
       {{"directory", "appData"}, {"path", "a/../../com.orvik.desktop.x"}},
       "the path `a/../../com.orvik.desktop.x` leads out of the folder"},
      {"path_resolve",
       {{"directory", "appData"}, {"path", "../com.orvik.desktop.ovel-dwell-pa2"}},
       "the path `../com.orvik.desktop.ovel-dwell-pa2` leads out of the folder"},
      {"path_resolve",
       {{"directory", "appData"}, {"path", "/etc/passwd"}},
       "the path `/etc/passwd` is absolute, not one inside a folder"},
      {"path_resolve", {{"directory", "nowhere"}, {"path", "a"}}, "unknown folder `nowhere`"},
  };
  for (const Case& c : refused) {
    auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.args << " gave " << *answer;
    EXPECT_EQ(answer.error(), c.answer.get<std::string>());
  }
}

TEST_F(PathsCommandsTest, PathArithmetic) {
  // Normalizing `/a//b/./c/../d/` drops the empty and `.` parts, cancels `c` and keeps the
  // trailing slash. A relative path keeps the leading `..` it cannot cancel, while at the root
  // they vanish. Joining skips empty parts and does not start over at an absolute one, so `a` and
  // `/b` give `a/b`. A leading dot starts no extension, and a suffix equal to the whole name is
  // not removed, so `.txt` stays `.txt`.
  const Case cases[] = {
      {"path_normalize", {{"path", "/a//b/./c/../d/"}}, "/a/b/d/"},
      {"path_normalize", {{"path", "../../a/.."}}, "../.."},
      {"path_normalize", {{"path", "/../.."}}, "/"},
      {"path_normalize", {{"path", ""}}, "."},
      {"path_normalize", {{"path", "./"}}, "."},
      {"path_join", {{"paths", {"/a", "b/", "../c", "", "d.txt"}}}, "/a/c/d.txt"},
      {"path_join", {{"paths", Json::array()}}, "."},
      {"path_join", {{"paths", {"a", "/b"}}}, "a/b"},
      {"path_dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"path_dirname", {{"path", "/a//b//"}}, "/a"},
      {"path_dirname", {{"path", "/a"}}, "/"},
      {"path_dirname", {{"path", "a"}}, "."},
      {"path_dirname", {{"path", "/"}}, "/"},
      {"path_dirname", {{"path", ""}}, "."},
      {"path_extname", {{"path", "/a/b.tar.gz"}}, ".gz"},
      {"path_extname", {{"path", "/a/.profile"}}, ""},
      {"path_extname", {{"path", "name."}}, "."},
      {"path_extname", {{"path", ".."}}, ""},
      {"path_extname", {{"path", "a.d/b"}}, ""},
      {"path_basename", {{"path", "/a/b.txt/"}}, "b.txt"},
      {"path_basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, "b"},
      {"path_basename", {{"path", "/a/.txt"}, {"ext", ".txt"}}, ".txt"},
      {"path_basename", {{"path", "/"}}, ""},
      {"path_is_absolute", {{"path", "/x"}}, true},
      {"path_is_absolute", {{"path", "x/y"}}, false},
      {"path_is_absolute", {{"path", ""}}, false},
  };
  for (const Case& c : cases) {
    auto answer = call(c.command, c.args);
    // The ASSERT leaves the test before a missing value is dereferenced, and the error text is
    // only read when the check fails.
    ASSERT_TRUE(answer.has_value()) << c.command << " " << c.args << ": " << answer.error();
    EXPECT_EQ(*answer, c.answer) << c.command << " " << c.args;
  }
}

TEST_F(PathsCommandsTest, BadPathsAreRefusedWithTheirReason) {
  // The sizes sit one past each limit: 4097 bytes and 257 parts. The NUL case gives its length, 3,
  // or the string would end after `a`. Two parts of 3000 bytes are each short enough, but joined
  // they pass 4096, so the limit holds for the parts together.
  const Case cases[] = {
      {"path_normalize",
       {{"path", std::string(4097, 'a')}},
       "invalid args `path` for command `path_normalize`: a path holds at most 4096 bytes"},
      {"path_basename",
       {{"path", std::string("a\0b", 3)}},
       "invalid args `path` for command `path_basename`: a path holds no NUL character"},
      {"path_join",
       {{"paths", "a/b"}},
       "invalid args `paths` for command `path_join`: invalid type: string \"a/b\", expected a "
       "sequence"},
      {"path_join",
       {{"paths", {"a", 1}}},
       "invalid args `paths` for command `path_join`: invalid type: integer `1`, expected a "
       "string"},
      {"path_join",
       {{"paths", Json(std::vector<std::string>(257, "a"))}},
       "invalid args `paths` for command `path_join`: invalid length 257, expected at most 256 "
       "elements"},
      {"path_join",
       {{"paths", Json(std::vector<std::string>(2, std::string(3000, 'a')))}},
       "invalid args `paths` for command `path_join`: a path holds at most 4096 bytes"},
      {"path_is_absolute", Json::object(),
       "invalid args `path` for command `path_is_absolute`: command path_is_absolute missing "
       "required key path"},
  };
  for (const Case& c : cases) {
    auto answer = call(c.command, c.args);
    ASSERT_FALSE(answer.has_value()) << c.command << " gave " << *answer;
    EXPECT_EQ(answer.error(), c.answer.get<std::string>()) << c.command;
  }
}

// Uses no fixture, so the options carry no context and therefore no identifier to build the appLog
// folder from.
TEST(PathsWithoutContextTest, TheOwnFoldersNeedTheIdentifier) {
  App app(headless::Options{.permits = any_page});
  ASSERT_TRUE(app.handle().create_window({.label = "main", .url = "https://panel.example/"}));
  EXPECT_EQ(app.invoke("main", "", "path_resolve_directory", Json{{"directory", "appLog"}}).error(),
            "the application has no identifier");
}

}  // namespace
}  // namespace framework
