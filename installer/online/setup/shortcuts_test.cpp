// Shortcuts as desktop entries: the entry's text and quoting, the locations, atomic
// replacement, the guarded deletions, and the menu refresh with its registry value.
#include "installer/online/setup/shortcuts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/log.h"
#include "tests/support/sandbox.h"
#include "util/reg_key.h"

namespace setup {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

std::wstring W(const std::string& text) { return core::WidenAnsi(text); }

// Sorted so comparisons do not depend on directory order; a leftover temporary file would show up
// here too.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Plain paths stay unquoted; a space, quote, $, backtick, backslash, ';' or an empty argument
// forces quotes, and "100%" shows '%' doubled without them.
TEST(DesktopEntryTest, ExecArgumentsAreQuotedByTheDesktopEntryRules) {
  struct Case {
    std::string argument;
    std::string quoted;
  } cases[] = {
      {"/opt/Corvanta/Quillar/Quillar_x64.exe", "/opt/Corvanta/Quillar/Quillar_x64.exe"},
      {"/opt/My Apps/q.exe", "\"/opt/My Apps/q.exe\""},
      {"", "\"\""},
      {"a\"b", "\"a\\\"b\""},
      {"$HOME", "\"\\$HOME\""},
      {"`id`", "\"\\`id\\`\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"100%", "100%%"},
      {"a;b", "\"a;b\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    EXPECT_EQ(QuoteExecArgument(c.argument), c.quoted);
  }
}

TEST(DesktopEntryTest, AnApplicationAndAWebAddressGiveTheirEntries) {
  // The target has a space and is quoted, the argument string splits into --flag and "two words",
  // and the empty icon falls back to the target.
  EXPECT_EQ(DesktopEntryText(L"/opt/My Apps/Quillar_x64.exe", L"/opt/My Apps", L"Quillar (x64)",
                             L"Quillar (x64) application", L"", L"--flag \"two words\""),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quillar (x64)\n"
            "Exec=\"/opt/My Apps/Quillar_x64.exe\" --flag \"two words\"\n"
            "Path=/opt/My Apps\n"
            "Icon=/opt/My Apps/Quillar_x64.exe\n"
            "Comment=Quillar (x64) application\n");
  // A web address gives a Link entry; with an empty icon and description, neither Icon nor Comment
  // is written.
  EXPECT_EQ(DesktopEntryText(L"https://example.test/?s=quillar&v=1.2.2.6", L"", L"Online", L"", L"", L""),
            "[Desktop Entry]\n"
            "Type=Link\n"
            "Name=Online\n"
            "URL=https://example.test/?s=quillar&v=1.2.2.6\n");
  // A backslash of the Exec line is escaped once for the quoting and once for the string
  // value; a line break in a text never starts a key of its own.
  EXPECT_EQ(DesktopEntryText(L"/opt/a\\b", L"", L"Two\nExec=evil", L"", L"/icons/q.png", L""),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Two\\nExec=evil\n"
            "Exec=\"/opt/a\\\\\\\\b\"\n"
            "Icon=/icons/q.png\n");
}

// Each test runs in a sandbox whose home and machine folders hold the applications folders and the
// desktop the code resolves.
class ShortcutsTest : public ::testing::Test {
 protected:
  ShortcutsTest() {
    // System program lookups go to the sandbox's bin folder, so update-desktop-database is found
    // only once InstallMenuTool writes it.
    sandbox_.env().Set("QUILLAR_SYSTEM_BIN_DIR", sandbox_.root() + "/bin");
    // The common Programs folder and the desktop are made here because CreateShortcutAt creates
    // only the user's Programs folder.
    fs::create_directories(CommonPrograms());
    fs::create_directories(Desktop());
  }

  std::string Programs() const { return sandbox_.home() + "/.local/share/applications"; }
  std::string CommonPrograms() const { return sandbox_.machine() + "/usr/share/applications"; }
  std::string Desktop() const { return sandbox_.home() + "/Desktop"; }

  // An update-desktop-database that records the folder it was given, one line per run.
  std::string InstallMenuTool() {
    const std::string record = sandbox_.root() + "/menu-tool.record";
    const std::string tool = sandbox_.root() + "/bin/update-desktop-database";
    // The script appends each argument in brackets and then a newline, so one run gives one line
    // such as "[--quiet][/x]".
    WriteFileText(tool, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" + record + "'\necho >> '" +
                            record + "'\n");
    ::chmod(tool.c_str(), 0755);
    return record;
  }

  testing_support::Sandbox sandbox_;
};

TEST_F(ShortcutsTest, LocationsMapToTheDesktopFoldersAndTheTaskbarOnesAreAbsent) {
  struct Case {
    int code;
    std::string folder;
  } cases[] = {
      {kShortcutQuickLaunch, ""},       {kShortcutPinnedTaskbar, ""},
      {kShortcutPrograms, Programs()},  {kShortcutCommonPrograms, CommonPrograms()},
      {kShortcutDesktop, Desktop()},    {9, Desktop()},
      {kShortcutGivenFolder, "/given"},
  };
  // Code 9 shows that unknown codes fall to the desktop; code 5 returns the given folder
  // unchanged.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(core::NarrowOem(ShortcutLocationFolder(c.code, L"/given")), c.folder);
  }
  const std::wstring target = L"/opt/Corvanta/Quillar/Quillar_x64.exe";
  // The taskbar codes have no folder, so creation gives E_FAIL and both deletions answer false.
  for (int code : {kShortcutQuickLaunch, kShortcutPinnedTaskbar}) {
    EXPECT_EQ(CreateShortcutAt(target.c_str(), nullptr, L"Quillar", code, nullptr, nullptr, nullptr, nullptr),
              core::E_FAIL);
    EXPECT_FALSE(DeleteShortcutFile(code, L"Quillar.lnk"));
    EXPECT_FALSE(DeleteShortcutFolder(code, L"Quillar"));
  }
}

TEST_F(ShortcutsTest, AnEntryIsWrittenExecutableAndReplacedInOneStep) {
  const std::wstring target = L"/opt/Corvanta/Quillar/Quillar_x64.exe";
  // A null target or name fails with E_POINTER before any folder is looked at.
  EXPECT_EQ(CreateShortcutAt(nullptr, nullptr, L"Quillar", kShortcutDesktop, nullptr, nullptr, nullptr, nullptr),
            core::E_POINTER);
  EXPECT_EQ(CreateShortcutAt(target.c_str(), nullptr, nullptr, kShortcutDesktop, nullptr, nullptr, nullptr, nullptr),
            core::E_POINTER);

  // The fixture does not make the user's Programs folder, so this also shows CreateShortcutAt
  // creating it.
  ASSERT_EQ(CreateShortcutAt(target.c_str(), L"/opt/Corvanta/Quillar", L"Quillar", kShortcutPrograms, L"Quillar",
                             L"first", nullptr, nullptr),
            core::S_OK);
  ASSERT_EQ(CreateShortcutAt(target.c_str(), L"/opt/Corvanta/Quillar", L"Quillar", kShortcutPrograms, L"Quillar",
                             L"second", nullptr, nullptr),
            core::S_OK);
  const std::string entry = Programs() + "/Quillar/Quillar.desktop";
  // One file after two writes: the second replaced the first, and no temporary was left beside it.
  EXPECT_EQ(Names(Programs() + "/Quillar"), std::vector<std::string>{"Quillar.desktop"});
  EXPECT_NE(ReadFileText(entry).find("Comment=second\n"), std::string::npos);
  EXPECT_EQ(ReadFileText(entry).find("first"), std::string::npos);
  // The execute bit set by ReplaceFile survives the rename.
  EXPECT_NE(fs::status(entry).permissions() & fs::perms::owner_exec, fs::perms::none);

  // Location 5 writes into the folder given as the working directory.
  const std::string given = sandbox_.root() + "/given";
  fs::create_directories(given);
  EXPECT_EQ(CreateShortcutAt(target.c_str(), W(given).c_str(), L"Here", kShortcutGivenFolder, nullptr, nullptr, nullptr,
                             nullptr),
            core::S_OK);
  EXPECT_TRUE(fs::exists(given + "/Here.desktop"));
}

TEST_F(ShortcutsTest, NamesThatAreNotPlainNamesWriteNothing) {
  const std::wstring target = L"/opt/Corvanta/Quillar/Quillar_x64.exe";
  struct Case {
    const wchar_t* name;
    const wchar_t* sub_folder;
  } cases[] = {
      {L"../../escape", nullptr}, {L"a/b", nullptr},   {L"", nullptr},
      {L"..", nullptr},           {L"Quillar", L".."}, {L"Quillar", L"../outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(core::NarrowOem(c.name) + " in " + (c.sub_folder ? core::NarrowOem(c.sub_folder) : "-"));
    // Names with a slash or made of dots, and the sub-folders ".." and "../outside", all fail the
    // plain-name check.
    EXPECT_EQ(
        CreateShortcutAt(target.c_str(), nullptr, c.name, kShortcutDesktop, c.sub_folder, nullptr, nullptr, nullptr),
        core::E_FAIL);
  }
  // Nothing, not even a temporary, reaches the desktop, and nothing is written into the home
  // folder.
  EXPECT_TRUE(Names(Desktop()).empty());
  EXPECT_FALSE(fs::exists(sandbox_.home() + "/escape.desktop"));
}

TEST_F(ShortcutsTest, DeletionsTakeOnlyTheNamedEntries) {
  // Entries of the product and of another program sit side by side, so a deletion that takes too
  // much would show.
  WriteFileText(Programs() + "/Quillar (x64)/Quillar (x64).desktop", "x");
  WriteFileText(Programs() + "/Other/Other.desktop", "x");
  WriteFileText(CommonPrograms() + "/Quillar (x64)/Online.desktop", "x");
  WriteFileText(Desktop() + "/Quillar (x64).desktop", "x");
  WriteFileText(Desktop() + "/Other.desktop", "x");

  // An empty name would be the menu folder itself.
  EXPECT_FALSE(DeleteShortcutFolder(kShortcutPrograms, L""));
  EXPECT_TRUE(fs::exists(Programs() + "/Other/Other.desktop"));

  // Removes the product's folder from both applications folders; the common one is left empty.
  DeleteShortcutFolders(L"Quillar (x64)");
  EXPECT_EQ(Names(Programs()), std::vector<std::string>{"Other"});
  EXPECT_TRUE(Names(CommonPrograms()).empty());

  // The system's ".lnk" names the desktop entry; codes 4 and 5 both mean the desktop.
  EXPECT_TRUE(DeleteShortcutFile(kShortcutGivenFolder, L"Quillar (x64).lnk"));
  EXPECT_EQ(Names(Desktop()), std::vector<std::string>{"Other.desktop"});
  // A slash in the name is refused before any file is touched, so Other.desktop stays.
  EXPECT_FALSE(DeleteShortcutFile(kShortcutDesktop, L"../Other.desktop"));
}

TEST_F(ShortcutsTest, RefreshWritesTheIconSizeBackAndRebuildsTheTouchedMenus) {
  const std::string record = InstallMenuTool();
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::string after;
  } cases[] = {
      {"missing", std::nullopt, "32"}, {"a size", "48", "48"},        {"zero", "0", "32"},
      {"negative", "-5", "32"},        {"not a number", "big", "32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    util::CMyRegKey key;
    // Each case starts from a deleted WindowMetrics key, so no value carries over from the case
    // before.
    ASSERT_EQ(key.Open(util::HKEY_CURRENT_USER, "Control Panel\\Desktop", true), platform::ERROR_SUCCESS);
    key.DeleteSubKey("WindowMetrics");
    key.Close();
    if (c.stored) {
      ASSERT_EQ(key.Open(util::HKEY_CURRENT_USER, "Control Panel\\Desktop\\WindowMetrics", true),
                platform::ERROR_SUCCESS);
      ASSERT_EQ(key.WriteString("Shell Icon Size", *c.stored), platform::ERROR_SUCCESS);
      key.Close();
    }
    // RefreshIcons writes the stored size plus one and then the size itself; with no usable value
    // it writes 32 back.
    RefreshIcons();
    std::string value;
    ASSERT_EQ(key.Open(util::HKEY_CURRENT_USER, "Control Panel\\Desktop\\WindowMetrics"), platform::ERROR_SUCCESS);
    ASSERT_EQ(key.ReadString("Shell Icon Size", value), platform::ERROR_SUCCESS);
    EXPECT_EQ(value, c.after);
  }
  EXPECT_FALSE(fs::exists(record)) << "nothing was touched, so no menu is rebuilt";

  const std::wstring target = L"/opt/Corvanta/Quillar/Quillar_x64.exe";
  // A common Programs entry touches the applications folder itself, not its Quillar sub-folder;
  // the desktop entry touches nothing.
  ASSERT_EQ(CreateShortcutAt(target.c_str(), nullptr, L"Quillar", kShortcutCommonPrograms, L"Quillar", nullptr, nullptr,
                             nullptr),
            core::S_OK);
  ASSERT_EQ(CreateShortcutAt(target.c_str(), nullptr, L"Quillar", kShortcutDesktop, nullptr, nullptr, nullptr, nullptr),
            core::S_OK);
  // The first refresh empties the touched set, so the second has nothing to rebuild.
  RefreshIcons();
  RefreshIcons();
  // Exactly one line: one run, for the common applications folder only.
  EXPECT_EQ(ReadFileText(record), "[--quiet][" + CommonPrograms() + "]\n");
}

}  // namespace
}  // namespace setup
