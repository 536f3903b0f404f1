// Launch options: the fixed record of how a run behaves, plus the acquisition data carried by
// the setup program's own file name.
//
// This product reads no command-line switches: the record is built during static
// initialisation with the values below and never changes, so the silent, uninstall, package
// and parent-channel flows are never taken. Getters are safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace core {

class LaunchOptions {
 public:
  static const LaunchOptions& Instance();

  std::int32_t GetSilent() const { return silent_; }
  std::int32_t GetMode() const { return mode_; }  // 0 install, 1 uninstall (only with silent)
  std::wstring GetPackagePath() const { return package_path_; }
  std::int32_t GetRunAppAfterSilentInstall() const { return run_app_after_silent_install_; }
  std::int32_t GetWindowVisible() const { return window_visible_; }
  std::int32_t GetCreateShortcuts() const { return create_shortcuts_; }
  std::int32_t GetShowThankYou() const { return show_thank_you_; }
  std::int32_t GetOnlineInstallWay() const { return online_install_way_; }
  std::int32_t GetAddPlanWhenSilent() const { return add_plan_when_silent_; }
  std::int32_t GetOpenParentChannel() const { return open_parent_channel_; }
  std::wstring GetParentChannelName() const { return parent_channel_name_; }
  std::wstring GetSource() const { return source_; }
  std::wstring GetOption() const { return option_; }
  std::wstring GetReserved() const { return reserved_; }
  std::wstring GetSilentInstallDirectory() const { return silent_install_directory_; }

 private:
  LaunchOptions() = default;

  std::int32_t silent_ = 0;
  std::int32_t mode_ = 0;
  std::wstring package_path_;
  std::int32_t run_app_after_silent_install_ = 0;
  std::int32_t window_visible_ = 1;
  std::int32_t create_shortcuts_ = 1;
  std::int32_t show_thank_you_ = 1;
  std::int32_t online_install_way_ = 0;
  std::int32_t add_plan_when_silent_ = 1;
  std::int32_t open_parent_channel_ = 0;
  std::wstring parent_channel_name_;
  std::wstring source_;
  std::wstring option_;
  std::wstring reserved_;
  std::wstring silent_install_directory_;
};

// The setup program's file name without folder and extension (NarrowOem of the name part).
std::string GetSetupFileName();

// Splits "product_option words_number_source words" (already lower-cased): with a numeric
// piece, option and source receive the words before and after it; without one both keep
// their values.
void ParseSetupFileName(const std::string& name, std::string& option, std::string& source);

// The acquisition data of this run: GetSetupFileName lower-cased (ASCII), then parsed. Leaves
// option and source alone when the name is empty.
void ReadAcquisitionData(std::string& option, std::string& source);

// True when the whole text reads as one floating-point number ("12", "1.5", "-3", "1e5").
bool IsNumberToken(const std::string& text);

}  // namespace core
