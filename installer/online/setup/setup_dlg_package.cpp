// SetupDlg: the package branch of the install thread. The setup itself puts the product's files
// in place from an offline package (a setup program with the product's archive appended), moves
// the files a running product may hold aside first, and then does what the full installer does
// in an online run: the shortcuts, the menus, the thank-you page, the product's post-install
// step and the uninstall entry.
#include <filesystem>
#include <system_error>

#include "archive/seven_zip_package_extractor.h"
#include "core/log.h"
#include "core/package_unpacker.h"
#include "core/product_config_helpers.h"
#include "core/unpack_result.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/folder_removal.h"
#include "installer/online/setup/run_facts.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/filesystem.h"
#include "telemetry/machine_identity.h"
#include "ui/skin_message_box.h"
#include "util/os_queries.h"
#include "util/process_utils.h"

namespace setup {
namespace {

namespace fs = std::filesystem;

// Caps how often one process name is killed while it is still found in the install folder, so a
// program that keeps coming back cannot hold the loop forever.
constexpr int kKillAttempts = 3;

// MoveFileEx with copying allowed: a rename, else a copy and the removal of the original.
std::error_code MoveEntry(const fs::path& from, const fs::path& to) {
  // A rename is tried first; only when it fails is the entry copied recursively, with links copied
  // as links rather than followed, and the source then removed. A failed copy returns at once and
  // leaves the source in place. A failed removal after a good copy returns its error with both
  // copies present.
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return error;
  std::error_code copy_error;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, copy_error);
  if (copy_error) return copy_error;
  std::error_code remove_error;
  fs::remove_all(from, remove_error);
  return remove_error;
}

}  // namespace

// Stops the product's programs in two passes, each kill limited to processes running from
// directory. With locked_files_too, each locked-list name containing ".exe" is killed once. Each
// non-empty name on the close list is killed up to kKillAttempts times. Example: a process still
// found after two kills gets a third, and the loop then ends even if it is still running.
void SetupDlg::CloseProductProcesses(const std::wstring& directory, bool locked_files_too) {
  // Only programs running from the install folder are ours to stop.
  if (directory.empty()) return;
  if (locked_files_too) {
    for (const std::wstring& name : core::GetLockedFilesList()) {
      if (name.find(L".exe") != std::wstring::npos) util::KillProcessByName(name, directory.c_str());
    }
  }
  for (const std::wstring& name : core::GetProcessesToCloseList()) {
    if (name.empty()) continue;
    for (int attempt = 0; attempt < kKillAttempts && util::FindProcessByName(name, directory.c_str()); ++attempt) {
      util::KillProcessByName(name, directory.c_str());
    }
  }
}

// Progress reaches OnInstallProgress through the callback, which passes only the code and the
// first value. The returned HRESULT is logged in hex. Callers treat any negative value as failure.
core::HRESULT SetupDlg::InstallFromPackage() {
  archive::SevenZipPackageExtractor extractor;
  const core::OwnerCallback callback = [this](std::int32_t code, std::int32_t a, std::intptr_t) {
    return OnInstallProgress(code, a);
  };
  const core::HRESULT result =
      core::UnpackPackage(package_path(), callback, install_directory(), true, true, extractor);
  core::LogPrintf("Install File Result %0X", static_cast<unsigned>(result));
  return result;
}

// The caller reads restart_needed after this returns, so it is cleared first; the moving below
// leaves it as it is.
bool SetupDlg::ProcessBeforeInstall(const std::wstring& directory, bool& restart_needed) {
  restart_needed = false;
  // Without a folder the aside folder would land wherever the process happens to stand.
  if (directory.empty()) return false;
  const std::wstring temp = platform::PathAppend(directory, L"InstallerTemp");
  // Clears what earlier runs left in InstallerTemp, then makes a fresh folder named by a new run
  // id. Example: /opt/Q gives /opt/Q/InstallerTemp/<run id>/<name>.
  RemoveFolderTree(temp);
  const std::wstring aside = platform::PathAppend(temp, core::WidenAnsi(telemetry::NewRunId()));
  platform::CreateDirectories(aside);
  const std::vector<std::wstring> locked = core::GetLockedFilesList();
  core::LogPrintf("Begin move file of delay remove.\n");
  core::LogPrintf("move file %d\n", static_cast<int>(locked.size()));
  // Each locked file is moved aside so the unpacker can write a new copy in its place, even while
  // a running program still holds the old one.
  for (const std::wstring& name : locked) {
    // An empty entry of the list would name the install folder itself.
    if (!IsPlainEntryName(name)) continue;
    const std::wstring from = platform::PathAppend(directory, name);
    // A dangling link fails PathExists but is still moved, so the unpacker does not meet it at the
    // file's path.
    if (!platform::PathExists(from) && !platform::IsSymbolicLink(from)) continue;
    const std::wstring to = platform::PathAppend(aside, name);
    // A failed move is only logged. The loop goes on and the function still returns true.
    if (const std::error_code error = MoveEntry(fs::path(from), fs::path(to))) {
      core::LogPrintf("MoveFileEx error : %p. old=%s, new=%s\n", reinterpret_cast<void*>(std::intptr_t{error.value()}),
                      core::NarrowOem(from).c_str(), core::NarrowOem(to).c_str());
    }
  }
  core::LogPrintf("end move file of delay remove.\n");
  return true;
}

void SetupDlg::DeleteLockedFiles(const std::wstring& directory) {
  if (directory.empty()) return;
  for (const std::wstring& name : core::GetLockedFilesList()) {
    if (!IsPlainEntryName(name)) continue;
    const std::wstring path = platform::PathAppend(directory, name);
    // A file that cannot be deleted gets its same-named process killed. The delete is not tried
    // again here.
    if (platform::FileExists(path) && !platform::DeleteFile(path)) {
      // Only the programs of this installation hold its files.
      util::KillProcessByName(name, directory.c_str());
    }
  }
}

void SetupDlg::DoInstallFromPackage() {
  std::shared_ptr<telemetry::InstallStats> stats;
  {
    // The statistics pointer is copied under the controller lock. The record then stays alive for
    // this whole run even if stats_ is replaced meanwhile.
    std::lock_guard<std::mutex> lock(controller_mutex_);
    stats = stats_;
  }
  if (stats != nullptr) stats->OnInstallBegin();
  const std::wstring package = package_path();
  core::LogPrintf("Do Install File : %s", core::NarrowOem(package).c_str());
  const std::wstring directory = install_directory();
  const std::wstring exe = core::GetExeNameW(setup_info_.x64());

  // Product programs are closed before PrepareInstall and again after the install checks, before
  // any file is moved aside.
  CloseProductProcesses(directory, false);
  PrepareInstall(directory, exe);
  core::LogPrintf("Install Path : %s", core::NarrowOem(directory).c_str());
  // What was there before anything is written decides the thank-you page and the statistics.
  const bool legacy = HasLegacyInstall();
  const bool new_install = IsNewInstall(directory);
  CloseProductProcesses(directory, false);
  core::LogPrintf("Begin depack file.\n");

  bool restart = false;
  if (!ProcessBeforeInstall(directory, restart)) core::LogPrintf("process Before Install Error.\n");
  restart_needed_.store(restart);
  // Restart branch: the user is told, progress is set to full, the finish page is shown and a
  // RunOnce entry is added with the quoted package path. The run is then reported as a success,
  // and the window closes with "restart" after the possible reboot request.
  if (restart) {
    const std::wstring title = core::GetProductNameW();
    const std::wstring text = i18n::GetText(i18n::kStrRestartPrompt);
    const std::wstring button = i18n::GetText(i18n::kStrOk);
    const int answer = services_.show_message ? services_.show_message(title, text, button)
                                              : ui::ShowSkinMessage(window_, title, text, button);
    OnInstallProgress(1, 1000);
    UpdateCtrlStatus(2);
    e_install_.store(2);
    AddRunOnce(RunOnceValueName(), "\"" + core::NarrowOem(package) + "\"");
    ReportInstallEnd(true, core::GetUnpackResult(), core::GetUnpackResultName(), thank_you_shown_.load());
    // Its button, or closed without the close button.
    if (answer == ui::kResultButton1 || answer == 1628) util::RestartWindows();
    CloseWithReason("restart");
    return;
  }

  const core::HRESULT result = InstallFromPackage();
  // HRESULT rule: zero or positive is success. A failure goes straight to the finish page with no
  // shortcuts, thank-you page, application start or uninstall entry, and it is reported with no
  // thank-you page.
  installer_run_ok_.store(result >= 0);
  if (result < 0) {
    core::LogPrintf("Install File FAILED error code = %0X, last error = %d.\n", static_cast<unsigned>(result),
                    core::GetUnpackResult());
    phase_.store(3);
    UpdateCtrlStatus(2);
    e_install_.store(2);
    ReportInstallEnd(false, core::GetUnpackResult(), core::GetUnpackResultName(), false);
    return;
  }
  // The unpacker chose the folder when none was given.
  if (directory.empty()) {
    // install_directory_ is written under window_mutex_, the lock that guards it against the
    // window thread's reads.
    std::lock_guard<std::recursive_mutex> lock(window_mutex_);
    install_directory_ = core::GetUnpackDirectory();
  }

  // Progress is set to full (1000 per mille) whatever the unpacker last reported, before the
  // shortcuts and the finish page.
  install_progress_.store(1000);
  AfterInstall(new_install, legacy);
  core::LogPrintf("UpdateCtrlStatus(AfterInstall)");
  UpdateCtrlStatus(2);
  e_install_.store(2);
  FinishPackageInstall();
}

// Three endings. A silent run starts the application only if its option asks, then closes with
// "silent". A chosen start runs the application and closes with "auto_run_app". Otherwise
// auto_run_app is cleared and the window stays on the finish page.
void SetupDlg::FinishPackageInstall() {
  phase_.store(3);
  for (int i = 0; i < 3; ++i) UpdateCtrlStatus(2);
  core::LogPrintf("Finish(AfterInstall)");
  // The end is reported again here with the unpack outcome and the thank-you state that
  // AfterInstall recorded.
  ReportInstallEnd(installer_run_ok_.load(), core::GetUnpackResult(), core::GetUnpackResultName(),
                   thank_you_shown_.load());
  RunFacts& facts = GetRunFacts();
  if (run_options_.silent) {
    facts.auto_run_app.store(false);
    if (run_options_.run_app_after_silent_install) RunApp(L" --installmode --runapp");
    CloseWithReason("silent");
  } else if (StartApplicationChosen()) {
    facts.auto_run_app.store(true);
    RunApp(L" --installmode --runapp");
    CloseWithReason("auto_run_app");
  } else {
    facts.auto_run_app.store(false);
  }
}

void SetupDlg::AfterInstall(bool new_install, bool legacy) {
  const bool x64 = setup_info_.x64();
  const std::wstring directory = install_directory();
  ShortcutRequest request;
  request.install_directory = directory;
  request.exe_name = core::GetExeNameW(x64);
  request.shortcut_name = core::WidenAnsi(DecorateDisplayName(core::GetProductName()));
  request.home_address = core::WidenAnsi(core::GetHomeUrl() + setup_info_.version());
  // A silent run takes the desktop choice from bit 0 of saved_options_, so 3 gives a shortcut and
  // 2 does not. A run without create_shortcuts never makes one. Start-menu entries are made only
  // for a store install.
  request.desktop = run_options_.silent ? (saved_options_ & 1u) != 0 : DesktopShortcutChosen();
  if (!run_options_.create_shortcuts) request.desktop = false;
  request.start_menu = store_install_;
  request.common_start_menu = store_install_;

  core::LogPrintf("Create Icons for %s", x64 ? "x64" : "x86");
  // Old shortcut folders and the quick-launch and pinned links are removed before the new
  // shortcuts are created.
  for (int i = 0; i < 3; ++i) {
    DeleteShortcutFolders(request.shortcut_name);
    DeleteShortcutFile(kShortcutQuickLaunch, request.shortcut_name + L".lnk");
    DeleteShortcutFile(kShortcutPinnedTaskbar, request.shortcut_name + L".lnk");
  }
  CreateShortcuts(request);
  for (int i = 0; i < 3; ++i) RefreshIcons();
  core::LogPrintf("Refresh Icons Finish.");

  // A new random id is made before the thank-you page is decided. A store install never shows the
  // page.
  id_text_ = core::WidenAnsi(util::RandomHexId());
  const bool thank_you = store_install_ ? false : ShowFinishWebPage(new_install, legacy);
  thank_you_shown_.store(thank_you);
  core::LogPrintf("New : %d\n", new_install ? 1 : 0);
  ReportInstallEnd(true, core::GetUnpackResult(), core::GetUnpackResultName(), thank_you);
  bool restart = false;
  // RunMainExe may report that a restart is needed, and its answer replaces restart_needed_. The
  // uninstall entry is registered last.
  RunMainExe(directory, request.exe_name, new_install, restart);
  restart_needed_.store(restart);
  RegisterUninstall();
}

void SetupDlg::CreateShortcuts(const ShortcutRequest& request) {
  const std::wstring& directory = request.install_directory;
  const std::wstring& name = request.shortcut_name;
  const std::wstring application = platform::PathAppend(directory, request.exe_name);
  const std::wstring uninstaller = platform::PathAppend(directory, L"uninstall.exe");
  const std::wstring application_description = name + i18n::GetText(i18n::kStrApplicationSuffix);
  // Each shortcut on its own: one that cannot be made does not keep the others out.
  if (request.desktop) {
    CreateShortcutAt(application.c_str(), directory.c_str(), name.c_str(), kShortcutDesktop, nullptr,
                     application_description.c_str(), nullptr, nullptr);
    core::LogPrintf("Create DESKTOP Icons Finish.");
  }
  auto menu_entries = [&](int location) {
    const std::wstring uninstall_name = i18n::GetText(i18n::kStrUninstallShortcutName);
    const std::wstring uninstall_description = name + i18n::GetText(i18n::kStrUninstallSuffix);
    CreateShortcutAt(uninstaller.c_str(), directory.c_str(), uninstall_name.c_str(), location, name.c_str(),
                     uninstall_description.c_str(), nullptr, nullptr);
    const std::wstring home_name = i18n::GetText(i18n::kStrOnlineShortcutName);
    const std::wstring home_description = name + i18n::GetText(i18n::kStrHomepageSuffix);
    // The target is the home address with the version appended, so no working directory is given.
    CreateShortcutAt(request.home_address.c_str(), nullptr, home_name.c_str(), location, name.c_str(),
                     home_description.c_str(), nullptr, nullptr);
  };
  if (request.start_menu) {
    menu_entries(kShortcutPrograms);
    core::LogPrintf("Create START_MENU Icons Finish.");
  }
  if (request.common_start_menu) {
    menu_entries(kShortcutCommonPrograms);
    core::LogPrintf("Create COMMON_MENU Icons Finish.");
  }
  // The application shortcut goes to both the per-user and the common program locations, whatever
  // start_menu and common_start_menu say.
  for (int location : {kShortcutPrograms, kShortcutCommonPrograms}) {
    CreateShortcutAt(application.c_str(), directory.c_str(), name.c_str(), location, name.c_str(),
                     application_description.c_str(), nullptr, nullptr);
  }
}

}  // namespace setup
