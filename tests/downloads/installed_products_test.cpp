#include "src/fennet/installed_products.h"

#include <gtest/gtest.h>

#include <future>

#include "build_settings.h"
#include "tests/downloads/stand_in_log.h"

namespace {

using downloads_test::StandIns;
using fennet::SortedJson;
using framework::Json;

TEST(ListingScript, IsTheOneCommandTextWithTheMakersNameInBothScripts) {
  const std::string expected =
      "[Console]::OutputEncoding=[Text.Encoding]::UTF8; $r=@(); foreach($p in "
      "'HKLM:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*','HKLM:\\Software\\"
      "WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*','HKCU:\\Software\\Microsoft\\"
      "Windows\\CurrentVersion\\Uninstall\\*'){ Get-ItemProperty $p -ErrorAction SilentlyContinue "
      "| "
      "Where-Object { ([string]$_.Publisher + ' ' + [string]$_.PSChildName) -match '" +
      std::string(build_settings::kMakerNameFa) +
      "|orvik' } | ForEach-Object { $r += [pscustomobject]@{key=[string]$_.PSChildName;name=["
      "string]$_.DisplayName;version=[string]$_.DisplayVersion;location=[string]$_.InstallLocation;"
      "icon=[string]$_.DisplayIcon} } }; ConvertTo-Json -InputObject @($r) -Compress";
  EXPECT_EQ(fennet::listing_script(), expected);
}

TEST(FillProductLocation, Table) {
  struct Case {
    SortedJson entry;
    SortedJson filled;
  };
  const std::string folder = "C:\\Program Files\\Vendor App";
  const Case cases[] = {
      {{{"icon", folder + "\\app.exe,0"}, {"location", ""}},
       {{"icon", folder + "\\app.exe,0"}, {"location", folder}}},
      {{{"icon", "\"" + folder + "\\app.exe\",0"}, {"location", ""}},
       {{"icon", "\"" + folder + "\\app.exe\",0"}, {"location", folder}}},
      {{{"icon", "\"\"" + folder + "\\app.exe\"\""}},
       {{"icon", "\"\"" + folder + "\\app.exe\"\""}, {"location", folder}}},
      {{{"icon", "app.exe"}, {"location", ""}}, {{"icon", "app.exe"}, {"location", ""}}},
      {{{"icon", ""}, {"location", ""}}, {{"icon", ""}, {"location", ""}}},
      {{{"icon", "C:\\app.exe"}, {"location", 5}}, {{"icon", "C:\\app.exe"}, {"location", "C:\\"}}},
      {{{"icon", "C:\\"}, {"location", ""}}, {{"icon", "C:\\"}, {"location", ""}}},
      {{{"icon", "C:"}}, {{"icon", "C:"}}},
      {{{"icon", "/opt/orvik/bin/app,1"}},
       {{"icon", "/opt/orvik/bin/app,1"}, {"location", "/opt/orvik/bin"}}},
      {{{"icon", "/app"}}, {{"icon", "/app"}, {"location", "/"}}},
      {{{"icon", "C:\\a\\\\b\\"}}, {{"icon", "C:\\a\\\\b\\"}, {"location", "C:\\a"}}},
      {{{"icon", folder + "\\app.exe"}, {"location", "D:\\Kept"}},
       {{"icon", folder + "\\app.exe"}, {"location", "D:\\Kept"}}},
      {{{"icon", 7}, {"location", ""}}, {{"icon", 7}, {"location", ""}}},
      {{{"name", "x"}}, {{"name", "x"}}},
      {SortedJson(5), SortedJson(5)},
      {SortedJson::array({1}), SortedJson::array({1})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fennet::fill_product_location(c.entry), c.filled) << c.entry.dump();
  }
}

TEST(InstalledProductsFromOutput, CleanUpAndShapes) {
  const std::string entry =
      R"({"key":"{A1}","name":"Orvik Fennet","version":"2.0","location":"","icon":"C:\\Program Files\\Fennet\\fennet.exe,0"})";
  const std::string listed =
      R"([{"icon":"C:\\Program Files\\Fennet\\fennet.exe,0","key":"{A1}","location":"C:\\Program Files\\Fennet","name":"Orvik Fennet","version":"2.0"}])";
  const std::pair<std::string, std::string> cases[] = {
      {"[" + entry + "]", listed},
      {entry, listed},
      {"\xEF\xBB\xBF\xEF\xBB\xBF [" + entry + "]\r\n", listed},
      {"\n\t" + entry + " \xE3\x80\x80", listed},
      {"[]", "[]"},
      {"", "[]"},
      {"null", "[]"},
      {"true", "[]"},
      {"12", "[]"},
      {"\"text\"", "[]"},
      {"[" + entry, "[]"},
      {"Get-ItemProperty : error", "[]"},
      {"[1, null]", "[1,null]"},
      {R"([{"b":{"z":1,"a":2},"a":"\u00e9"}])", R"([{"a":"é","b":{"a":2,"z":1}}])"},
  };
  for (const auto& [output, expected] : cases) {
    EXPECT_EQ(fennet::installed_products_from_output(output).dump(), expected) << output;
  }
}

TEST(QueryInstalledProducts, RunsPowerShellHiddenWithTheScriptAndNoInput) {
  StandIns stand_ins;
  test_support::ScratchDir dir;
  downloads_test::write_file(
      dir.path() / "out",
      "\xEF\xBB\xBF{\"key\":\"orvik-app\",\"name\":\"App\",\"version\":\"1\","
      "\"location\":\"C:\\\\Apps\\\\Orvik\",\"icon\":\"\"}\r\n");
  test_support::ScopedEnv output("ORVIK_STAND_IN_POWERSHELL_OUTPUT", (dir.path() / "out").c_str());
  test_support::ScopedEnv code("ORVIK_STAND_IN_POWERSHELL_EXIT", "1");
  framework::Runtime runtime(1, 2);
  std::promise<std::expected<Json, std::string>> answered;
  fennet::orvik_fennet_installed(platform::system_process_starter(), runtime,
                                 [&](auto result) { answered.set_value(std::move(result)); });
  auto listed = answered.get_future().get();
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(
      listed->dump(),
      R"([{"icon":"","key":"orvik-app","location":"C:\\Apps\\Orvik","name":"App","version":"1"}])");
  const auto calls = stand_ins.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].program, "powershell");
  EXPECT_EQ(calls[0].arguments,
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                      "-Command", fennet::listing_script()}));
  EXPECT_EQ(calls[0].standard_input, "/dev/null\n");
  const platform::ProcessCommand command = fennet::listing_command();
  EXPECT_TRUE(command.hidden);
  EXPECT_EQ(command.standard_error, platform::ChildOutput::discard);
}

TEST(QueryInstalledProducts, EveryFailureIsTheEmptyList) {
  {
    test_support::ScratchDir empty;
    test_support::ScopedEnv path("PATH", empty.path().c_str());
    EXPECT_EQ(fennet::query_installed_products(platform::system_process_starter()), Json::array());
  }
  StandIns stand_ins;
  test_support::ScopedEnv code("ORVIK_STAND_IN_POWERSHELL_EXIT", "1");
  EXPECT_EQ(fennet::query_installed_products(platform::system_process_starter()), Json::array());
  framework::Runtime closed(1, 1);
  closed.shutdown();
  std::optional<std::expected<Json, std::string>> listed;
  fennet::orvik_fennet_installed(platform::system_process_starter(), closed,
                                 [&](auto result) { listed = std::move(result); });
  ASSERT_TRUE(listed);
  ASSERT_FALSE(*listed);
  EXPECT_EQ(listed->error(), framework::Runtime::kBlockingPoolClosed);
}

}  // namespace
