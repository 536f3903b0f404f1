// What the sample product's integration tests share: a sandbox per test (home, machine folders
// and registry hives of its own), the programs of the build tree run as real processes, and
// the setup's command line for the full installer built as the setup builds it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sandbox.h"

namespace integration {

struct ProgramRun {
  int code = -1;
  std::string output;  // standard output and standard error together
};

// Runs program with arguments and environment changes, waiting for it to end.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::optional<std::string>>>& environment = {});

// The setup's text for the full installer: "/start_mode_online /very_silent /output_progress:"
// NAME, " /desktop" when asked, " /install_path" and the quoted folder, then " /option:" and
// " /source:" + " /app_from:" when given; split into arguments by the platform's rule, as the
// setup's launch does.
std::vector<std::string> SetupCommandLine(const std::string& channel, bool desktop, const std::string& folder,
                                          const std::string& option = {}, const std::string& source = {});

// A channel name of the setup's form (32 upper-case hex digits) of its own for every test
// process, so that tests running side by side never write into each other's channel.
std::string TestChannelName(const std::string& what);

class SampleProductTest : public ::testing::Test {
 protected:
  SampleProductTest();

  // Runs the full installer (a copy of it may be given) with the arguments, unpaced.
  ProgramRun Install(const std::vector<std::string>& arguments, const std::string& installer = {});
  std::string InstallFolder() const { return sandbox_.machine() + "/opt/Corvanta/Quillar"; }
  std::string MenuEntry() const { return sandbox_.machine() + "/usr/share/applications/Quillar.desktop"; }
  std::string DesktopShortcut() const { return sandbox_.home() + "/Desktop/Quillar.desktop"; }
  std::string InstallerPath() const;
  // Files and folders below root (relative paths, sorted); links are listed, not followed.
  static std::vector<std::string> Tree(const std::string& root);

  testing_support::Sandbox sandbox_;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment_;
};

// Values of the uninstall entry "Quillar (x64)" as text (DWORDs in decimal); empty when there
// is no entry.
std::vector<std::pair<std::string, std::string>> UninstallEntryValues();

}  // namespace integration
