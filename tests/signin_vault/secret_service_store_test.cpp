// The Secret Service store against a real keyring (run under with_keyring.sh).
#include "platform/secret_service_store.h"

#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "desktop-shell/shared-signin/src/net/shared_record.h"
#include "desktop-shell/shared-signin/src/net/vault.h"

namespace signin {
namespace {

const VaultIds kIds{"com.example.desktop.signin", "shared"};
const std::string kTarget = "shared.com.example.desktop.signin";

// The persisted form, written out independently of the backend.
const SecretSchema* schema() {
  static const SecretSchema made = [] {
    SecretSchema s{};
    s.name = "com.orvik.desktop.GenericCredential";
    s.flags = SECRET_SCHEMA_NONE;
    const char* names[] = {"target", "user", "comment", "alias", "type", "persist"};
    for (std::size_t i = 0; i < 6; ++i) {
      s.attributes[i] = {names[i], SECRET_SCHEMA_ATTRIBUTE_STRING};
    }
    return s;
  }();
  return &made;
}

GHashTable* target_attributes() {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(kTarget.c_str()));
  return attributes;
}

// The items of our schema with the target name.
std::vector<SecretItem*> raw_items() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  EXPECT_NE(service, nullptr);
  GHashTable* attributes = target_attributes();
  GList* found = secret_service_search_sync(
      service, schema(), attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error);
  g_hash_table_unref(attributes);
  std::vector<SecretItem*> items;
  for (GList* node = found; node != nullptr; node = node->next) {
    items.push_back(static_cast<SecretItem*>(node->data));
  }
  g_list_free(found);
  g_object_unref(service);
  return items;
}

void release(std::vector<SecretItem*>& items) {
  for (SecretItem* item : items) {
    g_object_unref(item);
  }
  items.clear();
}

// Writes a raw item with these attributes and bytes into the default collection.
void write_raw(const std::string& comment, const std::string& bytes, const char* type = "generic") {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(kTarget.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("user"), const_cast<char*>("shared"));
  g_hash_table_insert(attributes, const_cast<char*>("comment"), const_cast<char*>(comment.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("type"), const_cast<char*>(type));
  SecretValue* value =
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "application/octet-stream");
  GError* error = nullptr;
  const gboolean stored = secret_password_storev_binary_sync(
      schema(), attributes, SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, &error);
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  ASSERT_TRUE(stored) << (error != nullptr ? error->message : "");
}

std::string utf16le(const std::string& ascii) {
  std::string bytes;
  for (const char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

class SecretServiceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::set_default_credential_store(nullptr); }
  void TearDown() override { ASSERT_TRUE(vault_delete(kIds)); }
};

TEST_F(SecretServiceStoreTest, StoresTheRecordInThePersistedForm) {
  const auto record = *SharedRecord::create("u-1", "abcdefghijklmnop", 77);
  const std::string json = shared_record_to_json(record);
  ASSERT_TRUE(vault_store(kIds, json));

  auto items = raw_items();
  ASSERT_EQ(items.size(), 1u);
  GHashTable* attributes = secret_item_get_attributes(items[0]);
  const auto attribute = [&](const char* name) {
    const auto* value = static_cast<const char*>(g_hash_table_lookup(attributes, name));
    return value != nullptr ? std::string(value) : std::string("(missing)");
  };
  EXPECT_EQ(attribute("target"), kTarget);
  EXPECT_EQ(attribute("user"), "shared");
  EXPECT_EQ(attribute("type"), "generic");
  EXPECT_EQ(attribute("persist"), "enterprise");
  EXPECT_EQ(attribute("alias"), "");
  EXPECT_FALSE(attribute("comment").empty());
  g_hash_table_unref(attributes);
  SecretValue* value = secret_item_get_secret(items[0]);
  ASSERT_NE(value, nullptr);
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  EXPECT_EQ(std::string(bytes, length), utf16le(json));
  secret_value_unref(value);
  release(items);

  const auto loaded = load_shared_record(kIds);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(*loaded, record);
}

TEST_F(SecretServiceStoreTest, WriteReplacesEveryItemOfTheTarget) {
  write_raw("an older component", utf16le("old"));
  ASSERT_TRUE(vault_store(kIds, "first"));
  ASSERT_TRUE(vault_store(kIds, "second"));
  auto items = raw_items();
  EXPECT_EQ(items.size(), 1u);
  release(items);
  const auto secret = vault_entry(kIds)->get_secret();
  ASSERT_TRUE(secret);
  EXPECT_EQ(*secret, "second");
}

TEST_F(SecretServiceStoreTest, OnlyGenericCredentialsAreReadReplacedOrDeleted) {
  const std::string record =
      shared_record_to_json(*SharedRecord::create("u-1", "abcdefghijklmnop", 3));
  write_raw("another type", utf16le(record), "domain-password");
  const auto absent = load_shared_record(kIds);
  ASSERT_TRUE(absent) << absent.error();
  EXPECT_FALSE(*absent);
  ASSERT_TRUE(vault_store(kIds, "mine"));
  auto items = raw_items();
  EXPECT_EQ(items.size(), 2u);
  release(items);
  EXPECT_EQ(*vault_entry(kIds)->get_secret(), "mine");
  ASSERT_TRUE(vault_delete(kIds));
  items = raw_items();
  ASSERT_EQ(items.size(), 1u);
  GHashTable* attributes = secret_item_get_attributes(items[0]);
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(attributes, "type")),
               "domain-password");
  g_hash_table_unref(attributes);
  ASSERT_TRUE(secret_item_delete_sync(items[0], nullptr, nullptr));
  release(items);
}

TEST_F(SecretServiceStoreTest, TooLongRecordLeavesTheCredential) {
  const auto fits = shared_record_to_json(
      *SharedRecord::create(std::string(64, 'u'), std::string(1150, 't'), 1'700'000'000'000));
  ASSERT_EQ(fits.size(), 1280u);
  ASSERT_TRUE(vault_store(kIds, fits));
  const auto too_long = shared_record_to_json(
      *SharedRecord::create(std::string(64, 'u'), std::string(1151, 't'), 1'700'000'000'000));
  EXPECT_FALSE(vault_store(kIds, too_long));
  const auto loaded = load_shared_record(kIds);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ(shared_record_to_json(**loaded), fits);
}

TEST_F(SecretServiceStoreTest, MissingCredentialIsNothingAndDeletesSucceed) {
  const auto absent = load_shared_record(kIds);
  ASSERT_TRUE(absent) << absent.error();
  EXPECT_FALSE(*absent);
  ASSERT_TRUE(vault_store(kIds, "x"));
  EXPECT_TRUE(vault_delete(kIds));
  EXPECT_TRUE(vault_delete(kIds));
  const auto entry = vault_entry(kIds);
  const auto deleted = entry->delete_credential();
  ASSERT_TRUE(deleted);
  EXPECT_FALSE(*deleted);
}

TEST_F(SecretServiceStoreTest, OddLengthBlobIsAFailure) {
  write_raw("raw", std::string("{\0}", 3));
  const auto loaded = load_shared_record(kIds);
  EXPECT_FALSE(loaded);
}

TEST_F(SecretServiceStoreTest, UnreadableTextIsNothingAndStays) {
  write_raw("raw", utf16le("[1,2"));
  const auto loaded = load_shared_record(kIds);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_FALSE(*loaded);
  auto items = raw_items();
  EXPECT_EQ(items.size(), 1u);
  release(items);
}

// The process that owns the Secret Service's name on the session bus.
pid_t keyring_pid() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  EXPECT_NE(bus, nullptr);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.secrets"),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  EXPECT_NE(reply, nullptr);
  guint32 pid = 0;
  if (reply != nullptr) {
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
  }
  g_object_unref(bus);
  return static_cast<pid_t>(pid);
}

// Keeps the keyring daemon stopped for its scope.
class StoppedKeyring {
 public:
  explicit StoppedKeyring(pid_t pid) : pid_(pid) { EXPECT_EQ(::kill(pid_, SIGSTOP), 0); }
  ~StoppedKeyring() { ::kill(pid_, SIGCONT); }

 private:
  pid_t pid_;
};

// A stopped daemon answers nothing: each operation fails within the time limit instead of
// waiting for D-Bus's own time-out (25 s, twice on a first connection), and the store works again
// once the daemon goes on.
TEST_F(SecretServiceStoreTest, AHungServiceFailsEachOperationWithinTheTimeLimit) {
  const std::string json =
      shared_record_to_json(*SharedRecord::create("u-1", "abcdefghijklmnop", 5));
  ASSERT_TRUE(vault_store(kIds, json));
  const pid_t pid = keyring_pid();
  ASSERT_GT(pid, 0);
  const auto bound = platform::kSecretServiceTimeLimit + std::chrono::milliseconds(1500);
  {
    const StoppedKeyring stopped(pid);
    const auto timed = [&](const char* what, auto operation) {
      const auto started = std::chrono::steady_clock::now();
      const bool ok = operation();
      const auto took = std::chrono::steady_clock::now() - started;
      EXPECT_FALSE(ok) << what;
      EXPECT_LT(took, bound) << what << " took "
                             << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                             << " ms";
    };
    timed("read", [] { return load_shared_record(kIds).has_value(); });
    timed("write", [] { return vault_store(kIds, "other").has_value(); });
    timed("delete", [] { return vault_delete(kIds).has_value(); });
  }
  const auto loaded = load_shared_record(kIds);
  ASSERT_TRUE(loaded && *loaded) << (loaded ? "no record" : loaded.error());
  EXPECT_EQ(shared_record_to_json(**loaded), json);
}

// Last: the keyring cannot be unlocked again without a prompt.
TEST(SecretServiceStoreLockedTest, LockedCollectionIsAFailureNotNothing) {
  ASSERT_TRUE(vault_store(
      kIds, shared_record_to_json(*SharedRecord::create("u-1", "abcdefghijklmnop", 1))));
  GError* error = nullptr;
  SecretService* service =
      secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  ASSERT_NE(service, nullptr);
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  GList* objects = g_list_append(nullptr, collection);
  ASSERT_EQ(secret_service_lock_sync(service, objects, nullptr, nullptr, &error), 1);
  g_list_free(objects);
  g_object_unref(collection);
  g_object_unref(service);

  EXPECT_FALSE(load_shared_record(kIds));
  EXPECT_FALSE(vault_store(kIds, "x"));
  EXPECT_FALSE(vault_delete(kIds));
}

}  // namespace
}  // namespace signin

namespace signin {
namespace {

// Run with a session bus address that nobody listens on.
TEST(SecretServiceUnreachableTest, UnreachableServiceIsAFailureNotNothing) {
  platform::set_default_credential_store(nullptr);
  const auto loaded = load_shared_record(kIds);
  ASSERT_FALSE(loaded);
  EXPECT_FALSE(loaded.error().empty());
  EXPECT_FALSE(vault_store(kIds, "x"));
  EXPECT_FALSE(vault_delete(kIds));
}

}  // namespace
}  // namespace signin
