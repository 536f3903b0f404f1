/*
 * Helpers for the product's integration tests: RunProgram starts a program with captured output
 * and environment changes and returns its exit code with that output. SetupCommandLine builds the
 * setup's switches as one wide command line and splits it back into arguments, and TestChannelName
 * hashes the process id and a word into a channel name. SampleProductTest holds the environment
 * changes every product program gets. Tree lists a folder, and UninstallEntryValues reads the
 * product's uninstall key back as name and text pairs in enumeration order.
 */
#include "tests/integration/sample-product/sample_product_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/child_process.h"
#include "platform/codepage.h"
#include "platform/command_line.h"
#include "util/md5.h"
#include "util/reg_key.h"
#include "util/registry_helpers.h"

namespace integration {

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::optional<std::string>>>& environment) {
  platform::ChildProcessOptions options;
  options.argv = {program};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  options.capture_output = true;
  options.environment_changes = environment;
  ProgramRun run;
  int error = 0;
  const auto code = platform::RunAndCapture(options, &run.output, &error);
  // A program that cannot start fails the test and reports the code -1.
  EXPECT_TRUE(code.has_value()) << "cannot start " << program << ": " << error;
  run.code = code.value_or(-1);
  return run;
}

std::vector<std::string> SetupCommandLine(const std::string& channel, bool desktop, const std::string& folder,
                                          const std::string& option, const std::string& source) {
  const auto wide = [](const std::string& text) { return platform::NarrowToWide(text, platform::CodePage::kAnsi); };
  std::wstring text = L"/start_mode_online /very_silent /output_progress:" + wide(channel);
  if (desktop) text += L" /desktop";
  // The folder is quoted, so a path with spaces stays one argument after the split below.
  text += L" /install_path\"" + wide(folder) + L"\"";
  if (!option.empty()) text += L" /option:" + wide(option);
  if (!source.empty()) text += L" /source:" + wide(source) + L" /app_from:" + wide(source);
  std::vector<std::string> arguments;
  // Splitting the built text gives the arguments the setup would get from that same command line.
  for (const auto& argument : platform::SplitCommandLineArguments(text)) {
    arguments.push_back(platform::WideToNarrow(argument, platform::CodePage::kAnsi));
  }
  return arguments;
}

std::string TestChannelName(const std::string& what) {
  // The process id keeps names apart between test processes running at once; the word keeps them
  // apart within one.
  return util::Md5Hex("Quillar " + std::to_string(getpid()) + " " + what);
}

SampleProductTest::SampleProductTest() {
  // Installs take no waiting time, and with no display variables the programs cannot show any
  // window.
  environment_ = {
      {"QUILLAR_SAMPLE_INSTALL_SECONDS", "0"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
}

std::string SampleProductTest::InstallerPath() const {
  return std::string(std::getenv("QUILLAR_BIN_DIR")) + "/quillar-full-installer";
}

ProgramRun SampleProductTest::Install(const std::vector<std::string>& arguments, const std::string& installer) {
  return RunProgram(installer.empty() ? InstallerPath() : installer, arguments, environment_);
}

std::vector<std::string> SampleProductTest::Tree(const std::string& root) {
  std::vector<std::string> names;
  std::error_code error;
  // Errors end the walk without throwing, so a missing root gives an empty list.
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Paths are relative to the root, so nested entries appear as "sub/file".
    names.push_back(std::filesystem::relative(it->path(), root).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::pair<std::string, std::string>> UninstallEntryValues() {
  util::CMyRegKey key;
  std::vector<std::pair<std::string, std::string>> values;
  // A missing key gives an empty list, which the failure cases expect.
  if (key.OpenEx(util::HKEY_LOCAL_MACHINE, std::string(util::kUninstallRoot) + "Quillar (x64)", util::KEY_READ) != 0) {
    return values;
  }
  std::string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; key.EnumValue(i, name, &type, &data) == 0; ++i) {
    if (type == util::REG_DWORD && data.size() == 4) {
      // DWORD data is little-endian, e.g. bytes 01 04 00 00 give 1025.
      const std::uint32_t value =
          data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
      values.emplace_back(name, std::to_string(value));
    } else {
      std::string text(data.begin(), data.end());
      // Strings are stored with a terminating NUL; one is dropped so values compare as plain text.
      if (!text.empty() && text.back() == '\0') text.pop_back();
      values.emplace_back(name, text);
    }
  }
  return values;
}

}  // namespace integration
