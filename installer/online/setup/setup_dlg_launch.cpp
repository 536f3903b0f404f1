// SetupDlg: starting the product's full installer and following it to the end of the run.
//
// The installer is started with administrator rights and hidden (the shell's "runas"), from an
// argument vector that the platform's splitting rule makes of the command-line text, and only
// as the bytes that were verified against the download descriptor's whole-file digest: the
// package is sealed in memory right after the check, so a file replaced in the Downloads
// folder afterwards is never what runs. Its progress arrives through the progress channel,
// read on the window thread by timer 101. When it has ended, the product's main program must
// be in the install folder: otherwise the installation failed, whatever the installer's exit
// code said (an installer that crashed leaves no program behind).
#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <thread>

#include "core/launch_options.h"
#include "core/log.h"
#include "core/product_config_helpers.h"
#include "core/unpack_result.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/run_facts.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/command_line.h"
#include "platform/filesystem.h"
#include "platform/sealed_program.h"
#include "platform/shell.h"
#include "platform/win32_error.h"
#include "telemetry/install_stats.h"
#include "ui/skin_message_box.h"
#include "util/os_queries.h"
#include "xml/ixml_parse.h"

namespace setup {
namespace {

constexpr std::chrono::milliseconds kResultPause{200};

// A switch value from the setup's file name as part of one argument: quoted only when it holds
// a space, a tab or a quote, which would otherwise end the switch or swallow the next one.
std::wstring SwitchValue(const std::string& value) {
  const std::wstring wide = core::WidenAnsi(value);
  return wide.find_first_of(L" \t\"") == std::wstring::npos ? wide : platform::QuoteCommandLineArgument(wide);
}

}  // namespace

std::wstring SetupDlg::InstallerCommandLine(const std::wstring& channel_name) {
  std::wstring line = L"/start_mode_online /very_silent /output_progress:" + channel_name;
  if (DesktopShortcutChosen()) line += L" /desktop";
  // The splitting rule reads backslashes before a quote as escapes: a folder ending in n of
  // them needs 2n so that the closing quote stays a quote and the folder arrives unchanged.
  std::wstring directory = install_directory();
  const std::size_t kept = directory.find_last_not_of(L'\\');
  const std::size_t trailing = directory.size() - (kept == std::wstring::npos ? 0 : kept + 1);
  directory.append(trailing, L'\\');
  line += L" /install_path\"" + directory + L"\"";

  std::string option;
  std::string source;
  if (std::string name = OwnFileNameForAcquisition(); !name.empty()) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    core::ParseSetupFileName(name, option, source);
  }
  option_ = option;
  source_ = source;
  core::LogPrintf("Option: %s.\n", option_.c_str());
  core::LogPrintf("Source: %s.\n", source_.c_str());
  if (!option_.empty()) line += L" /option:" + SwitchValue(option_);
  if (!source_.empty()) line += L" /source:" + SwitchValue(source_) + L" /app_from:" + SwitchValue(source_);
  return line;
}

void SetupDlg::LaunchInstaller() {
  const bool legacy = HasLegacyInstall();
  const bool new_install = IsNewInstall(install_directory());
  const std::wstring channel_name = InstallerChannelName();
  const bool channel_created = CreateProgressChannel(channel_name);
  const std::wstring command_line = InstallerCommandLine(channel_name);

  auto launch_failed = [&](const char* why) {
    UpdateCtrlStatus(2);
    e_install_.store(2);
    core::LogPrintf("Install File FAILED error code = %0X, last error = %d.\n", 0u, core::GetUnpackResult());
    if (why != nullptr) core::LogPrintf("Install File FAILED: %s\n", why);
    // The finish page must not offer the finished look for an installer that never ran.
    OnInstallProgress(2, 0);
    if (channel_created) CloseProgressChannel();
    UpdateCtrlStatus(2);
    ReportInstallEnd(false, core::GetUnpackResult(), core::GetUnpackResultName(), false);
  };

  // Only the verified bytes run: the package is copied into a sealed memory file and checked
  // against the descriptor's whole-file digest.
  const std::string package = core::NarrowOem(package_path_);
  std::string why_not = "the download descriptor has no whole-file digest";
  std::shared_ptr<const platform::SealedProgram> sealed;
  if (const std::string md5 = ExpectedPackageMd5(); !md5.empty()) {
    sealed = platform::SealedProgram::Seal(package, md5, &why_not);
  }
  if (!sealed) {
    const std::string why = package + " is not the verified download: " + why_not;
    launch_failed(why.c_str());
    return;
  }
  // The verified download stays a program the user can start again from the Downloads folder
  // (never through a link put in its place: the folder may be another user's).
  platform::MakeExecutableForReaders(package_path_);

  platform::ShellExecuteRequest request;
  request.verb = L"runas";
  request.file = package_path_;
  request.parameters = platform::SplitCommandLineArguments(command_line);
  request.show = platform::SW_HIDE;
  request.keep_process = true;
  request.sealed_program = sealed;
  core::LogPrintf("Install File: %s %s\n", package.c_str(), core::NarrowOem(command_line).c_str());

  platform::ShellExecuteResult shell;
  for (;;) {
    // The question may have opened since the download ended (or while the elevation was being
    // explained): the installer starts, and starts again, only once it is answered.
    WaitWhileCloseQuestionOpen();
    if (closing_.load()) {
      // The close was confirmed (perhaps while the elevation was being explained): the
      // installer is not started any more.
      core::LogPrintf("Install File: not started, the window is closing.\n");
      if (channel_created) CloseProgressChannel();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(controller_mutex_);
      if (stats_) stats_->OnInstallBegin();
    }
    uac_recorded_.store(true);
    shell = platform::ShellExecute(request);
    uac_shown_.store(true);
    if (shell.started()) {
      uac_continued_.store(true);
      break;
    }
    if (shell.error != platform::ERROR_CANCELLED) {
      launch_failed(shell.detail.empty() ? nullptr : shell.detail.c_str());
      return;
    }
    // The user dismissed the elevation prompt: explain and offer to ask again.
    uac_dialog_shown_.store(true);
    uac_continued_.store(false);
    if (AskAfterRefusedElevation() == ui::kResultButton1) {
      uac_dialog_continued_.store(true);
      continue;
    }
    uac_dialog_continued_.store(false);
    installer_run_ok_.store(false);
    UpdateCtrlStatus(2);
    e_install_.store(2);
    SetPackagePath(std::wstring());
    if (channel_created) CloseProgressChannel();
    CloseByButton();
    return;
  }

  std::optional<int> exit_code;
  if (shell.instance > 32 && shell.process) {
    if (window_ != nullptr) platform::SetTimer(window_, kInstallerProgressTimer, kInstallerProgressPeriodMs);
    waiting_for_installer_.store(true);
    exit_code = shell.process->Wait();
    waiting_for_installer_.store(false);
    if (window_ != nullptr) platform::KillTimer(window_, kInstallerProgressTimer);
    shell.process.reset();
  }
  FinishAfterInstaller(new_install, legacy, exit_code, channel_created);
}

void SetupDlg::FinishAfterInstaller(bool new_install, bool legacy, std::optional<int> exit_code, bool channel_created) {
  const int code = exit_code.value_or(-1);
  if (code != 0) core::LogPrintf("Installer exit code %d.\n", code);

  const std::wstring main_program =
      platform::PathAppend(install_directory(), core::GetExeNameW(core::ShouldInstallX64()));
  const bool installed = platform::FileExists(main_program);
  if (!installed) {
    core::LogPrintf("Install FAILED: %s is missing after the installer ended (exit code %d).\n",
                    core::NarrowOem(main_program).c_str(), code);
  }
  if (closing_.load()) {
    // The installer ended after the user closed the window: whatever it did, nothing more is
    // shown, opened or started for a run the user left (its result still goes to the record).
    core::LogPrintf("Installer ended after the window closed: no box, no thank-you page, no start.\n");
    installer_run_ok_.store(installed);
    if (installed) {
      ReportInstallEnd(true, core::GetUnpackResult(), core::GetUnpackResultName(), false);
    } else {
      ReportInstallEnd(false, code, "InstallerFailed", false);
    }
    if (channel_created) CloseProgressChannel();
    return;
  }
  if (!installed) {
    // The installer ended without installing the product: a failed installation, whatever
    // its exit code says. No thank-you page and no start of a program that is not there.
    installer_run_ok_.store(false);
    thank_you_shown_.store(false);
    GetRunFacts().auto_run_app.store(false);
    OnInstallProgress(2, 0);
    ReportInstallEnd(false, code, "InstallerFailed", false);
    if (channel_created) CloseProgressChannel();
    phase_.store(3);
    e_install_.store(2);
    UpdateCtrlStatus(2);
    return;
  }

  // The thank-you decision uses what was installed before the installer ran.
  const bool thank_you = ShowFinishWebPage(new_install, legacy);
  thank_you_shown_.store(thank_you);
  installer_run_ok_.store(true);
  ReportInstallEnd(true, core::GetUnpackResult(), core::GetUnpackResultName(), thank_you);
  OnInstallProgress(1, 100);
  if (channel_created) CloseProgressChannel();
  phase_.store(3);
  e_install_.store(2);
  for (int i = 0; i < 3; ++i) UpdateCtrlStatus(2);

  if (StartApplicationChosen()) {
    GetRunFacts().auto_run_app.store(true);
    RunApp(L" --installmode --runapp");
    CloseByButton();
  } else {
    GetRunFacts().auto_run_app.store(false);
  }
}

void SetupDlg::ReportInstallEnd(bool success, std::int32_t code, const std::string& name, bool thank_you) {
  std::shared_ptr<telemetry::InstallStats> statistics;
  {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    statistics = stats_;
  }
  if (!statistics) return;
  telemetry::InstallResult result;
  result.success = success;
  result.code = code;
  result.error_text = name;
  result.thank_you_shown = thank_you;
  statistics->OnInstallEnd(result);
}

bool SetupDlg::CreateProgressChannel(const std::wstring& name) {
  return progress_channel_.Create(core::NarrowOem(name));
}

void SetupDlg::CloseProgressChannel() { progress_channel_.Close(); }

std::string SetupDlg::ReadProgressChannel() const { return progress_channel_.Read(); }

void SetupDlg::PollInstallerProgress() {
  if (const std::optional<std::int32_t> value = ParseProgressText(ReadProgressChannel())) {
    OnInstallProgress(3, *value);
  }
}

int SetupDlg::OnInstallProgress(int code, int value, int /*unused*/) {
  switch (code) {
    case 0:
      install_progress_.store(0);
      break;
    case 1:
      install_progress_.store(1000);
      install_result_flag_.store(1);
      std::this_thread::sleep_for(kResultPause);
      break;
    case 2:
      platform::MessageBox(window_, L"Install Failed!", L"ERROR", platform::MB_OK);
      install_result_flag_.store(0);
      std::this_thread::sleep_for(kResultPause);
      break;
    case 3:
      if (static_cast<unsigned>(value) <= 1000u) install_progress_.store(value);
      break;
    case 100: {
      const long long scaled = static_cast<long long>(value) * 10;
      install_progress_.store(scaled < 0 ? 0 : static_cast<int>(std::min<long long>(scaled, INT_MAX)));
      break;
    }
    default:
      break;
  }
  if (parent_channel_.IsOpen()) parent_channel_.Write("pos:" + std::to_string(install_progress_.load()));
  return 1;
}

bool SetupDlg::OpenParentChannel(const std::wstring& name, int* error) {
  const std::string narrow = core::NarrowOem(name);
  core::LogPrintf("Create Shared Memory fail! -- %s \n", narrow.c_str());
  int failure = 0;
  if (error != nullptr) *error = 0;
  if (parent_channel_.IsOpen()) return false;
  bool map_failed = false;
  if (!parent_channel_.Open(narrow, &failure, &map_failed)) {
    if (error != nullptr) *error = failure;
    if (map_failed) {
      core::LogPrintf("Create Shared Memory fail! ---2 %d \n", failure);
    } else {
      core::LogPrintf("Create Shared Memory fail! ---1 %d \n", failure);
    }
    return false;
  }
  return true;
}

void SetupDlg::ConnectParentChannel() {
  if (!run_options_.open_parent_channel) return;
  int error = 0;
  if (OpenParentChannel(run_options_.parent_channel_name, &error)) {
    core::LogPrintf("Create Shared Memory success!\n");
  } else {
    core::LogPrintf("Create Shared Memory fail! %d \n", error);
  }
}

void SetupDlg::CloseByButton() { CloseWithReason("botton"); }

void SetupDlg::FillElevationFacts(telemetry::FinishInfo& finish) const {
  finish.uac_recorded = uac_recorded_.load();
  finish.uac_dialog_continued = uac_dialog_continued_.load();
  finish.uac_continued = uac_continued_.load();
  finish.uac_shown = uac_shown_.load();
  finish.uac_dialog_shown = uac_dialog_shown_.load();
}

std::string SetupDlg::ExpectedPackageMd5() {
  // The descriptor the download phase fed the engine, read by the same XML access.
  const int descriptor_id = setup_info_.x64() ? kDescriptor64 : kDescriptor32;
  std::string descriptor;
  std::shared_ptr<xml::IXMLParse> document;
  if (!util::LoadResourceText(descriptor_id, "XML", descriptor) || xml::CreateXMLParse(document) != core::S_OK ||
      !document->LoadFromText(descriptor.data(), descriptor.size())) {
    return {};
  }
  std::string digest;
  if (!document->ReadString("download.hash.item_0.value", digest)) return {};
  return digest;
}

std::wstring SetupDlg::InstallerChannelName() {
  return core::WidenAnsi(NewProgressChannelName(core::GetProductName()));
}

std::string SetupDlg::OwnFileNameForAcquisition() { return core::GetSetupFileName(); }

int SetupDlg::AskAfterRefusedElevation() {
  const std::wstring text = std::wstring(i18n::GetText(i18n::kStrElevationApprove)) + L"\n" +
                            i18n::GetText(i18n::kStrElevationSafe) + L"\n\n" +
                            i18n::GetText(i18n::kStrElevationContinue);
  return ui::ShowSkinQuestionSized(window_, core::GetProductNameW(), text, i18n::GetText(i18n::kStrContinue),
                                   i18n::GetText(i18n::kStrAbort), 600, 260);
}

bool SetupDlg::StartApplicationChosen() const {
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  if (start_after_box_ != nullptr) return start_after_box_->GetCheck() != 0;
  // Without the box, the product's default choice stands.
  return (core::GetProductConfig().GetOptionDefaults() & 1u) != 0;
}

bool SetupDlg::DesktopShortcutChosen() const {
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  if (desktop_box_ != nullptr) return desktop_box_->GetCheck() != 0;
  return (saved_options_ & 1u) != 0;
}

}  // namespace setup
