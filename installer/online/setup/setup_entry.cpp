#include "installer/online/setup/setup_entry.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/debug_settings.h"
#include "core/launch_options.h"
#include "core/log.h"
#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/filesystem.h"
#include "platform/gui_window.h"
#include "platform/system_profile.h"
#include "ui/info_view_dlg.h"
#include "ui/skin_resources.h"
#include "ui/wnd_shadow.h"
#include "util/os_queries.h"

namespace setup {
namespace {

std::atomic<bool> g_test_mode_cached{false};

// How long the end of the setup waits for the window's threads (a stopped download, a report).
constexpr std::chrono::milliseconds kExitWaitLimit{10000};

// The setup window object after the window has ended; never destroyed.
std::atomic<SetupDlg*> g_setup_window_object{nullptr};

// The log listener: every log line goes to the diagnostics window while it is open.
int ForwardToInfoView(const char* text) {
  ui::AddInfoViewLog(text);
  return 1;
}

std::wstring LogFilePath() {
  const std::wstring log_folder = platform::PathAppend(core::GetProductFolderW(), L"Log") + platform::kPathSeparator;
  return core::DocumentsPath(log_folder, true, L"install.log");
}

// Runs the setup window modally from its template; returns when the window has ended. Without a
// display nobody could see, answer or close the window, and an installation would start by
// itself after the countdown: the setup says so in the log and ends instead.
void RunSetupWindow(SetupDlg* dlg, bool has_display) {
  if (!has_display) {
    i18n::SelectLanguage(core::GetDisplayNameW().c_str(), 0);
    core::LogPrintf("Setup window: no display to show the window on; ending the setup\n");
    return;
  }
  const platform::DialogTemplate& dialog = ui::kSetupDialogTemplate;
  if (platform::DialogBoxParam(dialog, nullptr, &SetupDialogProc, reinterpret_cast<platform::LPARAM>(dlg)) == -1) {
    core::LogPrintf("Setup window: the window could not be created\n");
  }
}

}  // namespace

SetupDlg* SetupWindowObject() { return g_setup_window_object.load(); }

SetupDlgHolder& SetupWindowHolder() {
  static SetupDlgHolder holder;
  return holder;
}

platform::LRESULT SetupDialogProc(platform::HWND window, platform::UINT message, platform::WPARAM wparam,
                                  platform::LPARAM lparam) {
  // The shadow starts following on the window's first message and keeps in step from then on.
  if (core::LaunchOptions::Instance().GetWindowVisible() != 0) {
    ui::SetupWindowShadow().ShadowCreate(window, true);
  } else {
    ui::SetupWindowShadow().ShadowCreate(window, false);
    platform::ShowWindow(window, platform::SW_HIDE);
  }
  SetupDlg* dlg = SetupWindowHolder().Get();
  if (dlg == nullptr) return 0;
  return dlg->DialogProc(window, message, wparam, lparam);
}

bool IsTestMode() {
  if (g_test_mode_cached.load()) return true;
  if (!core::DebugSettingsFileExists()) return false;
  const bool on = core::ReadDebugFlag(core::kDebugSetupTestMode);
  if (on) g_test_mode_cached.store(true);
  return on;
}

int ShowInfoViewIfAsked() {
  if (!core::DebugSettingsFileExists() || !core::ReadDebugFlag(core::kDebugShowInfoView)) return 1;
  // The window comes before the setup window, so the GUI starts here (the later start changes
  // nothing). Without a display there is nobody to show it to.
  if (!platform::InitGui()) {
    core::LogPrintf("Info view: no display to show the window on\n");
    return 1;
  }
  if (!ui::ShowInfoView()) core::LogPrintf("Info view: the window could not be created\n");
  return 1;
}

int CloseInfoView() {
  ui::CloseInfoView();
  return 1;
}

int RunSetup() {
  core::ILog& log = core::ILog::Instance();
  log.Init(LogFilePath());
  log.SetListener(&ForwardToInfoView);

  core::LogPrintf("Setup Init. Version %s", kSetupVersion);
  core::LogPrintf(util::Is64BitOs() ? "System Mode : x64" : "System Mode : x86");
  if (IsTestMode()) core::LogPrintf("Test Mode : true\n");
  for (const std::string& problem : platform::CompatibilityProfileProblems()) {
    core::LogPrintf("Compatibility profile: %s\n", problem.c_str());
  }

  ShowInfoViewIfAsked();

  // The GUI (a display when there is one) and the window shadow, before the window exists.
  const bool has_display = platform::InitGui();
  ui::CWndShadow::ShadowInitialize();

  SetupDlgHolder& holder = SetupWindowHolder();
  holder.Reset(new QuillarSetupDlg());
  RunSetupWindow(holder.Get(), has_display);
  // The window has ended: the download stops and the window's threads are waited for, so the
  // exit handlers below (the product configuration, TLS, the string tables) free nothing a
  // thread still reads.
  const bool work_ended = holder.Get()->EndWorkBeforeExit(kExitWaitLimit);
  // The object outlives the window: threads it started may still use it until the process ends.
  g_setup_window_object.store(holder.Release());

  CloseInfoView();
  if (!work_ended) {
    // A thread still runs (it waits for the full installer, or outlived the wait): the
    // process ends without its exit handlers, as the thread's objects must stay. The log is
    // written line by line and has nothing to flush; standard streams may.
    core::LogPrintf("Setup: ending without the exit handlers.\n");
    std::fflush(nullptr);
    std::quick_exit(0);
  }
  return 0;
}

}  // namespace setup
