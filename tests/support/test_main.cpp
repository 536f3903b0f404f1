// The main of every test binary. Before any test runs it gives the process a private home
// folder and machine sandbox under the build tree and the loopback deployment settings, so a
// test that forgets to sandbox itself can neither write into the real home folder or /opt nor
// reach a real host, nor go through the machine's proxy. QUILLAR_SOURCE_DIR and QUILLAR_BIN_DIR tell tests where the tree and the
// built programs are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const std::string source = QUILLAR_TEST_SOURCE_DIR;
  const std::string binary = QUILLAR_TEST_BINARY_DIR;
  const std::string home = binary + "/test-home";
  const std::string machine = binary + "/test-sandbox";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(machine);
  setenv("HOME", home.c_str(), 1);
  setenv("QUILLAR_SANDBOX", machine.c_str(), 1);
  // A test run as root keeps this home too (a release run as root takes root's from the
  // password database).
  setenv("QUILLAR_ROOT_FOLDERS_FROM_ENV", "1", 1);
  setenv("QUILLAR_DEPLOYMENT_FILE", (source + "/tests/loopback-deployment.ini").c_str(), 1);
  setenv("QUILLAR_SOURCE_DIR", source.c_str(), 1);
  setenv("QUILLAR_BIN_DIR", (binary + "/bin").c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR",
                           "XDG_DESKTOP_DIR", "ProgramW6432", "QUILLAR_REGISTRY_DIR", "QUILLAR_LANGID",
                           "QUILLAR_OS_VERSION", "QUILLAR_OS_BITS", "LC_ALL", "LC_MESSAGES"}) {
    unsetenv(name);
  }
  // The machine's proxy is no part of a test: requests go to loopback servers directly unless a
  // test names a proxy of its own. GLib's resolver that always answers "direct" stands in for
  // the desktop's proxy settings.
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                           "NO_PROXY", "HTTP_PROXY"}) {
    unsetenv(name);
  }
  setenv("GIO_USE_PROXY_RESOLVER", "dummy", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
