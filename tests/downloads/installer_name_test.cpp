#include "src/main/installer_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shell::check_installer_name;

TEST(CheckInstallerName, AcceptedNames) {
  struct Case {
    std::string name;
    std::string checked;
  };
  const Case cases[] = {
      {"C:\\Downloads\\Setup v2 (1).EXE", "Setupv21.EXE"},
      {"../../installer.msi", "installer.msi"},
      {"..setup.exe..", "setup.exe"},
      {"x.AppImage", "x.AppImage"},
      {"pkg_1-2.DEB", "pkg_1-2.DEB"},
      {"a/b\\c/setup.msi", "setup.msi"},
      {"set\xc3\xa9up\t.exe", "setup.exe"},
      {"a.zip.exe", "a.zip.exe"},
      {std::string(124, 'a') + ".exe", std::string(124, 'a') + ".exe"},
      {std::string(300, ' ') + std::string(124, 'b') + ".exe", std::string(124, 'b') + ".exe"},
  };
  for (const Case& c : cases) {
    auto checked = check_installer_name(c.name);
    ASSERT_TRUE(checked) << c.name << ": " << checked.error();
    EXPECT_EQ(*checked, c.checked);
  }
}

TEST(CheckInstallerName, RefusedNames) {
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {"folder/", "bad installer name"},
      {"folder\\", "bad installer name"},
      {"...", "bad installer name"},
      {"", "bad installer name"},
      {"( )", "bad installer name"},
      {std::string(125, 'a') + ".exe", "bad installer name"},
      // Persian letters are dropped; ".exe" loses its dot and is no installer name.
      {"\xd9\x81\xd9\x86\xd8\xaa.exe", "unsupported installer kind"},
      {"archive.zip", "unsupported installer kind"},
      {"setup.exe.txt", "unsupported installer kind"},
      {"exe", "unsupported installer kind"},
      {"setup.ex e.bak", "unsupported installer kind"},
  };
  for (const Case& c : cases) {
    auto checked = check_installer_name(c.name);
    ASSERT_FALSE(checked) << c.name;
    EXPECT_EQ(checked.error(), c.error) << c.name;
  }
}

}  // namespace
