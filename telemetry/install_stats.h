// InstallStats: the statistics record of one install run and its reports. The setup window
// creates it once during its initialisation and keeps it for the whole run; the install
// controller and the setup window feed it through the setters at fixed points of the flow; the
// reports turn it into the "install" documents and send them to the maker's statistics
// endpoint (with the logs zipped when the run failed).
//
// Threads: the setters run on the setup window's threads, the builders and reports on the
// report threads. The record's fields are guarded by one lock of the object, held only while
// a field is read or written (never across a wait or a transfer). Report threads that may
// outlive their starter receive the object by shared pointer.
//
// Times are whole seconds since system start (the tick count divided by 1000) in unsigned
// 32-bit fields; a duration is end minus start as a signed 32-bit value.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/local_time.h"
#include "telemetry/install_stats_records.h"
#include "telemetry/stats_client.h"

namespace telemetry {

class InstallStats : public StatsClient {
 public:
  explicit InstallStats(const InstallStatsInit& init);

  // The clocks the record reads (seconds since system start, local time); tests fix them.
  using SecondsClock = std::function<std::uint32_t()>;
  using LocalClock = std::function<platform::LocalTime()>;
  void SetClocks(SecondsClock seconds, LocalClock local);

  // Setters, in the order of a run.
  void MarkInstallClicked();
  void OnDownloadBegin();
  // Speeds in bytes per second; a speed of 0 keeps the last non-zero one.
  void SetDownloadProgress(std::int32_t percent, std::int32_t speed, std::int32_t average_speed, bool cdn_used);
  void OnDownloadEnd(const DownloadResult& result);
  void OnInstallBegin();
  void OnInstallEnd(const InstallResult& result);
  // An existing key keeps its first value.
  void AddExtraText(const std::string& key, const std::string& text);
  void AddExtraNumber(const std::string& key, std::int32_t number);

  // How the run ended so far: "cancel", "donwload_cancel", "success", "uac_cancel",
  // "install_cancel", "install_fail" or "downLoad_fail". Re-stamps the end of the phase that
  // was cut short.
  std::string GetInstallStatus();

  // The "install" object of the result report, and of the start report (which waits for the
  // cookie check, at most the configured number of polls).
  CJsonObject BuildInstallObject(const FinishInfo& finish);
  CJsonObject BuildStartInstallObject();

  // Reports; each is one attempt and answers whether the endpoint confirmed it.
  bool ReportInstallStart();
  bool ReportInstallResult(const FinishInfo& finish);
  bool ReportRangeError();

  // The result report with its retries (for the window's closing sequence): up to the
  // configured number of attempts, the configured delay apart.
  bool ReportInstallResultWithRetries(const FinishInfo& finish);

  const std::string& uuid() const { return uuid_; }
  std::string BaseDocument() const;

 private:
  std::uint32_t Now() const;
  std::string StatusLocked();
  void AddUrlInfos(CJsonObject& install, const std::vector<UrlStat>& stats, bool used) const;
  std::string FetchBaseDocument();
  std::string BuildReportDocument(const CJsonObject& install);
  std::string BuildLogAttachment() const;
  bool PostWithLogs(const std::string& text, const std::string& upload_type);

  // Set at construction, read-only afterwards.
  const std::string post_url_;
  const std::string uuid_;
  const std::string product_key_;
  const std::string option_;
  const std::string source_;
  const std::string log_path_;
  const std::string system_language_;
  const std::string version_;
  const std::string product_name_;
  const std::string domain_;
  const std::string client_id_;
  const std::string mail_;
  const std::string install_type_;
  const bool product_is_64bit_;
  const bool system_is_64bit_;
  const bool silent_;

  SecondsClock seconds_clock_;
  LocalClock local_clock_;

  mutable std::mutex record_lock_;  // guards everything below
  std::string base_document_;
  std::string last_fail_link_;
  std::string repair_link_;
  std::string download_last_error_;
  std::string install_last_error_;
  std::int32_t install_error_code_ = 0;
  std::int32_t download_error_code_ = 0;
  std::int32_t curl_error_ = 0;
  bool amazon_download_ = false;
  bool show_thank_you_ = false;
  bool download_ok_ = false;
  bool install_ok_ = false;
  bool install_clicked_ = false;
  bool installing_ = false;
  bool uac_cancelled_ = false;
  bool download_ended_ = false;
  std::int32_t progress_rate_ = 0;
  std::int32_t speed_ = 0;
  std::int32_t average_speed_ = 0;
  std::uint32_t app_start_ = 0;
  std::uint32_t app_end_ = 0;
  std::uint32_t download_start_ = 0;
  std::uint32_t download_end_ = 0;
  std::uint32_t install_start_ = 0;
  std::uint32_t install_end_ = 0;
  bool cdn_for_repair_ = false;
  bool cdn_after_failure_ = false;
  bool cdn_after_timeout_ = false;
  bool cdn_success_ = false;
  std::map<std::string, std::string> extra_texts_;
  std::map<std::string, std::int32_t> extra_numbers_;
  std::vector<UrlStat> all_url_stats_;
  std::vector<UrlStat> used_url_stats_;
  double cdn_size_kb_ = 0;
  std::uint32_t cdn_average_speed_kb_ = 0;
};

// Thread procedures of the start and range-error reports: each makes up to the configured
// number of attempts, the configured delay apart, until one is confirmed. They return 0.
int ReportStartThread(std::shared_ptr<InstallStats> stats);
int ReportRangeErrorThread(std::shared_ptr<InstallStats> stats);

}  // namespace telemetry
