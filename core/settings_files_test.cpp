// The debug settings file, the deployment settings and the INI reader under both.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/debug_settings.h"
#include "core/deployment_settings.h"
#include "core/ini_file.h"
#include "tests/support/sandbox.h"

namespace core {
namespace {

using testing_support::Sandbox;
using testing_support::WriteFileText;

TEST(IniFile, NamesIgnoreCaseAndValuesReadAsProfileIntegers) {
  std::string error;
  auto ini = IniFile::Parse("[Root]\nSetup_Test_Mode = 1\nlang=1041\nneg=-4\ntext=abc\nlead=12abc\n", &error);
  ASSERT_TRUE(ini.has_value()) << error;
  EXPECT_EQ(ini->GetInt("root", "setup_test_mode", 0), 1);
  EXPECT_EQ(ini->GetInt("ROOT", "LANG", 0), 1041);
  EXPECT_EQ(ini->GetInt("root", "neg", 7), 0);
  EXPECT_EQ(ini->GetInt("root", "text", 7), 0);
  EXPECT_EQ(ini->GetInt("root", "lead", 7), 12);
  EXPECT_EQ(ini->GetInt("root", "missing", 7), 7);
  EXPECT_EQ(ini->GetInt("other", "lang", 7), 7);
}

TEST(IniFile, MalformedTextIsAnErrorNotACrash) {
  for (const char* text : {"[root\nx=1\n", "[root]\nno equals sign\n", "[root]\nx=1\nx=2\n", "\xff\xfe[\0]"}) {
    std::string error;
    EXPECT_FALSE(IniFile::Parse(text, &error).has_value()) << text;
    EXPECT_FALSE(error.empty());
  }
}

class DebugSettingsTest : public ::testing::Test {
 protected:
  void Write(const std::string& text) { WriteFileText(sandbox_.documents() + "/ZyfDebugConfig.ini", text); }
  Sandbox sandbox_;
};

TEST_F(DebugSettingsTest, KeysAreOnOnlyWhenExactlyOne) {
  EXPECT_FALSE(DebugSettingsFileExists());
  EXPECT_FALSE(ReadDebugFlag(kDebugSetupTestMode));
  Write("[root]\nsetup_test_mode=1\nshow_info_view=2\nsetup_test_language=1041\n");
  EXPECT_TRUE(DebugSettingsFileExists());
  EXPECT_TRUE(ReadDebugFlag(kDebugSetupTestMode));
  EXPECT_FALSE(ReadDebugFlag(kDebugShowInfoView));
  EXPECT_FALSE(ReadDebugFlag(kDebugTestTokenFromCookies));
  EXPECT_EQ(ReadDebugInt(kDebugSetupTestLanguage, 0), 1041);
}

TEST_F(DebugSettingsTest, KeysOutsideSectionRootAreIgnored) {
  Write("[other]\nsetup_test_mode=1\n");
  EXPECT_FALSE(ReadDebugFlag(kDebugSetupTestMode));
}

TEST_F(DebugSettingsTest, MalformedOrUnreadableFileLeavesEveryKeyOff) {
  Write("[root\nsetup_test_mode=1\n");
  EXPECT_FALSE(ReadDebugFlag(kDebugSetupTestMode));
  EXPECT_EQ(ReadDebugInt(kDebugSetupTestLanguage, 0), 0);
  // A folder in the file's place cannot be read as a file.
  testing_support::RemoveTree(sandbox_.documents() + "/ZyfDebugConfig.ini");
  std::filesystem::create_directories(sandbox_.documents() + "/ZyfDebugConfig.ini");
  EXPECT_FALSE(ReadDebugFlag(kDebugSetupTestMode));
}

TEST(DeploymentSettings, OverrideFileReplacesOnlyTheKeysItSets) {
  // The tests run with tests/loopback-deployment.ini as the override.
  EXPECT_EQ(DeploymentValue("domain"), "127.0.0.1:9");
  EXPECT_EQ(DeploymentValue("api_host_prefix"), "");
  EXPECT_EQ(DeploymentValue("publisher"), "Corvanta Software Ltd.");
  EXPECT_EQ(DeploymentValue("base64_alphabet").size(), 64u);
  EXPECT_EQ(DeploymentValue("no_such_key"), "");
}

}  // namespace
}  // namespace core
