/*
 * Checks that a sign-in record goes through the vault into the credential store in its exact
 * stored form, and that loads, deletes and limits answer as callers expect. The vault calls take
 * no store, so the fixture installs a memory store as the default, and the tests look into it by
 * target name or plant blobs and failures there. The last two tests leave the vault out and check
 * the UTF-16LE conversion alone.
 */
#include "desktop-shell/shared-signin/src/net/vault.h"

#include <gtest/gtest.h>

#include <vector>

#include "build_settings.h"
#include "platform/credential_store.h"
#include "tests/support/memory_credential_store.h"

namespace signin {
namespace {

class VaultTest : public ::testing::Test {
 protected:
  test_support::MemoryCredentialStore& store() { return scoped_.store(); }
  const std::string target = "shared." + std::string(build_settings::kSigninService);

 private:
  test_support::ScopedMemoryStore scoped_;
};

// The user id and the time have fixed lengths, so the JSON grows by one character per token byte.
// The result of create() is used unchecked, so token_bytes must be a length it accepts.
SharedRecord record_with_token(std::size_t token_bytes) {
  return *SharedRecord::create(std::string(64, 'u'), std::string(token_bytes, 't'),
                               1'700'000'000'000);
}

TEST_F(VaultTest, IdsAreTheBuildServiceAndShared) {
  EXPECT_EQ(vault_ids(), (VaultIds{std::string(build_settings::kSigninService), "shared"}));
}

TEST_F(VaultTest, StoreWritesThePersistedForm) {
  const auto record = *SharedRecord::create("u-1", "abcdefghijklmnop", 5);
  const std::string json = shared_record_to_json(record);
  ASSERT_TRUE(vault_store(vault_ids(), json));

  const auto credential = store().copy_of(target);
  ASSERT_TRUE(credential);
  EXPECT_EQ(credential->target_name, target);
  EXPECT_EQ(credential->user_name, "shared");
  EXPECT_FALSE(credential->comment.empty());
  EXPECT_LE(credential->comment.size(), 256u);
  EXPECT_EQ(credential->target_alias, "");
  EXPECT_EQ(credential->persist, platform::CredentialPersist::Enterprise);
  // ASCII text as UTF-16LE: each character's byte, then a zero, with no byte order mark or
  // terminator.
  std::vector<std::uint8_t> expected;
  for (const char c : json) {
    expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0);
  }
  EXPECT_EQ(
      std::vector<std::uint8_t>(credential->blob.view().begin(), credential->blob.view().end()),
      expected);

  const auto loaded = load_shared_record(vault_ids());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, record);
}

TEST_F(VaultTest, RecordOf1280CharactersIsStoredOneMoreIsNot) {
  // 1150 token bytes and 130 other characters make 1280, or 2560 bytes as stored. One token byte
  // more makes 1281, and that refused write must leave the first record in place.
  const std::string fits = shared_record_to_json(record_with_token(1150));
  ASSERT_EQ(fits.size(), 1280u);
  ASSERT_TRUE(vault_store(vault_ids(), fits));
  EXPECT_EQ(store().text_of(target), fits);

  const std::string too_long = shared_record_to_json(record_with_token(1151));
  EXPECT_FALSE(vault_store(vault_ids(), too_long));
  EXPECT_EQ(store().text_of(target), fits);
}

TEST_F(VaultTest, StoreReplacesTheCredential) {
  ASSERT_TRUE(vault_store(vault_ids(), "first"));
  ASSERT_TRUE(vault_store(vault_ids(), "second"));
  EXPECT_EQ(store().text_of(target), "second");
}

TEST_F(VaultTest, DeleteTwiceSucceedsBothTimes) {
  ASSERT_TRUE(vault_store(vault_ids(), "x"));
  EXPECT_TRUE(vault_delete(vault_ids()));
  EXPECT_FALSE(store().text_of(target));
  // Nothing is left to delete here, and the vault still counts that as success.
  EXPECT_TRUE(vault_delete(vault_ids()));
}

TEST_F(VaultTest, LoadTellsNothingFromFailure) {
  // The outer value tells whether the load worked, the inner one whether there is a record. A blob
  // that decodes but is no record counts as none.
  const auto absent = load_shared_record(vault_ids());
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);

  store().put_text(target, "not a record");
  const auto unreadable = load_shared_record(vault_ids());
  ASSERT_TRUE(unreadable);
  EXPECT_FALSE(*unreadable);
  EXPECT_EQ(store().text_of(target), "not a record");  // left as it is

  // Three bytes cannot be split into 16-bit units, so this is an error and not an absent record.
  const std::uint8_t odd[] = {'{', 0, '}'};
  store().put_blob(target, odd);
  EXPECT_FALSE(load_shared_record(vault_ids()));

  // The unit 0xD800 needs a low surrogate after it, and 'x' (0x0078) is none.
  const std::uint8_t unpaired_surrogate[] = {0x00, 0xD8, 'x', 0};
  store().put_blob(target, unpaired_surrogate);
  EXPECT_FALSE(load_shared_record(vault_ids()));
}

TEST_F(VaultTest, StoreFailuresAreTexts) {
  store().fail_with("store down");
  const auto stored = vault_store(vault_ids(), "x");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), "store down");
  const auto deleted = vault_delete(vault_ids());
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), "store down");
  const auto loaded = load_shared_record(vault_ids());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "store down");
}

TEST_F(VaultTest, EntryChecksTheLimitsBeforeEveryOperation) {
  // The longest user name is 513 characters. Load and delete succeed when the store is empty, so
  // their failure here shows that they check the limit too.
  const VaultIds long_user{"service", std::string(514, 'a')};
  EXPECT_FALSE(vault_entry(long_user));
  EXPECT_FALSE(load_shared_record(long_user));
  EXPECT_FALSE(vault_delete(long_user));
  EXPECT_TRUE(vault_entry(VaultIds{"service", std::string(513, 'a')}));

  // 7 characters of prefix and 32760 of service make 32767, the longest target that is accepted.
  const VaultIds long_target{std::string(32767 - 7, 's'), "shared"};  // "shared." + service
  EXPECT_TRUE(vault_entry(long_target));
  EXPECT_FALSE(vault_entry(VaultIds{long_target.service + "s", "shared"}));
}

TEST(Utf16leTest, EncodesAndDecodesEveryPlane) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";  // a é € 𝄞
  const auto bytes = platform::encode_utf16le(text);
  ASSERT_TRUE(bytes);
  const std::vector<std::uint8_t> expected = {'a',  0,    0xE9, 0x00, 0xAC,
                                              0x20, 0x34, 0xD8, 0x1E, 0xDD};
  EXPECT_EQ(std::vector<std::uint8_t>(bytes->view().begin(), bytes->view().end()), expected);
  EXPECT_EQ(platform::decode_utf16le(bytes->view()), text);
}

TEST(Utf16leTest, RejectsIllFormedInput) {
  // In order: a cut-off sequence, an overlong zero, an encoded surrogate (U+D800), a value above
  // U+10FFFF, and a byte that UTF-8 never uses.
  for (const std::string bad : {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
    EXPECT_FALSE(platform::encode_utf16le(bad)) << bad;
  }
  // In order: half a unit, a lone low surrogate, a high surrogate at the end, and one followed by
  // a letter.
  const std::vector<std::vector<std::uint8_t>> bad_blobs = {
      {'a'}, {0x00, 0xDC}, {0x00, 0xD8}, {0x00, 0xD8, 'a', 0}};
  for (const auto& blob : bad_blobs) {
    EXPECT_FALSE(platform::decode_utf16le(blob));
  }
}

}  // namespace
}  // namespace signin
