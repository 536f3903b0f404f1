// SetupDlg: what is already on the machine. Where an earlier installation lives (to propose
// the same folder), whether this run is a first installation (only those open the thank-you
// page) and how the statistics classify the run.
#include <vector>

#include "core/log.h"
#include "core/product_config_helpers.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/environment.h"
#include "platform/filesystem.h"
#include "util/os_queries.h"
#include "util/reg_key.h"
#include "util/registry_helpers.h"

namespace setup {
namespace {

constexpr char kX64Suffix[] = " (x64)";

// The product's folder below a known folder (roaming application data, Documents); empty when
// the known folder cannot be had.
std::wstring ProductFolderBelow(bool (*known_folder)(std::wstring&)) {
  std::wstring base;
  if (!known_folder(base) || base.empty()) return L"";
  return platform::PathAppend(base, core::GetProductFolderW());
}

bool HasEntries(const std::wstring& folder) {
  if (folder.empty()) return false;
  const auto entries = platform::ListDirectory(folder);
  return entries && !entries->empty();
}

// The Documents folder of the product holds anything beyond the install log every setup run
// writes (exactly "Log" holding exactly "install.log").
bool HoldsMoreThanTheInstallLog(const std::wstring& folder) {
  if (folder.empty()) return false;
  const auto entries = platform::ListDirectory(folder);
  if (!entries) return false;
  if (entries->size() != 1 || (*entries)[0].name != L"Log" || !(*entries)[0].is_directory) return !entries->empty();
  const auto logs = platform::ListDirectory(platform::PathAppend(folder, L"Log"));
  return !(logs && logs->size() == 1 && (*logs)[0].name == L"install.log");
}

// A non-empty string value of an existing key.
bool ReadNonEmptyText(const std::string& key_path, std::uint32_t access, const char* name) {
  util::CMyRegKey key;
  std::string text;
  return key.OpenEx(util::HKEY_LOCAL_MACHINE, key_path, access) == platform::ERROR_SUCCESS &&
         key.ReadString(name, text) == platform::ERROR_SUCCESS && !text.empty();
}

}  // namespace

bool LegacyInstallExists(const std::string& legacy_name) {
  if (legacy_name.empty()) return false;
  std::string location;
  for (const std::string& name : {legacy_name, legacy_name + "(x64)", legacy_name + kX64Suffix}) {
    if (util::GetInstallLocation(name, location)) return true;
  }
  return false;
}

std::string SetupDlg::DecorateKeyName(const std::string& name) {
  if (core::GetArchitectureKind() == 2 && core::ShouldInstallX64()) return name + kX64Suffix;
  return name;
}

std::string SetupDlg::DecorateDisplayName(const std::string& name) {
  if (core::GetArchitectureKind() == 2 && core::ShouldInstallX64()) return name + kX64Suffix;
  return name;
}

std::string SetupDlg::GetSetupProductName() { return setup_info_.product_name(); }

std::string SetupDlg::UninstallKeyName() {
  std::string name = core::GetUninstallName();
  if (name.empty()) return DecorateKeyName(GetSetupProductName());
  if (core::ShouldInstallX64()) name += kX64Suffix;
  return name;
}

std::string SetupDlg::SettingsKeyName() { return DecorateKeyName(setup_info_.registry_name()); }

std::string SetupDlg::FindOldInstallPath() {
  std::string location;
  if (util::GetInstallLocation(UninstallKeyName(), location)) {
    core::LogPrintf("Find install path: (%s)\n", location.c_str());
    return location;
  }
  core::LogPrintf("Don't find install path for old version.\n");
  return "";
}

std::string SetupDlg::GetDefaultInstallDir() {
  const std::wstring folder =
      store_install_ ? core::GetDisplayNameW() : platform::PathAppend(core::GetBrandNameW(), core::GetRegistryNameW());
  std::wstring base;
  if (core::ShouldInstallX64() && util::Is64BitOs()) {
    if (const auto native = platform::GetNonEmptyEnv("ProgramW6432")) {
      base = core::WidenAnsi(*native);
    } else {
      util::GetProgramFilesPath(base, L"", false, true);
    }
  } else {
    util::GetProgramFilesPath(base, L"", false, false);
  }
  return core::NarrowOem(platform::PathAppend(base, folder));
}

std::wstring SetupDlg::FirstInstallDirectory() {
  if (run_options_.silent && !run_options_.silent_install_directory.empty()) {
    return run_options_.silent_install_directory;
  }
  if (const std::string old = FindOldInstallPath(); !old.empty()) return core::WidenAnsi(old);
  return core::WidenAnsi(GetDefaultInstallDir());
}

bool SetupDlg::IsNewInstall(const std::wstring& install_directory) {
  // An empty folder would make the file name relative to whatever folder we run in.
  const bool has_uninstaller =
      !install_directory.empty() && platform::FileExists(util::PathJoin(install_directory, L"uninstall.exe"));
  core::LogPrintf("Begin IsNewInstall : bHasOldVersion (%d)\n", has_uninstaller ? 1 : 0);
  bool has_old = has_uninstaller;
  if (!has_old) {
    const std::string old = FindOldInstallPath();
    has_old = !old.empty() && platform::PathExists(core::WidenAnsi(old));
  }
  if (has_old) {
    core::LogPrintf("IsNewInstall : bHasOldVersion(%d).\n", has_uninstaller ? 1 : 0);
    return false;
  }
  const std::wstring appdata = ProductFolderBelow(util::GetAppDataPath);
  if (!appdata.empty() && platform::DirectoryExists(appdata)) {
    core::LogPrintf("IsNewInstall : appdata folder\n");
    return false;
  }
  return true;
}

bool SetupDlg::HasLegacyInstall() { return LegacyInstallExists(core::GetLegacyUninstallName()); }

bool SetupDlg::HasInstallPathKey() {
  // The registry has one view here, so the second look goes to the WOW6432Node key itself,
  // where a 32-bit installer's value lands, as the uninstall entry's lookup does.
  const std::string product_key = core::GetBrandName() + "\\" + DecorateDisplayName(core::GetProductName());
  if (ReadNonEmptyText("Software\\" + product_key, util::KEY_READ, "InstallPath")) {
    core::LogPrintf("IsNewInstall : InstallPath false\n");
    return true;
  }
  if (ReadNonEmptyText("Software\\WOW6432Node\\" + product_key, util::KEY_READ | util::KEY_WOW64_64KEY,
                       "InstallPath")) {
    core::LogPrintf("IsNewInstall : WOW6432Node InstallPath false\n");
    return true;
  }
  return false;
}

int SetupDlg::DetectInstallType() {
  const std::string product = core::GetProductName();
  std::string old_location;
  if (!util::GetInstallLocation(product + kX64Suffix, old_location)) util::GetInstallLocation(product, old_location);
  const bool appdata_used = HasEntries(ProductFolderBelow(util::GetAppDataPath));
  const bool documents_used = HoldsMoreThanTheInstallLog(ProductFolderBelow(util::GetDocumentsPath));
  if (!old_location.empty() || appdata_used) return kInstallTypeOverwrite;
  if (documents_used) return kInstallTypeReinstall;
  return kInstallTypeNew;
}

}  // namespace setup
