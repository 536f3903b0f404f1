#include "platform/environment.h"
#include "platform/system_programs.h"

namespace platform {
namespace {

// A variable that moves a system place: read only by test builds. A release must not let
// whoever starts it choose which pkexec asks for a password or whose X socket counts as root's.
std::optional<std::string> TestPlace(const char* name) {
#ifdef QUILLAR_TEST_SWITCHES
  return GetNonEmptyEnv(name);
#else
  (void)name;
  return std::nullopt;
#endif
}

}  // namespace

std::string SystemProgram(const std::string& name) {
  return TestPlace("QUILLAR_SYSTEM_BIN_DIR").value_or("/usr/bin") + "/" + name;
}

std::string X11SocketFolder() { return TestPlace("QUILLAR_X11_SOCKET_DIR").value_or("/tmp/.X11-unix"); }

}  // namespace platform
