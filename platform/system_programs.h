// Where the system programs the setup starts with administrator rights or on root's behalf
// (pkexec, env, loginctl) are taken from: always an absolute path in the system's program
// folder, never a lookup on PATH, where another program of the user could have put its own.
//
// QUILLAR_SYSTEM_BIN_DIR (tests only) names another folder to take them from, so tests can
// put stubs there. Any thread.
#pragma once

#include <string>

namespace platform {

// "/usr/bin/<name>", or "$QUILLAR_SYSTEM_BIN_DIR/<name>" when that variable is set.
std::string SystemProgram(const std::string& name);

}  // namespace platform
