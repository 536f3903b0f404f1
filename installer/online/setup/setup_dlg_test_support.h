// Test helpers of the setup window's installation state: a setup window object whose state
// the tests set directly, a sandbox of its own for the registry and the folders, and the
// registry fixtures the tests write.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "installer/online/setup/setup_dlg.h"
#include "tests/support/sandbox.h"
#include "util/reg_key.h"
#include "util/registry_helpers.h"

namespace setup::testing_setup {

// Quillar's setup window with its installation state open to the test.
class TestSetupDlg : public QuillarSetupDlg {
 public:
  using SetupDlg::app_from_;
  using SetupDlg::id_text_;
  using SetupDlg::install_directory_;
  using SetupDlg::online_;
  using SetupDlg::option_;
  using SetupDlg::package_path_;
  using SetupDlg::run_options_;
  using SetupDlg::saved_options_;
  using SetupDlg::setup_info_;
  using SetupDlg::source_;
  using SetupDlg::store_install_;
  using SetupDlg::version_;
};

// A fresh sandbox (home, machine places, registry) for every test, on a 64-bit system.
class SetupDlgTest : public ::testing::Test {
 protected:
  SetupDlgTest() {
    sandbox_.env().Set("QUILLAR_OS_BITS", "64");
    dlg_.FillSetupInfo();
  }

  std::string ProgramFiles() const { return sandbox_.machine() + "/opt"; }
  std::string AppData() const { return sandbox_.home() + "/.config"; }

  static void WriteText(const std::string& key_path, const std::string& name, const std::string& text) {
    util::CMyRegKey key;
    ASSERT_EQ(key.Open(util::HKEY_LOCAL_MACHINE, key_path, true), platform::ERROR_SUCCESS) << key_path;
    ASSERT_EQ(key.WriteString(name, text), platform::ERROR_SUCCESS);
  }
  static void WriteDword(const std::string& key_path, const std::string& name, std::uint32_t value) {
    util::CMyRegKey key;
    ASSERT_EQ(key.Open(util::HKEY_LOCAL_MACHINE, key_path, true), platform::ERROR_SUCCESS) << key_path;
    ASSERT_EQ(key.WriteDword(name, value), platform::ERROR_SUCCESS);
  }
  static bool KeyExists(const std::string& key_path) {
    util::CMyRegKey key;
    return key.Open(util::HKEY_LOCAL_MACHINE, key_path) == platform::ERROR_SUCCESS;
  }

  testing_support::Sandbox sandbox_;
  TestSetupDlg dlg_;
};

inline const std::string kUninstall = util::kUninstallRoot;
inline const std::string kUninstall32 = util::kUninstallRoot32;

// The system's narrow and wide texts, for paths and names the tests compare.
inline std::wstring W(const std::string& text) { return core::WidenAnsi(text); }
inline std::string N(const std::wstring& text) { return core::NarrowOem(text); }

// The names in folder, sorted (none when it cannot be listed).
inline std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace setup::testing_setup
