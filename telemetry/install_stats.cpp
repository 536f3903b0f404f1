/*
 * Keeps the record of one install run and turns it into the install objects of the reports.
 * Callbacks from the UI, the downloader and the installer stamp times from an injectable seconds
 * clock and copy outcomes into the record, each under record_lock_ so they may come from different
 * threads. StatusLocked derives the run's status from the flags those callbacks set, and
 * BuildInstallObject reads the whole record under the same lock to write its members.
 * BuildStartInstallObject reads values fixed at construction plus the cookie state. Durations are
 * differences of seconds-clock readings.
 */
#include "telemetry/install_stats.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include "platform/clock.h"
#include "platform/language_names.h"
#include "telemetry/statistic_keys.h"
#include "telemetry/stats_formats.h"

namespace telemetry {
namespace {

constexpr std::int32_t kDataVersion = 4006;

// The "1"/"0" text used in the url groups string.
const char* Bit(bool value) { return value ? "1" : "0"; }

// Unsigned subtraction wraps, so a clock that rolled over still gives the elapsed time: start
// 4294967290 and end 5 give 11.
std::int32_t Duration(std::uint32_t start, std::uint32_t end) { return static_cast<std::int32_t>(end - start); }

// The kilobytes the content network delivered, as the signed 32-bit integer the server reads;
// values outside that range (or not numbers) are clamped rather than left undefined.
std::int32_t TruncatedKb(double kb) {
  // NaN gives 0 and 3.0e9 clamps to 2147483647; in-range values are truncated toward zero, so 12.9
  // gives 12.
  if (std::isnan(kb)) return 0;
  if (kb >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (kb <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(kb);
}

// Joins code and text: 28 and "timeout" give "28 - timeout".
std::string FailureReason(std::int32_t code, const std::string& text) { return std::to_string(code) + " - " + text; }

}  // namespace

// The system language is read once here; both clocks default to the platform's seconds since
// system start and local time until SetClocks replaces them.
InstallStats::InstallStats(const InstallStatsInit& init)
    : post_url_(init.post_url),
      uuid_(init.uuid),
      product_key_(init.product_key),
      option_(init.option),
      source_(init.source),
      log_path_(init.log_path),
      system_language_(platform::GetUserDefaultLanguageName()),
      version_(init.version),
      product_name_(init.product_name),
      domain_(init.domain),
      client_id_(init.client_id),
      mail_(init.mail),
      install_type_(init.install_type),
      product_is_64bit_(init.product_is_64bit),
      system_is_64bit_(init.system_is_64bit),
      silent_(init.silent),
      seconds_clock_([] { return static_cast<std::uint32_t>(platform::SecondsSinceSystemStart()); }),
      local_clock_([] { return platform::LocalTimeNow(); }) {
  SetUiLanguage(init.ui_language);
}

// Replaces both time sources; every later stamp and the local time member use the new ones.
void InstallStats::SetClocks(SecondsClock seconds, LocalClock local) {
  seconds_clock_ = std::move(seconds);
  local_clock_ = std::move(local);
}

std::uint32_t InstallStats::Now() const { return seconds_clock_(); }

// Copy taken under the lock; empty until FetchBaseDocument has stored a profile.
std::string InstallStats::BaseDocument() const {
  std::lock_guard<std::mutex> lock(record_lock_);
  return base_document_;
}

void InstallStats::MarkInstallClicked() {
  std::lock_guard<std::mutex> lock(record_lock_);
  install_clicked_ = true;
}

void InstallStats::OnDownloadBegin() {
  std::lock_guard<std::mutex> lock(record_lock_);
  download_start_ = Now();
  download_ended_ = false;
  // Each attempt (a "Try Again" starts one) reports its own progress and speeds.
  progress_rate_ = 0;
  speed_ = 0;
  average_speed_ = 0;
}

// A speed of 0 keeps the last nonzero speed, while the percentage and the average are always
// overwritten.
void InstallStats::SetDownloadProgress(std::int32_t percent, std::int32_t speed, std::int32_t average_speed,
                                       bool cdn_used) {
  {
    std::lock_guard<std::mutex> lock(record_lock_);
    progress_rate_ = percent;
    if (speed != 0) speed_ = speed;
    average_speed_ = average_speed;
    amazon_download_ = cdn_used;
  }
  std::printf("nSpeed=%d,m_nAverageSpeed=%d\n", speed, average_speed);
}

// Copies the whole result; download_ended_ is what StatusLocked checks to tell a finished download
// from a cancelled one.
void InstallStats::OnDownloadEnd(const DownloadResult& result) {
  std::lock_guard<std::mutex> lock(record_lock_);
  download_end_ = Now();
  download_last_error_ = result.error_name;
  download_ok_ = result.ok;
  download_error_code_ = result.error_code;
  curl_error_ = result.last_curl_error;
  last_fail_link_ = result.failed_url;
  repair_link_ = result.repair_url;
  all_url_stats_ = result.all_urls;
  used_url_stats_ = result.used_urls;
  cdn_size_kb_ = result.cdn_size_kb;
  cdn_average_speed_kb_ = result.cdn_average_speed_kb;
  cdn_for_repair_ = result.cdn_for_repair;
  cdn_after_failure_ = result.cdn_after_failure;
  cdn_after_timeout_ = result.cdn_after_timeout;
  cdn_success_ = result.cdn_success;
  download_ended_ = true;
}

void InstallStats::OnInstallBegin() {
  std::lock_guard<std::mutex> lock(record_lock_);
  install_start_ = Now();
  installing_ = true;
}

// While installing_ stays true, StatusLocked reports the run as cancelled during install.
void InstallStats::OnInstallEnd(const InstallResult& result) {
  std::lock_guard<std::mutex> lock(record_lock_);
  install_end_ = Now();
  install_last_error_ = result.error_text;
  install_ok_ = result.success;
  install_error_code_ = result.code;
  show_thank_you_ = result.thank_you_shown;
  installing_ = false;
}

void InstallStats::AddExtraText(const std::string& key, const std::string& text) {
  std::lock_guard<std::mutex> lock(record_lock_);
  extra_texts_.emplace(key, text);
}

void InstallStats::AddExtraNumber(const std::string& key, std::int32_t number) {
  std::lock_guard<std::mutex> lock(record_lock_);
  extra_numbers_.emplace(key, number);
}

std::string InstallStats::GetInstallStatus() {
  std::lock_guard<std::mutex> lock(record_lock_);
  return StatusLocked();
}

// Caller holds record_lock_. Checks run in order, so earlier states win: not clicked is a cancel
// whatever else happened; a download that never ended is a download cancel and has its end stamped
// now; then success; an install still running is a UAC or plain install cancel and has its end
// stamped now; otherwise a failed install after a good download, or a failed download. Example:
// clicked, download ok, install finished without success gives install fail.
std::string InstallStats::StatusLocked() {
  if (!install_clicked_) return keys::kStatusCancel;
  if (!download_ended_) {
    download_end_ = Now();
    return keys::kStatusDownloadCancel;
  }
  if (install_ok_) return keys::kStatusSuccess;
  if (installing_) {
    install_end_ = Now();
    return uac_cancelled_ ? keys::kStatusUacCancel : keys::kStatusInstallCancel;
  }
  if (download_ok_) return keys::kStatusInstallFail;
  return keys::kStatusDownloadFail;
}

// Adds nothing for an empty list. Otherwise writes an array of per-mirror objects and the same
// facts as one text of parenthesised groups, such as
// (domain-a.example,invalid-1,ping_time-30,ping-1,is_full-1); sizes are bytes divided by 1024 and
// truncated, so 1536 gives 1.
void InstallStats::AddUrlInfos(CJsonObject& install, const std::vector<UrlStat>& stats, bool used) const {
  if (stats.empty()) return;
  CJsonObject array = CJsonObject::NewArray();
  std::string groups;
  for (const UrlStat& s : stats) {
    CJsonObject entry;
    entry.AddInt(keys::kInvalid, s.valid ? 1 : 0);  // 1 means valid, whatever the key says
    entry.AddString(keys::kDomain, s.domain);
    entry.AddInt(keys::kPingTime, s.ping_time_ms);
    entry.AddInt(keys::kPing, s.ping_ok ? 1 : 0);
    entry.AddInt(keys::kIsFull, s.not_full ? 0 : 1);
    entry.AddInt64(keys::kCfgFileSizeKb, static_cast<std::int64_t>(s.expected_size / 1024));
    entry.AddInt64(keys::kWebFileSizeKb, static_cast<std::int64_t>(s.reported_size / 1024));
    groups += "(domain-" + s.domain + ",invalid-" + Bit(s.valid) + ",ping_time-" + std::to_string(s.ping_time_ms) +
              ",ping-" + Bit(s.ping_ok) + ",is_full-" + Bit(!s.not_full);
    if (used) {
      const bool switched = !s.cdn_switch_reason.empty();
      entry.AddInt64(keys::kDownloadFileSizeKb, s.downloaded_kb);
      entry.AddUint(keys::kAverageSpeedKb, s.average_speed_kb);
      entry.AddString(keys::kSwitchAmazon, FlagText(switched));
      entry.AddString(keys::kSwitchAmazonReason, s.cdn_switch_reason);
      entry.AddInt(keys::kHasDownloadError, s.had_download_error ? 1 : 0);
      entry.AddInt(keys::kCurlErrorCode, s.curl_error_code);
      entry.AddString(keys::kCurlErrorMsg, s.curl_error_message);
      entry.AddUint(keys::kDownloadErrorOccurTimeMs, s.error_time_ms);
      // "download_size" is a flag: 1 when nothing was downloaded from the mirror.
      groups += std::string(",download_size-") + Bit(s.downloaded_kb == 0) + ",switch_amazon-" + Bit(switched) +
                ",switch_amazon_reason-" + s.cdn_switch_reason;
    }
    groups += ")";
    array.AppendItem(entry);
  }
  install.AddObject(used ? keys::kUsedUrlInfos : keys::kAllUrlInfos, array);
  install.AddString(used ? keys::kUsedUrlInfosStr : keys::kAllUrlInfosStr, groups);
}

// Holds record_lock_ for the whole build, so the object is one consistent snapshot; StatusLocked
// is evaluated again for the failure details and can stamp end times each time.
CJsonObject InstallStats::BuildInstallObject(const FinishInfo& f) {
  std::lock_guard<std::mutex> lock(record_lock_);
  CJsonObject o;
  o.AddInt(keys::kDataVersion, kDataVersion);
  o.AddString(keys::kUuid, uuid_);
  o.AddString(keys::kOption, option_);
  o.AddString(keys::kSource, source_);
  o.AddString(keys::kSystemLanguage, system_language_);
  o.AddString(keys::kSystemType, system_is_64bit_ ? "x64" : "x86");
  o.AddString(keys::kInstallStatus, StatusLocked());
  o.AddString(keys::kLocalTime, LocalTimeText(local_clock_()));
  o.AddString(keys::kAmazonDownload, FlagText(amazon_download_));
  o.AddString(keys::kShowThankYou, FlagText(show_thank_you_));
  o.AddString(keys::kDownloadLastError, download_last_error_);
  o.AddString(keys::kInstallLastError, install_last_error_);
  const std::int32_t download_seconds = Duration(download_start_, download_end_);
  o.AddInt(keys::kDownloadSecond, download_seconds);
  o.AddString(keys::kDownloadTimeString, DurationText(download_seconds));
  const std::int32_t install_seconds = Duration(install_start_, install_end_);
  o.AddInt(keys::kInstallSecond, install_seconds);
  o.AddString(keys::kInstallTimeString, DurationText(install_seconds));
  const std::int32_t app_seconds = Duration(app_start_, app_end_);
  o.AddInt(keys::kAppRunSecond, app_seconds);
  o.AddString(keys::kAppRuntimeString, DurationText(app_seconds));
  o.AddInt(keys::kProgressRate, progress_rate_);
  o.AddString(keys::kSpeedString, SizeText(speed_));
  o.AddString(keys::kAverageSpeedString, SizeText(average_speed_));
  o.AddInt(keys::kSpeed, speed_);
  o.AddInt(keys::kAverageSpeed, average_speed_);
  o.AddString(keys::kAutoInstall, FlagText(f.auto_install));
  o.AddString(keys::kRunApp, FlagText(f.run_app));
  o.AddString(keys::kAutoRunApp, FlagText(f.auto_run_app));
  o.AddString(keys::kInstallType, install_type_);
  if (f.uac_recorded) {
    o.AddString(keys::kUacContinue, FlagText(f.uac_continued));
    o.AddString(keys::kUacShow, FlagText(f.uac_shown));
    o.AddString(keys::kUacDlgContinue, FlagText(f.uac_dialog_continued));
    o.AddString(keys::kUacDlgShow, FlagText(f.uac_dialog_shown));
  }
  // A value of -1 leaves the member out.
  if (f.shell_execute_return != -1) o.AddInt(keys::kShellExeReturn, f.shell_execute_return);
  o.AddString(keys::kSilent, FlagText(silent_));
  const bool use_cookies_token = UseCookiesToken();
  o.AddString(keys::kUseCookiesToken, FlagText(use_cookies_token));
  if (use_cookies_token) o.AddInt(keys::kUseCookiesTokenError, CookieTokenError());
  const std::uint32_t cookies = CookieFlags();
  // Bit 0 and bit 1 of the cookie flags select the two cookie members.
  o.AddString(keys::kHasCorvantaCookie, FlagText((cookies & 0x1) != 0));
  o.AddString(keys::kHasRiverletCookie, FlagText((cookies & 0x2) != 0));
  o.AddString(keys::kChangeInstallPath, FlagText(f.change_install_path));
  o.AddString(keys::kAddPlan, FlagText(f.add_plan));
  o.AddString(keys::kCreateDesktop, FlagText(f.create_desktop));
  o.AddString(keys::kVersion, version_);
  o.AddInt(keys::kNVersion, VersionNumber(version_));
  o.AddInt(keys::kDownloadAmazonSizeKb, TruncatedKb(cdn_size_kb_));
  o.AddUint(keys::kAverageSpeedWithAmazonKb, cdn_average_speed_kb_);
  o.AddString(keys::kRepairUseAmazon, FlagText(cdn_for_repair_));
  o.AddString(keys::kFailUseAmazon, FlagText(cdn_after_failure_));
  o.AddString(keys::kTimeoutUseAmazon, FlagText(cdn_after_timeout_));
  o.AddString(keys::kSuccessUseAmazon, FlagText(cdn_success_));
  o.AddString(keys::kRepairLink, repair_link_);
  o.AddString(keys::kCloseWay, f.close_way);
  const std::string status = StatusLocked();
  // Failure details are written only for the two failure statuses; the download one also carries
  // the curl error and the last failing link.
  if (status == keys::kStatusDownloadFail) {
    o.AddInt(keys::kCurlError, curl_error_);
    o.AddString(keys::kLastFailLink, last_fail_link_);
    o.AddString(keys::kDetailFailureReason, FailureReason(download_error_code_, download_last_error_));
  } else if (status == keys::kStatusInstallFail) {
    o.AddString(keys::kDetailFailureReason, FailureReason(install_error_code_, install_last_error_));
  }
  // All probed mirrors first, then those used for the download.
  AddUrlInfos(o, all_url_stats_, false);
  AddUrlInfos(o, used_url_stats_, true);
  // Extra numbers, then extra texts, after every fixed member, so a key equal to a fixed one
  // appends a second member of that name.
  for (const auto& [key, number] : extra_numbers_) o.AddInt(key, number);
  for (const auto& [key, text] : extra_texts_) o.AddString(key, text);
  return o;
}

// Not under record_lock_: it reads only members set at construction plus the cookie state.
CJsonObject InstallStats::BuildStartInstallObject() {
  CJsonObject o;
  o.AddInt(keys::kDataVersion, kDataVersion);
  o.AddString(keys::kUuid, uuid_);
  o.AddString(keys::kOption, option_);
  o.AddString(keys::kSource, source_);
  o.AddString(keys::kSystemType, system_is_64bit_ ? "x64" : "x86");
  o.AddString(keys::kLocalTime, LocalTimeText(local_clock_()));
  o.AddString(keys::kInstallStatus, keys::kStatusStart);
  o.AddString(keys::kInstallType, install_type_);
  o.AddString(keys::kSilent, FlagText(silent_));
  const StatsNetworkOptions& options = network_options();
  // Waits for the cookie check at most cookie_polls times cookie_poll_interval, so 10 polls of 100
  // ms make one second, and stops early once the check is done; the flags are read either way.
  for (int i = 0; i < options.cookie_polls && !CookieCheckDone(); ++i) {
    std::this_thread::sleep_for(options.cookie_poll_interval);
  }
  const std::uint32_t cookies = CookieFlags();
  o.AddString(keys::kHasCorvantaCookie, FlagText((cookies & 0x1) != 0));
  o.AddString(keys::kHasRiverletCookie, FlagText((cookies & 0x2) != 0));
  return o;
}

}  // namespace telemetry
