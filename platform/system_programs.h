// Where the system programs the setup starts with administrator rights or on root's behalf
// (pkexec, env, loginctl) are taken from, and where the X server keeps its sockets: always the
// system's own places, never a lookup on PATH, where another program of the user could have put
// its own.
//
// Test builds only (the build switch QUILLAR_TEST_SWITCHES, set by the checked and
// ThreadSanitizer trees, never by a release): QUILLAR_SYSTEM_BIN_DIR names another folder to
// take the programs from, so tests can put stubs there, and QUILLAR_X11_SOCKET_DIR another
// socket folder. A release build does not read either variable. Any thread.
#pragma once

#include <string>

namespace platform {

// "/usr/bin/<name>" (in a test build "$QUILLAR_SYSTEM_BIN_DIR/<name>" when that is set).
std::string SystemProgram(const std::string& name);

// "/tmp/.X11-unix" (in a test build $QUILLAR_X11_SOCKET_DIR when that is set).
std::string X11SocketFolder();

}  // namespace platform
