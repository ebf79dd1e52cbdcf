// The files of page-fed downloads, in folders directly under the shared temporary directory.
// Another local user may have made the folder's name first, so only a real folder of this user,
// closed to everyone else, is used. The begin opens the folder once; every later step of that
// download goes through the open folder, never through its path, and no file in it is reached
// through a symbolic link. A path handed to another program is checked to still lead there.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/open_folder.h"

namespace shell {

class DownloadFolder {
 public:
  // Creates the missing parents and the folder itself with mode 0700, and opens it. Fails with
  // the system's text, or with a text naming the folder when it is a symbolic link, not a folder
  // of this user or open to others.
  static std::expected<std::shared_ptr<const DownloadFolder>, std::string> open(
      const std::filesystem::path& path);

  const std::filesystem::path& path() const { return path_; }

  // Creates the file name empty (mode 0600); an existing file is truncated.
  std::expected<void, std::string> create_file(const std::string& name) const;

  // Appends bytes to name, which must still exist, when the folder is still at its path.
  std::expected<void, std::string> append(const std::string& name,
                                          std::span<const std::uint8_t> bytes) const;

  // The length of the regular file name; none when nothing or something else stands there.
  std::optional<std::uint64_t> file_size(const std::string& name) const;

  // Lets this user alone read, write and run the regular file name.
  std::expected<void, std::string> make_executable(const std::string& name) const;

  // Deletes name; a failure is ignored.
  void remove(const std::string& name) const;

  // Succeeds while the folder at path() is this one, not a link; else the text saying what
  // stands there.
  std::expected<void, std::string> check_in_place() const;

  const platform::OpenFolder& open_folder() const { return folder_; }

 private:
  DownloadFolder(std::filesystem::path path, platform::OpenFolder folder)
      : path_(std::move(path)), folder_(std::move(folder)) {}

  std::filesystem::path path_;
  platform::OpenFolder folder_;
};

// A download moved from its name into a folder of its own inside the download folder, under a
// name that no download can have, so a new download under the same name leaves it alone.
class AsideDownload {
 public:
  static std::expected<AsideDownload, std::string> move(
      std::shared_ptr<const DownloadFolder> folder, const std::string& name);

  // The file's full path.
  std::filesystem::path path() const;

  // Succeeds while path() still leads to this file's folder through no link.
  std::expected<void, std::string> check_in_place() const;

  // Deletes the file and its folder; failures are ignored.
  void remove() const;

  // Moves the file back to its name when that is free, else leaves it where it is.
  void put_back() const;

 private:
  AsideDownload(std::shared_ptr<const DownloadFolder> folder, std::string aside_name,
                platform::OpenFolder aside, std::string name)
      : folder_(std::move(folder)),
        aside_name_(std::move(aside_name)),
        aside_(std::move(aside)),
        name_(std::move(name)) {}

  std::shared_ptr<const DownloadFolder> folder_;
  std::string aside_name_;
  platform::OpenFolder aside_;
  std::string name_;
};

// The system's text for errno_value.
std::string system_error_text(int errno_value);

}  // namespace shell
