// The setup window object: the one main window of the program and the controller of the
// installation. Created once by the entry function and never destroyed, so threads that still
// run when the window ends keep a valid object.
//
// The window's look (controls, pages, painters, the custom-options panel) is built by
// CreatePages and StartPaintThread, which the window's initialisation calls; the controller
// (initialisation, countdown, install thread) drives it through UpdateCtrlStatus and the state
// members the painters read.
//
// The class is large, so its operations live in files by role:
//   setup_dlg_pages.cpp           the window's controls and pages, the custom-options panel
//   setup_dlg_paint.cpp           the page painters and the paint thread
//   setup_dlg_animation.cpp       the installation animation's render thread and frames
//   setup_dlg_install_state.cpp   the installation state, the product information block
//   setup_dlg_existing.cpp        what is already installed; the install folder's first value
//   setup_dlg_registration.cpp    the uninstall entry, the saved options, the RunOnce entry
//   setup_dlg_finish.cpp          the thank-you page, starting the application, the product's
//                                 post-install step
//   setup_dlg_controller.cpp      initialisation, countdown, install button, closing, reports
//   setup_dlg_download.cpp        the download phase of the install thread
//   setup_dlg_launch.cpp          starting the full installer, its progress channel, the end of
//                                 the run
//   setup_dlg_package.cpp         the package branch: unpacking an offline package, shortcuts
//   setup_dlg_uninstall.cpp       the uninstall work
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "installer/online/setup/setup_dlg_controller_services.h"
#include "installer/online/setup/progress_channel.h"
#include "installer/online/setup/setup_info.h"
#include "installer/online/setup/shortcuts.h"
#include "installer/online/setup/thank_you_page.h"
#include "platform/native_edit.h"
#include "telemetry/install_stats.h"
#include "telemetry/install_stats_records.h"
#include "ui/button_color_ctrl_ex.h"
#include "ui/check_button_ctrl_ex.h"
#include "ui/animation_frames.h"
#include "ui/common_dlg.h"
#include "ui/hy_link_ctrl_ex.h"
#include "ui/keyboard_focus.h"
#include "ui/paint_thread.h"
#include "ui/ripple_reveal.h"
#include "ui/setup_window_speed_meter.h"
#include "ui/static_ctrl.h"

namespace telemetry {
class InstallStats;
}

namespace setup {

using ui::COLORREF;
using ui::HDC;
using ui::HWND;
using ui::LPARAM;
using ui::LRESULT;
using ui::RECT;
using ui::UINT;
using ui::WPARAM;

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
  int mode = 0;                  // 0 install, 1 uninstall (only with silent)
  std::wstring package_path;     // an offline package or, in uninstall mode, the uninstall program
  bool create_shortcuts = true;  // false: the package branch makes no desktop shortcut
  bool run_app_after_silent_install = false;
  std::wstring source;  // the launch option's acquisition source; "winstore" marks a store install
  bool open_parent_channel = false;  // relay progress into the channel of the parent that started us
  std::wstring parent_channel_name;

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
  // page off); true when a page is being opened. The page opens on a controller thread, so the
  // caller does not wait for the shell: its answer is logged and goes to the run's facts when
  // it arrives (the result report waits for it, a bounded time).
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

  // -------------------------------------------------------------------------------------------
  // Controller: initialisation, countdown, install button, closing, download phase
  // (setup_dlg_controller.cpp, setup_dlg_download.cpp)
  //
  // Threads: OnInitDialog, OnTimer, OnBtnInstall, PreInstallCheck and OnClose run on the
  // window's thread; DoInstall on the install thread; OnDownloadCallback on the downloader's
  // threads; CheckTokenChecker and ReportFinish on their own threads. The state they share is
  // atomic or guarded by controller_mutex_. The threads the controller starts are joined when
  // the object is destroyed (in the program the object lives until the process ends).
  //
  // Closing: while the close question is open the countdown is paused, and a close that
  // arrives meanwhile (a worker's CloseWithReason) ends the question and closes. Once the close
  // is confirmed (closing_), nothing new starts: no installation, no retry, no launch of the
  // installer or the application; the download is stopped; and the entry sequence calls
  // EndWorkBeforeExit before the process exits.
  // -------------------------------------------------------------------------------------------
 public:
  // The countdown's first value and its timer.
  static constexpr int kCountdownStart = 30;
  static constexpr int kCountdownTimerId = 1;
  // Command ids that reach the controller besides the window's own.
  static constexpr int kIdUninstall = 1625;
  static constexpr int kIdCloseFinished = 1626;
  static constexpr int kIdCloseFailed = 1627;
  // Resource ids: the version text and the download descriptor of each build.
  static constexpr int kVersionText32 = 503;
  static constexpr int kVersionText64 = 504;
  static constexpr int kDescriptor32 = 501;
  static constexpr int kDescriptor64 = 502;
  // The window's icon (a PNG of resource type "ICON") and the acquisition channel of a setup
  // whose file name names no source ("official", a program string).
  static constexpr int kWindowIcon = 107;
  static constexpr const char* kWindowIconType = "ICON";
  static constexpr int kDefaultAppFromString = 1500;
  static constexpr const char* kStringResourceType = "STRING";

  ~SetupDlg() override;

  LRESULT OnInitDialog(HWND window) override;
  // Timer 1: the countdown tick; timer 101: the installer's progress (PollInstallerProgress).
  virtual void OnTimer(std::uintptr_t id);
  // The install button, the finish button and the countdown's end.
  void OnBtnInstall();
  // The checks before an installation starts; shows the refusal and answers false.
  bool PreInstallCheck();
  // Windows 7 or later and the version's bit set in the product's OS mask.
  virtual bool IsOsSupported();
  virtual bool IsInstallAllowed() { return true; }
  // The version text resource: version (first field) and text ("official" localized); the
  // build date goes to the product information block. False when missing or too short.
  bool GetVersionInfo(std::string& version, std::string& text);
  // Cookie-check thread: waits for the token checker in the install folder, then asks for the
  // cookie token.
  virtual void CheckTokenChecker();
  // WM_CLOSE: asks while an installation may still be running, then sends the result report
  // and ends the window.
  virtual LRESULT OnClose();
  // Finish-report thread: the result report, after the cookie check, with bounded retries.
  virtual void ReportFinish();
  // Stores reason as the close way and closes the window (synchronously, any thread).
  void CloseWithReason(const std::string& reason);
  // Install thread: downloads the full installer and hands it to LaunchInstaller.
  void DoInstall();
  // Downloader threads: progress and end of the download. Always 1.
  int OnDownloadCallback(std::int32_t code, std::int32_t a, std::intptr_t b);
  // Commands of the controller (install, close by button, options); 0 for other ids.
  LRESULT OnControllerCommand(int id);

  // The downloaded file's name: product name, "(version)" when there is one, ".exe".
  static std::string DownloadFileName(const std::string& product_name, const std::string& version);
  // The countdown's status text for value.
  static std::wstring CountdownText(int value);
  // The window's icon from its resource; null when the resource is missing or unreadable.
  static std::unique_ptr<platform::Bitmap> LoadWindowIcon();
  // The program string kDefaultAppFromString; empty when it is missing.
  static std::string DefaultAppFrom();
  // The OS-mask bit of a Windows version; -1 when it has none.
  static int OsMaskBit(std::uint32_t major, std::uint32_t minor, std::uint32_t build);

  void SetControllerServices(ControllerServices services);
  void SetInstallStats(std::shared_ptr<telemetry::InstallStats> stats);
  // Waits for every thread the controller started (tests; the destructor).
  void JoinControllerThreads();

  // Arms the countdown (timer 1): one tick every period (the window's initialisation: 1 s).
  // Window thread.
  void StartCountdown(std::chrono::milliseconds period = std::chrono::milliseconds(1000));
  // After the window has ended (the entry's thread): nothing new starts, the download is
  // stopped, the paint and render threads end, and the threads the controller started are
  // waited for at most limit. True when every one has ended. False when one still runs (the
  // full installer is being waited for, or a thread outlived the limit): the process must then
  // end without running its exit handlers, which would free what that thread still reads.
  bool EndWorkBeforeExit(std::chrono::milliseconds limit);

  // The run's facts the result report carries.
  std::atomic<bool> auto_install_{false};
  std::atomic<bool> run_app_{false};
  std::atomic<bool> change_install_path_{false};
  std::atomic<bool> add_plan_{true};
  std::atomic<bool> create_desktop_{true};
  std::atomic<bool> download_done_{false};
  std::atomic<bool> fast_finish_{false};
  std::atomic<int> countdown_{kCountdownStart};
  std::atomic<int> download_percent_{0};
  std::atomic<bool> install_started_{false};
  std::atomic<bool> download_ok_{false};
  std::atomic<bool> cdn_used_{false};
  std::atomic<bool> finish_report_done_{true};
  std::atomic<bool> cookie_check_done_{true};
  std::atomic<int> download_error_code_{0};
  // The UAC facts of the final report (set by the launch).
  std::atomic<bool> uac_recorded_{false}, uac_dialog_continued_{false}, uac_continued_{false}, uac_shown_{false},
      uac_dialog_shown_{false};

  std::string close_way() const;
  std::wstring package_path() const;
  std::string download_error_name() const;

 protected:
  void SetPackagePath(const std::wstring& path);

 private:
  void StartControllerThread(void (SetupDlg::*body)());
  void StartControllerThread(std::function<void()> body);
  void CountdownTick();
  // The close question pauses a running countdown and resumes it when the window stays.
  bool PauseCountdown();
  void ResumeCountdown();
  // A key moved the focus: the countdown stops for good, and the status line says so.
  void StopCountdownForKeyboard();
  // The seconds at which screen readers hear the countdown.
  static bool CountdownAnnounced(int seconds);
  // The close question (services_.show_question or the skinned box): true when the user
  // confirmed, or when another close arrived while it was open.
  bool ConfirmClose();
  // Stops the current download (closing; window or entry thread).
  void StopDownloadForClose();
  // Install thread: returns once no close question is open (answered, or the window closing).
  void WaitWhileCloseQuestionOpen();
  void Sleep(std::chrono::milliseconds duration);
  download::IDownloader* MakeDownloader();
  void DropDownloader(download::IDownloader* downloader);
  void HandDownloadStatistics(download::IDownloader& downloader, std::int32_t status);
  void EndDownloadFailed();
  // Every figure the download view paints and the run's download facts, back to a fresh
  // attempt's (install thread, before the downloader starts).
  void ResetDownloadView();
  void EndDownloadForClose(download::IDownloader* downloader);
  void BuildInstallStats(const std::string& stats_version);

  ControllerServices services_;
  std::shared_ptr<telemetry::InstallStats> stats_;
  mutable std::mutex controller_mutex_;  // guards the members below and the texts above
  std::string close_way_;
  std::string download_error_name_;
  download::IDownloader* downloader_ = nullptr;
  // The downloader the close has stopped (compared only, never used).
  const download::IDownloader* downloader_stopped_for_close_ = nullptr;
  std::vector<std::thread> controller_threads_;
  int running_controller_threads_ = 0;
  std::uint64_t download_start_ms_ = 0;
  // The countdown: armed until the installation starts, the custom options open or a key
  // moves the focus (a close question only pauses it).
  std::atomic<bool> countdown_running_{false};
  std::chrono::milliseconds countdown_period_{1000};
  // The close question is open; another close arrived meanwhile; the question's box.
  std::atomic<bool> close_question_open_{false};
  std::atomic<bool> close_arrived_while_asking_{false};
  std::atomic<HWND> close_box_{nullptr};
  // The install thread is waiting for the full installer to end.
  std::atomic<bool> waiting_for_installer_{false};
  // The thank-you page is being handed to the browser; its answer is not in the facts yet.
  std::atomic<bool> thank_you_page_pending_{false};
  // ---------------------------------------------------------------------------------------
  // End of controller
  // ---------------------------------------------------------------------------------------
  // Installer launch and progress channel (setup_dlg_launch.cpp)
  //
  // LaunchInstaller runs on the install thread and blocks there while the product's full
  // installer runs; the window thread reads the progress channel on timer 101
  // (PollInstallerProgress) and runs OnInstallProgress. The facts below are atomics, the
  // channels carry their own locks, the close way and the statistics record are the
  // controller's (controller_mutex_).
  // -------------------------------------------------------------------------------------------
 public:
  static constexpr std::uintptr_t kInstallerProgressTimer = 101;
  static constexpr std::uint32_t kInstallerProgressPeriodMs = 500;

  // Starts the downloaded full installer (package path) elevated and hidden with the command
  // line of InstallerCommandLine, follows its progress, and finishes the run: thank-you page,
  // the finish page, the application's start when the user left that box checked. Only the
  // bytes verified against the descriptor's whole-file MD5 are started. A refused elevation
  // asks the user, who may try again or give up (the window then closes by button). When the
  // installer has ended without leaving the product's main program in the install folder, the
  // installation failed: "Install Failed!", the failure look, no thank-you page, no start.
  // Install thread.
  virtual void LaunchInstaller();

  // The command line text handed to the full installer, in its fixed form. Reads the
  // desktop-shortcut box, and parses the setup's own file name again into option and source
  // (replacing them, and logging both). A folder ending in backslashes has them doubled so
  // that the splitting rule does not take the closing quote for a literal one.
  std::wstring InstallerCommandLine(const std::wstring& channel_name);

  // The own progress channel (created for the installer, read on the window thread).
  bool CreateProgressChannel(const std::wstring& name);
  void CloseProgressChannel();
  std::string ReadProgressChannel() const;
  // Timer 101: the channel's text, when it reads as "WORD:N", goes to OnInstallProgress (3, N).
  // Window thread.
  void PollInstallerProgress();
  // 0: progress 0; 1: progress 1000, the success look; 2: "Install Failed!", the failure look;
  // 3: progress := value when it is 0..1000; 100: progress := value × 10 (0 when negative);
  // other codes change nothing. Then relays "pos:N" to a parent whose channel is open. Returns
  // 1. Any thread (codes 1 and 2 block for 200 ms; code 2 shows a box).
  int OnInstallProgress(int code, int value, int unused = 0);
  // Opens the progress channel of the parent that started this setup (launch option
  // open-parent-channel, never selected in this product); later progress is relayed into it.
  // *error (optional) receives the system error of a failed attempt.
  bool OpenParentChannel(const std::wstring& name, int* error = nullptr);
  // At start-up, when the run options ask for it: opens the parent's channel and logs how that
  // went. Window thread.
  void ConnectParentChannel();

  // Closing by button: CloseWithReason ("botton").
  void CloseByButton();

  // Copies the five elevation facts into the result report's record.
  void FillElevationFacts(telemetry::FinishInfo& finish) const;

  bool installer_run_ok() const { return installer_run_ok_.load(); }
  bool thank_you_shown() const { return thank_you_shown_.load(); }

 protected:
  // The whole-file MD5 of the descriptor the package was downloaded with (resource XML 502,
  // 501 for the 32-bit build); empty when it cannot be read. Tests give the digest of their own
  // package.
  virtual std::string ExpectedPackageMd5();
  // The name of the channel handed to the installer: ProgressChannelName of the product name.
  // Tests that run side by side give each run a name of its own.
  virtual std::wstring InstallerChannelName();
  // The setup's own file name as the acquisition data is parsed from (core::GetSetupFileName).
  virtual std::string OwnFileNameForAcquisition();
  // The box that explains a refused elevation: 1629 when the user chose to continue.
  virtual int AskAfterRefusedElevation();

 private:
  // The end of a run whose installer was started: the exit code was read (nullopt when the
  // wait failed).
  void FinishAfterInstaller(bool new_install, bool legacy, std::optional<int> exit_code, bool channel_created);
  void ReportInstallEnd(bool success, std::int32_t code, const std::string& name, bool thank_you);
  bool StartApplicationChosen() const;
  bool DesktopShortcutChosen() const;

  ProgressChannel progress_channel_;
  ProgressChannel parent_channel_;
  std::atomic<bool> installer_run_ok_{false};
  std::atomic<bool> thank_you_shown_{false};
  // -------------------------------------------------------------------------------------------
  // End of installer launch and progress channel
  // -------------------------------------------------------------------------------------------

  // -------------------------------------------------------------------------------------------
  // The other flows: the offline package, shortcuts, the uninstall work
  // (setup_dlg_package.cpp, setup_dlg_uninstall.cpp)
  //
  // This product's launch options never select them; they are reached through
  // UseRunOptionsForTesting. The package branch runs on the install thread (DoInstall hands it
  // over when a package path is set), the uninstall work on the uninstall thread started by
  // UninstallStart (window thread). Their state is the atomics below and the installation
  // state above; removals go through folder_removal.h.
  // -------------------------------------------------------------------------------------------
 public:
  // The longest RunUninstaller waits for the product's own uninstall step.
  static constexpr std::chrono::milliseconds kUninstallerWaitLimit{180000};
  // The animation timer of the uninstall pages.
  static constexpr std::uintptr_t kUninstallTimer = 100;

  // Tests only: the launch options record the window uses instead of the product's fixed one
  // (the program never calls this, so its flows stay those of the fixed record). Call before
  // the window is initialised.
  void UseRunOptionsForTesting(const SetupRunOptions& options) { run_options_ = options; }

  // Unpacks the package (package path) into the install folder with OnInstallProgress as the
  // unpacker's callback; 0 or a negative result (the reason in core::GetUnpackResult).
  virtual core::HRESULT InstallFromPackage();
  // After a successful unpack: shortcuts, menus, the thank-you page, the product's
  // post-install step and the uninstall entry. Install thread.
  virtual void AfterInstall(bool new_install, bool legacy);
  // The desktop entries of a request (the desktop one only when asked; the application's menu
  // entries always).
  virtual void CreateShortcuts(const ShortcutRequest& request);
  // Moves the product's locked files present in directory aside into
  // directory/InstallerTemp/<run id> (the folder emptied first); restart_needed := false.
  virtual bool ProcessBeforeInstall(const std::wstring& directory, bool& restart_needed);
  // Stops the programs named like a locked file that exists in directory and cannot be removed.
  virtual void DeleteLockedFiles(const std::wstring& directory);

  // Command 1625 or uninstall mode (window thread): asks (large layout), waits for the product
  // to be closed, then starts the uninstall thread.
  void UninstallStart();
  // The uninstall thread: the product's own uninstall step, the install folder, the shortcuts,
  // the uninstall entry and, unless the user keeps it, the roaming data.
  virtual void UninstallWork();
  // Runs the product's main program with "/full_uninstall" (full) or "/uninstall", elevated
  // and hidden, waits at most limit (killed after); false only when the program is missing.
  virtual bool RunUninstaller(bool full, const std::wstring& directory, const std::wstring& exe_name,
                              bool& restart_needed, std::chrono::milliseconds limit = kUninstallerWaitLimit);
  // The product's desktop entries: its menu folders and its desktop entry.
  virtual void DeleteShortcuts(const std::wstring& name);
  // A store install's brand folders in the roaming data and Documents folders.
  void RemoveStoreLeftovers();
  // 0: bar 0 and text 26; 1: bar 100 and (small layout) the finish look with texts 28 and 27;
  // 2: "UnInstall Failed!"; 3: bar := value when it is 0..100. Any thread.
  void OnUninstallProgress(int code, int value = 0);
  // The roaming data's store marker says "winstore".
  bool StoreInstallMarked() const;

  int uninstall_progress() const { return uninstall_progress_.load(); }
  bool uninstall_done() const { return uninstall_done_.load(); }
  // true keeps the user's data (the uninstall box's check box).
  std::atomic<bool> uninstall_option_{true};

 protected:
  // The uninstall box of the large layout (window thread): false when the user does not
  // uninstall; *remove_data: the box's remove-data answer. The running-product prompt goes
  // through the controller's show_question service.
  virtual bool AskUninstallQuestion(bool* remove_data);

 private:
  // The package branch of DoInstall (install thread).
  void DoInstallFromPackage();
  // The finish steps of an installation the setup made itself.
  void FinishPackageInstall();
  void CloseProductProcesses(const std::wstring& directory, bool locked_files_too);

  std::atomic<int> uninstall_progress_{0};
  std::atomic<bool> uninstall_done_{false};
  // -------------------------------------------------------------------------------------------
  // End of the other flows
  // -------------------------------------------------------------------------------------------

  // ---------------------------------------------------------------------------------------
  // Window: controls and pages (setup_dlg_pages.cpp, setup_dlg_paint.cpp)
  //
  // Threads: everything here runs on the window's thread except the painters, which the paint
  // thread also runs. Control properties and the page are changed and painted under
  // window_mutex_; the run-state members the painters read are atomics written by the
  // controller's threads.
  // ---------------------------------------------------------------------------------------
 public:
  static constexpr int kDesignWidth = 622;
  static constexpr int kDesignHeight = 405;
  // How far the window grows down when the custom options are shown.
  static constexpr int kCustomPanelHeight = 175;

  // Command ids of the window's controls.
  static constexpr int kIdClose = 1612;
  static constexpr int kIdMinimize = 1613;
  static constexpr int kIdInstall = 1614;
  static constexpr int kIdCustomToggle = 1615;
  static constexpr int kIdLicenceBox = 1616;
  static constexpr int kIdLicenceLink = 1617;
  static constexpr int kIdBrowse = 1619;
  static constexpr int kIdDesktopBox = 1620;
  static constexpr int kIdExperienceBox = 1622;
  static constexpr int kIdExperienceLink = 1623;
  static constexpr int kIdStartAfterBox = 1631;

  // Fonts, pictures and every control of the window, then the page of the current run state
  // and the paint list. Called once by the window's initialisation, after the language is
  // chosen and the window placed; sets the end flags to 0 (Enter and Escape do nothing).
  void CreatePages();
  // Starts the paint thread (until the closing flag is set or StopPaintThread).
  void StartPaintThread();
  void StopPaintThread();

  // Shows the controls of page 0 (ready), 1 (working), 2 (finished) or 3 (download failed).
  // Any thread: from another thread it runs on the window's thread (a synchronous message).
  void UpdateCtrlStatus(int page);
  // The message that carries UpdateCtrlStatus to the window's thread (wParam: the page).
  static constexpr UINT kUpdateCtrlStatusMessage = platform::WM_USER + 0x51;
  // The render thread's request for the working page's controls (applied only while the run
  // state is still 1, so a page the controller chose meanwhile stays).
  static constexpr UINT kShowWorkingPageMessage = platform::WM_USER + 0x52;

  // The installation animation (setup_dlg_animation.cpp). The render thread is started by the
  // install button (again after a failed download) and runs until the stop flag, the closing
  // flag or the run state 3 (failed); it renders one frame for the phase and hands it to the
  // working page's painter. Start and stop on the window's thread (stopping keeps serving the
  // thread's requests to the window).
  void StartRenderThread();
  void StopRenderThread();
  // The frame of phase (1 and 2: the ripple reveal at progress per mille and now_ms; 3: the
  // finished emblem on its colour; 4: the product picture on white; other: the emblem on
  // white) into frame (resized to the design size). The render thread; tests and benchmarks.
  void RenderAnimationFrame(int phase, int progress, std::uint64_t now_ms, platform::Bitmap& frame);
  bool render_thread_running() const { return render_running_.load(); }

  // The rest of this block runs on the window's thread, except the setters of texts and the
  // getters, which any thread may call.
  //
  // Opens (the window grows by kCustomPanelHeight, the countdown stops for good) or closes the
  // custom-options panel.
  void ShowCustomOptions(bool expand);
  // Hides the custom-options toggle and panel (the installation has started).
  void HideOptionControls();
  // Lets the user choose the install folder; the product folder name is appended when the
  // chosen path lacks it.
  void OnBtnBrower();
  // Open the licence and user-experience pages in the browser (on a helper thread).
  void OpenLicencePage();
  void OpenExperiencePage();
  // The countdown and other status texts (page 0's status line).
  void SetStatusText(const std::wstring& text);
  // The version label under the logo; hidden when text is empty.
  void SetVersionText(const std::wstring& text);

  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  LRESULT OnCommand(WPARAM wparam, LPARAM lparam) override;
  // Composes the page of the current run state and shows it (paint thread and WM_PAINT).
  void OnPaint() override;
  // The paint thread's paint: as OnPaint, but the download view is composed only when
  // something it shows has changed.
  void PaintFromThread();

  // The install folder: what the path box shows while the window is up.
  std::wstring GetInstallPathText() const;
  void SetInstallDirectory(const std::wstring& directory);
  std::wstring install_directory() const;

  // The controls (after CreatePages), for the controller and the tests.
  ui::ButtonColorCtrlEx* install_button() const { return install_button_; }
  ui::StaticCtrl* product_picture() const { return product_picture_; }
  ui::StaticCtrl* status_line() const { return status_line_; }
  ui::ButtonCtrlEx* close_button() const { return close_button_; }
  ui::ButtonCtrlEx* minimize_button() const { return minimize_button_; }
  ui::StaticCtrl* logo_on_white() const { return logo_on_white_; }
  ui::StaticCtrl* logo_on_colour() const { return logo_on_colour_; }
  ui::StaticCtrl* title_line() const { return title_line_; }
  ui::CheckButtonCtrlEx* custom_toggle() const { return custom_toggle_; }
  ui::CheckButtonCtrlEx* licence_box() const { return licence_box_; }
  ui::HyLinkCtrlEx* licence_link() const { return licence_link_; }
  ui::ButtonCtrlEx* browse_button() const { return browse_button_; }
  ui::CheckButtonCtrlEx* desktop_box() const { return desktop_box_; }
  ui::CheckButtonCtrlEx* start_after_box() const { return start_after_box_; }
  ui::CheckButtonCtrlEx* experience_box() const { return experience_box_; }
  ui::HyLinkCtrlEx* experience_link() const { return experience_link_; }
  platform::NativeEdit* install_path_box() const { return install_path_box_.get(); }
  const std::vector<ui::ButtonCtrlEx*>& input_controls() const { return input_controls_; }
  const std::vector<ui::CommonCtrl*>& paint_controls() const { return paint_controls_; }
  bool custom_options_shown() const { return panel_expanded_.load(); }
  // The keyboard (setup_dlg_keyboard.cpp): the focus order, Tab, Enter, Space and Escape (the
  // close button's path). Window's thread; the painters draw the focus mark.
  const ui::KeyboardFocus& keyboard() const { return keyboard_; }
  ui::KeyboardFocus& keyboard() { return keyboard_; }
  // Publishes the current page's controls and texts for screen readers (after each paint).
  void PublishAccessibility();
  // The texts of the download view's last paint ("1.50MB/s", "37%").
  std::wstring speed_text() const;
  std::wstring percent_text() const;

  // Run state the window shows (written by the controller, read by the painters).
  std::atomic<bool> closing_{false};         // ends the paint thread
  std::atomic<int> install_result_flag_{1};  // 1: the finish page offers its action
  std::atomic<int> phase_{4};                // 4 downloading, 1 installer running, 3 finished
  std::atomic<int> e_install_{0};            // run state: the page shown
  std::atomic<bool> download_finished_{false};
  std::atomic<std::int64_t> download_pos_{0};    // bytes downloaded, as last reported
  std::atomic<std::int64_t> download_total_{0};  // bytes of the whole file, 0 while unknown
  std::atomic<int> install_progress_{0};         // per mille of the installer's progress
  std::atomic<bool> restart_needed_{false};

 protected:
  // Called by the download view after each paint with its figures (percent, bytes per second
  // now and on average); the controller hands them to the statistics.
  virtual void OnDownloadViewFigures(int percent, std::int64_t speed, std::int64_t average_speed);

 private:
  template <typename T>
  T* AddControl(std::unique_ptr<T> control);
  ui::HBITMAP Picture(int id);
  void CreatePanel();
  void SetPageLocked(int page);
  // The page painters: each composes the whole frame and shows it.
  void PaintReadyPage(HDC target, int client_height);
  // A key of everything the ready page shows: equal keys, equal pictures.
  std::wstring ReadyPageShown(int client_height) const;
  void PaintPage(bool only_when_changed);
  void PaintDownloadView(HDC target, bool only_when_changed);
  void PaintWorkingPage(HDC target);
  void PaintFinishedPage(HDC target);
  void PaintFailedPage(HDC target);
  void PrepareFrame(int height, std::uint32_t fill);
  // Names the picture-only buttons, sets the focus order and the focus on the install button.
  void SetUpKeyboard();
  // WM_GETDLGCODE and WM_KEYDOWN; 0 for other messages.
  LRESULT OnKeyMessage(UINT message, WPARAM wparam, LPARAM lparam);
  // The download view's copy of the downloader's range table for the diagnostics window (only
  // while that window exists). The paint thread.
  void HandRangesToInfoView();
  void RenderLoop();
  bool RenderShouldStop() const;
  void ShowWorkingPageIfWorking();
  void OpenPage(const std::string& base_address);

  mutable std::recursive_mutex window_mutex_;
  std::unique_ptr<platform::Font> font22_, font20_, font14_, font14_underline_, font12_;
  std::map<int, std::unique_ptr<platform::Bitmap>> pictures_;
  std::vector<std::unique_ptr<ui::CommonCtrl>> owned_controls_;
  ui::ButtonColorCtrlEx* install_button_ = nullptr;
  ui::StaticCtrl* product_picture_ = nullptr;
  ui::StaticCtrl* status_line_ = nullptr;
  ui::ButtonCtrlEx* close_button_ = nullptr;
  ui::ButtonCtrlEx* minimize_button_ = nullptr;
  ui::StaticCtrl* logo_on_white_ = nullptr;
  ui::StaticCtrl* logo_on_colour_ = nullptr;
  ui::StaticCtrl* title_line_ = nullptr;
  ui::CheckButtonCtrlEx* custom_toggle_ = nullptr;
  ui::CheckButtonCtrlEx* licence_box_ = nullptr;
  ui::HyLinkCtrlEx* licence_link_ = nullptr;
  ui::ButtonCtrlEx* browse_button_ = nullptr;
  ui::CheckButtonCtrlEx* desktop_box_ = nullptr;
  ui::CheckButtonCtrlEx* start_after_box_ = nullptr;
  ui::CheckButtonCtrlEx* experience_box_ = nullptr;
  ui::HyLinkCtrlEx* experience_link_ = nullptr;
  std::unique_ptr<platform::NativeEdit> install_path_box_;
  std::vector<ui::ButtonCtrlEx*> input_controls_;
  std::vector<ui::CommonCtrl*> paint_controls_;
  std::int32_t button_down_ = 0;
  std::atomic<bool> panel_expanded_{false};
  // Painting (under window_mutex_).
  std::unique_ptr<platform::Bitmap> frame_;
  ui::SetupWindowSpeedMeter speed_meter_;
  std::wstring speed_text_;
  std::wstring percent_text_;
  // What the download view last composed shows (the wipe, its texts, the close button's look,
  // the frame's size); empty after any other paint.
  std::wstring download_view_shown_;
  // What the ready page last composed showed (its controls' texts, looks and places, the
  // panel, the keyboard mark, the frame's height); empty: compose it next time.
  std::wstring ready_page_shown_;
  // The animation: frames from the render thread to the working page's painter; the ripple
  // and the render thread's state are the render thread's, the last frame taken the painter's.
  ui::AnimationFrames animation_frames_{kDesignWidth, kDesignHeight};
  std::unique_ptr<ui::RippleReveal> ripple_;
  platform::Bitmap animation_frame_{kDesignWidth, kDesignHeight};
  bool has_animation_frame_ = false;
  std::mutex render_mutex_;  // guards render_thread_
  std::thread render_thread_;
  std::atomic<bool> render_stop_{false};
  std::atomic<bool> render_running_{false};
  // The keyboard and the screen readers (setup_dlg_keyboard.cpp): the focus, and what the
  // painters draw themselves described as controls. Under window_mutex_.
  ui::KeyboardFocus keyboard_;
  ui::AccessibleItem download_progress_{platform::AccessibleRole::kProgressBar,
                                        RECT{20, kDesignHeight - 47, kDesignWidth - 20, kDesignHeight - 27}};
  ui::AccessibleItem download_speed_{platform::AccessibleRole::kLabel,
                                     RECT{20, kDesignHeight - 47, 120, kDesignHeight - 27}};
  ui::AccessibleItem install_progress_item_{
      platform::AccessibleRole::kProgressBar,
      RECT{kDesignWidth / 2 - 50, kDesignHeight - 80, kDesignWidth / 2 + 50, kDesignHeight - 20}};
  ui::AccessibleItem failure_text_{platform::AccessibleRole::kLabel, RECT{30, 104, kDesignWidth - 30, 184}};
  // The install-path box's name: a label read just before it (nothing is drawn for it).
  ui::AccessibleItem install_folder_label_{platform::AccessibleRole::kLabel,
                                           RECT{44, kDesignHeight + 42, 549, kDesignHeight + 69}};
  // Whether the status line's last change is one screen readers announce: the countdown speaks
  // only at a few of its seconds, so that it does not talk over the page every second.
  std::atomic<bool> status_announced_{true};
  // Declared last of the window's members: stopped before what it paints goes away.
  ui::PaintThread paint_thread_;
  // ---------------------------------------------------------------------------------------
  // End of window: controls and pages
  // ---------------------------------------------------------------------------------------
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
