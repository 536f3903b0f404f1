// SetupDlg: the finish actions. The thank-you page of a first installation, starting the
// installed application for the desktop user, and the product's own post-install step of the
// package branch.
//
// Every program is started from an argument vector: the command-line texts built here are
// split by the Windows rules (platform/command_line.h) and never reach a shell. The run's
// acquisition data comes from the setup's file name, so each of its values is quoted into the
// text and stays one argument whatever characters it holds.
#include <cwchar>
#include <vector>

#include "core/log.h"
#include "core/product_config_helpers.h"
#include "installer/online/setup/elevated_launch.h"
#include "installer/online/setup/run_facts.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/command_line.h"
#include "platform/filesystem.h"
#include "telemetry/base64.h"
#include "util/process_utils.h"

namespace setup {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string WithoutDots(std::string text) {
  std::erase(text, '.');
  return text;
}

// An acquisition value as one command-line argument (unchanged when it needs no quotes).
std::wstring Quoted(const std::string& value) { return platform::QuoteCommandLineArgument(core::WidenAnsi(value)); }

}  // namespace

std::string SetupDlg::AppendClientQuery(const std::string& url) {
  std::string block = "client_m=" + UrlEncode(telemetry::EncodeBase64(thank_you_services_.machine_id()));
  if (const std::string token = thank_you_services_.token_id(); !token.empty()) block += "&client_t=" + token;
  return InsertQueryBlock(url, block);
}

std::string SetupDlg::AppendCampaignQuery(const std::string& url, bool popup, int kind, const std::string& extra) {
  std::string result = url;
  if (result.find('?') == std::string::npos) result += "?";
  const std::string brand = Lower(core::GetBrandName());
  const std::string product = Lower(core::GetProductKey());
  std::string block = "c_bm=" + brand;
  block += "&c_app=" + product;
  block += core::ShouldInstallX64() ? "&c_sys=x64" : "&c_sys=x86";
  block += popup ? "&c_dt=popup" : "&c_dt=click";
  block += online_ != 0 ? "&c_wh=install" : "&c_wh=uninstall";
  if (url.find("&c_ad=") == std::string::npos) {
    block += "&c_ad=" + brand + "_" + product;
    switch (kind) {
      case 1:
        block += "_thankyou";
        break;
      case 2:
        block += "_intsall_old";  // the campaign name the web site expects, spelling included
        break;
      case 3:
        block += "_" + extra;
        break;
      default:
        break;
    }
  }
  block += "&c_ver=" + WithoutDots(setup_info_.version());
  return InsertQueryBlock(result, block);
}

std::string SetupDlg::AppendAppFromQuery(const std::string& url) {
  if (app_from_.empty()) return url;
  return InsertQueryBlock(url, "c_app_from=" + app_from_);
}

bool SetupDlg::ShowFinishWebPage(bool new_install, bool legacy) {
  if (!run_options_.show_thank_you) return false;
  core::LogPrintf("ShowFinishWebPage bNewFlag(%d)", new_install ? 1 : 0);
  // Reinstallations and upgrades open no page.
  if (!new_install) return false;

  const bool x64 = core::ShouldInstallX64();
  core::IProductConfig& config = core::GetProductConfig();
  std::string url = legacy ? (x64 ? config.GetThankYouOverLegacyUrlX64() : config.GetThankYouOverLegacyUrlX86())
                           : (x64 ? config.GetThankYouUrlX64() : config.GetThankYouUrlX86());
  url += setup_info_.version();
  core::LogPrintf("ShowFinishWebPage : bNewFlag.\n");

  url = AppendClientQuery(url);
  url = AppendCampaignQuery(url, true, legacy ? 2 : 1, "");
  url = AppendAppFromQuery(url);
  // The log travels to the maker with failed runs: the user's token stays out of it.
  core::LogPrintf("thankyou url: %s\n", UrlForLog(url).c_str());

  // The shell hands the page to the browser and may take seconds doing it (xdg-open waits for
  // a browser that starts in the foreground): the page opens on a thread of its own, so the
  // install thread goes on at once (the application starts as soon as the installer is done).
  // Its answer is logged and kept for the result report when it arrives.
  thank_you_page_pending_.store(true);
  StartControllerThread([this, address = core::WidenAnsi(url)] {
    const int result = static_cast<int>(thank_you_services_.open(address));
    GetRunFacts().shell_execute_return.store(result);
    core::LogPrintf("ShellExecute return : %d\n", result);
    thank_you_page_pending_.store(false);
  });
  return true;
}

void SetupDlg::RunApp(const std::wstring& extra_arguments) {
  std::wstring args = extra_arguments;
  if (!option_.empty()) {
    const std::wstring option = Quoted(option_);
    args += L" --option " + option + L" /uimodule=" + option + L" --module=" + option + L" --ui-module=" + option;
  }
  if (!source_.empty()) {
    const std::wstring source = Quoted(source_);
    args += L" --installsource " + source + L" /source=" + source + L" --source=" + source + L" --app_from=" + source;
  }
  const std::wstring exe = platform::PathAppend(install_directory_, core::GetExeNameW(core::ShouldInstallX64()));

  std::wstring file = exe;
  std::vector<std::wstring> parameters;
  if (util::IsUserAdmin()) {
    // An administrator hands the whole line, program first, to the process it creates.
    std::vector<std::wstring> argv = platform::CommandLineToArgv(L"\"" + exe + L"\" " + args);
    file = argv.front();
    parameters.assign(argv.begin() + 1, argv.end());
  } else {
    parameters = platform::SplitCommandLineArguments(args);
  }
  // Not checked: a program that cannot start is not retried, and the setup is about to close.
  util::RunAsShellUser(file, parameters, L"", platform::SW_SHOWNORMAL);

  core::LogPrintf("Run Zyf!!! %s  - %s \n", core::NarrowOem(exe).c_str(), core::NarrowOem(args).c_str());
  core::LogPrintf("Finish and Close Setup!");
}

bool SetupDlg::RunMainExe(const std::wstring& install_directory, const std::wstring& exe_name, bool new_install,
                          bool& restart_needed, std::chrono::milliseconds limit) {
  const std::wstring exe = platform::PathAppend(install_directory, exe_name);
  core::LogPrintf("Run MainExe.exe /install");
  if (!platform::FileExists(exe)) {
    core::LogPrintf("Run exe failed. main exe con't found\n.");
    return false;
  }

  std::wstring params;
  if (!run_options_.silent) {
    params = L"/install";
    if (UserExperienceChosen()) params += L" /add_plan";
    if (!id_text_.empty()) params += L" /ID:" + id_text_;
  } else {
    params = run_options_.add_plan_when_silent ? L"/install  /add_plan" : L"/install";
  }
  if (new_install) params += L" /new ";
  params += L" --app-from " + (app_from_.empty() ? std::wstring(L"official") : Quoted(app_from_));
  if (!option_.empty()) {
    const std::wstring option = Quoted(option_);
    params += L" /option:" + option + L" /uimodule=" + option + L" --module=" + option + L" --ui-module=" + option;
  }
  if (!source_.empty()) {
    const std::wstring source = Quoted(source_);
    params += L" /source:" + source + L" /source=" + source + L" --source=" + source;
  }
  if (const int seconds = GetRunFacts().download_duration_seconds.load(); seconds != 0) {
    wchar_t time[32];
    std::swprintf(time, sizeof time / sizeof time[0], L" /time:%d ", seconds);
    params += time;
  }
  core::LogPrintf("Run Install Params: %s.\n", core::NarrowOem(params).c_str());

  const ElevatedRunResult run = RunElevatedAndWait(exe, platform::SplitCommandLineArguments(params), limit);
  if (!run.started) {
    core::LogPrintf("Run MainExe: not started (%ld): %s\n", run.instance, run.detail.c_str());
    return true;
  }
  // A program that outlived its time was stopped; its exit code is the kill's.
  restart_needed = CheckMainExeExitCode(run.exit_code.value_or(-1));
  return true;
}

bool SetupDlg::CheckMainExeExitCode(int exit_code) {
  (void)exit_code;
  return false;
}

}  // namespace setup
