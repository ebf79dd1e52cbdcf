#include "app/permission_grant.h"

#include <gtest/gtest.h>

#include <string>

#include "app/generated_context.h"
#include "build_settings.h"
#include "framework/commands/builtin_commands.h"

namespace app {
namespace {

using framework::Admission;

const std::string kPanel = "https://" + std::string(build_settings::kPanelHost);
const std::string kSecond = "https://" + std::string(build_settings::kSecondHost);
const std::string kDomain = std::string(build_settings::kMakerDomain);

framework::PermissionTables own_tables() {
  auto tables = resolve_grant(own_grant(), own_manifest());
  EXPECT_TRUE(tables.has_value()) << tables.error();
  return tables.value_or(framework::PermissionTables{});
}

TEST(PermissionManifestTest, AllowAndDenyForEveryOwnCommand) {
  const PermissionManifest manifest = own_manifest();
  EXPECT_EQ(manifest.key, "__app-acl__");
  ASSERT_EQ(manifest.permissions.size(), 52u);
  const Permission* allow = manifest.find("allow-orvik-signin-forget-here");
  ASSERT_NE(allow, nullptr);
  EXPECT_EQ(allow->allowed_commands, std::vector<std::string_view>{"orvik_signin_forget_here"});
  EXPECT_TRUE(allow->denied_commands.empty());
  const Permission* deny = manifest.find("deny-vesk-set-options");
  ASSERT_NE(deny, nullptr);
  EXPECT_TRUE(deny->allowed_commands.empty());
  EXPECT_EQ(deny->denied_commands, std::vector<std::string_view>{"vesk_set_options"});
  EXPECT_EQ(manifest.find("allow-orvik_app_ready"), nullptr);
}

TEST(PermissionManifestTest, HoldsExactlyTheOwnCommandsPermissionsInOrder) {
  struct Row {
    std::string_view command;
    std::string_view allow;
    std::string_view deny;
  };
  const Row rows[] = {
      {"orvik_app_ready", "allow-orvik-app-ready", "deny-orvik-app-ready"},
      {"orvik_fennet_begin", "allow-orvik-fennet-begin", "deny-orvik-fennet-begin"},
      {"orvik_fennet_cancel", "allow-orvik-fennet-cancel", "deny-orvik-fennet-cancel"},
      {"orvik_fennet_chunk", "allow-orvik-fennet-chunk", "deny-orvik-fennet-chunk"},
      {"orvik_fennet_install", "allow-orvik-fennet-install", "deny-orvik-fennet-install"},
      {"orvik_fennet_installed", "allow-orvik-fennet-installed", "deny-orvik-fennet-installed"},
      {"orvik_fennet_launch", "allow-orvik-fennet-launch", "deny-orvik-fennet-launch"},
      {"orvik_gate_open", "allow-orvik-gate-open", "deny-orvik-gate-open"},
      {"orvik_gate_show", "allow-orvik-gate-show", "deny-orvik-gate-show"},
      {"orvik_open_app_window", "allow-orvik-open-app-window", "deny-orvik-open-app-window"},
      {"orvik_open_window", "allow-orvik-open-window", "deny-orvik-open-window"},
      {"orvik_signin_forget", "allow-orvik-signin-forget", "deny-orvik-signin-forget"},
      {"orvik_signin_forget_here", "allow-orvik-signin-forget-here",
       "deny-orvik-signin-forget-here"},
      {"orvik_signin_mint", "allow-orvik-signin-mint", "deny-orvik-signin-mint"},
      {"orvik_signin_share", "allow-orvik-signin-share", "deny-orvik-signin-share"},
      {"orvik_signin_state", "allow-orvik-signin-state", "deny-orvik-signin-state"},
      {"orvik_update_begin", "allow-orvik-update-begin", "deny-orvik-update-begin"},
      {"orvik_update_chunk", "allow-orvik-update-chunk", "deny-orvik-update-chunk"},
      {"orvik_update_install", "allow-orvik-update-install", "deny-orvik-update-install"},
      {"orvik_window_ctl", "allow-orvik-window-ctl", "deny-orvik-window-ctl"},
      {"tts_available", "allow-tts-available", "deny-tts-available"},
      {"tts_speak", "allow-tts-speak", "deny-tts-speak"},
      {"tts_stop", "allow-tts-stop", "deny-tts-stop"},
      {"vesk_devtools", "allow-vesk-devtools", "deny-vesk-devtools"},
      {"vesk_private_window", "allow-vesk-private-window", "deny-vesk-private-window"},
      {"vesk_set_options", "allow-vesk-set-options", "deny-vesk-set-options"},
  };
  const PermissionManifest manifest = own_manifest();
  ASSERT_EQ(manifest.permissions.size(), 2 * std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Permission& allow = manifest.permissions[2 * i];
    const Permission& deny = manifest.permissions[2 * i + 1];
    EXPECT_EQ(allow.identifier, rows[i].allow);
    EXPECT_EQ(allow.allowed_commands, std::vector<std::string_view>{rows[i].command});
    EXPECT_TRUE(allow.denied_commands.empty()) << rows[i].allow;
    EXPECT_EQ(deny.identifier, rows[i].deny);
    EXPECT_TRUE(deny.allowed_commands.empty()) << rows[i].deny;
    EXPECT_EQ(deny.denied_commands, std::vector<std::string_view>{rows[i].command});
  }
}

TEST(PermissionTablesTest, EveryNameHasFourEntriesInGrantOrder) {
  const framework::PermissionTables tables = own_tables();
  EXPECT_TRUE(tables.denied.empty());
  ASSERT_EQ(tables.allowed.size(), kOwnCommands.size() + framework::builtin_commands().size());
  EXPECT_EQ(tables.allowed.size(), 118u);
  std::vector<std::string_view> names(kOwnCommands.begin(), kOwnCommands.end());
  for (const framework::BuiltinCommand& command : framework::builtin_commands()) {
    names.push_back(command.name);
  }
  for (const std::string_view name : names) {
    const auto found = tables.allowed.find(name);
    ASSERT_NE(found, tables.allowed.end()) << name;
    const auto& entries = found->second;
    ASSERT_EQ(entries.size(), 4u) << name;
    EXPECT_TRUE(std::holds_alternative<framework::LocalOrigin>(entries[0].origin)) << name;
    const std::string remote[] = {kPanel, kSecond, "https://*." + kDomain};
    for (std::size_t i = 1; i < 4; ++i) {
      const auto* pattern = std::get_if<framework::OriginPattern>(&entries[i].origin);
      ASSERT_NE(pattern, nullptr) << name;
      EXPECT_EQ(pattern->text(), remote[i - 1]) << name;
    }
    for (const auto& entry : entries) {
      ASSERT_EQ(entry.windows.size(), 3u);
      EXPECT_EQ(entry.windows[0].text(), "main");
      EXPECT_EQ(entry.windows[1].text(), "orvik-battle-*");
      EXPECT_EQ(entry.windows[2].text(), "private-*");
      EXPECT_TRUE(entry.webviews.empty());
    }
  }
}

struct LabelCase {
  const char* label;
  Admission admission;
};

class WindowAdmissionTest : public testing::TestWithParam<LabelCase> {};

TEST_P(WindowAdmissionTest, OnlyTheGrantedLabelsMayCall) {
  static const framework::PermissionTables tables = own_tables();
  for (const std::string_view command : {"orvik_open_window", "tts_speak", "event_listen"}) {
    EXPECT_EQ(tables.admits(command, GetParam().label, kPanel + "/app/ovel-dwell-pa"),
              GetParam().admission)
        << command << " from \"" << GetParam().label << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Labels, WindowAdmissionTest,
    testing::Values(
        LabelCase{"main", Admission::Admitted}, LabelCase{"orvik-battle-", Admission::Admitted},
        LabelCase{"orvik-battle-x", Admission::Admitted},
        LabelCase{"orvik-battle-a*b", Admission::Admitted},
        LabelCase{"private-x", Admission::Admitted}, LabelCase{"private-", Admission::Admitted},
        LabelCase{"Main", Admission::Refused}, LabelCase{"MAIN", Admission::Refused},
        LabelCase{"xmain", Admission::Refused}, LabelCase{"mainx", Admission::Refused},
        LabelCase{"main ", Admission::Refused}, LabelCase{"orvik-battle", Admission::Refused},
        LabelCase{"Orvik-battle-x", Admission::Refused},
        LabelCase{"xprivate-x", Admission::Refused}, LabelCase{"orvik-game", Admission::Refused},
        LabelCase{"", Admission::Refused}),
    [](const testing::TestParamInfo<LabelCase>& param) {
      return "Case" + std::to_string(param.index);
    });

struct AddressCase {
  std::string address;
  Admission admission;
};

class OriginAdmissionTest : public testing::TestWithParam<AddressCase> {};

TEST_P(OriginAdmissionTest, OnlyTheGrantedOriginsMayCall) {
  static const framework::PermissionTables tables = own_tables();
  for (const std::string_view command : {"orvik_signin_state", "vesk_devtools", "event_emit_to"}) {
    EXPECT_EQ(tables.admits(command, "main", GetParam().address), GetParam().admission)
        << command << " from " << GetParam().address;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, OriginAdmissionTest,
    testing::Values(
        AddressCase{kPanel + "/", Admission::Admitted}, AddressCase{kPanel, Admission::Admitted},
        AddressCase{kPanel + "/app/ovel-dwell-pa?standalone=1&sv=1.2.0.3#top", Admission::Admitted},
        AddressCase{kPanel + "/any/deep/path?q=1", Admission::Admitted},
        AddressCase{"HTTPS://" + std::string(build_settings::kPanelHost) + "/",
                    Admission::Admitted},
        AddressCase{"https://user:secret@" + std::string(build_settings::kPanelHost) + "/",
                    Admission::Admitted},
        AddressCase{kPanel + ":443/x", Admission::Admitted},  // the default port
        AddressCase{kSecond + "/", Admission::Admitted},
        AddressCase{"https://a." + kDomain + "/", Admission::Admitted},
        AddressCase{"https://a.b." + kDomain + "/deep", Admission::Admitted},
        AddressCase{"app://localhost/index.html", Admission::Admitted},
        AddressCase{"app://localhost/", Admission::Admitted},
        // Refused.
        AddressCase{"https://" + kDomain + "/", Admission::Refused},
        AddressCase{"http://" + std::string(build_settings::kPanelHost) + "/", Admission::Refused},
        AddressCase{"http://a." + kDomain + "/", Admission::Refused},
        AddressCase{"wss://" + std::string(build_settings::kPanelHost) + "/", Admission::Refused},
        AddressCase{"https://" + kDomain + ".evil.example/", Admission::Refused},
        AddressCase{"https://evil" + kDomain + "/", Admission::Refused},
        AddressCase{kPanel + "@evil.example/", Admission::Refused},
        AddressCase{"https://evil.example/?x=" + std::string(build_settings::kPanelHost),
                    Admission::Refused},
        AddressCase{"https://evil.example/" + std::string(build_settings::kPanelHost),
                    Admission::Refused},
        AddressCase{kPanel + ":8443/", Admission::Refused},
        AddressCase{"https://a." + kDomain + ":8443/", Admission::Refused},
        AddressCase{kPanel + "./", Admission::Refused},  // trailing dot: another host name
        AddressCase{"https://." + kDomain + "/", Admission::Refused},
        AddressCase{"app://evil.example/index.html", Admission::Refused},
        AddressCase{"app://localhost:1/index.html", Admission::Refused},
        AddressCase{"http://localhost/index.html", Admission::Refused},
        AddressCase{"about:blank", Admission::Refused},
        AddressCase{"not an address", Admission::Refused}, AddressCase{"", Admission::Refused}),
    [](const testing::TestParamInfo<AddressCase>& param) {
      return "Case" + std::to_string(param.index);
    });

TEST(PermissionTablesTest, UnknownCommandsAreRefused) {
  const framework::PermissionTables tables = own_tables();
  for (const char* command :
       {"orvik_nope", "", "tts-speak", "TTS_SPEAK", "window_close", "event|listen"}) {
    EXPECT_EQ(tables.admits(command, "main", kPanel + "/"), Admission::Refused) << command;
  }
}

TEST(PermissionTablesTest, ADenyPermissionInTheGrantTakesItsCommandAway) {
  Grant grant = own_grant();
  grant.permissions.push_back(deny_permission("tts_speak"));
  const auto tables = resolve_grant(grant, own_manifest());
  ASSERT_TRUE(tables.has_value()) << tables.error();
  ASSERT_EQ(tables->denied.size(), 1u);
  for (const std::string& address : {kPanel + "/", std::string("app://localhost/index.html")}) {
    EXPECT_EQ(tables->admits("tts_speak", "main", address), Admission::Refused) << address;
    EXPECT_EQ(tables->admits("tts_stop", "main", address), Admission::Admitted) << address;
  }
}

TEST(PermissionTablesTest, BrokenGrantsFailToResolve) {
  Grant unknown_permission = own_grant();
  unknown_permission.permissions.emplace_back("allow-orvik-nothing");
  EXPECT_FALSE(resolve_grant(unknown_permission, own_manifest()).has_value());

  Grant bad_origin = own_grant();
  bad_origin.origins.emplace_back(std::string("https://pa*nel.example"));
  EXPECT_FALSE(resolve_grant(bad_origin, own_manifest()).has_value());

  Grant bad_window = own_grant();
  bad_window.windows.emplace_back("");
  EXPECT_FALSE(resolve_grant(bad_window, own_manifest()).has_value());
}

TEST(PermissionTablesTest, TheContextCarriesTheResolvedTables) {
  const auto context = generated_context();
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_EQ(context->permissions.allowed.size(),
            kOwnCommands.size() + framework::builtin_commands().size());
  EXPECT_EQ(context->permissions.admits("orvik_app_ready", "main", kPanel + "/"),
            Admission::Admitted);
  EXPECT_EQ(context->permissions.admits("orvik_app_ready", "orvik-game", kPanel + "/"),
            Admission::Refused);
}

}  // namespace
}  // namespace app
