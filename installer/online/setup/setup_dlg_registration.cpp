// SetupDlg: what the setup writes into the registry. The product's uninstall entry (written by
// the setup itself only in the package branch; the full installer writes it in an online
// run), the two saved choices of the options page, and the RunOnce entry that resumes an
// installation after a restart.
#include "core/log.h"
#include "core/product_config_helpers.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/filesystem.h"
#include "util/reg_key.h"
#include "util/registry_helpers.h"

namespace setup {
namespace {

constexpr char kSavedOptionsValue[] = "cfg_flag";
// The sizes the uninstall entry announces, in KiB.
constexpr std::uint32_t kEstimatedSize = 227016;
constexpr std::uint32_t kEstimatedSize2 = 229986;

// The DWORD value of an existing uninstall key; a value of another type counts as absent.
bool ReadUninstallDword(const std::string& key_name, const char* value_name, std::uint32_t& value) {
  util::CMyRegKey key;
  return key.Open(util::HKEY_LOCAL_MACHINE, util::kUninstallRoot + key_name) == platform::ERROR_SUCCESS &&
         key.ReadDwordChecked(value_name, value) == platform::ERROR_SUCCESS;
}

}  // namespace

std::uint32_t SetupDlg::ReadSavedOptions() {
  // The choices are written into the uninstall entry; setups before that wrote them under the
  // settings key name, which still counts when the entry holds none.
  const std::string written_key = UninstallKeyName();
  const std::string settings_key = SettingsKeyName();
  std::string read_key = written_key;
  std::uint32_t value = 0;
  if (ReadUninstallDword(written_key, kSavedOptionsValue, value)) {
    saved_options_ = value;
  } else if (settings_key != written_key && ReadUninstallDword(settings_key, kSavedOptionsValue, value)) {
    saved_options_ = value;
    read_key = settings_key;
  }
  core::LogPrintf("Read Setup Cfg Flag : %d, root(%s), key(%s).\n", static_cast<int>(saved_options_), read_key.c_str(),
                  kSavedOptionsValue);
  return saved_options_;
}

void SetupDlg::RegisterUninstall() {
  const std::string key = UninstallKeyName();
  // Each value on its own: one that cannot be written does not keep the others out.
  const auto text = [&key](const char* name, const std::string& value) { util::SetUninstallText(key, name, value); };
  const auto dword = [&key](const char* name, std::uint32_t value) { util::SetUninstallDword(key, name, value); };

  const std::string version = setup_info_.version();
  const std::string help = setup_info_.help_address();
  const std::string uninstaller =
      "\"" + core::NarrowOem(platform::PathAppend(install_directory_, L"uninstall.exe")) + "\"";

  text("DisplayIcon",
       core::NarrowOem(platform::PathAppend(install_directory_, core::GetExeNameW(core::ShouldInstallX64()))));
  text("Version", version);
  text("DisplayVersion", version);
  text("DisplayName", store_install_
                          ? core::GetDisplayName()
                          : DecorateDisplayName(setup_info_.product_name()) + " (" + setup_info_.build_date() + ")");
  dword("EstimatedSize", kEstimatedSize);
  text("HelpLink", help);
  text("InstallDate", InstallDateFromBuildDate(setup_info_.build_date()));
  text("InstallLocation", core::NarrowOem(install_directory_));
  dword("NoModify", 1);
  dword("NoRepair", 1);
  text("Publisher", core::GetPublisher());
  text("QuietUninstallString", uninstaller + " /SILENT");
  dword("sEstimatedSize2", kEstimatedSize2);
  text("UninstallString", uninstaller);
  text("URLInfoAbout", help);
  text("URLUpdateInfo", help);
  if (!run_options_.silent) {
    dword(kSavedOptionsValue, saved_options_);
    core::LogPrintf("Write Setup Cfg Flag : %d, root(%s), key(%s).\n", static_cast<int>(saved_options_), key.c_str(),
                    kSavedOptionsValue);
  }
}

void QuillarSetupDlg::RegisterUninstall() {
  util::DeleteUninstallKey(core::GetProductName());
  SetupDlg::RegisterUninstall();
}

std::string SetupDlg::RunOnceValueName() {
  std::string name = core::GetProductName();
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  return name + "_Once";
}

bool SetupDlg::AddRunOnce(const std::string& value_name, const std::string& command) {
  const bool written = util::SetRunOnce(value_name, command);
  core::LogPrintf("Add Run Once : Rel = %d, path(%s)", written ? 1 : 0, command.c_str());
  return written;
}

}  // namespace setup
