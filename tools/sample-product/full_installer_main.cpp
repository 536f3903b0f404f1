// quillar-full-installer: the sample product's full installer (full_installer.h).
#include <string>
#include <vector>

#include "tools/sample-product/full_installer.h"
#include "tools/sample-product/install_log.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string error;
  auto options = sample_product::ParseInstallerArguments(arguments, &error);
  if (!options) {
    sample_product::InstallLog log;
    log.Line("ERROR: bad command line: " + error);
    return sample_product::kBadCommandLine;
  }
  // The payload is read from the running program's own file, never from argv[0]: the setup
  // may start a sealed copy that has no path of its own.
  sample_product::FullInstaller installer(*options, "/proc/self/exe", sample_product::InstallSeconds());
  return installer.Run();
}
