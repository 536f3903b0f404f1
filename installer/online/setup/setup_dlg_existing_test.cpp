// What is already on the machine: the old install folder, the install type, whether an
// installation is new, the product's install-path key. Every fixture lives in the test's own
// sandbox (registry hives, Program Files, home folders).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "installer/online/setup/setup_dlg_test_support.h"
#include "tests/support/log_capture.h"

namespace setup::testing_setup {
namespace {

using testing_support::LogCapture;
using testing_support::WriteFileText;

// Compares whole captured lines, so the expected text must include the trailing newline the log
// call wrote; a prefix or substring of a line does not count.
bool HasLine(const LogCapture& log, const std::string& line) {
  const auto lines = log.Lines();
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Paths point into the sandboxed Program Files and home folders where the product's own folders
// sit; only OldFolder creates anything on disk.
class ExistingInstallTest : public SetupDlgTest {
 protected:
  std::string Documents() const { return sandbox_.documents() + "/Corvanta/Quillar"; }
  std::string RoamingFolder() const { return AppData() + "/Corvanta/Quillar"; }
  // The folder an earlier installation lives in (created).
  std::string OldFolder() {
    // The folder is created because IsNewInstall counts an uninstall entry's folder only when that
    // folder exists, while DetectInstallType needs only a non-empty location.
    const std::string folder = ProgramFiles() + "/Corvanta/Quillar";
    std::filesystem::create_directories(folder);
    return folder;
  }
};

TEST_F(ExistingInstallTest, AnUninstallEntryProposesItsFolderAndMakesTheRunAnOverwrite) {
  const std::string old = OldFolder();
  // The suffixed name is what UninstallKeyName yields for this build, so FindOldInstallPath and
  // FirstInstallDirectory both see the entry.
  WriteText(kUninstall + "Quillar (x64)", "InstallLocation", old);
  LogCapture log;

  EXPECT_EQ(dlg_.FindOldInstallPath(), old);
  EXPECT_TRUE(HasLine(log, "Find install path: (" + old + ")\n"));
  EXPECT_EQ(dlg_.FirstInstallDirectory(), core::WidenAnsi(old));
  EXPECT_EQ(dlg_.DetectInstallType(), kInstallTypeOverwrite);
  EXPECT_STREQ(InstallTypeName(dlg_.DetectInstallType()), "overwrite");
  // Installing into another folder is still not a first installation.
  testing_support::TempDir elsewhere;
  // The chosen folder holds no uninstall.exe, so the first log line shows 0. The existing old
  // folder then makes the run not new. The second line still prints the uninstaller flag rather
  // than has_old, which is why it also reads 0.
  EXPECT_FALSE(dlg_.IsNewInstall(core::WidenAnsi(elsewhere.path())));
  EXPECT_TRUE(HasLine(log, "Begin IsNewInstall : bHasOldVersion (0)\n"));
  EXPECT_TRUE(HasLine(log, "IsNewInstall : bHasOldVersion(0).\n"));
}

TEST_F(ExistingInstallTest, TheOldFolderIsFoundInEitherRegistryViewAndUnderEitherName) {
  struct Case {
    std::string key;
    bool proposed;  // the uninstall entry of this build: the options page starts there
  } cases[] = {
      {kUninstall + "Quillar (x64)", true},
      {kUninstall32 + "Quillar (x64)", true},
      // An entry under the plain product name (an earlier setup's) still makes an overwrite.
      {kUninstall + "Quillar", false},
      {kUninstall32 + "Quillar", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    testing_support::Sandbox sandbox;
    sandbox.env().Set("QUILLAR_OS_BITS", "64");
    TestSetupDlg dlg;
    dlg.FillSetupInfo();
    WriteText(c.key, "InstallLocation", sandbox.machine() + "/opt/Corvanta/Quillar");
    // For the plain-name entries FindOldInstallPath returns empty because it looks only under
    // UninstallKeyName. DetectInstallType tries the suffixed name and then the plain one, and it
    // needs no existing folder, so all four cases are overwrites.
    EXPECT_EQ(dlg.FindOldInstallPath(), c.proposed ? sandbox.machine() + "/opt/Corvanta/Quillar" : "");
    EXPECT_EQ(dlg.DetectInstallType(), kInstallTypeOverwrite);
  }
}

TEST_F(ExistingInstallTest, WithoutAnEarlierInstallationTheDefaultFolderIsProposed) {
  LogCapture log;
  EXPECT_EQ(dlg_.FindOldInstallPath(), "");
  EXPECT_TRUE(HasLine(log, "Don't find install path for old version.\n"));
  // With no ProgramW6432 value the base comes from GetProgramFilesPath. Two folder levels follow,
  // brand then registry name, which is the branch taken when store_install_ is false.
  EXPECT_EQ(dlg_.GetDefaultInstallDir(), ProgramFiles() + "/Corvanta/Quillar");
  EXPECT_EQ(dlg_.FirstInstallDirectory(), core::WidenAnsi(ProgramFiles() + "/Corvanta/Quillar"));
  EXPECT_FALSE(std::filesystem::exists(ProgramFiles() + "/Corvanta")) << "nothing is created";

  // A non-empty ProgramW6432 replaces the Program Files lookup, since this build installs 64-bit
  // on a 64-bit system here.
  sandbox_.env().Set("ProgramW6432", sandbox_.root() + "/native");
  EXPECT_EQ(dlg_.GetDefaultInstallDir(), sandbox_.root() + "/native/Corvanta/Quillar");
  // An empty location (a broken entry) is no installation.
  WriteText(kUninstall + "Quillar (x64)", "InstallLocation", "");
  // The entry with an empty location is not reported as an old folder, so FirstInstallDirectory
  // falls through to the default, now below the native base.
  EXPECT_EQ(dlg_.FirstInstallDirectory(), core::WidenAnsi(sandbox_.root() + "/native/Corvanta/Quillar"));
}

TEST_F(ExistingInstallTest, TheUserFoldersClassifyTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> documents_files;  // below Documents/Corvanta/Quillar
    std::vector<std::string> roaming_files;    // below the roaming application data's Corvanta/Quillar
    bool roaming_folder;                       // that folder exists (perhaps empty)
    int expected;
  } cases[] = {
      {"nothing", {}, {}, false, kInstallTypeNew},
      {"only the install log of an earlier setup run", {"Log/install.log"}, {}, false, kInstallTypeNew},
      {"one more log file", {"Log/install.log", "Log/install-old.log"}, {}, false, kInstallTypeReinstall},
      {"a file beside the log folder", {"Log/install.log", "settings.ini"}, {}, false, kInstallTypeReinstall},
      {"names compared exactly", {"log/install.log"}, {}, false, kInstallTypeReinstall},
      {"an empty roaming folder does not count", {"Log/install.log"}, {}, true, kInstallTypeNew},
      {"a roaming folder with content", {"Log/install.log"}, {"profile.dat"}, true, kInstallTypeOverwrite},
      {"roaming content wins over documents", {"notes.txt"}, {"profile.dat"}, true, kInstallTypeOverwrite},
  };
  // The documents cases trace HoldsMoreThanTheInstallLog. A single directory named exactly Log,
  // holding exactly install.log, counts as unused. A second log, a file beside Log, or a
  // lower-case "log" returns true and gives a reinstall.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh sandbox, so files written by an earlier case cannot count.
    testing_support::Sandbox sandbox;
    TestSetupDlg dlg;
    dlg.FillSetupInfo();
    const std::string documents = sandbox.documents() + "/Corvanta/Quillar/";
    const std::string roaming = sandbox.home() + "/.config/Corvanta/Quillar/";
    for (const auto& f : c.documents_files) WriteFileText(documents + f, "x");
    // An existing but empty roaming folder leaves HasEntries false. Here it never makes an
    // overwrite on its own, unlike in IsNewInstall.
    if (c.roaming_folder) std::filesystem::create_directories(roaming);
    for (const auto& f : c.roaming_files) WriteFileText(roaming + f, "x");
    // DetectInstallType tests roaming content before documents content, so roaming content
    // outranks whatever the documents folder holds.
    EXPECT_EQ(dlg.DetectInstallType(), c.expected);
  }
}

TEST_F(ExistingInstallTest, AnInstallationIsNewOnlyWithoutAnyTraceOfAnEarlierOne) {
  testing_support::TempDir target;
  const std::wstring target_w = core::WidenAnsi(target.path());
  {
    LogCapture log;
    // Nothing exists yet: no uninstaller in the target, no uninstall entry and no roaming folder.
    EXPECT_TRUE(dlg_.IsNewInstall(target_w));
    EXPECT_TRUE(HasLine(log, "Begin IsNewInstall : bHasOldVersion (0)\n"));
  }
  {
    // An uninstall entry naming a folder that is gone leaves the installation new.
    WriteText(kUninstall + "Quillar (x64)", "InstallLocation", ProgramFiles() + "/gone");
    // FindOldInstallPath returns the entry's folder, but PathExists fails for it, so has_old stays
    // false and the run is still new.
    EXPECT_TRUE(dlg_.IsNewInstall(target_w));
  }
  {
    // The uninstaller in the chosen folder alone is enough.
    WriteFileText(target.path() + "/uninstall.exe", "MZ");
    LogCapture log;
    // has_uninstaller alone sets has_old, so FindOldInstallPath is never consulted, and both log
    // lines show 1.
    EXPECT_FALSE(dlg_.IsNewInstall(target_w));
    EXPECT_TRUE(HasLine(log, "Begin IsNewInstall : bHasOldVersion (1)\n"));
    EXPECT_TRUE(HasLine(log, "IsNewInstall : bHasOldVersion(1).\n"));
    // Removed so that the next block reaches the roaming-folder check instead of stopping at the
    // uninstaller.
    std::filesystem::remove(target.path() + "/uninstall.exe");
  }
  {
    // The roaming folder of an earlier run counts here even when it is empty.
    std::filesystem::create_directories(RoamingFolder());
    LogCapture log;
    // IsNewInstall asks only DirectoryExists on the roaming folder, while DetectInstallType needs
    // entries in it. The same empty folder therefore makes this false but would leave the install
    // type new.
    EXPECT_FALSE(dlg_.IsNewInstall(target_w));
    EXPECT_TRUE(HasLine(log, "IsNewInstall : appdata folder\n"));
  }
}

TEST_F(ExistingInstallTest, AnEmptyInstallFolderDoesNotLookInTheCurrentFolder) {
  testing_support::TempDir cwd;
  WriteFileText(cwd.path() + "/uninstall.exe", "MZ");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(cwd.path());
  // With an empty folder IsNewInstall skips FileExists entirely, so the uninstall.exe in the
  // current folder is never seen.
  const bool is_new = dlg_.IsNewInstall(L"");
  // The previous folder is restored before any check, so the process is not left inside the
  // temporary folder that is removed at the end of the test.
  std::filesystem::current_path(previous);
  EXPECT_TRUE(is_new);
}

TEST_F(ExistingInstallTest, TheInstallPathKeyIsReadFromEitherView) {
  struct Case {
    const char* key;
    const char* value;  // nullptr: no value
    bool expected;
    const char* line;
  } cases[] = {
      {nullptr, nullptr, false, nullptr},
      {"Software\\Corvanta\\Quillar", "/opt/Corvanta/Quillar", true, "IsNewInstall : InstallPath false\n"},
      {"Software\\WOW6432Node\\Corvanta\\Quillar", "/opt/Corvanta/Quillar", true,
       "IsNewInstall : WOW6432Node InstallPath false\n"},
      {"Software\\Corvanta\\Quillar", "", false, nullptr},
      {"Software\\Corvanta\\Other", "/opt/Corvanta/Other", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key ? c.key : "no key");
    testing_support::Sandbox sandbox;
    TestSetupDlg dlg;
    if (c.key != nullptr) WriteText(c.key, "InstallPath", c.value);
    LogCapture log;
    // An empty value fails ReadNonEmptyText, and another product's key is never opened, so both
    // report false, like having no key at all.
    EXPECT_EQ(dlg.HasInstallPathKey(), c.expected);
    if (c.line != nullptr) {
      EXPECT_TRUE(HasLine(log, c.line));
    } else {
      // Both success log lines contain this text, so a count of zero shows that neither lookup
      // claimed a hit.
      EXPECT_EQ(log.CountContaining("InstallPath false"), 0u);
    }
  }
}

TEST_F(ExistingInstallTest, APredecessorIsFoundUnderItsNameWithOrWithoutTheBuildSuffix) {
  // Quillar has no predecessor: its own entries are never one.
  WriteText(kUninstall + "Quillar", "InstallLocation", OldFolder());
  // HasLegacyInstall looks under the legacy uninstall name, which differs from the product's own
  // name, so the product's entry is not taken for a predecessor.
  EXPECT_FALSE(dlg_.HasLegacyInstall());

  struct Case {
    const char* key_name;
    const char* location;
    bool expected;
  } cases[] = {
      {"Scribe", "/opt/Scribe", true}, {"Scribe(x64)", "/opt/Scribe", true}, {"Scribe (x64)", "/opt/Scribe", true},
      {"Scribe", "", false},           {"Scribe 2", "/opt/Scribe", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key_name);
    testing_support::Sandbox sandbox;
    WriteText(kUninstall + c.key_name, "InstallLocation", c.location);
    // Only the bare name and its two suffixed spellings are tried, and each needs a non-empty
    // location. A name with any other suffix, such as " 2", is not matched.
    EXPECT_EQ(LegacyInstallExists("Scribe"), c.expected);
  }
  // An empty legacy name returns false before any registry lookup.
  EXPECT_FALSE(LegacyInstallExists(""));
}

TEST_F(ExistingInstallTest, ARegistryThatCannotBeReadCountsAsEmpty) {
  // A damaged machine hive: every key and value reads as absent.
  const std::string hive_folder = sandbox_.root() + "/registry";
  sandbox_.env().Set("QUILLAR_REGISTRY_DIR", hive_folder);
  // The machine hive file holds only repeated filler bytes, so every registry read below fails and
  // each call falls back to its empty result.
  WriteFileText(hive_folder + "/machine.db", std::string(4096, '\x5a'));
  // Set to all ones first, so the read can be seen leaving the stored options unchanged when the
  // registry cannot be read.
  dlg_.saved_options_ = 0xFFFFFFFFu;
  EXPECT_EQ(dlg_.FindOldInstallPath(), "");
  EXPECT_EQ(dlg_.DetectInstallType(), kInstallTypeNew);
  EXPECT_FALSE(dlg_.HasInstallPathKey());
  EXPECT_EQ(dlg_.ReadSavedOptions(), 0xFFFFFFFFu);
  testing_support::TempDir target;
  // No uninstaller, no readable entry and no roaming folder, so the run is new.
  EXPECT_TRUE(dlg_.IsNewInstall(core::WidenAnsi(target.path())));
}

TEST_F(ExistingInstallTest, KeyNamesCarryTheBuildSuffixOnlyWhereTheProductSaysSo) {
  // UninstallKeyName appends the suffix itself whenever ShouldInstallX64 holds, without going
  // through DecorateKeyName.
  EXPECT_EQ(dlg_.UninstallKeyName(), "Quillar (x64)");
  // SettingsKeyName passes through DecorateKeyName, so it stays plain like the decorated names
  // below.
  EXPECT_EQ(dlg_.SettingsKeyName(), "Quillar");
  // Quillar always installs its 64-bit build, so its names need no suffix to tell builds apart.
  EXPECT_EQ(dlg_.DecorateKeyName("Quillar"), "Quillar");
  EXPECT_EQ(dlg_.DecorateDisplayName("Quillar"), "Quillar");
  EXPECT_EQ(dlg_.GetSetupProductName(), "Quillar");
}

}  // namespace
}  // namespace setup::testing_setup
