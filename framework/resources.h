// The app's table of resources that pages create (images, menus, menu items, tray icons), under
// numeric ids. A resource belongs to the page of the window that created it: only that window sees
// it, and it goes when that page goes (navigation to a new document, the window closed).
#pragma once

#include <atomic>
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

class ResourceTable;

// The place of one resource that a page is to get, taken before the resource is made (elsewhere,
// later): it counts against the window's limits until it is given up or filled. Must not outlive
// its table.
class Reservation {
 public:
  Reservation(Reservation&& other) noexcept;
  Reservation& operator=(Reservation&&) = delete;
  ~Reservation();

  // From now on it holds `bytes` of the window's budget; fails when the window would hold more
  // than its limit, and then holds what it held before.
  std::expected<void, std::string> hold(std::size_t bytes);
  // Puts the resource in its place, with the bytes it takes. Fails when the page that asked is
  // gone, or the resource takes more than the budget leaves.
  std::expected<ResourceId, std::string> fill(std::shared_ptr<Resource> resource) &&;

 private:
  friend class ResourceTable;
  Reservation(ResourceTable* table, std::string owner, std::uint64_t page)
      : table_(table), owner_(std::move(owner)), page_(page) {}

  ResourceTable* table_;
  std::string owner_;
  std::uint64_t page_;
  std::size_t bytes_ = 0;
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

  // The place of a resource of window `owner`'s page, to be filled later. Fails when the window
  // holds (or has places for) as many resources as it may.
  std::expected<Reservation, std::string> reserve(std::string_view owner);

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

  // Counts memory that a page's resources take besides their own (an icon copied into a menu item
  // or a tray icon) against the window's budget, for as long as the answer is held; it may outlive
  // the table. Fails when the window would hold more than its limit.
  std::expected<std::shared_ptr<const void>, std::string> charge(std::string_view owner,
                                                                 std::size_t bytes);

  // Removes the resource; it ends when nothing else holds it.
  std::expected<void, std::string> close(std::string_view owner, ResourceId id);
  // Removes every resource of the window's page.
  void drop_owner(std::string_view owner);

  std::size_t size() const;

  static std::string unknown_error(ResourceId id);
  static std::string page_gone_error();
  static std::string not_of_kind_error(ResourceId id, std::string_view description);

 private:
  friend class Reservation;
  struct Entry {
    std::string owner;
    std::shared_ptr<Resource> resource;
    std::size_t bytes = 0;
  };
  struct Usage {
    std::uint64_t page = 0;  // which of the window's pages it belongs to
    std::size_t count = 0;   // resources and places taken for them
    std::size_t bytes = 0;   // of both
    // What charges hold; shared with them, so that one ending after its page went does no harm.
    std::shared_ptr<std::atomic<std::size_t>> charged =
        std::make_shared<std::atomic<std::size_t>>(0);
  };
  std::string over_budget_error() const;
  // The usage of the window's current page; made when it has none (called with the mutex held).
  Usage& usage_of(std::string_view owner);
  // The usage of that page of the window, nullptr when the page is gone (mutex held).
  Usage* page_usage(const std::string& owner, std::uint64_t page);
  std::expected<void, std::string> hold(Reservation& place, std::size_t bytes);
  std::expected<void, std::string> hold_locked(Reservation& place, std::size_t bytes);
  std::expected<ResourceId, std::string> fill(Reservation& place,
                                              std::shared_ptr<Resource> resource);
  void give_up(const Reservation& place);

  mutable std::mutex mutex_;
  ResourceId next_id_ = 1;
  std::uint64_t next_page_ = 1;
  std::map<ResourceId, Entry> entries_;
  std::map<std::string, Usage, std::less<>> usage_;
};

}  // namespace framework
