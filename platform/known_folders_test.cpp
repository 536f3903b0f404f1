/*
 * Checks GetKnownFolder's results inside a test sandbox: home and machine-root defaults,
 * user-dirs.dirs entries, environment overrides, and, as root, that the user's environment gives
 * way to root's password database entry. Each test makes its own Sandbox and sets variables
 * through its env().
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/support/sandbox.h"

namespace platform {
namespace {

using testing_support::Sandbox;
using testing_support::WriteFileText;

std::string Folder(KnownFolder f) {
  auto path = GetKnownFolder(f);
  return path ? std::string(path->begin(), path->end()) : "<none>";
}

TEST(KnownFolders, DefaultsFollowHomeAndTheSandbox) {
  Sandbox sandbox;
  // With neither the variable nor a user-dirs.dirs entry, the expected values are the home-based
  // fallbacks of Resolve.
  EXPECT_EQ(Folder(KnownFolder::kDocuments), sandbox.home() + "/Documents");
  EXPECT_EQ(Folder(KnownFolder::kDesktop), sandbox.home() + "/Desktop");
  EXPECT_EQ(Folder(KnownFolder::kRoamingAppData), sandbox.home() + "/.config");
  EXPECT_EQ(Folder(KnownFolder::kUserState), sandbox.home() + "/.local/state");
  EXPECT_EQ(Folder(KnownFolder::kPrograms), sandbox.home() + "/.local/share/applications");
  EXPECT_EQ(Folder(KnownFolder::kCommonPrograms), sandbox.machine() + "/usr/share/applications");
  EXPECT_EQ(Folder(KnownFolder::kProgramFiles), sandbox.machine() + "/opt");
  EXPECT_EQ(Folder(KnownFolder::kMachineState), sandbox.machine() + "/var/lib");
}

TEST(KnownFolders, UserDirsFileMovesDocuments) {
  Sandbox sandbox;
  WriteFileText(sandbox.home() + "/.config/user-dirs.dirs",
                "# written by xdg-user-dirs-update\n"
                "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                "XDG_MUSIC_DIR=\"relative/is/ignored\"\n");
  // The "$HOME" prefix is replaced by the home, so "$HOME/Dokumente" gives home + "/Dokumente";
  // the comment line and the relative music entry are skipped.
  EXPECT_EQ(Folder(KnownFolder::kDocuments), sandbox.home() + "/Dokumente");
  EXPECT_EQ(Folder(KnownFolder::kDesktop), sandbox.home() + "/Bureau");
}

TEST(KnownFolders, MalformedUserDirsLinesAreSkipped) {
  Sandbox sandbox;
  WriteFileText(sandbox.home() + "/.config/user-dirs.dirs",
                "XDG_DOCUMENTS_DIR=unquoted\nXDG_DOCUMENTS_DIR=\"no closing quote\nXDG_DOCUMENTS_DIR=\"docs\"\n");
  // The unquoted value fails the opening-quote check, the second line has no closing quote, and
  // "docs" is relative, so no entry is found and the home fallback stands.
  EXPECT_EQ(Folder(KnownFolder::kDocuments), sandbox.home() + "/Documents");
}

TEST(KnownFolders, EnvironmentOverridesWin) {
  Sandbox sandbox;
  sandbox.env().Set("XDG_CONFIG_HOME", sandbox.root() + "/cfg/");
  sandbox.env().Set("XDG_DOCUMENTS_DIR", sandbox.root() + "/docs");
  sandbox.env().Set("ProgramW6432", sandbox.root() + "/pf");
  sandbox.env().Set("TMPDIR", sandbox.root() + "/tmp");
  EXPECT_EQ(Folder(KnownFolder::kRoamingAppData), sandbox.root() + "/cfg");
  EXPECT_EQ(Folder(KnownFolder::kDocuments), sandbox.root() + "/docs");
  EXPECT_EQ(Folder(KnownFolder::kProgramFiles), sandbox.root() + "/pf");
  EXPECT_EQ(Folder(KnownFolder::kTemp), sandbox.root() + "/tmp");
}

TEST(KnownFolders, RelativeXdgValuesAreIgnored) {
  Sandbox sandbox;
  sandbox.env().Set("XDG_CONFIG_HOME", "relative");
  // A value not starting with '/' is passed over, leaving home + "/.config".
  EXPECT_EQ(Folder(KnownFolder::kRoamingAppData), sandbox.home() + "/.config");
}

// A root run that kept a user's environment (sudo -E) must not take that user's folders, where
// the user can plant links to root's files: as root, the password database decides.
TEST(KnownFolders, AsRootTheUsersEnvironmentIsIgnored) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is root's; run as root to check it";
  const passwd* pw = ::getpwuid(0);
  ASSERT_NE(pw, nullptr);
  std::string home = pw->pw_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  Sandbox sandbox;
  // The user's folders, owned by the user (nobody here).
  const std::string user = sandbox.home();
  WriteFileText(user + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  // chown needs root, as the skip above ensures; the folder then belongs to another account.
  ASSERT_EQ(::chown(user.c_str(), 65534, 65534), 0);
  // Clearing the test switch makes FoldersFromEnvironment return false for root, which is the rule
  // under test.
  sandbox.env().Set("QUILLAR_ROOT_FOLDERS_FROM_ENV", std::nullopt);
  struct Case {
    KnownFolder folder;
    const char* variable;  // what a user's environment says, below the user's home
    std::string expected;
  } cases[] = {
      {KnownFolder::kHome, "HOME", home},
      {KnownFolder::kRoamingAppData, "XDG_CONFIG_HOME", home + "/.config"},
      {KnownFolder::kUserState, "XDG_STATE_HOME", home + "/.local/state"},
      {KnownFolder::kPrograms, "XDG_DATA_HOME", home + "/.local/share/applications"},
      {KnownFolder::kTemp, "TMPDIR", "/tmp"},
      {KnownFolder::kDocuments, "XDG_DOCUMENTS_DIR", ""},
      {KnownFolder::kDesktop, "XDG_DESKTOP_DIR", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    for (const Case& other : cases) {
      // Before each lookup every variable points below the user's folder (HOME at the folder
      // itself), so any value taken from the environment would start with the sandbox root.
      sandbox.env().Set(other.variable, other.folder == KnownFolder::kHome ? user : user + "/" + other.variable);
    }
    const std::string folder = Folder(c.folder);
    EXPECT_FALSE(folder.starts_with(sandbox.root())) << folder;
    // Documents and desktop depend on root's own user-dirs.dirs, so only the sandbox check applies
    // to them.
    if (!c.expected.empty()) {
      EXPECT_EQ(folder, c.expected);
    }
  }
  // The documents and desktop folders come from root's own user-dirs.dirs or below root's home.
  EXPECT_NE(Folder(KnownFolder::kDocuments), "<none>");
  // The test builds' variable brings the sandboxed home back.
  sandbox.env().Set("QUILLAR_ROOT_FOLDERS_FROM_ENV", "1");
  EXPECT_EQ(Folder(KnownFolder::kHome), user);
  // With the switch back, the absolute XDG_DOCUMENTS_DIR from the environment wins before any
  // user-dirs.dirs is read.
  EXPECT_EQ(Folder(KnownFolder::kDocuments), user + "/XDG_DOCUMENTS_DIR");
}

}  // namespace
}  // namespace platform
