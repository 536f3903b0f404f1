// SetupDlg's download phase: the install thread downloads the product's full installer with the
// descriptor embedded in the program, keeps the window informed through the downloader's
// callback, hands the download's statistics over, and then starts the installer or shows the
// failed page with its retry button.
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "core/product_config_helpers.h"
#include "i18n/language.h"
#include "i18n/string_ids.h"
#include "installer/online/setup/run_facts.h"
#include "installer/online/setup/setup_dlg.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/filesystem.h"
#include "platform/gui_window.h"
#include "ui/info_view_dlg.h"
#include "util/os_queries.h"

namespace setup {
namespace {

// Install-thread timings: the downloader is polled once a second, there is a 2 s pause after the
// download ends, and a 1 s pause before the installer starts.
constexpr auto kPollPeriod = std::chrono::milliseconds(1000);
constexpr auto kAfterWait = std::chrono::milliseconds(2000);
constexpr auto kBeforeLaunch = std::chrono::milliseconds(1000);
// A destination path longer than this is cut to its first 259 characters.
constexpr std::size_t kMaxDestination = 259;

// The switch words of the CDN substitutions, by kind.
constexpr const char* kCdnWords[] = {"repair", "timeOut", "fail", "success_new"};

// Copies a downloader URL record into the statistics' form, where each integer flag becomes true
// when it is non-zero.
telemetry::UrlStat ToUrlStat(const download::UrlCfg& url) {
  telemetry::UrlStat stat;
  stat.url = url.url;
  stat.valid = url.valid != 0;
  stat.ping_time_ms = url.ping_time;
  stat.domain = url.domain;
  stat.not_full = url.network_not_full != 0;
  stat.ping_ok = url.ping_ok != 0;
  stat.expected_size = url.expected_size;
  stat.reported_size = url.reported_size;
  return stat;
}

}  // namespace

std::string SetupDlg::DownloadFileName(const std::string& product_name, const std::string& version) {
  std::string name = product_name;
  if (!version.empty()) name += "(" + version + ")";
  return name + ".exe";
}

// Uses the creation service when one is set. Otherwise it calls the library's CreateDownloader and
// answers null when that fails, which DoInstall turns into the failed page.
download::IDownloader* SetupDlg::MakeDownloader() {
  if (services_.create_downloader) return services_.create_downloader();
  download::IDownloader* downloader = nullptr;
  if (!download::CreateDownloader(&downloader)) return nullptr;
  return downloader;
}

// A null downloader is ignored and a deletion service takes precedence. Outside a close, the
// downloader is deleted in the background so the install thread does not wait for the downloader's
// threads.
void SetupDlg::DropDownloader(download::IDownloader* downloader) {
  if (downloader == nullptr) return;
  if (services_.delete_downloader) {
    services_.delete_downloader(downloader);
  } else if (closing_.load()) {
    // The process is about to end: its exit must not overtake the deletion, which waits (a
    // bounded time) for the downloader's threads.
    delete downloader;
  } else {
    download::DeleteInBackground(downloader);
  }
}

// Called from the downloader and only stores atomics for the window and the install thread to
// read; it answers 1 for every code.
int SetupDlg::OnDownloadCallback(std::int32_t code, std::int32_t a, std::intptr_t b) {
  switch (code) {
    // Code 3 is progress, with a as the bytes done and b as the total. For example, 400 of 1000
    // stores 40 %. With a total of 0 the percentage keeps its previous value, while the position
    // and total are still stored.
    case 3: {
      const auto done = static_cast<std::uint32_t>(a);
      const auto total = static_cast<std::uint32_t>(b);
      if (total != 0) {
        download_percent_.store(static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total)));
      }
      download_pos_.store(done);
      download_total_.store(total);
      char text[64];
      std::snprintf(text, sizeof text, "Current Download Pos : %d.\n", download_percent_.load());
      platform::OutputDebugString(text);
      break;
    }
    // Code 4 only marks the download as ended, which together with the downloader no longer
    // running ends DoInstall's wait.
    case 4:
      download_done_.store(true);
      break;
    // Code 5 marks the download both finished and ended; b == 1 flags a fast finish, which
    // DoInstall later records as a one-second duration.
    case 5:
      download_finished_.store(true);
      download_done_.store(true);
      if (b == 1) fast_finish_.store(true);
      break;
    default:
      // Code 8 (a range error) is never sent by this system's downloader.
      break;
  }
  return 1;
}

// Paint thread: the download view's figures go to the statistics as they are drawn.
void SetupDlg::OnDownloadViewFigures(int percent, std::int64_t speed, std::int64_t average_speed) {
  // The statistics pointer is copied under the lock, so the object stays alive for this call even
  // if stats_ is replaced meanwhile.
  std::shared_ptr<telemetry::InstallStats> stats;
  {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    stats = stats_;
  }
  if (stats == nullptr) return;
  // Speeds are clamped to the range 0 to INT32_MAX: 1 << 40 becomes 2147483647 and a negative
  // speed becomes 0.
  auto clamp = [](std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::int32_t>::max()));
  };
  stats->SetDownloadProgress(percent, clamp(speed), clamp(average_speed), cdn_used_.load());
}

// Builds the per-range table for the info view from the current downloader's progress. When there
// is no downloader, or its progress is unavailable, an empty view is sent instead.
void SetupDlg::HandRangesToInfoView() {
  // The table is copied for support's window only: without it the painter skips the copy.
  if (!ui::InfoViewExists()) return;
  download::DownloadProgress progress;
  bool have_table = false;
  {
    // The install thread clears the downloader under this lock before dropping it.
    std::lock_guard<std::mutex> lock(controller_mutex_);
    // A GetProgress result of 0 means the table was filled.
    if (downloader_ != nullptr) have_table = downloader_->GetProgress(progress) == 0;
  }
  if (!have_table) {
    ui::UpdateInfoView(nullptr);
    return;
  }
  std::vector<ui::InfoViewRange> ranges;
  ranges.reserve(progress.items.size());
  for (const auto& [id, item] : progress.items) {
    ranges.push_back(ui::InfoViewRange{item.id, item.start, item.end, item.position, item.speed, item.state.load(),
                                       download::RangeStateName(item.state.load()), item.url});
  }
  ui::UpdateInfoView(&ranges);
}

// Merges each used URL with the first domain stat of the same domain and with all of that domain's
// CDN substitutions. It then adds the CDN totals and the downloader's error facts; only status 5
// counts as success.
void SetupDlg::HandDownloadStatistics(download::IDownloader& downloader, std::int32_t status) {
  std::shared_ptr<telemetry::InstallStats> stats;
  {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    stats = stats_;
  }
  if (stats == nullptr) return;
  telemetry::DownloadResult result;
  for (const download::UrlCfg& url : downloader.GetAllUrlInfos()) result.all_urls.push_back(ToUrlStat(url));
  const std::vector<download::DomainStat> domains = downloader.GetDomainStats();
  const std::vector<download::CdnSubstitution> substitutions = downloader.GetCdnSubstitutions();
  for (const download::UrlCfg& url : downloader.GetUsedUrls()) {
    telemetry::UrlStat stat = ToUrlStat(url);
    for (const download::DomainStat& domain : domains) {
      if (domain.domain != url.domain) continue;
      stat.downloaded_kb = domain.size_kb;
      stat.had_download_error = domain.has_error;
      stat.curl_error_code = domain.curl_error;
      stat.average_speed_kb = domain.speed_kb;
      stat.error_time_ms = static_cast<std::uint32_t>(domain.error_time_ms);
      stat.curl_error_message = domain.error_text;
      break;
    }
    for (const download::CdnSubstitution& substitution : substitutions) {
      if (substitution.domain != url.domain) continue;
      // Kinds outside 0 to 3 have no word and are skipped entirely, so they set no flag either.
      if (substitution.kind < 0 || substitution.kind > 3) continue;
      const std::string word = kCdnWords[substitution.kind];
      // Each word is appended once, so kinds 2, 0, 2, 1 give "fail,repair,timeOut,".
      if (stat.cdn_switch_reason.find(word) == std::string::npos) stat.cdn_switch_reason += word + ",";
      switch (substitution.kind) {
        case 0:
          result.cdn_for_repair = true;
          break;
        case 1:
          result.cdn_after_timeout = true;
          break;
        case 2:
          result.cdn_after_failure = true;
          break;
        default:
          result.cdn_success = true;
          break;
      }
    }
    result.used_urls.push_back(stat);
  }
  const download::DomainStat cdn = downloader.GetCdnStat();
  result.cdn_size_kb = static_cast<double>(cdn.size_kb);
  result.cdn_average_speed_kb = cdn.speed_kb;
  result.ok = status == 5;
  result.error_code = downloader.GetError();
  result.error_name = downloader.GetErrorName();
  result.last_curl_error = downloader.GetLastCurlError();
  result.failed_url = downloader.GetFailedUrl();
  result.repair_url = downloader.GetRepairUrl();
  stats->OnDownloadEnd(result);
}

// The state is set to the failed page before the controls are redrawn for it.
void SetupDlg::EndDownloadFailed() {
  e_install_.store(3);
  UpdateCtrlStatus(3);
}

// Called before each attempt, so a retry starts from 0 % rather than from the last attempt's end.
// The texts and the speed meter are guarded by window_mutex_, which the painter also uses.
void SetupDlg::ResetDownloadView() {
  download_percent_.store(0);
  download_pos_.store(0);
  download_total_.store(0);
  download_finished_.store(false);
  fast_finish_.store(false);
  std::lock_guard<std::recursive_mutex> lock(window_mutex_);
  speed_meter_ = ui::SetupWindowSpeedMeter();
  speed_text_.clear();
  percent_text_.clear();
}

// The download ended because the window is closing: no statistics (the result report is on its
// way), no installer.
void SetupDlg::EndDownloadForClose(download::IDownloader* downloader) {
  {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    // downloader_ is cleared only if it still holds this downloader, so a pointer set by another
    // run is left alone.
    if (downloader_ == downloader) downloader_ = nullptr;
  }
  core::LogPrintf("Download stopped: the window is closing.\n");
  downloader->Stop();
  DropDownloader(downloader);
}

// Runs on the install thread, and a set package path skips the download. Otherwise it drops any
// earlier downloader, downloads with the embedded descriptor while polling once a second, hands
// over the statistics, and deletes the downloader and the .cfg leftover. It then launches the
// installer on status 5 with the file present, or shows the failed page.
void SetupDlg::DoInstall() {
  if (closing_.load()) return;
  install_started_.store(true);
  std::shared_ptr<telemetry::InstallStats> stats;
  {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    stats = stats_;
  }
  if (stats != nullptr) stats->MarkInstallClicked();
  if (!package_path().empty()) {
    DoInstallFromPackage();
    return;
  }

  // The destination: Downloads/<product folder>/<product>(<version>).exe.
  const std::string file_name = DownloadFileName(core::GetProductName(), version_);
  const std::wstring folder = util::GetDownloadsPath(core::GetProductFolderW(), nullptr, true);
  std::string destination = core::NarrowOem(platform::PathAppend(folder, core::WidenAnsi(file_name)));
  if (destination.size() > kMaxDestination) destination.resize(kMaxDestination);

  // An earlier attempt's downloader is taken out under the lock before it is dropped, so
  // HandRangesToInfoView can no longer reach it.
  download::IDownloader* previous = nullptr;
  {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    previous = downloader_;
    downloader_ = nullptr;
  }
  DropDownloader(previous);
  download::IDownloader* downloader = MakeDownloader();
  if (downloader == nullptr) {
    // Without a downloader nothing was installed: show the failed page and report the download
    // as failed rather than finishing as if the installation had succeeded.
    core::LogPrintf("SetupDlg::DoInstall pDownload = NULL.\n");
    download_ok_.store(false);
    if (stats != nullptr) {
      telemetry::DownloadResult result;
      result.ok = false;
      result.error_name = "CreateDownloaderError";
      stats->OnDownloadEnd(result);
    }
    core::LogPrintf("Download Failed. Show retry.\n");
    EndDownloadFailed();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(controller_mutex_);
    downloader_ = downloader;
  }
  if (stats != nullptr) stats->OnDownloadBegin();
  // The flags and the view are reset before the callback is attached, so nothing from the last
  // attempt remains when progress arrives.
  download_done_.store(false);
  ResetDownloadView();
  downloader->SetCallback(
      [this](std::int32_t code, std::int32_t a, std::intptr_t b) { return OnDownloadCallback(code, a, b); });

  // The descriptor resource is chosen to match the system's bitness.
  const int descriptor_id = setup_info_.x64() ? kDescriptor64 : kDescriptor32;
  std::string descriptor;
  const bool loaded = services_.load_resource_text ? services_.load_resource_text(descriptor_id, "XML", descriptor)
                                                   : util::LoadResourceText(descriptor_id, "XML", descriptor);
  if (!loaded || descriptor.empty()) {
    // The downloader stays until the next run deletes it.
    EndDownloadFailed();
    return;
  }

  if (closing_.load()) {
    EndDownloadForClose(downloader);
    return;
  }
  downloader->StartFromText(descriptor.data(), descriptor.size(), destination);
  // The start time for the download duration, which is recorded in whole seconds.
  const std::uint64_t start = platform::GetTickCount64();
  // A download stopped by the close sends no end: the close ends the wait instead.
  while ((downloader->IsRunning() || !download_done_.load()) && !closing_.load()) {
    Sleep(kPollPeriod);
    // cdn_used_ is refreshed on each poll, so the painter's statistics see the current value.
    cdn_used_.store(downloader->IsCdnUsed());
  }
  if (closing_.load()) {
    EndDownloadForClose(downloader);
    return;
  }
  RunFacts& facts = GetRunFacts();
  // Integer division truncates, so 2500 ms counts as 2 seconds.
  facts.download_duration_seconds.store(static_cast<int>((platform::GetTickCount64() - start) / 1000));
  Sleep(kAfterWait);
  // A fast finish always records 1 second, whatever was measured.
  if (fast_finish_.load()) facts.download_duration_seconds.store(1);

  const std::int32_t status = downloader->GetStatus();
  core::LogPrintf("Download Finish Result : %s(%d).\n", status == 5 ? "succeed" : "failed", status);
  HandDownloadStatistics(*downloader, status);

  download_ok_.store(status == 5);
  download_error_code_.store(downloader->GetError());
  {
    // The error name and the cleared pointer are set together under the lock that the painter
    // shares.
    std::lock_guard<std::mutex> lock(controller_mutex_);
    download_error_name_ = downloader->GetErrorName();
    downloader_ = nullptr;
  }
  cdn_used_.store(downloader->IsCdnUsed());
  downloader->Stop();
  DropDownloader(downloader);
  const std::wstring destination_wide = core::WidenAnsi(destination);
  const std::wstring leftover = destination_wide + L".cfg";
  // The downloader's .cfg file beside the destination is removed whether the download succeeded or
  // failed.
  if (platform::FileExists(leftover)) platform::DeleteFile(leftover);

  if (closing_.load()) {
    core::LogPrintf("Download ended as the window closes: nothing is installed.\n");
    return;
  }
  // Status 5 alone is not enough: the file must also exist at the destination, or the failed page
  // is shown.
  if (status == 5 && platform::FileExists(destination_wide)) {
    core::LogPrintf("Begin install...\n");
    // The downloaded file becomes the package path, and state and phase 1 mark the installing
    // step.
    SetPackagePath(destination_wide);
    UpdateCtrlStatus(1);
    e_install_.store(1);
    phase_.store(1);
    Sleep(kBeforeLaunch);
    // A download that ends while the close question is open starts nothing before the user has
    // answered: after "Yes" the installer must never run.
    WaitWhileCloseQuestionOpen();
    if (closing_.load()) return;
    LaunchInstaller();
    return;
  }
  // Status 3 first shows the out-of-date text in a plain box captioned ERROR, through the service
  // when one is set, and then the failed page.
  if (status == 3) {
    core::LogPrintf("Download Failed. App need update.\n");
    const std::wstring text = i18n::GetText(i18n::kStrSetupOutOfDate);
    if (services_.show_plain_box) {
      services_.show_plain_box(text, L"ERROR");
    } else {
      platform::MessageBox(nullptr, text, L"ERROR", platform::MB_OK);
    }
  } else {
    core::LogPrintf("Download Failed. Show retry.\n");
  }
  EndDownloadFailed();
}

}  // namespace setup
