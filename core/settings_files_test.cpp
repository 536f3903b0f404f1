// The debug settings file, the deployment settings and the INI reader under both.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/debug_settings.h"
#include "core/deployment_settings.h"
#include "core/ini_file.h"
#include "tests/support/log_capture.h"
#include "tests/support/sandbox.h"

namespace core {
namespace {

using testing_support::LogCapture;
using testing_support::Sandbox;
using testing_support::WriteFileText;

// Values read like profile integers: a leading digit run counts ("12abc" gives 12), text or a
// minus sign gives 0 rather than the default, and only a missing key or section gives the default.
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

// The deployment settings are the maker's file: anything the profile reader would skip is an
// error there.
TEST(IniFile, TheStrictReaderRejectsMalformedText) {
  // Names ignore case, so a key or a section named again in other letters is repeated too.
  for (const char* text :
       {"[root\nx=1\n", "[root]\nno equals sign\n", "[root]\nx=1\nx=2\n", "\xff\xfe[\0]",
        "[deployment]\nDomain = a.example\ndomain = b.example\n", "[Deployment]\nx = 1\n[deployment]\ny = 2\n"}) {
    // Each malformed text must both fail and leave a message. The cases include an unclosed
    // header, a line without "=", a repeated key, stray bytes, and repeats that differ only in
    // case.
    std::string error;
    EXPECT_FALSE(IniFile::Parse(text, &error).has_value()) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(IniFile, TheProfileReaderReportsTheLinesItSkips) {
  using Reason = IniFile::SkippedLine::Reason;
  std::vector<IniFile::SkippedLine> skipped;
  // The seventh line "[root" has no closing bracket, so it opens nothing and "a=2" still falls in
  // [root], where "A=1" already exists. [ROOT] then rejoins that section, and the quotes around x
  // are dropped.
  const auto ini = IniFile::ParseProfile(
      "; a comment\r\n[root]\r\nnote to self\r\nA=1\r\n\r\n# another\r\n[root\r\na=2\r\n[ROOT]\r\nb = 'x' \r\n",
      &skipped);
  // Skipped lines count from 1; comments and blank lines are not reported.
  EXPECT_EQ(skipped, (std::vector<IniFile::SkippedLine>{
                         {3, Reason::kNoEqualsSign}, {7, Reason::kNoEqualsSign}, {8, Reason::kRepeatedKey}}));
  ASSERT_EQ(ini.Entries().size(), 2u);
  EXPECT_EQ(ini.Get("root", "a"), "1");
  EXPECT_EQ(ini.Get("root", "b"), "x");
  EXPECT_TRUE(IniFile::ParseProfile("").Entries().empty());
}

// A line "= value" has an empty key, and a name may hold a NUL byte: both are names like any
// other, compared in full.
TEST(IniFile, EmptyNamesAndNamesWithNulBytesAreComparedInFull) {
  using Reason = IniFile::SkippedLine::Reason;
  using namespace std::string_view_literals;
  std::vector<IniFile::SkippedLine> skipped;
  // "=2" repeats the empty key and is skipped, so "" keeps 1. The sv literals keep the NUL bytes,
  // where a plain string literal would end at the first one.
  const auto ini = IniFile::ParseProfile("[root]\n= 1\n=2\nk\0a=3\nk\0b=4\n"sv, &skipped);
  EXPECT_EQ(skipped, (std::vector<IniFile::SkippedLine>{{3, Reason::kRepeatedKey}}));
  EXPECT_EQ(ini.Get("root", ""), "1");
  EXPECT_EQ(ini.Get("root", "k\0a"sv), "3");
  EXPECT_EQ(ini.Get("root", "k\0b"sv), "4");
  EXPECT_EQ(ini.Get("root", "k"), std::nullopt);
}

// ASCII text as UTF-16 little-endian with its byte-order mark, as Notepad's "Unicode" writes it.
std::string Utf16Le(std::string_view text) {
  // Each byte is followed by a zero byte, which gives correct UTF-16LE only for ASCII input.
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

class DebugSettingsTest : public ::testing::Test {
 protected:
  // The file sits in the sandbox's documents folder, which the first check below expects to start
  // without it.
  std::string Path() const { return sandbox_.documents() + "/ZyfDebugConfig.ini"; }
  void Write(const std::string& text) { WriteFileText(Path(), text); }
  Sandbox sandbox_;
};

TEST_F(DebugSettingsTest, KeysAreOnOnlyWhenExactlyOne) {
  EXPECT_FALSE(DebugSettingsFileExists());
  // With no file, every flag is off.
  EXPECT_FALSE(ReadDebugFlag(kDebugSetupTestMode));
  Write("[root]\nsetup_test_mode=1\nshow_info_view=2\nsetup_test_language=1041\n");
  EXPECT_TRUE(DebugSettingsFileExists());
  EXPECT_TRUE(ReadDebugFlag(kDebugSetupTestMode));
  // ReadDebugFlag is true only for exactly 1, so show_info_view=2 is off even though ReadDebugInt
  // gives 2 itself.
  EXPECT_FALSE(ReadDebugFlag(kDebugShowInfoView));
  EXPECT_FALSE(ReadDebugFlag(kDebugTestTokenFromCookies));
  EXPECT_EQ(ReadDebugInt(kDebugSetupTestLanguage, 0), 1041);
}

// Files as support people and editors write them, and the values GetPrivateProfileInt gives for
// three keys of [root] (0 = missing or off).
TEST_F(DebugSettingsTest, FilesAreReadAsTheSystemsProfileReaderReadsThem) {
  struct Case {
    const char* name;
    std::string text;
    int test_mode, info_view, language;
  } cases[] = {
      {"plain", "[root]\nsetup_test_mode=1\nsetup_test_language=1041\n", 1, 0, 1041},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[root]\r\nsetup_test_mode=1\r\n", 1, 0, 0},
      {"UTF-16 with its mark", Utf16Le("[root]\r\nshow_info_view=1\r\n"), 0, 1, 0},
      {"CRLF line ends", "[root]\r\nsetup_test_mode=1\r\nsetup_test_language=1041\r\n", 1, 0, 1041},
      {"no line end at the end", "[root]\nshow_info_view=1", 0, 1, 0},
      {"repeated key: the first counts", "[root]\nsetup_test_mode=1\nsetup_test_mode=0\n", 1, 0, 0},
      {"repeated key: the first counts (off)", "[root]\nsetup_test_mode=0\nsetup_test_mode=1\n", 0, 0, 0},
      {"repeated section joins the first",
       "[root]\nsetup_test_mode=1\n[other]\nshow_info_view=2\n[ROOT]\nshow_info_view=1\nsetup_test_mode=0\n", 1, 1, 0},
      {"a line without =", "[root]\nturn on the test mode\nsetup_test_mode=1\n", 1, 0, 0},
      {"a header without ] leaves the section as it was", "[root]\n[other\nsetup_test_mode=1\n", 1, 0, 0},
      {"a header without ] opens nothing", "[root\nsetup_test_mode=1\n", 0, 0, 0},
      {"a leading number counts", "[root]\nsetup_test_mode=1abc\nsetup_test_language=1041 # Japanese\n", 1, 0, 1041},
      {"spaces, tabs, case and quotes", "  [Root]  \n\tSETUP_TEST_MODE \t=  \" 1\"  \n", 1, 0, 0},
      {"values other than 1 are off", "[root]\nsetup_test_mode=2\nshow_info_view=-1\nsetup_test_language=abc\n", 2, 0,
       0},
      {"an empty value is the default", "[root]\nsetup_test_mode=\n", 0, 0, 0},
      {"keys before any section", "setup_test_mode=1\n[root]\nshow_info_view=1\n", 0, 1, 0},
      {"keys of another section", "[other]\nsetup_test_mode=1\n[root]\n", 0, 0, 0},
      {"comments", "[root]\n;setup_test_mode=1\n#show_info_view=1\n", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same file, so the cases pass only if each read sees the current
    // text.
    Write(c.text);
    EXPECT_EQ(ReadDebugInt(kDebugSetupTestMode, 0), c.test_mode);
    // The flag follows the integer: setup_test_mode=2 gives ReadDebugInt 2 but leaves the flag
    // off.
    EXPECT_EQ(ReadDebugFlag(kDebugSetupTestMode), c.test_mode == 1);
    EXPECT_EQ(ReadDebugInt(kDebugShowInfoView, 0), c.info_view);
    EXPECT_EQ(ReadDebugFlag(kDebugShowInfoView), c.info_view == 1);
    EXPECT_EQ(ReadDebugInt(kDebugSetupTestLanguage, 0), c.language);
    EXPECT_FALSE(ReadDebugFlag(kDebugTestTokenFromCookies));
  }
}

TEST_F(DebugSettingsTest, SkippedLinesAreLoggedOncePerRun) {
  LogCapture log;
  // The second line has no "=" and the fourth repeats the key, so the first value, 1, counts.
  Write("[root]\nsetup_test_mode\nsetup_test_mode=1\nsetup_test_mode=0\n");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ReadDebugFlag(kDebugSetupTestMode));
    EXPECT_FALSE(ReadDebugFlag(kDebugShowInfoView));
  }
  // Three rounds of reads produce a single log line, naming each skipped line with its reason.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Debug settings " + Path() +
                                                   ": lines skipped: 2 (no \"=\"), 4 (key seen before)\n"}));
}

TEST_F(DebugSettingsTest, AnUnreadableFileLeavesEveryKeyOffAndIsLoggedOnce) {
  LogCapture log;
  // A folder in the file's place cannot be read as a file.
  std::filesystem::create_directories(Path());
  EXPECT_FALSE(ReadDebugFlag(kDebugSetupTestMode));
  EXPECT_EQ(ReadDebugInt(kDebugSetupTestLanguage, 7), 7);
  EXPECT_EQ(log.Lines(),
            (std::vector<std::string>{"Debug settings " + Path() + " is not a readable file; every key stays off\n"}));
}

TEST_F(DebugSettingsTest, AFileWithoutFaultsIsNotLogged) {
  LogCapture log;
  Write("; test machine\n[root]\nsetup_test_mode=1\n");
  EXPECT_TRUE(ReadDebugFlag(kDebugSetupTestMode));
  // A comment line is not a fault, so nothing is logged.
  EXPECT_TRUE(log.Lines().empty());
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
