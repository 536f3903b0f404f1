// SetupDlg: the installation state and the product information block.
#include "core/launch_options.h"
#include "core/product_config_helpers.h"
#include "core/quillar_product_config.h"
#include "installer/online/setup/setup_dlg.h"

namespace setup {

const char* InstallTypeName(int install_type) {
  switch (install_type) {
    case kInstallTypeOverwrite:
      return "overwrite";
    case kInstallTypeReinstall:
      return "reinstall";
    default:
      return "new";
  }
}

SetupRunOptions SetupRunOptions::FromLaunchOptions() {
  const core::LaunchOptions& options = core::LaunchOptions::Instance();
  SetupRunOptions copy;
  copy.silent = options.GetSilent() != 0;
  copy.show_thank_you = options.GetShowThankYou() != 0;
  copy.add_plan_when_silent = options.GetAddPlanWhenSilent() != 0;
  copy.silent_install_directory = options.GetSilentInstallDirectory();
  copy.mode = options.GetMode();
  copy.package_path = options.GetPackagePath();
  copy.create_shortcuts = options.GetCreateShortcuts() != 0;
  copy.run_app_after_silent_install = options.GetRunAppAfterSilentInstall() != 0;
  copy.source = options.GetSource();
  copy.open_parent_channel = options.GetOpenParentChannel() != 0;
  copy.parent_channel_name = options.GetParentChannelName();
  return copy;
}

void SetupDlg::FillSetupInfo() {
  setup_info_.set_x64(core::ShouldInstallX64());
  setup_info_.set_registry_name(core::GetRegistryName());
  setup_info_.set_product_name(core::GetProductName());
  setup_info_.set_version(core::kDefaultProductVersion);
  setup_info_.set_short_name(core::GetProductName());
  setup_info_.set_notice(core::ProductNotice());
}

std::string SetupDlg::GetUserMail() {
  // Nobody signs in before an installation, so no mail is ever known; the answer is kept so
  // every report of the run carries the same one.
  if (!user_mail_) user_mail_ = std::string();
  return *user_mail_;
}

void SetupDlg::PrepareInstall(const std::wstring& install_directory, const std::wstring& exe_name) {
  (void)install_directory;
  (void)exe_name;
}

}  // namespace setup
