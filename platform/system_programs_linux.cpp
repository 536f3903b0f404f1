#include "platform/environment.h"
#include "platform/system_programs.h"

namespace platform {

std::string SystemProgram(const std::string& name) {
  return GetNonEmptyEnv("QUILLAR_SYSTEM_BIN_DIR").value_or("/usr/bin") + "/" + name;
}

}  // namespace platform
