// SetupDlg as the controller of the installation: the window's initialisation, the countdown,
// the install button, the checks before an installation, closing and the result report.
#include <filesystem>
#include <thread>

#include "core/launch_options.h"
#include "core/log.h"
#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/install_path_check.h"
#include "installer/online/setup/run_facts.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/draw_context.h"
#include "platform/filesystem.h"
#include "platform/gui_window.h"
#include "platform/resources.h"
#include "platform/system_profile.h"
#include "telemetry/machine_identity.h"
#include "ui/skin_message_box.h"
#include "ui/skin_resources.h"
#include "util/os_queries.h"
#include "util/process_utils.h"

namespace setup {
namespace {

constexpr auto kCookieWaitStep = std::chrono::milliseconds(500);
constexpr int kCookieWaitSteps = 60;
// At most 10 s for the shell to answer for the thank-you page.
constexpr int kThankYouWaitSteps = 20;
constexpr int kReportAttempts = 10;
constexpr auto kReportRetryPause = std::chrono::milliseconds(500);
constexpr auto kFinishReportPoll = std::chrono::milliseconds(1000);
constexpr std::size_t kMaxPathBox = 520;
// How often a worker that waits for the close question's answer looks again.
constexpr auto kQuestionPoll = std::chrono::milliseconds(100);

// The nearest folder of path that exists (the install folder is usually created later).
std::wstring NearestExistingFolder(const std::wstring& path) {
  std::filesystem::path folder(path);
  std::error_code error;
  while (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
    const std::filesystem::path parent = folder.parent_path();
    if (parent == folder) break;
    folder = parent;
  }
  return folder.empty() ? std::wstring(L"/") : folder.wstring();
}

// The close question's box, which makes its window known as soon as it exists.
class CloseQuestionBox : public ui::SkinMessageBox {
 public:
  explicit CloseQuestionBox(std::atomic<HWND>& window) : SkinMessageBox(kWarningIcon), published_(window) {}
  LRESULT OnInitDialog(HWND window) override {
    const LRESULT result = SkinMessageBox::OnInitDialog(window);
    published_.store(window);
    return result;
  }

 private:
  std::atomic<HWND>& published_;
};

}  // namespace

SetupDlg::~SetupDlg() {
  StopRenderThread();
  JoinControllerThreads();
}

void SetupDlg::SetControllerServices(ControllerServices services) { services_ = std::move(services); }

void SetupDlg::SetInstallStats(std::shared_ptr<telemetry::InstallStats> stats) {
  std::lock_guard<std::mutex> lock(controller_mutex_);
  stats_ = std::move(stats);
}

void SetupDlg::StartControllerThread(void (SetupDlg::*body)()) {
  StartControllerThread([this, body] { (this->*body)(); });
}

void SetupDlg::StartControllerThread(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(controller_mutex_);
  ++running_controller_threads_;
  controller_threads_.emplace_back([this, body = std::move(body)] {
    body();
    std::lock_guard<std::mutex> ended(controller_mutex_);
    --running_controller_threads_;
  });
}

bool SetupDlg::EndWorkBeforeExit(std::chrono::milliseconds limit) {
  closing_.store(true);
  countdown_running_.store(false);
  StopDownloadForClose();
  StopRenderThread();
  StopPaintThread();
  auto ended = [this] {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    return running_controller_threads_ == 0;
  };
  // A thread waiting for the full installer waits as long as the installer runs: the setup
  // does not wait with it (the installer goes on by itself).
  platform::WaitDispatching([&] { return ended() || waiting_for_installer_.load(); },
                            static_cast<std::uint32_t>(limit.count()));
  if (!ended()) {
    core::LogPrintf("Setup: work still running as the setup ends%s.\n",
                    waiting_for_installer_.load() ? " (the full installer runs on)" : "");
    return false;
  }
  JoinControllerThreads();
  return true;
}

void SetupDlg::WaitWhileCloseQuestionOpen() {
  while (close_question_open_.load() && !closing_.load()) Sleep(kQuestionPoll);
}

void SetupDlg::StopDownloadForClose() {
  // Under the lock: the install thread clears the member under it before it deletes the
  // downloader, so the downloader cannot go away while it is being stopped.
  std::lock_guard<std::mutex> lock(controller_mutex_);
  // The close and the end of the work before the exit both ask: one stop, one log line.
  if (downloader_ == nullptr || downloader_ == downloader_stopped_for_close_) return;
  downloader_stopped_for_close_ = downloader_;
  core::LogPrintf("SetupDlg: closing, the download is stopped.\n");
  downloader_->Stop();
}

void SetupDlg::JoinControllerThreads() {
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(controller_mutex_);
      threads.swap(controller_threads_);
    }
    if (threads.empty()) return;
    for (std::thread& thread : threads) {
      if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        thread.join();
      } else if (thread.joinable()) {
        thread.detach();
      }
    }
  }
}

void SetupDlg::Sleep(std::chrono::milliseconds duration) {
  if (services_.sleep) {
    services_.sleep(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

std::string SetupDlg::close_way() const {
  std::lock_guard<std::mutex> lock(controller_mutex_);
  return close_way_;
}

std::wstring SetupDlg::package_path() const {
  std::lock_guard<std::mutex> lock(controller_mutex_);
  return package_path_;
}

void SetupDlg::SetPackagePath(const std::wstring& path) {
  std::lock_guard<std::mutex> lock(controller_mutex_);
  package_path_ = path;
}

std::string SetupDlg::download_error_name() const {
  std::lock_guard<std::mutex> lock(controller_mutex_);
  return download_error_name_;
}

std::unique_ptr<platform::Bitmap> SetupDlg::LoadWindowIcon() {
  const auto bytes = platform::FindResource(kWindowIconType, kWindowIcon);
  return bytes ? platform::DecodePng(*bytes) : nullptr;
}

std::string SetupDlg::DefaultAppFrom() {
  std::string text;
  return util::LoadResourceText(kDefaultAppFromString, kStringResourceType, text) ? text : std::string();
}

std::wstring SetupDlg::CountdownText(int value) {
  return util::ReplaceAll(std::wstring(i18n::GetText(i18n::kStrAutoInstallCountdown)),
                          std::wstring(i18n::kSecondsPlaceholder), std::to_wstring(value));
}

int SetupDlg::OsMaskBit(std::uint32_t major, std::uint32_t minor, std::uint32_t build) {
  if (build >= 22000) return 6;
  if (major >= 10) return 5;
  if (major != 6) return 0;
  switch (minor) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    default:
      return -1;
  }
}

bool SetupDlg::IsOsSupported() {
  if (!util::IsWin7OrLater()) return false;
  std::uint32_t major = 0, minor = 0, build = 0;
  util::GetOsVersionNumbers(major, minor, build);
  const int bit = OsMaskBit(major, minor, build);
  return bit >= 0 && (core::GetEffectiveOsMask() & (1 << bit)) != 0;
}

bool SetupDlg::GetVersionInfo(std::string& version, std::string& text) {
  const int id = setup_info_.x64() ? kVersionText64 : kVersionText32;
  std::string resource;
  const bool found = services_.load_resource_text ? services_.load_resource_text(id, "txt", resource)
                                                  : util::LoadResourceText(id, "txt", resource);
  if (!found) {
    core::LogPrintf("Get version error!!\n");
    return false;
  }
  if (resource.size() < 6) return false;
  text = util::ReplaceAll(resource, "official", core::NarrowOem(i18n::GetText(i18n::kStrOfficial)));
  std::vector<std::string> fields;
  util::SplitText(resource, " ", fields);
  version = fields.empty() ? std::string() : fields[0];
  if (fields.size() > 2) {
    std::string date = util::ReplaceAll(util::ReplaceAll(fields[2], "(", ""), ")", "");
    setup_info_.set_build_date(date);
  }
  return true;
}

void SetupDlg::BuildInstallStats(const std::string& stats_version) {
  const core::LaunchOptions& launch = core::LaunchOptions::Instance();
  telemetry::InstallStatsInit init;
  init.post_url = core::GetApiUrl();
  init.uuid = telemetry::NewRunId();
  init.product_key = core::GetProductKey();
  init.option = option_;
  init.source = source_;
  init.version = stats_version;
  init.log_path = core::NarrowOem(core::ILog::Instance().Path());
  init.domain = core::GetDomain();
  init.client_id = core::GetProductId(setup_info_.x64());
  init.product_name = core::GetProductName();
  init.mail = GetUserMail();
  init.install_way = launch.GetOnlineInstallWay() != 0 ? "online" : "offline";
  init.product_is_64bit = setup_info_.x64();
  init.system_is_64bit = util::Is64BitOs();
  init.silent = run_options_.silent;
  if (online_ != 0) {
    init.install_type = InstallTypeName(DetectInstallType());
    core::LogPrintf("Install type %s.\n", init.install_type.c_str());
  }
  auto stats = std::make_shared<telemetry::InstallStats>(init);
  stats->SetAppFrom(app_from_);
  SetInstallStats(stats);
  // Joined like the controller's other threads: at exit nothing may still be posting.
  StartControllerThread([stats] { telemetry::ReportStartThread(stats); });
}

LRESULT SetupDlg::OnInitDialog(HWND window) {
  const core::LaunchOptions& launch = core::LaunchOptions::Instance();
  // 1-2. The small layout of the online flow, centred.
  online_ = 1;
  SetUseDesignSize(true);
  SetDesignSize(kDesignWidth, kDesignHeight);
  e_install_.store(0);
  store_install_ = run_options_.source == L"winstore";  // never in this product
  ui::CommonDlg::OnInitDialog(window);
  // 3. The icon of the window and its task-bar entry (the title follows the language).
  if (const auto icon = LoadWindowIcon()) platform::SetWindowIcon(window, icon.get());
  // 4. A package given at launch (never in this product).
  SetPackagePath(run_options_.package_path);
  // 5. Language.
  i18n::SelectLanguage(core::GetDisplayNameW().c_str(), 0);
  // The title names the window for the task bar, window switchers and screen readers, in the
  // window's language.
  platform::SetWindowText(window, i18n::GetText(i18n::kStrWindowTitle));
  // 6. Acquisition data from the setup's own file name.
  if (run_options_.source.empty()) {
    core::ReadAcquisitionData(option_, source_);
    app_from_ = source_.empty() ? DefaultAppFrom() : source_;
  } else {
    app_from_ = core::NarrowOem(run_options_.source);
  }
  // 8. The product information block.
  FillSetupInfo();
  // 9. Saved options (logged once, with the key they were read from).
  ReadSavedOptions();
  // 10. The machine's id.
  core::LogPrintf("Serial number is: %s", telemetry::GetMachineId().c_str());
  // 7, 11. Fonts, pages and controls (the install folder's first value comes with them).
  if (install_directory().empty()) SetInstallDirectory(FirstInstallDirectory());
  CreatePages();
  // 12. Version.
  std::string version;
  std::string text;
  std::string stats_version;
  if (GetVersionInfo(version, text)) {
    SetVersionText(core::WidenAnsi(text));
    setup_info_.set_version(version);
    version_ = version;
    stats_version = util::ReplaceAll(version, ".", "");
  } else {
    version_ = "1.0.0.1";
  }
  // 13. Acquisition data of the launch options (empty in this product).
  option_ = core::NarrowOem(launch.GetOption());
  source_ = core::NarrowOem(run_options_.source);
  core::LogPrintf("Option: %s.\n", option_.c_str());
  core::LogPrintf("Source: %s.\n", source_.c_str());
  // 14. Paint thread.
  StartPaintThread();
  // 15-16. Statistics and the start report.
  if (stats_ == nullptr) BuildInstallStats(stats_version);
  // 17. Cookie check.
  if (online_ != 0) {
    cookie_check_done_.store(false);
    StartControllerThread(&SetupDlg::CheckTokenChecker);
  }
  // 18. The parent's progress channel (never asked for in this product).
  ConnectParentChannel();
  // 19. Silent runs start at once; otherwise the countdown.
  if (run_options_.silent) {
    if (run_options_.mode == 0) OnBtnInstall();
    if (run_options_.mode == 1) UninstallStart();
  } else if (run_options_.mode == 0) {
    StartCountdown();
  }
  return 1;
}

void SetupDlg::StartCountdown(std::chrono::milliseconds period) {
  countdown_period_ = period;
  countdown_running_.store(true);
  if (window_ != nullptr) platform::SetTimer(window_, kCountdownTimerId, static_cast<std::uint32_t>(period.count()));
}

bool SetupDlg::PauseCountdown() {
  if (!countdown_running_.load()) return false;
  if (window_ != nullptr) platform::KillTimer(window_, kCountdownTimerId);
  return true;
}

void SetupDlg::ResumeCountdown() {
  // Only a countdown that nothing else stopped meanwhile goes on, from where it was paused.
  if (!countdown_running_.load() || closing_.load() || e_install_.load() != 0 || window_ == nullptr) return;
  platform::SetTimer(window_, kCountdownTimerId, static_cast<std::uint32_t>(countdown_period_.count()));
}

void SetupDlg::OnTimer(std::uintptr_t id) {
  if (id == kCountdownTimerId) CountdownTick();
  if (id == kInstallerProgressTimer) PollInstallerProgress();
}

void SetupDlg::CountdownTick() {
  // A tick already on its way when the close question paused the countdown, or the window
  // began to close, counts nothing.
  if (close_question_open_.load() || closing_.load()) return;
  {
    // The text and whether it is announced change together for the paint thread's publication.
    std::lock_guard<std::recursive_mutex> lock(window_mutex_);
    SetStatusText(CountdownText(countdown_.load()));
    status_announced_.store(CountdownAnnounced(countdown_.load()));
  }
  if (countdown_.fetch_sub(1) - 1 < 0) {
    platform::KillTimer(window_, kCountdownTimerId);
    countdown_running_.store(false);
    auto_install_.store(true);
    OnBtnInstall();
  }
}

bool SetupDlg::CountdownAnnounced(int seconds) { return seconds == 30 || seconds == 10 || seconds == 5; }

void SetupDlg::StopCountdownForKeyboard() {
  if (!countdown_running_.load() || e_install_.load() != 0) return;
  if (window_ != nullptr) platform::KillTimer(window_, kCountdownTimerId);
  countdown_running_.store(false);
  SetStatusText(i18n::GetText(i18n::kStrCountdownStopped));
}

void SetupDlg::OnBtnInstall() {
  if (window_ != nullptr) platform::KillTimer(window_, kCountdownTimerId);
  countdown_running_.store(false);
  if (closing_.load()) {
    // The close is confirmed: nothing installs, retries or starts any more.
    core::LogPrintf("SetupDlg::OnBtnInstall: the window is closing.\n");
    return;
  }
  const int state = e_install_.load();
  core::LogPrintf("SetupDlg::OnBtnInstall, eInstall(%d).\n", state);
  if (state == 2) {
    if (restart_needed_.load()) {
      util::RestartWindows();
    } else {
      run_app_.store(true);
      RunApp(L" --installmode");
    }
    if (window_ != nullptr) platform::SendMessage(window_, platform::WM_CLOSE, 0, 0);
    return;
  }
  if (state != 0 && state != 3) {
    core::LogPrintf("OnBtnInstall(what ???)");
    return;
  }
  if (!PreInstallCheck()) {
    if (run_options_.silent) CloseWithReason("silent");
    return;
  }
  core::LogPrintf("OnBtnInstall(OnInstall)");
  HideOptionControls();
  if (!run_options_.silent) {
    std::uint32_t options = 0;
    if (desktop_box() != nullptr && desktop_box()->GetCheck() != 0) options |= 1u;
    if (experience_box() != nullptr && experience_box()->GetCheck() != 0) options |= 2u;
    if (desktop_box() != nullptr) saved_options_ = options;
  }
  // "Try Again" shows the new attempt from its start, never the last one's figures.
  ResetDownloadView();
  if (state == 3) UpdateCtrlStatus(1);
  e_install_.store(1);
  phase_.store(4);
  if (window_ != nullptr) StartRenderThread();
  StartControllerThread(&SetupDlg::DoInstall);
}

bool SetupDlg::PreInstallCheck() {
  auto refuse = [this](int text_id) {
    const std::wstring title = core::GetProductNameW();
    const std::wstring text = i18n::GetText(text_id);
    const std::wstring button = i18n::GetText(i18n::kStrOk);
    if (services_.show_message) {
      services_.show_message(title, text, button);
    } else {
      ui::ShowSkinMessage(window_, title, text, button);
    }
    return false;
  };
  if (setup_info_.x64() && !util::Is64BitOs()) {
    core::LogPrintf("OnBtnInstall(MySkinMessagxBox)");
    return refuse(i18n::kStrNeeds64BitSystem);
  }
  if (!IsOsSupported() || !IsInstallAllowed()) {
    core::LogPrintf("OnBtnInstall(MySkinMessagxBox)");
    return refuse(i18n::kStrSystemUnsupported);
  }
  const std::wstring before = install_directory();
  std::wstring directory = before;
  if (!run_options_.silent) {
    directory = GetInstallPathText();
    if (directory.size() > kMaxPathBox) directory.resize(kMaxPathBox);
  }
  // The folder goes into the elevated installer's command line: refuse what could change it.
  if (directory.empty() || !IsInstallPathUsable(directory)) {
    core::LogPrintf("OnBtnInstall: unusable install path refused\n");
    return refuse(i18n::kStrInvalidInstallPath);
  }
  {
    std::lock_guard<std::recursive_mutex> lock(window_mutex_);
    install_directory_ = directory;
  }
  const double size = static_cast<double>(setup_info_.package_size());
  double required = size / 0.30000000000000004 * 1.1;
  if (directory.find(L"C:\\") != std::wstring::npos) required += size;
  const std::uint64_t required_mb =
      static_cast<std::uint64_t>(static_cast<double>(static_cast<std::uint64_t>(required)) / 1024.0 / 1024.0);
  const std::wstring existing = NearestExistingFolder(directory);
  const std::uint64_t free_mb =
      services_.free_space_mb ? services_.free_space_mb(existing) : util::GetFreeDiskSpaceMB(existing);
  core::LogPrintf("FreeSpace Info : %lld MB in %s .", static_cast<long long>(free_mb),
                  core::NarrowOem(directory).c_str());
  if (required_mb < free_mb) {
    if (directory != before) change_install_path_.store(true);
    return true;
  }
  return refuse(i18n::kStrNotEnoughSpace);
}

void SetupDlg::CheckTokenChecker() {
  const std::wstring directory = install_directory();
  if (directory.empty()) {
    cookie_check_done_.store(true);
    return;
  }
  cookie_check_done_.store(false);
  std::string dir = core::NarrowOem(directory);
  if (dir.back() != '/') dir += '/';
  const std::string checker = dir + "devcon.exe";
  if (!platform::FileExists(core::WidenAnsi(checker))) {
    core::LogPrintf("TokenChecker not found,wait 2 s\n");
    Sleep(std::chrono::milliseconds(2000));
    if (!platform::FileExists(core::WidenAnsi(checker))) {
      core::LogPrintf("TokenChecker not found,%s\n", dir.c_str());
      std::error_code error;
      std::filesystem::directory_iterator it(dir, error);
      if (error) {
        core::LogPrintf("get install file list not fail\n");
      } else {
        std::string names;
        for (const auto& entry : it) {
          if (entry.path().extension() == ".exe") names += entry.path().filename().string() + "|";
        }
        core::LogPrintf("%s\n", names.empty() ? "empty" : names.c_str());
      }
    }
  }
  std::shared_ptr<telemetry::InstallStats> stats;
  {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    stats = stats_;
  }
  if (services_.token_from_cookies) {
    services_.token_from_cookies(dir);
  } else if (stats != nullptr) {
    stats->GetTokenFromCookies(dir);
  }
  cookie_check_done_.store(true);
}

bool SetupDlg::ConfirmClose() {
  const std::wstring title = core::GetProductNameW();
  const std::wstring text = i18n::GetText(i18n::kStrConfirmCancel);
  const std::wstring yes = i18n::GetText(i18n::kStrYes);
  const std::wstring no = i18n::GetText(i18n::kStrNo);
  close_arrived_while_asking_.store(false);
  close_question_open_.store(true);
  int answer = ui::kResultButton2;
  if (services_.show_question) {
    answer = services_.show_question(title, text, yes, no);
  } else {
    // The skinned question, kept at hand so that a close arriving while it is open can end it.
    CloseQuestionBox box(close_box_);
    box.SetLayoutKind(ui::SkinMessageBox::kTwoButtons);
    box.SetTexts(title, text, yes, no);
    box.DoModal(ui::kMessageBoxTemplate, window_);
    answer = box.result() == ui::kResultButton1 ? ui::kResultButton1 : ui::kResultButton2;
  }
  const bool confirmed = answer == ui::kResultButton1 || close_arrived_while_asking_.load();
  // Closing is marked before the question counts as answered: the install thread, waiting for
  // the answer, must never see the question gone without seeing the close.
  if (confirmed) closing_.store(true);
  close_question_open_.store(false);
  close_box_.store(nullptr);
  return confirmed;
}

LRESULT SetupDlg::OnClose() {
  // A close that arrives while the result report of an earlier one runs (a worker's
  // CloseWithReason answered during the wait) must not send a second report.
  if (closing_.load()) return 0;
  if (close_question_open_.load()) {
    // A worker closes (the installer has finished, the user gave up elevation) while the
    // question is open: this close does nothing itself but end the question, and the close
    // that asked goes on with the worker's reason.
    close_arrived_while_asking_.store(true);
    if (const HWND box = close_box_.load()) platform::EndDialog(box, ui::kResultDefault);
    return 0;
  }
  const int state = e_install_.load();
  if (online_ != 0 && !run_options_.silent && state != 2 && state != 3) {
    // The countdown must not install under the question.
    const bool countdown_paused = PauseCountdown();
    if (!ConfirmClose()) {
      {
        std::lock_guard<std::mutex> lock(controller_mutex_);
        close_way_.clear();
      }
      if (countdown_paused) ResumeCountdown();
      return 0;
    }
  }
  // Confirmed: from here on nothing new starts, and the download ends.
  closing_.store(true);
  countdown_running_.store(false);
  if (window_ != nullptr) {
    platform::KillTimer(window_, kCountdownTimerId);
    platform::ShowWindow(window_, platform::SW_HIDE);
  }
  StopDownloadForClose();
  finish_report_done_.store(false);
  StartControllerThread(&SetupDlg::ReportFinish);
  while (!finish_report_done_.load()) {
    if (window_ != nullptr) {
      // Keep answering the workers that send to the window while the report runs.
      platform::PumpMessagesUntil([this] { return finish_report_done_.load(); },
                                  static_cast<std::uint32_t>(kFinishReportPoll.count()));
    } else {
      Sleep(kFinishReportPoll);
    }
  }
  if (window_ != nullptr) platform::EndDialog(window_, 0);
  return 0;
}

void SetupDlg::ReportFinish() {
  for (int i = 0; i < kCookieWaitSteps && !cookie_check_done_.load(); ++i) Sleep(kCookieWaitStep);
  // The shell's answer for the thank-you page belongs in the report (the window is hidden by
  // now, so nobody waits on screen for it).
  for (int i = 0; i < kThankYouWaitSteps && thank_you_page_pending_.load(); ++i) Sleep(kCookieWaitStep);
  std::shared_ptr<telemetry::InstallStats> stats;
  std::string close_way;
  {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    stats = stats_;
    close_way = close_way_;
  }
  if (stats != nullptr || services_.report_result) {
    RunFacts& facts = GetRunFacts();
    telemetry::FinishInfo finish;
    finish.download_ended = download_done_.load();
    finish.auto_install = auto_install_.load();
    finish.auto_run_app = facts.auto_run_app.load();
    finish.run_app = finish.auto_run_app ? false : run_app_.load();
    finish.change_install_path = change_install_path_.load();
    finish.add_plan = add_plan_.load();
    finish.create_desktop = create_desktop_.load();
    finish.shell_execute_return = facts.shell_execute_return.load();
    finish.close_way = close_way.empty() ? "other" : close_way;
    FillElevationFacts(finish);
    for (int attempt = 0; attempt < kReportAttempts; ++attempt) {
      const bool sent = services_.report_result ? services_.report_result(finish) : stats->ReportInstallResult(finish);
      if (sent) break;
      Sleep(kReportRetryPause);
    }
  }
  finish_report_done_.store(true);
}

void SetupDlg::CloseWithReason(const std::string& reason) {
  {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    close_way_ = reason;
  }
  if (window_ != nullptr) platform::SendMessage(window_, platform::WM_CLOSE, 0, 0);
}

LRESULT SetupDlg::OnControllerCommand(int id) {
  switch (id) {
    case kIdInstall:
      OnBtnInstall();
      return 1;
    case kIdClose:
    case kIdCloseFinished:
    case kIdCloseFailed:
      CloseWithReason("botton");
      return 1;
    case kIdUninstall:
      // The uninstall button belongs to the large layout; the small one has none to press.
      if (online_ == 0) UninstallStart();
      return 1;
    default:
      return 0;
  }
}

}  // namespace setup
