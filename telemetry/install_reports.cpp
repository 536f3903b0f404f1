// The reports of an install run: the start event, the result event and the range-error
// event, each one JSON document built from the user profile and the statistics record and
// posted to the statistics endpoint under the index "common_soft_install".
#include <thread>

#include "archive/jzip.h"
#include "core/debug_settings.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/known_folders.h"
#include "telemetry/install_stats.h"
#include "telemetry/statistic_keys.h"
#include "util/os_queries.h"

namespace telemetry {
namespace {

// Converts with the ANSI code page because the zip and file calls take wide paths.
std::wstring Wide(const std::string& s) { return platform::NarrowToWide(s, platform::CodePage::kAnsi); }

// Calls report up to max_attempts times, sleeping retry_delay between attempts but not after the
// last: with 3 attempts it sleeps at most twice. With max_attempts of 0 nothing is sent and the
// result is false.
template <typename Report>
bool Retry(const StatsNetworkOptions& options, Report report) {
  for (int attempt = 1; attempt <= options.max_attempts; ++attempt) {
    if (report()) return true;
    if (attempt < options.max_attempts) std::this_thread::sleep_for(options.retry_delay);
  }
  return false;
}

// Failed runs attach their logs; the debug switch attaches them always and keeps the zip.
bool AttachesLogs(const std::string& status) {
  return status == keys::kStatusInstallFail || status == keys::kStatusDownloadFail ||
         status == keys::kStatusDownloadCancel;
}

bool KeepLogZip() { return core::ReadDebugFlag(core::kDebugTestTokenFromCookies); }

}  // namespace

// The profile is fetched without the lock held and only stored under it, so a slow network call
// does not block the record's writers.
std::string InstallStats::FetchBaseDocument() {
  std::string base = FetchUserProfile(domain_, client_id_, product_key_, product_is_64bit_);
  std::lock_guard<std::mutex> lock(record_lock_);
  base_document_ = base;
  return base;
}

// If the profile text does not parse as an object, the document starts empty and gets a user_info
// built from mail_.
std::string InstallStats::BuildReportDocument(const CJsonObject& install) {
  const CJsonObject base(BaseDocument());
  CJsonObject document;
  // The profile's members come first; a member of the same name added below follows it.
  if (base.IsObject()) document.AddMembersOf(base);
  CJsonObject user_info;
  if (!base.IsObject() || !base.GetObject(keys::kUserInfo, user_info)) {
    document.AddObject(keys::kUserInfo, BuildUserInfoObject(mail_, ""));
  }
  CJsonObject app = BuildAppObject(product_key_, version_, product_name_, client_id_, product_is_64bit_);
  app.AddString(keys::kInstallWay, "online");
  document.AddObject(keys::kApp, app);
  document.AddObject(keys::kInstall, install);
  return document.ToString();
}

std::string InstallStats::BuildLogAttachment() const {
  // Swaps ".log" for ".zip" in the path, so setup.log gives setup.zip.
  std::string zip_path = util::ReplaceAll(log_path_, ".log", ".zip");
  // A log name without ".log" would otherwise make the archive replace the log itself.
  if (zip_path == log_path_) zip_path += ".zip";
  archive::JZip zip;
  // If the archive cannot be created the path is still returned and used for the post.
  if (zip.Create(Wide(zip_path), "")) {
    if (const auto temp = platform::GetKnownFolder(platform::KnownFolder::kTemp)) {
      zip.AddFile(platform::PathAppend(*temp, L"devcon.log"), L"devcon.log");
    }
    zip.AddFile(Wide(log_path_), L"install.log");
    zip.Close();
  }
  return zip_path;
}

bool InstallStats::PostWithLogs(const std::string& text, const std::string& upload_type) {
  const std::string zip_path = BuildLogAttachment();
  const bool delivered = PostStatistics(post_url_, keys::kIndexSoftInstall, text, upload_type, zip_path, kPostPlain);
  // The zip is deleted after the post whatever its outcome.
  if (!KeepLogZip()) platform::DeleteFile(Wide(zip_path));
  return delivered;
}

// Always fetches a fresh profile, which the later reports reuse.
bool InstallStats::ReportInstallStart() {
  {
    std::lock_guard<std::mutex> lock(record_lock_);
    app_start_ = Now();
  }
  FetchBaseDocument();
  const std::string text = BuildReportDocument(BuildStartInstallObject());
  return PostStatistics(post_url_, keys::kIndexSoftInstall, text, "", "", kPostEncoded);
}

bool InstallStats::ReportInstallResult(const FinishInfo& finish) {
  std::string status;
  {
    std::lock_guard<std::mutex> lock(record_lock_);
    // The run counts as UAC-cancelled when neither the dialog nor the prompt was continued.
    if (finish.uac_recorded) uac_cancelled_ = !(finish.uac_dialog_continued || finish.uac_continued);
    // Status is taken before app_end_ is stamped; StatusLocked may itself stamp download or
    // install end times.
    status = StatusLocked();
    if (download_end_ == 0) download_end_ = Now();
    app_end_ = Now();
  }
  // Fetches again only when no profile was stored by the start report.
  if (BaseDocument().empty()) FetchBaseDocument();
  const std::string text = BuildReportDocument(BuildInstallObject(finish));
  // Logs go along for failed or download-cancelled runs, or always when the debug flag is set.
  if (!AttachesLogs(status) && !KeepLogZip()) {
    return PostStatistics(post_url_, keys::kIndexSoftInstall, text, status, "", kPostPlain);
  }
  return PostWithLogs(text, status);
}

// This report always attaches logs.
bool InstallStats::ReportRangeError() {
  if (BaseDocument().empty()) FetchBaseDocument();
  CJsonObject install;
  install.AddString(keys::kInstallStatus, keys::kStatusRangeError);
  return PostWithLogs(BuildReportDocument(install), keys::kStatusRangeError);
}

// Each attempt rebuilds the document, so status and times are recomputed on every try.
bool InstallStats::ReportInstallResultWithRetries(const FinishInfo& finish) {
  return Retry(network_options(), [&] { return ReportInstallResult(finish); });
}

// Runs on its own thread; the shared_ptr keeps the record alive across all retries, and the
// outcome is discarded, so 0 is returned either way.
int ReportStartThread(std::shared_ptr<InstallStats> stats) {
  if (stats) Retry(stats->network_options(), [&] { return stats->ReportInstallStart(); });
  return 0;
}

int ReportRangeErrorThread(std::shared_ptr<InstallStats> stats) {
  if (stats) Retry(stats->network_options(), [&] { return stats->ReportRangeError(); });
  return 0;
}

}  // namespace telemetry
