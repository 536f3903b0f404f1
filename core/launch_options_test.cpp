/*
 * Checks the fixed launch record, the splitting of setup file names into option and source, the
 * number test that finds the splitting piece, and the name GetSetupFileName reads from the running
 * test program.
 */
#include "core/launch_options.h"

#include <gtest/gtest.h>

namespace core {
namespace {

// Pins every default the header declares, so a changed member initialiser shows up here.
TEST(LaunchOptions, FixedRecordOfThisProduct) {
  const LaunchOptions& o = LaunchOptions::Instance();
  EXPECT_EQ(o.GetSilent(), 0);
  EXPECT_EQ(o.GetMode(), 0);
  EXPECT_TRUE(o.GetPackagePath().empty());
  EXPECT_EQ(o.GetWindowVisible(), 1);
  EXPECT_EQ(o.GetCreateShortcuts(), 1);
  EXPECT_EQ(o.GetShowThankYou(), 1);
  EXPECT_EQ(o.GetOnlineInstallWay(), 0);
  EXPECT_EQ(o.GetAddPlanWhenSilent(), 1);
  EXPECT_EQ(o.GetOpenParentChannel(), 0);
  EXPECT_TRUE(o.GetSource().empty());
  EXPECT_TRUE(o.GetOption().empty());
}

TEST(LaunchOptions, SetupFileNamesCarryOptionAndSource) {
  struct Case {
    const char* name;  // as ReadAcquisitionData passes it: lower-cased, without extension
    const char* option;
    const char* source;
  } cases[] = {
      {"quillar", "keep", "keep"},                       // one piece: nothing changes
      {"quillar_abc", "keep", "keep"},                   // no numeric piece: nothing changes
      {"quillar_2024", "", ""},                          // numeric piece: both become empty
      {"quillar_abc_123_google_ads", "abc", "google_ads"},
      {"quillar_a_b_77_c_d_9_e", "a_b", "c_d_e"},        // later numeric pieces are dropped too
      {"quillar_x_1_y", "x", "y"},
      {"quillar__x__5__y", "x", "y"},                    // empty pieces are dropped
      {"quillar_1.5_src", "", "src"},
      {"quillar_12a_3", "12a", ""},
  };
  for (const auto& c : cases) {
    // Both outputs start as "keep" so that each case can tell a value left untouched from one set
    // to empty.
    std::string option = "keep";
    std::string source = "keep";
    ParseSetupFileName(c.name, option, source);
    EXPECT_EQ(option, c.option) << c.name;
    EXPECT_EQ(source, c.source) << c.name;
  }
}

// " 7" passes because extraction skips leading blanks. "0x1F" fails because only the "0" is read
// and "x1F" remains.
TEST(LaunchOptions, NumberTokens) {
  struct Case {
    const char* text;
    bool number;
  } cases[] = {
      {"12", true},  {"1.5", true},   {"-3", true}, {"1e5", true}, {" 7", true},
      {"12a", false}, {"0x1F", false}, {"", false}, {"e5", false}, {"1 2", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsNumberToken(c.text), c.number) << '"' << c.text << '"';
}

// Holds only while the test binary is named core_tests; any extension on that name is cut at its
// last dot.
TEST(LaunchOptions, SetupFileNameIsTheProgramNameWithoutFolder) {
  const std::string name = GetSetupFileName();
  EXPECT_EQ(name, "core_tests");
}

}  // namespace
}  // namespace core
