#include "platform/known_folders.h"

#include <gtest/gtest.h>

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
  EXPECT_EQ(Folder(KnownFolder::kDocuments), sandbox.home() + "/Dokumente");
  EXPECT_EQ(Folder(KnownFolder::kDesktop), sandbox.home() + "/Bureau");
}

TEST(KnownFolders, MalformedUserDirsLinesAreSkipped) {
  Sandbox sandbox;
  WriteFileText(sandbox.home() + "/.config/user-dirs.dirs",
                "XDG_DOCUMENTS_DIR=unquoted\nXDG_DOCUMENTS_DIR=\"no closing quote\nXDG_DOCUMENTS_DIR=\"docs\"\n");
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
  EXPECT_EQ(Folder(KnownFolder::kRoamingAppData), sandbox.home() + "/.config");
}

}  // namespace
}  // namespace platform
