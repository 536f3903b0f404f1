#include "fuzz/fuzz_environment.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fuzz {
namespace {

std::string& Scratch() {
  static std::string folder;
  return folder;
}

std::string& SandboxRoot() {
  static std::string folder;
  return folder;
}

// A process that ends normally leaves nothing behind; one that crashed keeps its folder for a
// look at what the input wrote.
void RemoveSandbox() {
  std::error_code ignored;
  std::filesystem::remove_all(SandboxRoot(), ignored);
}

}  // namespace

const std::string& ScratchFolder() { return Scratch(); }

std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size, std::size_t count) {
  static constexpr std::string_view kSeparator = "\n--\n";
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (parts.size() + 1 < count) {
    const std::size_t at = text.find(kSeparator, start);
    if (at == std::string_view::npos) break;
    parts.emplace_back(text.substr(start, at - start));
    start = at + kSeparator.size();
  }
  parts.emplace_back(text.substr(start));
  parts.resize(count);
  return parts;
}

}  // namespace fuzz

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // One folder per process: several fuzzers of the same target may run at once.
  const std::string root =
      std::string(QUILLAR_FUZZ_BINARY_DIR) + "/fuzz-sandbox/" + std::to_string(static_cast<long>(getpid()));
  const std::string home = root + "/home";
  const std::string machine = root + "/machine";
  fuzz::Scratch() = root + "/scratch";
  std::filesystem::remove_all(root);
  for (const std::string& folder : {home, machine, fuzz::Scratch()}) std::filesystem::create_directories(folder);
  fuzz::SandboxRoot() = root;
  std::atexit(fuzz::RemoveSandbox);
  setenv("HOME", home.c_str(), 1);
  setenv("TMPDIR", fuzz::Scratch().c_str(), 1);
  setenv("QUILLAR_SANDBOX", machine.c_str(), 1);
  setenv("QUILLAR_ROOT_FOLDERS_FROM_ENV", "1", 1);  // keep this home when fuzzing as root
  setenv("QUILLAR_DEPLOYMENT_FILE", (std::string(QUILLAR_FUZZ_SOURCE_DIR) + "/tests/loopback-deployment.ini").c_str(),
         1);
  for (const char* name :
       {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR", "ProgramW6432",
        "QUILLAR_REGISTRY_DIR", "QUILLAR_LANGID", "QUILLAR_OS_VERSION", "QUILLAR_OS_BITS", "LC_ALL", "LC_MESSAGES"}) {
    unsetenv(name);
  }
  setenv("LANG", "en_US.UTF-8", 1);
  return 0;
}
