#include "framework/resources.h"

#include <utility>

namespace framework {

std::string ResourceTable::unknown_error(ResourceId id) {
  return "no resource with the id " + std::to_string(id);
}

std::string ResourceTable::not_of_kind_error(ResourceId id, std::string_view description) {
  return "the resource " + std::to_string(id) + " is not " + std::string(description);
}

std::string ResourceTable::page_gone_error() {
  return "the page that asked for the resource is gone";
}

namespace {
std::string too_many_error() {
  return "the window holds " + std::to_string(ResourceTable::kMaxPerWindow) +
         " resources, the most it may";
}
}  // namespace

Reservation::Reservation(Reservation&& other) noexcept
    : table_(std::exchange(other.table_, nullptr)),
      owner_(std::move(other.owner_)),
      page_(other.page_),
      bytes_(std::exchange(other.bytes_, 0)) {}

Reservation::~Reservation() {
  if (table_ != nullptr) {
    table_->give_up(*this);
  }
}

std::expected<void, std::string> Reservation::hold(std::size_t bytes) {
  return table_->hold(*this, bytes);
}

std::expected<ResourceId, std::string> Reservation::fill(std::shared_ptr<Resource> resource) && {
  return table_->fill(*this, std::move(resource));
}

ResourceTable::Usage& ResourceTable::usage_of(std::string_view owner) {
  auto found = usage_.find(owner);
  if (found == usage_.end()) {
    found = usage_.emplace(std::string(owner), Usage{}).first;
    found->second.page = next_page_++;
  }
  return found->second;
}

ResourceTable::Usage* ResourceTable::page_usage(const std::string& owner, std::uint64_t page) {
  auto found = usage_.find(owner);
  return found != usage_.end() && found->second.page == page ? &found->second : nullptr;
}

std::expected<Reservation, std::string> ResourceTable::reserve(std::string_view owner) {
  std::lock_guard lock(mutex_);
  Usage& usage = usage_of(owner);
  if (usage.count >= kMaxPerWindow) {
    return std::unexpected(too_many_error());
  }
  ++usage.count;
  return Reservation(this, std::string(owner), usage.page);
}

std::expected<void, std::string> ResourceTable::hold_locked(Reservation& place, std::size_t bytes) {
  Usage* usage = page_usage(place.owner_, place.page_);
  if (usage == nullptr) {
    return std::unexpected(page_gone_error());
  }
  const std::size_t used = usage->bytes - place.bytes_ + usage->charged->load();
  if (used > kMaxBytesPerWindow || bytes > kMaxBytesPerWindow - used) {
    return std::unexpected(over_budget_error());
  }
  usage->bytes = usage->bytes - place.bytes_ + bytes;
  place.bytes_ = bytes;
  return {};
}

std::expected<void, std::string> ResourceTable::hold(Reservation& place, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  return hold_locked(place, bytes);
}

std::expected<ResourceId, std::string> ResourceTable::fill(Reservation& place,
                                                           std::shared_ptr<Resource> resource) {
  const std::size_t bytes = resource->bytes();
  std::lock_guard lock(mutex_);
  if (auto held = hold_locked(place, bytes); !held) {
    return std::unexpected(std::move(held.error()));
  }
  const ResourceId id = next_id_++;
  entries_.emplace(id, Entry{place.owner_, std::move(resource), bytes});
  place.table_ = nullptr;  // the entry has its place now
  return id;
}

void ResourceTable::give_up(const Reservation& place) {
  std::lock_guard lock(mutex_);
  if (Usage* usage = page_usage(place.owner_, place.page_)) {
    --usage->count;
    usage->bytes -= place.bytes_;
  }
}

std::expected<ResourceId, std::string> ResourceTable::add(std::string_view owner,
                                                          std::shared_ptr<Resource> resource) {
  auto place = reserve(owner);
  if (!place) {
    return std::unexpected(std::move(place.error()));
  }
  return std::move(*place).fill(std::move(resource));
}

std::string ResourceTable::over_budget_error() const {
  return "the window's resources would take more than " + std::to_string(kMaxBytesPerWindow >> 20) +
         " MiB";
}

std::expected<std::shared_ptr<const void>, std::string> ResourceTable::charge(
    std::string_view owner, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  Usage& usage = usage_of(owner);
  const std::size_t used = usage.bytes + usage.charged->load();
  if (used > kMaxBytesPerWindow || bytes > kMaxBytesPerWindow - used) {
    return std::unexpected(over_budget_error());
  }
  *usage.charged += bytes;
  auto counter = usage.charged;
  return std::shared_ptr<const void>(
      nullptr, [counter = std::move(counter), bytes](const void*) { *counter -= bytes; });
}

std::expected<std::shared_ptr<Resource>, std::string> ResourceTable::find(std::string_view owner,
                                                                          ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.owner != owner) {
    return std::unexpected(unknown_error(id));
  }
  return found->second.resource;
}

std::expected<void, std::string> ResourceTable::close(std::string_view owner, ResourceId id) {
  std::shared_ptr<Resource> closing;
  {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(id);
    if (found == entries_.end() || found->second.owner != owner) {
      return std::unexpected(unknown_error(id));
    }
    Usage& usage = usage_[found->second.owner];
    --usage.count;
    usage.bytes -= found->second.bytes;
    closing = std::move(found->second.resource);
    entries_.erase(found);
  }
  // Ends here, outside the lock: a resource's end may reach the table again.
  closing.reset();
  return {};
}

void ResourceTable::drop_owner(std::string_view owner) {
  std::vector<std::shared_ptr<Resource>> dropped;
  {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (it->second.owner == owner) {
        dropped.push_back(std::move(it->second.resource));
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
    if (auto usage = usage_.find(owner); usage != usage_.end()) {
      usage_.erase(usage);
    }
  }
  dropped.clear();
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace framework
