// The standard folders (XDG base and user folders, the application's own folders named by its
// identifier) and path arithmetic on POSIX paths. Nothing here touches the file system: every
// answer is a text.
#include <glib.h>

#include <array>
#include <string>
#include <vector>

#include "framework/args.h"
#include "framework/commands/builtin_commands.h"
#include "framework/commands/command_support.h"
#include "framework/context.h"
#include "platform/temporary_directory.h"

namespace framework::commands {
namespace {

// Each command reads its arguments, runs them through pure text helpers and returns JSON or an
// error text. Folder lookups go from a name through folder_of() to path_resolve_directory(), and
// path_resolve() builds on that answer to place a relative path inside the folder. The arithmetic
// commands share normalized() and without_trailing_slashes(), while paths given by the caller pass
// checked_path() first. No state is kept between calls, so the commands can run in any order.
constexpr std::size_t kMaxPathLength = 4096;
constexpr std::size_t kMaxJoinedParts = 256;

// Turns GLib's null for an unset folder into an empty text, since building a std::string from a
// null pointer is undefined. path_resolve_directory() later reports the empty text as an error.
std::string text_of(const char* value) {
  return value ? std::string(value) : std::string();
}

std::string identifier_of(const Invoke& call) {
  const Context* context = call.app.context();
  return context ? std::string(context->config.identifier) : std::string();
}

std::string joined(std::string folder, std::string_view tail) {
  // An empty folder stays empty instead of becoming "/" plus the tail. A folder the system does
  // not name therefore still reaches the caller as missing, even after two nested calls as for
  // "appLog".
  if (folder.empty()) {
    return folder;
  }
  if (!folder.ends_with('/')) {
    folder += '/';
  }
  folder += tail;
  return folder;
}

// The folder of this name; empty when the system names none.
std::expected<std::string, std::string> folder_of(const Invoke& call, std::string_view name) {
  struct UserFolder {
    std::string_view name;
    GUserDirectory directory;
  };
  static constexpr std::array kUserFolders = {
      UserFolder{"desktop", G_USER_DIRECTORY_DESKTOP},
      UserFolder{"documents", G_USER_DIRECTORY_DOCUMENTS},
      UserFolder{"downloads", G_USER_DIRECTORY_DOWNLOAD},
      UserFolder{"music", G_USER_DIRECTORY_MUSIC},
      UserFolder{"pictures", G_USER_DIRECTORY_PICTURES},
      UserFolder{"public", G_USER_DIRECTORY_PUBLIC_SHARE},
      UserFolder{"templates", G_USER_DIRECTORY_TEMPLATES},
      UserFolder{"videos", G_USER_DIRECTORY_VIDEOS},
  };
  for (const UserFolder& folder : kUserFolders) {
    if (folder.name == name) {
      return text_of(g_get_user_special_dir(folder.directory));
    }
  }
  if (name == "home") {
    return text_of(g_get_home_dir());
  }
  if (name == "config") {
    return text_of(g_get_user_config_dir());
  }
  if (name == "data") {
    return text_of(g_get_user_data_dir());
  }
  if (name == "cache") {
    return text_of(g_get_user_cache_dir());
  }
  if (name == "state") {
    return text_of(g_get_user_state_dir());
  }
  if (name == "runtime") {
    return text_of(g_get_user_runtime_dir());
  }
  if (name == "temp") {
    return platform::temporary_directory().string();
  }
  // The name is judged before the identifier is looked up, so an unknown name gets its own error
  // even in an application without an identifier.
  const bool own =
      name == "appData" || name == "appConfig" || name == "appCache" || name == "appLog";
  if (!own) {
    return std::unexpected("unknown folder `" + std::string(name) + "`");
  }
  const std::string identifier = identifier_of(call);
  // Without this check the application's folder would be the shared base folder itself, with only
  // a slash added.
  if (identifier.empty()) {
    return std::unexpected("the application has no identifier");
  }
  if (name == "appData") {
    return joined(text_of(g_get_user_data_dir()), identifier);
  }
  if (name == "appConfig") {
    return joined(text_of(g_get_user_config_dir()), identifier);
  }
  if (name == "appCache") {
    return joined(text_of(g_get_user_cache_dir()), identifier);
  }
  // Only "appLog" is left here. With the state folder "/home/u/.local/state" and the identifier
  // "app" this gives "/home/u/.local/state/app/logs".
  return joined(joined(text_of(g_get_user_state_dir()), identifier), "logs");
}

std::expected<std::string, std::string> checked_path(const Invoke& call, std::string_view key,
                                                     std::string path) {
  // The limit counts bytes, not characters, and includes its end: 4096 bytes pass, 4097 do not.
  if (path.size() > kMaxPathLength) {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `" + call.command +
                           "`: a path holds at most " + std::to_string(kMaxPathLength) + " bytes");
  }
  // A std::string can carry a NUL in its middle, but a C function given the same path would stop
  // reading there and see a shorter one.
  if (path.find('\0') != std::string::npos) {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `" + call.command +
                           "`: a path holds no NUL character");
  }
  return path;
}

std::expected<std::string, std::string> path_arg(const Invoke& call, std::string_view key) {
  auto path = args::text(call, key);
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  return checked_path(call, key, std::move(*path));
}

// "a//b/./c/../d/" is "a/b/d/": dots and repeated slashes go, ".." takes away the part before it
// (never the root); a trailing slash stays; the empty path is ".".
std::string normalized(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  // The parts are views into `path`, so nothing is copied until the result is put together.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The bound includes path.size(), so a path ending in a slash gets one last pass with an empty
  // part, which is dropped. For "a/" the passes start at 0 and 2, then start becomes 3 and the
  // loop ends.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    std::string_view part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." already kept cannot be cancelled by another one: "../../a" stays as it is. In an
      // absolute path a ".." with nothing before it is dropped, so "/../a" becomes "/a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      result += '/';
    }
    result += parts[i];
  }
  // Everything cancelled out, as in "a/..". This returns before the trailing slash is added, so
  // "a/../" is "." too.
  if (result.empty()) {
    return ".";
  }
  if (trailing && result != "/") {
    result += '/';
  }
  return result;
}

// Stops at one character, so "///" becomes "/" and the root is never lost; an empty path stays
// empty. The result is a view into the argument and must not outlive it.
std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  return path;
}

std::string dirname_of(std::string_view path) {
  if (path.empty()) {
    return ".";
  }
  path = without_trailing_slashes(path);
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  // Strips again because the parts may be separated by several slashes: "a//b" is cut at its last
  // slash to "a/", then to "a". For "/b" the cut leaves nothing, and the leading slash makes the
  // answer "/".
  std::string_view folder = without_trailing_slashes(path.substr(0, slash));
  return folder.empty() || folder == "/" ? (path.front() == '/' ? "/" : ".") : std::string(folder);
}

// Trailing slashes do not count, so "a/b/" gives "b". The root has no last part and gives an empty
// text.
std::string basename_of(std::string_view path) {
  path = without_trailing_slashes(path);
  if (path == "/") {
    return "";
  }
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The last part's ending from its last dot: "a.tar.gz" has ".gz"; ".profile" and ".." have none.
std::string extname_of(std::string_view path) {
  std::string base = basename_of(path);
  std::size_t dot = base.rfind('.');
  // A dot at position 0 marks a hidden file, not an ending. ".." needs its own test because its
  // last dot is at position 1. A name such as "a." gives ".".
  if (dot == std::string::npos || dot == 0 || base == "..") {
    return "";
  }
  return base.substr(dot);
}

Result path_resolve_directory(const Invoke& call) {
  auto name = args::text(call, "directory");
  if (!name) {
    return std::unexpected(std::move(name.error()));
  }
  auto folder = folder_of(call, *name);
  if (!folder) {
    return std::unexpected(std::move(folder.error()));
  }
  if (folder->empty()) {
    return std::unexpected("the system names no `" + *name + "` folder");
  }
  // The view points into the temporary from normalized(), which lives until the end of this
  // statement; the std::string copy has to be made within it.
  return Json(std::string(without_trailing_slashes(normalized(*folder))));
}

// A relative path inside one of the standard folders, without a trailing slash; it may not lead
// out of the folder.
Result path_resolve(const Invoke& call) {
  auto base = path_resolve_directory(call);
  if (!base) {
    return base;
  }
  auto path = path_arg(call, "path");
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  // Joined to the folder below, "/etc" would quietly turn into a path inside it, so it is refused
  // here.
  if (path->starts_with('/')) {
    return std::unexpected("the path `" + *path + "` is absolute, not one inside a folder");
  }
  const std::string folder = base->get<std::string>();
  std::string resolved(without_trailing_slashes(normalized(folder + "/" + *path)));
  // The slash at the end makes the comparison stop at a whole part: for the folder "/home/u/Doc",
  // the path "../Documents" resolves to "/home/u/Documents", which shares the prefix but lies
  // outside. The root already ends in a slash and must not get a second one.
  const std::string inside = folder == "/" ? folder : folder + "/";
  if (resolved != folder && resolved != inside && !resolved.starts_with(inside)) {
    return std::unexpected("the path `" + *path + "` leads out of the folder");
  }
  return Json(std::move(resolved));
}

Result path_normalize(const Invoke& call) {
  auto path = path_arg(call, "path");
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  return Json(normalized(*path));
}

Result path_join(const Invoke& call) {
  auto parts = args::text_list(call, "paths", kMaxJoinedParts);
  if (!parts) {
    return std::unexpected(std::move(parts.error()));
  }
  std::string joined_path;
  for (std::string& part : *parts) {
    auto checked = checked_path(call, "paths", std::move(part));
    if (!checked) {
      return std::unexpected(std::move(checked.error()));
    }
    // An empty part adds no separator, so it leaves no trace in the result. If all parts are
    // empty, normalized() answers ".".
    if (checked->empty()) {
      continue;
    }
    // A later part with a leading slash does not start over at the root: "a" and "/b" make "a//b",
    // which normalizes to "a/b".
    if (!joined_path.empty()) {
      joined_path += '/';
    }
    joined_path += *checked;
    // Parts that each fit may be too long together. Checking in the loop stops the growth at the
    // first excess, and checked_path() then supplies the error, as the size is already over its
    // limit.
    if (joined_path.size() > kMaxPathLength) {
      return checked_path(call, "paths", std::move(joined_path));
    }
  }
  return Json(normalized(joined_path));
}

Result path_dirname(const Invoke& call) {
  auto path = path_arg(call, "path");
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  return Json(dirname_of(*path));
}

Result path_extname(const Invoke& call) {
  auto path = path_arg(call, "path");
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  return Json(extname_of(*path));
}

// The last part; with `ext`, without that ending (unless the part is nothing but it).
Result path_basename(const Invoke& call) {
  auto path = path_arg(call, "path");
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  auto ext = args::optional_text(call, "ext");
  if (!ext) {
    return std::unexpected(std::move(ext.error()));
  }
  std::string base = basename_of(*path);
  // The strict size comparison keeps a name that equals the ending: ".txt" without ".txt" stays
  // ".txt". The ending is plain text and needs no dot, so "a.txt" without "xt" is "a.t".
  if (*ext && !(*ext)->empty() && base.size() > (*ext)->size() && base.ends_with(**ext)) {
    base.resize(base.size() - (*ext)->size());
  }
  return Json(std::move(base));
}

Result path_is_absolute(const Invoke& call) {
  auto path = path_arg(call, "path");
  if (!path) {
    return std::unexpected(std::move(path.error()));
  }
  return Json(path->starts_with('/'));
}

constexpr std::array kCommands = {
    BuiltinCommand{"path_resolve_directory", path_resolve_directory},
    BuiltinCommand{"path_resolve", path_resolve},
    BuiltinCommand{"path_normalize", path_normalize},
    BuiltinCommand{"path_join", path_join},
    BuiltinCommand{"path_dirname", path_dirname},
    BuiltinCommand{"path_extname", path_extname},
    BuiltinCommand{"path_basename", path_basename},
    BuiltinCommand{"path_is_absolute", path_is_absolute},
};

}  // namespace

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const BuiltinCommand> paths() {
  return kCommands;
}

}  // namespace framework::commands
