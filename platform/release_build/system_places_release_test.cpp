// Built without the test switches, as a release is: the variables that move a system place for
// tests must not move it here.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/known_folders.h"
#include "platform/system_programs.h"

namespace platform {
namespace {

TEST(ReleaseSystemPlaces, TheTestVariablesAreIgnored) {
  ::setenv("QUILLAR_SYSTEM_BIN_DIR", "/home/someone/planted", 1);
  ::setenv("QUILLAR_X11_SOCKET_DIR", "/home/someone/sockets", 1);
  EXPECT_EQ(SystemProgram("pkexec"), "/usr/bin/pkexec");
  EXPECT_EQ(SystemProgram("env"), "/usr/bin/env");
  EXPECT_EQ(X11SocketFolder(), "/tmp/.X11-unix");
  ::unsetenv("QUILLAR_SYSTEM_BIN_DIR");
  ::unsetenv("QUILLAR_X11_SOCKET_DIR");
}

// As root, a release takes the user's folders from the password database, whatever the
// environment and the test builds' variable say.
TEST(ReleaseSystemPlaces, RootFoldersNeverComeFromTheEnvironment) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is root's; run as root to check it";
  const passwd* pw = ::getpwuid(0);
  ASSERT_NE(pw, nullptr);
  std::string home = pw->pw_dir;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  ::setenv("QUILLAR_ROOT_FOLDERS_FROM_ENV", "1", 1);
  ::setenv("HOME", "/home/someone", 1);
  const auto folder = GetKnownFolder(KnownFolder::kHome);
  ASSERT_TRUE(folder.has_value());
  EXPECT_EQ(std::string(folder->begin(), folder->end()), home);
  ::unsetenv("QUILLAR_ROOT_FOLDERS_FROM_ENV");
}

}  // namespace
}  // namespace platform
