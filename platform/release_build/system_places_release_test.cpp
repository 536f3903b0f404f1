// Built without the test switches, as a release is: the variables that move a system place for
// tests must not move it here.
#include <gtest/gtest.h>
#include <stdlib.h>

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

}  // namespace
}  // namespace platform
