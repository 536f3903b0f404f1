// The setup window object: the one main window of the program and the controller of the
// installation. Created once by the entry function and never destroyed, so threads that still
// run when the window ends keep a valid object.
//
// The window itself (its pages, controls and the install controller) is not part of this
// build yet: the object exists so that the start-up sequence owns and hands over the real
// thing the same way once it arrives.
//
// The class is large, so its operations live in files by role:
//   setup_dlg_install_state.cpp   the installation state, the product information block
//   setup_dlg_existing.cpp        what is already installed; the install folder's first value
//   setup_dlg_registration.cpp    the uninstall entry, the saved options, the RunOnce entry
//   setup_dlg_finish.cpp          the thank-you page, starting the application, the product's
//                                 post-install step
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "installer/online/setup/setup_info.h"
#include "installer/online/setup/thank_you_page.h"
#include "ui/common_dlg.h"

namespace setup {

// Install types, as the statistics classify a run.
inline constexpr int kInstallTypeNew = 0;
inline constexpr int kInstallTypeReinstall = 1;
inline constexpr int kInstallTypeOverwrite = 2;
// "new", "reinstall" or "overwrite".
const char* InstallTypeName(int install_type);

// An uninstall entry with an install location exists for a predecessor product named
// legacy_name: under that name, or with "(x64)" or " (x64)" appended.
bool LegacyInstallExists(const std::string& legacy_name);

// The launch options the installation state reads: a copy of the process's launch options
// (core/launch_options.h) taken when the setup window object is made.
struct SetupRunOptions {
  bool silent = false;
  bool show_thank_you = true;
  bool add_plan_when_silent = true;
  std::wstring silent_install_directory;

  static SetupRunOptions FromLaunchOptions();
};

// A skinned dialog (its pages and controls come with the window itself).
class SetupDlg : public ui::CommonDlg {
 public:
  SetupDlg() = default;

  // -------------------------------------------------------------------------------------------
  // Existing installation, registration, finish actions
  //
  // Queries and single registry writes made at the moment they are called: nothing is cached
  // except the user's mail. A key or value that cannot be read counts as absent, a failed
  // write is skipped; nothing here stops an installation. They block on the registry, the
  // file system or a started program, so the controller calls them from the thread that needs
  // the answer (the window thread while the pages are built, the install thread around the
  // installer).

  // The longest RunMainExe waits for the product's post-install step.
  static constexpr std::chrono::milliseconds kMainExeWaitLimit{180000};

  // The product's post-install step (package branch): runs the installed program elevated and
  // hidden with "/install" and the run's facts, waits at most limit for it and kills it when
  // it outlives the limit; restart_needed := CheckMainExeExitCode (its exit code). False only
  // when the program does not exist.
  virtual bool RunMainExe(const std::wstring& install_directory, const std::wstring& exe_name, bool new_install,
                          bool& restart_needed, std::chrono::milliseconds limit = kMainExeWaitLimit);
  // An "InstallPath" value of the product's own key (Software\<brand>\<product>) is not empty.
  virtual bool HasInstallPathKey();
  // The name plus " (x64)" for a product that picks its build by the system (architecture
  // kind 2) when the 64-bit build is chosen; otherwise the name unchanged.
  virtual std::string DecorateKeyName(const std::string& name);
  virtual std::string DecorateDisplayName(const std::string& name);
  // The product name of the product information block.
  virtual std::string GetSetupProductName();
  // "InstallLocation" of the product's uninstall entry (either registry view); empty when
  // there is none.
  virtual std::string FindOldInstallPath();
  // Opens the thank-you page for a new installation (never when the launch options turn the
  // page off); true when a page was opened. The shell's answer goes to the run's facts.
  virtual bool ShowFinishWebPage(bool new_install, bool legacy);
  // Starts the installed application for the desktop user with extra_arguments (a command
  // line text) and the run's acquisition data; does not wait for it.
  virtual void RunApp(const std::wstring& extra_arguments);
  // A hook before the package branch installs; does nothing.
  virtual void PrepareInstall(const std::wstring& install_directory, const std::wstring& exe_name);
  // False when an earlier installation is found: "uninstall.exe" in install_directory, the
  // folder of the uninstall entry, or the product's roaming application data folder.
  virtual bool IsNewInstall(const std::wstring& install_directory);
  // Whether the post-install step's exit code asks for a restart; always false.
  virtual bool CheckMainExeExitCode(int exit_code);
  // An uninstall entry of the product's predecessor exists (never, when it has none).
  virtual bool HasLegacyInstall();
  // Program Files, the brand folder and the product folder (nothing is created).
  virtual std::string GetDefaultInstallDir();
  // The user's mail for the statistics, cached after the first call; empty when none is
  // known (this setup signs nobody in, so it has none).
  virtual std::string GetUserMail();
  // Writes the product's uninstall entry (package branch, after the files are in place).
  virtual void RegisterUninstall();

  // The uninstall entry's key name ("Quillar (x64)") and the key name of the settings as an
  // earlier setup stored them ("Quillar").
  std::string UninstallKeyName();
  std::string SettingsKeyName();
  // The install folder the options page starts with: the launch option's folder in a silent
  // run, else the folder of an earlier installation, else the default folder.
  std::wstring FirstInstallDirectory();
  // kInstallTypeNew, kInstallTypeReinstall or kInstallTypeOverwrite.
  int DetectInstallType();
  // Reads the saved options ("cfg_flag") into saved options and returns them; unchanged when
  // no value is stored.
  std::uint32_t ReadSavedOptions();
  // Writes command as value_name of the machine's RunOnce list; true when written.
  bool AddRunOnce(const std::string& value_name, const std::string& command);
  // The RunOnce value name of the product ("Quillar_Once").
  static std::string RunOnceValueName();
  // The product information block: the build flag, the names, the default version and the
  // maker's notice.
  void FillSetupInfo();

  // The query builders of the thank-you address; each puts its block first in the query.
  std::string AppendClientQuery(const std::string& url);
  // kind 1: a new installation, 2: over a predecessor, 3: "_" + extra; other kinds add no
  // campaign-ad suffix.
  std::string AppendCampaignQuery(const std::string& url, bool popup, int kind, const std::string& extra);
  std::string AppendAppFromQuery(const std::string& url);

  // Where the thank-you page takes its identities from and how it is opened (tests give fakes).
  void SetThankYouPageServices(ThankYouPageServices services) { thank_you_services_ = std::move(services); }

 protected:
  // The user-experience box was checked: the saved options hold the boxes' states once the
  // install button has recomputed them.
  bool UserExperienceChosen() const { return (saved_options_ & 2u) != 0; }

  // -------------------------------------------------------------------------------------------
  // Installation state
  //
  // Written on the window thread while the window starts and when the install button is
  // pressed; read by the install thread afterwards.

  std::wstring package_path_;       // the full installer to run (set after the download)
  std::wstring install_directory_;  // the target folder
  int online_ = 1;                  // the online flow (the small layout)
  SetupInfo setup_info_;
  std::uint32_t saved_options_ = 0xFFFFFFFFu;  // bit 0 desktop shortcut, bit 1 user-experience plan
  std::string version_;                        // the product version with dots
  std::string option_;                         // acquisition data
  std::string source_;
  std::string app_from_;
  bool store_install_ = false;  // the setup runs as a store package (never in this product)
  std::wstring id_text_;        // the installation's random id (" /ID:" of the post-install step)
  SetupRunOptions run_options_ = SetupRunOptions::FromLaunchOptions();

 private:
  std::optional<std::string> user_mail_;
  ThankYouPageServices thank_you_services_ = DefaultThankYouPageServices();
};

// Quillar's setup window.
class QuillarSetupDlg : public SetupDlg {
 public:
  QuillarSetupDlg() = default;
  ~QuillarSetupDlg() override = default;

  // Removes the entry an earlier setup wrote under the plain product name ("Quillar") before
  // writing the entry of this build.
  void RegisterUninstall() override;
};

// Owns at most one setup window object: storing a new object destroys the previous one (when
// different); Release hands the pointer back and clears the holder without destroying it.
class SetupDlgHolder {
 public:
  SetupDlgHolder() = default;
  ~SetupDlgHolder() { Reset(nullptr); }
  SetupDlgHolder(const SetupDlgHolder&) = delete;
  SetupDlgHolder& operator=(const SetupDlgHolder&) = delete;

  void Reset(SetupDlg* dlg) {
    if (dlg != dlg_) delete dlg_;
    dlg_ = dlg;
  }
  SetupDlg* Release() {
    SetupDlg* dlg = dlg_;
    dlg_ = nullptr;
    return dlg;
  }
  SetupDlg* Get() const { return dlg_; }

 private:
  SetupDlg* dlg_ = nullptr;
};

}  // namespace setup
