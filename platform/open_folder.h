// A folder held open by its descriptor, so that the files in it are reached through the
// descriptor and not through a path that someone could change. Names are single components in
// the folder, and no operation follows a symbolic link at a name. Errors are errno values.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

struct FileStatus {
  dev_t device = 0;
  ino_t inode = 0;
  uid_t owner = 0;
  mode_t mode = 0;  // type and permission bits
  std::uint64_t size = 0;

  bool is_folder() const;
  bool is_regular() const;
  bool is_link() const;
  // Whether both name the same file.
  bool same_file(const FileStatus& other) const;
};

class OpenFolder {
 public:
  // Opens path as a folder; a symbolic link at its last component fails with ELOOP.
  static std::expected<OpenFolder, int> open(const std::filesystem::path& path);

  std::expected<FileStatus, int> status() const;
  // What stands at name, a link itself rather than what it points to.
  std::expected<FileStatus, int> status_of(const std::string& name) const;

  // Creates name empty for writing with mode, or truncates the file that is there.
  std::expected<void, int> create_empty(const std::string& name, mode_t mode) const;
  // Appends all of bytes to the existing regular file name.
  std::expected<void, int> append(const std::string& name,
                                  std::span<const std::uint8_t> bytes) const;
  // Sets the permission bits of the regular file name.
  std::expected<void, int> change_mode(const std::string& name, mode_t mode) const;
  // Deletes the entry name (a link, not what it points to); not a folder.
  std::expected<void, int> remove(const std::string& name) const;

  std::expected<void, int> make_folder(const std::string& name, mode_t mode) const;
  std::expected<OpenFolder, int> open_folder(const std::string& name) const;
  // Deletes the empty folder name.
  std::expected<void, int> remove_folder(const std::string& name) const;

  // Moves name to to_name in the folder to; an entry at to_name fails with EEXIST.
  std::expected<void, int> move(const std::string& name, const OpenFolder& to,
                                const std::string& to_name) const;

  enum class AtPath { this_folder, link, other };
  // What stands at path now: this folder, a symbolic link, or another file.
  std::expected<AtPath, int> at_path(const std::filesystem::path& path) const;

 private:
  explicit OpenFolder(int fd) : fd_(fd) {}
  UniqueFd fd_;
};

}  // namespace platform
