/*
 * Tests the registry helpers against a file-backed registry in a temporary directory. Each test
 * reads back through CMyRegKey what a helper wrote. It also uses the file system and KeyExists to
 * check that queries create no hive and no key. The cases cover writes that land, writes that
 * cannot be stored, reads of missing keys and values, the install location found in either
 * uninstall root, and deletion that always answers true.
 */
#include "util/registry_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/sandbox.h"
#include "util/reg_key.h"

namespace util {
namespace {

using platform::ERROR_FILE_NOT_FOUND;
using platform::ERROR_SUCCESS;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFileText;

const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const std::string kUninstall32 = "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

class RegistryHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("QUILLAR_REGISTRY_DIR", dir()); }
  // The registry directory is absent until something opens a key for writing, so its existence
  // shows whether a call created a hive.
  std::string dir() const { return temp_.path() + "/registry"; }

  // Opens without creating, so checking for a key leaves the registry as it was.
  static bool KeyExists(const std::string& path) {
    CMyRegKey key;
    return key.Open(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS;
  }
  static void WriteText(const std::string& path, const std::string& name, const std::string& text) {
    CMyRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, path, true), ERROR_SUCCESS);
    ASSERT_EQ(key.WriteString(name, text), ERROR_SUCCESS);
  }

  TempDir temp_;
  ScopedEnv env_;
};

TEST_F(RegistryHelpersTest, WritesLandInTheUninstallEntryAndTheRunOnceList) {
  EXPECT_TRUE(SetUninstallText("Quillar (x64)", "DisplayName", "Quillar (24/03/2026)"));
  EXPECT_TRUE(SetUninstallDword("Quillar (x64)", "EstimatedSize", 227016));
  EXPECT_TRUE(SetRunOnce("Quillar_Once", "/home/u/Downloads/quillar-setup"));

  CMyRegKey key;
  std::string text;
  std::uint32_t value = 0;
  // The entry is opened with different letter case from the name written, and it is still found.
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kUninstall + "quillar (X64)"), ERROR_SUCCESS);
  EXPECT_EQ(key.ReadString("DisplayName", text), ERROR_SUCCESS);
  EXPECT_EQ(text, "Quillar (24/03/2026)");
  EXPECT_EQ(key.ReadDwordChecked("EstimatedSize", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 227016u);
  // The helper's key path ends with a backslash; the same key opens without it.
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce"), ERROR_SUCCESS);
  EXPECT_EQ(key.ReadString("Quillar_Once", text), ERROR_SUCCESS);
  EXPECT_EQ(text, "/home/u/Downloads/quillar-setup");
}

TEST_F(RegistryHelpersTest, WritesThatCannotBeMadeReportFalse) {
  // The registry folder cannot exist: its parent is a file.
  WriteFileText(temp_.path() + "/file", "");
  // No registry folder can exist below a file, so no hive can be created and each write helper
  // must return false.
  env_.Set("QUILLAR_REGISTRY_DIR", temp_.path() + "/file/registry");
  EXPECT_FALSE(SetRunOnce("Quillar_Once", "x"));
  EXPECT_FALSE(SetUninstallText("Quillar", "DisplayName", "x"));
  EXPECT_FALSE(SetUninstallDword("Quillar", "cfg_flag", 1));
}

TEST_F(RegistryHelpersTest, GetUninstallDwordNeverCreatesAnything) {
  std::uint32_t value = 77;
  EXPECT_FALSE(GetUninstallDword("Quillar", "cfg_flag", value));
  EXPECT_EQ(value, 77u);
  EXPECT_FALSE(std::filesystem::exists(dir())) << "a query must not create the hive";

  SetUninstallText("Quillar", "DisplayName", "Quillar");
  EXPECT_TRUE(GetUninstallDword("Quillar", "cfg_flag", value)) << "the key exists; the value does not";
  EXPECT_EQ(value, 77u);
  SetUninstallDword("Quillar", "cfg_flag", 2);
  EXPECT_TRUE(GetUninstallDword("Quillar", "cfg_flag", value));
  EXPECT_EQ(value, 2u);
  // The failed query for a second product must not leave its key behind.
  EXPECT_FALSE(GetUninstallDword("Other", "cfg_flag", value));
  EXPECT_FALSE(KeyExists(kUninstall + "Other"));
}

TEST_F(RegistryHelpersTest, InstallLocationIsFoundInEitherViewAndNothingIsCreated) {
  struct Case {
    const char* what;
    std::string key;    // where a location is written; empty: nowhere
    std::string value;  // the location written
    bool found;
  } cases[] = {
      {"normal view", kUninstall + "Quillar (x64)", "/opt/Corvanta/Quillar", true},
      {"32-bit node", kUninstall32 + "Quillar (x64)", "/opt/Corvanta/Quillar32", true},
      {"empty value", kUninstall + "Quillar (x64)", "", false},
      {"not installed", "", "", false},
  };
  // The directory is removed for each case so no earlier case's keys are seen. location starts out
  // non-empty to show it is cleared on every outcome, including the empty stored value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir());
    if (!c.key.empty()) WriteText(c.key, "InstallLocation", c.value);
    std::string location = "left over from an earlier call";
    EXPECT_EQ(GetInstallLocation("Quillar (x64)", location), c.found);
    EXPECT_EQ(location, c.value);
  }
  // The last case, a product that is not installed, created nothing in either place.
  EXPECT_FALSE(std::filesystem::exists(dir()));
  // Once a hive exists, a product lookup still opens nothing and creates no uninstall root.
  WriteText("SOFTWARE\\Corvanta", "x", "y");
  std::string location;
  EXPECT_FALSE(GetInstallLocation("Quillar (x64)", location));
  EXPECT_FALSE(KeyExists(kUninstall + "Quillar (x64)"));
  EXPECT_FALSE(KeyExists(kUninstall32 + "Quillar (x64)"));
  EXPECT_FALSE(KeyExists(kUninstall)) << "not even the uninstall root";
}

TEST_F(RegistryHelpersTest, DeleteUninstallKeyAlwaysAnswersTrue) {
  SetUninstallText("Quillar", "DisplayName", "Quillar");
  EXPECT_TRUE(DeleteUninstallKey("Quillar"));
  EXPECT_FALSE(KeyExists(kUninstall + "Quillar"));
  EXPECT_TRUE(DeleteUninstallKey("Quillar")) << "already gone";

  // Writing under a sub key of the entry makes it a key with sub keys. The delete then fails
  // without a report, and the helper still answers true.
  SetUninstallText("Quillar\\Sub", "x", "y");
  EXPECT_TRUE(DeleteUninstallKey("Quillar"));
  EXPECT_TRUE(KeyExists(kUninstall + "Quillar")) << "a key with sub keys stays";
}

}  // namespace
}  // namespace util
