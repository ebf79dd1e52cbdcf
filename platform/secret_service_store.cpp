#include "platform/secret_service_store.h"

#include <libsecret/secret.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr const char* kTargetAttribute = "target";
constexpr const char* kUserAttribute = "user";
constexpr const char* kCommentAttribute = "comment";
constexpr const char* kAliasAttribute = "alias";
constexpr const char* kTypeAttribute = "type";
constexpr const char* kPersistAttribute = "persist";
constexpr const char* kGenericType = "generic";
constexpr const char* kBlobContentType = "application/octet-stream";

const SecretSchema* credential_schema() {
  static const SecretSchema schema = [] {
    SecretSchema made{};
    made.name = kCredentialSchemaName.data();
    made.flags = SECRET_SCHEMA_NONE;
    const char* const names[] = {kTargetAttribute, kUserAttribute, kCommentAttribute,
                                 kAliasAttribute,  kTypeAttribute, kPersistAttribute};
    std::size_t index = 0;
    for (const char* name : names) {
      made.attributes[index++] = {name, SECRET_SCHEMA_ATTRIBUTE_STRING};
    }
    return made;
  }();
  return &schema;
}

const char* persist_text(CredentialPersist persist) {
  switch (persist) {
    case CredentialPersist::Session:
      return "session";
    case CredentialPersist::LocalMachine:
      return "local-machine";
    case CredentialPersist::Enterprise:
      break;
  }
  return "enterprise";
}

CredentialPersist persist_from_text(std::string_view text) {
  if (text == "session") {
    return CredentialPersist::Session;
  }
  if (text == "local-machine") {
    return CredentialPersist::LocalMachine;
  }
  return CredentialPersist::Enterprise;
}

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct HashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

// Owns the GError that a libsecret call may set.
class ErrorSlot {
 public:
  GError** out() { return &error_; }
  ~ErrorSlot() {
    if (error_ != nullptr) {
      g_error_free(error_);
    }
  }
  bool failed() const { return error_ != nullptr; }
  std::string text(std::string_view what) const {
    std::string message(what);
    if (error_ != nullptr && error_->message != nullptr) {
      message.append(": ").append(error_->message);
    }
    return message;
  }

 private:
  GError* error_ = nullptr;
};

// Cancels its GCancellable once the time limit has passed, unless it ended first. Every libsecret
// call of one store operation takes it, so the operation as a whole is bounded.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
    try {
      watch_ = std::jthread([this, limit](std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any ended;
        std::unique_lock lock(mutex);
        ended.wait_for(lock, stop, limit, [] { return false; });
        if (!stop.stop_requested()) {
          expired_ = true;
          g_cancellable_cancel(cancellable_.get());
        }
      });
    } catch (const std::system_error&) {
      // Without a watch the operation cannot be bounded: it does not start.
      expired_ = true;
      g_cancellable_cancel(cancellable_.get());
    }
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  // Stops the watch (the jthread asks it to stop and joins it) before the cancellable goes.
  ~Deadline() {
    if (watch_.joinable()) {
      watch_.request_stop();
      watch_.join();
    }
  }

  GCancellable* cancellable() const { return cancellable_.get(); }
  bool expired() const { return expired_; }

 private:
  GObjectPtr<GCancellable> cancellable_;
  std::atomic<bool> expired_ = false;
  std::jthread watch_;
};

constexpr std::string_view kNoAnswer = "the Secret Service did not answer in time";

// result, or the time-out's text when the deadline cut the operation short.
template <class T>
std::expected<T, std::string> within(const Deadline& deadline,
                                     std::expected<T, std::string> result) {
  if (!result && deadline.expired()) {
    return std::unexpected(std::string(kNoAnswer));
  }
  return result;
}

// The items of one search, released together.
class ItemList {
 public:
  explicit ItemList(GList* items) : items_(items) {}
  ItemList(const ItemList&) = delete;
  ItemList& operator=(const ItemList&) = delete;
  ~ItemList() { g_list_free_full(items_, g_object_unref); }
  std::vector<SecretItem*> items() const {
    std::vector<SecretItem*> result;
    for (GList* node = items_; node != nullptr; node = node->next) {
      result.push_back(static_cast<SecretItem*>(node->data));
    }
    return result;
  }

 private:
  GList* items_;
};

HashTablePtr new_attributes() {
  return HashTablePtr(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
}

void set_attribute(GHashTable* attributes, const char* name, std::string_view value) {
  g_hash_table_insert(attributes, g_strdup(name), g_strndup(value.data(), value.size()));
}

std::string attribute(GHashTable* attributes, const char* name) {
  const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
  return value != nullptr ? std::string(value) : std::string();
}

// The unlocked default collection, or a failure text.
std::expected<GObjectPtr<SecretCollection>, std::string> open_default_collection(
    GCancellable* cancellable) {
  ErrorSlot error;
  GObjectPtr<SecretService> service(
      secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancellable, error.out()));
  if (!service) {
    return std::unexpected(error.text("the Secret Service is not reachable"));
  }
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, error.out()));
  if (!collection) {
    return std::unexpected(error.failed()
                               ? error.text("the default collection cannot be opened")
                               : std::string("the Secret Service has no default collection"));
  }
  if (secret_collection_get_locked(collection.get())) {
    return std::unexpected("the default collection is locked");
  }
  return collection;
}

// The generic credentials of the collection with this target name.
std::expected<std::unique_ptr<ItemList>, std::string> find_items(SecretCollection* collection,
                                                                 std::string_view target_name,
                                                                 GCancellable* cancellable) {
  HashTablePtr attributes = new_attributes();
  set_attribute(attributes.get(), kTargetAttribute, target_name);
  set_attribute(attributes.get(), kTypeAttribute, kGenericType);
  ErrorSlot error;
  GList* found = secret_collection_search_sync(collection, credential_schema(), attributes.get(),
                                               SECRET_SEARCH_ALL, cancellable, error.out());
  if (error.failed()) {
    g_list_free_full(found, g_object_unref);
    return std::unexpected(error.text("the credential search failed"));
  }
  return std::make_unique<ItemList>(found);
}

// The unlocked default collection and its generic credentials with this target name.
struct Lookup {
  GObjectPtr<SecretCollection> collection;
  std::unique_ptr<ItemList> found;
};

std::expected<Lookup, std::string> look_up(std::string_view target_name,
                                           GCancellable* cancellable) {
  auto collection = open_default_collection(cancellable);
  if (!collection) {
    return std::unexpected(std::move(collection.error()));
  }
  auto found = find_items(collection->get(), target_name, cancellable);
  if (!found) {
    return std::unexpected(std::move(found.error()));
  }
  return Lookup{std::move(*collection), std::move(*found)};
}

class SecretServiceStore final : public CredentialStore {
 public:
  std::expected<void, std::string> write(const GenericCredential& credential) override {
    const Deadline deadline(kSecretServiceTimeLimit);
    return within(deadline, write_within(credential, deadline.cancellable()));
  }

  std::expected<std::optional<GenericCredential>, std::string> read(
      std::string_view target_name) override {
    const Deadline deadline(kSecretServiceTimeLimit);
    return within(deadline, read_within(target_name, deadline.cancellable()));
  }

  std::expected<bool, std::string> remove(std::string_view target_name) override {
    const Deadline deadline(kSecretServiceTimeLimit);
    return within(deadline, remove_within(target_name, deadline.cancellable()));
  }

 private:
  static std::expected<void, std::string> write_within(const GenericCredential& credential,
                                                       GCancellable* cancellable) {
    if (credential.target_name.empty() ||
        credential.target_name.size() > kMaxCredentialTargetName ||
        credential.blob.size() > kMaxCredentialBlob) {
      return std::unexpected("the credential is over the store's limits");
    }
    auto lookup = look_up(credential.target_name, cancellable);
    if (!lookup) {
      return std::unexpected(std::move(lookup.error()));
    }
    HashTablePtr attributes = new_attributes();
    set_attribute(attributes.get(), kTargetAttribute, credential.target_name);
    set_attribute(attributes.get(), kUserAttribute, credential.user_name);
    set_attribute(attributes.get(), kCommentAttribute, credential.comment);
    set_attribute(attributes.get(), kAliasAttribute, credential.target_alias);
    set_attribute(attributes.get(), kTypeAttribute, kGenericType);
    set_attribute(attributes.get(), kPersistAttribute, persist_text(credential.persist));
    // libsecret keeps a copy of its own in its secure memory.
    SecretValue* value =
        secret_value_new(reinterpret_cast<const gchar*>(credential.blob.data()),
                         static_cast<gssize>(credential.blob.size()), kBlobContentType);
    const std::string label = credential.target_name;
    ErrorSlot error;
    GObjectPtr<SecretItem> created(secret_item_create_sync(
        lookup->collection.get(), credential_schema(), attributes.get(), label.c_str(), value,
        SECRET_ITEM_CREATE_REPLACE, cancellable, error.out()));
    secret_value_unref(value);
    if (!created) {
      return std::unexpected(error.text("the credential cannot be written"));
    }
    // Items of the same target name with other attributes are replaced too.
    const std::string created_path =
        g_dbus_proxy_get_object_path(reinterpret_cast<GDBusProxy*>(created.get()));
    for (SecretItem* item : lookup->found->items()) {
      if (created_path == g_dbus_proxy_get_object_path(reinterpret_cast<GDBusProxy*>(item))) {
        continue;
      }
      ErrorSlot delete_error;
      if (!secret_item_delete_sync(item, cancellable, delete_error.out())) {
        return std::unexpected(delete_error.text("an older credential cannot be deleted"));
      }
    }
    return {};
  }

  static std::expected<std::optional<GenericCredential>, std::string> read_within(
      std::string_view target_name, GCancellable* cancellable) {
    auto lookup = look_up(target_name, cancellable);
    if (!lookup) {
      return std::unexpected(std::move(lookup.error()));
    }
    const std::vector<SecretItem*> items = lookup->found->items();
    if (items.empty()) {
      return std::nullopt;
    }
    SecretItem* item = items.front();
    if (secret_item_get_locked(item)) {
      return std::unexpected("the credential is locked");
    }
    ErrorSlot error;
    if (!secret_item_load_secret_sync(item, cancellable, error.out())) {
      return std::unexpected(error.text("the credential cannot be read"));
    }
    SecretValue* value = secret_item_get_secret(item);
    if (value == nullptr) {
      return std::unexpected("the credential has no secret");
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    GenericCredential credential;
    credential.blob = SecretBytes(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes), length));
    // The item keeps the same value; wipe libsecret's copy before it is released.
    wipe_bytes(const_cast<gchar*>(bytes), length);
    secret_value_unref(value);
    HashTablePtr attributes(secret_item_get_attributes(item));
    credential.target_name = attribute(attributes.get(), kTargetAttribute);
    credential.user_name = attribute(attributes.get(), kUserAttribute);
    credential.comment = attribute(attributes.get(), kCommentAttribute);
    credential.target_alias = attribute(attributes.get(), kAliasAttribute);
    credential.persist = persist_from_text(attribute(attributes.get(), kPersistAttribute));
    return std::optional<GenericCredential>(std::move(credential));
  }

  static std::expected<bool, std::string> remove_within(std::string_view target_name,
                                                        GCancellable* cancellable) {
    auto lookup = look_up(target_name, cancellable);
    if (!lookup) {
      return std::unexpected(std::move(lookup.error()));
    }
    const std::vector<SecretItem*> items = lookup->found->items();
    for (SecretItem* item : items) {
      ErrorSlot error;
      if (!secret_item_delete_sync(item, cancellable, error.out())) {
        return std::unexpected(error.text("the credential cannot be deleted"));
      }
    }
    return !items.empty();
  }
};

}  // namespace

std::shared_ptr<CredentialStore> secret_service_store() {
  static const std::shared_ptr<CredentialStore> store = std::make_shared<SecretServiceStore>();
  return store;
}

}  // namespace platform
