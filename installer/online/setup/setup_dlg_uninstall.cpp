// SetupDlg: the uninstall work. Asks the product's main program to uninstall itself, removes
// the install folder, the desktop entries and the uninstall entry, and the user's data unless
// the user keeps it. Every folder goes through RemoveFolderTree (folder_removal.h).
#include <chrono>

#include "core/ini_file.h"
#include "core/log.h"
#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/elevated_launch.h"
#include "installer/online/setup/folder_removal.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/command_line.h"
#include "platform/filesystem.h"
#include "platform/gui_window.h"
#include "ui/skin_message_box.h"
#include "ui/uninstall_message_box.h"
#include "util/os_queries.h"
#include "util/process_utils.h"
#include "util/registry_helpers.h"

namespace setup {
namespace {

// Pause between two checks for the running product after the user answered the prompt.
constexpr auto kRunningCheckPause = std::chrono::milliseconds(200);
// RemoveFolderTree is retried up to this many times while the user's data folder still exists; the
// store leftovers get a fixed number of passes each.
constexpr int kDataRemovals = 5;
constexpr int kStoreRemovals = 2;

// The folder of a path ("" for a bare name).
std::wstring FolderOf(const std::wstring& path) {
  // For a path whose last separator follows the folder, returns everything before it; a name
  // without a separator gives "", which later steps treat as no folder.
  const std::size_t slash = path.find_last_of(platform::kPathSeparator);
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

// True only when the app-data path resolves, the marker file exists and parses, and its General
// section's app_from is exactly "winstore"; any failure on the way gives false.
bool SetupDlg::StoreInstallMarked() const {
  std::wstring app_data;
  if (!util::GetAppDataPath(app_data)) return false;
  const std::wstring marker =
      platform::PathAppend(platform::PathAppend(app_data, core::GetProductFolderW()), L"AppInfoConfig.ini");
  if (!platform::FileExists(marker)) return false;
  std::string error;
  const std::optional<core::IniFile> ini = core::IniFile::LoadProfile(marker, &error);
  return ini && ini->Get("General", "app_from").value_or("") == "winstore";
}

bool SetupDlg::AskUninstallQuestion(bool* remove_data) { return ui::ShowUninstallQuestion(window_, remove_data); }

// The small layout (online_ non-zero) skips the question and the running-product check and starts
// the work at once; the large one asks first unless the run is silent.
void SetupDlg::UninstallStart() {
  if (online_ != 0) {
    // The small layout: no questions, the status line says what happens.
    HideOptionControls();
    SetStatusText(i18n::GetText(i18n::kStrUninstalling));
    e_install_.store(5);
    StartControllerThread(&SetupDlg::UninstallWork);
    return;
  }
  if (!run_options_.silent) {
    bool remove_data = false;
    if (!AskUninstallQuestion(&remove_data)) {
      CloseByButton();
      return;
    }
    // uninstall_option_ holds true when the data is kept, the opposite of the box's remove-data
    // answer.
    uninstall_option_.store(!remove_data);
  }
  e_install_.store(5);
  UpdateCtrlStatus(5);
  if (!run_options_.silent) {
    const std::wstring folder = FolderOf(package_path());
    const std::wstring exe = core::GetExeNameW(setup_info_.x64());
    // Loops while the product's program runs from the package folder; an empty folder skips the
    // check, and services_.show_question, when set, replaces the skin dialog.
    while (!folder.empty() && util::FindProcessByName(exe, folder.c_str())) {
      const std::wstring title = core::GetProductNameW() + L" " + i18n::GetText(i18n::kStrUninstall);
      const std::wstring text =
          std::wstring(i18n::GetText(i18n::kStrProductRunning)) + L"\n\n" + i18n::GetText(i18n::kStrCloseInstances);
      const std::wstring button1 = i18n::GetText(i18n::kStrOk);
      const std::wstring button2 = i18n::GetText(i18n::kStrCancel);
      const int answer = services_.show_question ? services_.show_question(title, text, button1, button2)
                                                 : ui::ShowSkinQuestion(window_, title, text, button1, button2);
      // Any answer but the first button sets state 7 and returns without starting the work or the
      // timer.
      if (answer != ui::kResultButton1) {
        e_install_.store(7);
        UpdateCtrlStatus(7);
        return;
      }
      Sleep(kRunningCheckPause);
    }
  }
  if (window_ != nullptr) platform::SetTimer(window_, kUninstallTimer, 1000);
  StartControllerThread(&SetupDlg::UninstallWork);
}

// Reads the store marker before anything is removed, because the marker lives in the user's data
// folder that a later step may delete.
void SetupDlg::UninstallWork() {
  const bool x64 = setup_info_.x64();
  core::LogPrintf("Begin Uninstall Work. x64mode = %s", x64 ? "true" : "false");
  OnUninstallProgress(0);
  OnUninstallProgress(3, 0);
  store_install_ = StoreInstallMarked();

  const std::wstring directory = FolderOf(package_path());
  const std::wstring exe = core::GetExeNameW(x64);
  PrepareInstall(directory, exe);
  // Product processes are closed before the product's own uninstall step and again after it and
  // after locked files are deleted, so no running copy holds files in the folder.
  CloseProductProcesses(directory, true);
  bool restart = false;
  // A full uninstall is requested only when the data is not kept.
  RunUninstaller(!uninstall_option_.load(), directory, exe, restart);
  DeleteLockedFiles(directory);
  CloseProductProcesses(directory, true);

  core::LogPrintf("Begin delete file.(%s)", core::NarrowOem(directory).c_str());
  RemoveFolderTree(directory);
  core::LogPrintf("End delete file.");

  DeleteShortcuts(core::WidenAnsi(DecorateDisplayName(core::GetProductName())));
  RefreshIcons();
  core::LogPrintf("RefreshIcons.");
  core::LogPrintf("End Remove AppConfig.");

  const std::string key = UninstallKeyName();
  util::DeleteUninstallKey(key);
  core::LogPrintf("End DeleteUninstallItem. szProgram(%s)", key.c_str());

  // Each code-1 call sets progress to 100; state 6 then marks the work as finished.
  for (int i = 0; i < 3; ++i) OnUninstallProgress(1);
  e_install_.store(6);
  core::LogPrintf("Uninstall work SUCCEE.");

  if (store_install_) RemoveStoreLeftovers();

  std::wstring app_data;
  // The data goes only when not kept and the app-data folder exists; read-only flags are cleared
  // first, then removal repeats until the folder is gone or the tries run out.
  if (!uninstall_option_.load() && util::GetAppDataPath(app_data) && platform::DirectoryExists(app_data)) {
    const std::wstring data = platform::PathAppend(app_data, core::GetProductFolderW());
    ClearReadOnlyTree(data);
    for (int i = 0; i < kDataRemovals && platform::PathExists(data); ++i) RemoveFolderTree(data);
  }
  // A silent run has no finish button, so the window is closed here.
  if (run_options_.silent && window_ != nullptr) platform::SendMessage(window_, platform::WM_CLOSE, 0, 0);
}

// Returns false only when the folder is empty or the program is missing; a launch that does not
// start still returns true and leaves restart_needed as it was, and a missing exit code is passed
// on as -1.
bool SetupDlg::RunUninstaller(bool full, const std::wstring& directory, const std::wstring& exe_name,
                              bool& restart_needed, std::chrono::milliseconds limit) {
  const std::wstring path = platform::PathAppend(directory, exe_name);
  core::LogPrintf("Uninstall Path (%s)\n", core::NarrowOem(path).c_str());
  if (directory.empty() || !platform::FileExists(path)) return false;
  const std::wstring parameters = full ? L"/full_uninstall" : L"/uninstall";
  core::LogPrintf("Uninstall Param (%s)\n", core::NarrowOem(parameters).c_str());
  const ElevatedRunResult run = RunElevatedAndWait(path, {parameters}, limit);
  if (!run.started) {
    core::LogPrintf("Uninstall: not started (%ld): %s\n", run.instance, run.detail.c_str());
    return true;
  }
  restart_needed = CheckMainExeExitCode(run.exit_code.value_or(-1));
  return true;
}

void SetupDlg::DeleteShortcuts(const std::wstring& name) {
  // Three passes over the shortcut folders and the desktop, quick-launch and pinned-taskbar links.
  for (int i = 0; i < 3; ++i) {
    DeleteShortcutFolders(name);
    for (int location : {kShortcutDesktop, kShortcutQuickLaunch, kShortcutPinnedTaskbar}) {
      DeleteShortcutFile(location, name + L".lnk");
    }
  }
  core::LogPrintf("End delete Icon.");
}

// Uses the brand name, or the product folder when it is empty, and removes that folder under app
// data and under documents, each with a fixed number of passes.
void SetupDlg::RemoveStoreLeftovers() {
  std::wstring name = core::GetBrandNameW();
  if (name.empty()) name = core::GetProductFolderW();
  std::wstring app_data;
  if (util::GetAppDataPath(app_data) && platform::DirectoryExists(app_data)) {
    if (name.empty()) {
      core::LogPrintf("get appdata path fail!\n");
    } else {
      const std::wstring path = platform::PathAppend(app_data, name);
      ClearReadOnlyTree(path);
      for (int i = 0; i < kStoreRemovals; ++i) RemoveFolderTree(path);
    }
  }
  std::wstring documents;
  if (!name.empty() && util::GetDocumentsPath(documents) && platform::DirectoryExists(documents)) {
    for (int i = 0; i < kStoreRemovals; ++i) RemoveFolderTree(platform::PathAppend(documents, name));
  }
}

// Code 0 resets the bar, 1 fills it and, in the small layout, relabels the controls under
// window_mutex_ and marks the uninstall done, 2 shows an error box, 3 takes only values from 0 to
// 100; other codes do nothing.
void SetupDlg::OnUninstallProgress(int code, int value) {
  switch (code) {
    case 0:
      uninstall_progress_.store(0);
      SetStatusText(i18n::GetText(i18n::kStrUninstalling));
      break;
    case 1:
      uninstall_progress_.store(100);
      if (online_ != 0) {
        std::lock_guard<std::recursive_mutex> lock(window_mutex_);
        if (install_button_ != nullptr) install_button_->SetText(i18n::GetText(i18n::kStrFinish));
        if (status_line_ != nullptr) status_line_->SetText(i18n::GetText(i18n::kStrUninstallComplete));
        uninstall_done_.store(true);
      }
      break;
    case 2:
      platform::MessageBox(window_, L"UnInstall Failed!", L"ERROR", platform::MB_OK);
      break;
    case 3:
      if (value >= 0 && value <= 100) uninstall_progress_.store(value);
      break;
    default:
      break;
  }
}

}  // namespace setup
