#include "framework/resources.h"

namespace framework {

std::string ResourceTable::unknown_error(ResourceId id) {
  return "no resource with the id " + std::to_string(id);
}

std::string ResourceTable::not_of_kind_error(ResourceId id, std::string_view description) {
  return "the resource " + std::to_string(id) + " is not " + std::string(description);
}

std::expected<ResourceId, std::string> ResourceTable::add(std::string_view owner,
                                                          std::shared_ptr<Resource> resource) {
  const std::size_t bytes = resource->bytes();
  std::lock_guard lock(mutex_);
  Usage& usage = usage_[std::string(owner)];
  if (usage.count >= kMaxPerWindow) {
    return std::unexpected("the window holds " + std::to_string(kMaxPerWindow) +
                           " resources, the most it may");
  }
  const std::size_t used = usage.bytes + usage.charged->load();
  if (used > kMaxBytesPerWindow || bytes > kMaxBytesPerWindow - used) {
    return std::unexpected(over_budget_error());
  }
  const ResourceId id = next_id_++;
  entries_.emplace(id, Entry{std::string(owner), std::move(resource), bytes});
  ++usage.count;
  usage.bytes += bytes;
  return id;
}

std::string ResourceTable::over_budget_error() const {
  return "the window's resources would take more than " + std::to_string(kMaxBytesPerWindow >> 20) +
         " MiB";
}

std::expected<std::shared_ptr<const void>, std::string> ResourceTable::charge(
    std::string_view owner, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  Usage& usage = usage_[std::string(owner)];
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
