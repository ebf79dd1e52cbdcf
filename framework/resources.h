// The app's table of resources that pages create (images, menus, menu items, tray icons), under
// numeric ids. A resource belongs to the page of the window that created it: only that window sees
// it, and it goes when that page goes (navigation to a new document, the window closed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

using ResourceId = std::uint64_t;

// A resource of a page. The table may drop its last reference on any thread.
class Resource {
 public:
  virtual ~Resource() = default;
  // What a page is told the resource is ("an image", "a menu").
  virtual std::string_view description() const = 0;
  // The memory it holds, counted against its window's budget.
  virtual std::size_t bytes() const { return 0; }
};

class ResourceTable {
 public:
  // What one window's page may hold at a time.
  static constexpr std::size_t kMaxPerWindow = 4096;
  static constexpr std::size_t kMaxBytesPerWindow = std::size_t{64} << 20;

  // Adds a resource owned by the page of window `owner`; ids start at 1 and are never reused.
  // Fails when the window would hold more than its limits.
  std::expected<ResourceId, std::string> add(std::string_view owner,
                                             std::shared_ptr<Resource> resource);

  // The resource `id` of window `owner`, of type T (T::kDescription names the type to the page).
  template <class T>
  std::expected<std::shared_ptr<T>, std::string> get(std::string_view owner, ResourceId id) const {
    auto found = find(owner, id);
    if (!found) {
      return std::unexpected(std::move(found.error()));
    }
    auto typed = std::dynamic_pointer_cast<T>(*found);
    if (!typed) {
      return std::unexpected(not_of_kind_error(id, T::kDescription));
    }
    return typed;
  }
  std::expected<std::shared_ptr<Resource>, std::string> find(std::string_view owner,
                                                             ResourceId id) const;

  // Removes the resource; it ends when nothing else holds it.
  std::expected<void, std::string> close(std::string_view owner, ResourceId id);
  // Removes every resource of the window's page.
  void drop_owner(std::string_view owner);

  std::size_t size() const;

  static std::string unknown_error(ResourceId id);
  static std::string not_of_kind_error(ResourceId id, std::string_view description);

 private:
  struct Entry {
    std::string owner;
    std::shared_ptr<Resource> resource;
    std::size_t bytes = 0;
  };
  struct Usage {
    std::size_t count = 0;
    std::size_t bytes = 0;
  };

  mutable std::mutex mutex_;
  ResourceId next_id_ = 1;
  std::map<ResourceId, Entry> entries_;
  std::map<std::string, Usage, std::less<>> usage_;
};

}  // namespace framework
