// Reads and writes the shared credential in the default credential store, for the end-to-end
// tests.
//   record_tool put TEXT   store TEXT as the credential
//   record_tool get        print the stored text, or nothing and exit code 1 when there is none
//   record_tool delete     delete the credential
// Exit codes: 0 done, 1 no credential, 2 usage, 3 the store failed.
#include <cstdio>
#include <string>
#include <string_view>

#include "desktop-shell/shared-signin/src/net/vault.h"

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  const signin::VaultIds ids = signin::vault_ids();
  if (mode == "put" && argc == 3) {
    auto stored = signin::vault_store(ids, argv[2]);
    if (!stored) {
      std::fprintf(stderr, "%s\n", stored.error().c_str());
      return 3;
    }
    return 0;
  }
  if (mode == "get" && argc == 2) {
    auto entry = signin::vault_entry(ids);
    auto secret = entry ? entry->get_secret() : std::unexpected(entry.error());
    if (!secret) {
      std::fprintf(stderr, "%s\n", secret.error().c_str());
      return 3;
    }
    if (!*secret) {
      return 1;
    }
    std::fwrite((*secret)->data(), 1, (*secret)->size(), stdout);
    return 0;
  }
  if (mode == "delete" && argc == 2) {
    return signin::vault_delete(ids) ? 0 : 3;
  }
  std::fprintf(stderr, "usage: record_tool put TEXT | get | delete\n");
  return 2;
}
