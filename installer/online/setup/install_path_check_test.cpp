/*
 * Tests the path check against sample folders that should pass or fail. Also checks that each
 * accepted folder, once quoted into the installer command line, splits back out as a single
 * argument.
 */
#include "installer/online/setup/install_path_check.h"

#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace setup {
namespace {

// Spaces, non-ASCII letters, shell characters and backslashes pass. A quote, or a C0, DEL or C1
// control, is refused wherever it sits in the path.
TEST(InstallPathCheck, FoldersThatWouldChangeTheInstallerCommandLineAreRefused) {
  struct Case {
    std::wstring path;
    bool usable;
  } cases[] = {
      {L"/opt/Corvanta/Quillar", true},
      {L"/home/ann/My Apps/Quillar", true},
      {L"/home/\u00e9l\u00e8ve/\u4e2d\u6587/Quillar", true},
      {L"/opt/it's (mine) & $HOME; `x`", true},  // no shell ever reads the line
      {L"/opt/a\\b", true},
      {L"/opt/Quillar\" /very_silent \"/x", false},
      {L"\"", false},
      {L"/opt/Quillar\t/x", false},
      {L"/opt/Quillar\n/x", false},
      {L"/opt/Quillar\r", false},
      {std::wstring(L"/opt/\0x", 7), false},
      {L"/opt/\x1b[31m", false},
      {L"/opt/\x7f", false},
      {L"/opt/\x85", false},  // NEL, a C1 control
  };
  // Printing the path identifies a failing case, since several differ only by an invisible
  // character.
  for (const auto& c : cases) EXPECT_EQ(IsInstallPathUsable(c.path), c.usable) << testing::PrintToString(c.path);
}

TEST(InstallPathCheck, AUsableFolderStaysOneArgumentOfTheInstallerLine) {
  // The installer's folder switch is followed directly by the quoted folder.
  for (const std::wstring folder : {L"/opt/Corvanta/Quillar", L"/home/ann/My Apps/Quillar", L"/opt/a\\b"}) {
    // A refused sample would make the split below meaningless, so the loop stops there.
    ASSERT_TRUE(IsInstallPathUsable(folder));
    // The folder follows the opening quote of /install_path directly. The split must merge switch
    // and folder into one argument and drop the quotes.
    const auto args = platform::SplitCommandLineArguments(L"/very_silent /install_path\"" + folder + L"\" /desktop");
    EXPECT_EQ(args, (std::vector<std::wstring>{L"/very_silent", L"/install_path" + folder, L"/desktop"}));
  }
}

}  // namespace
}  // namespace setup
