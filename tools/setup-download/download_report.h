// What setup-download reports about one download: everything the setup's download phase reads
// from the downloader for the statistics and the result page, and how long the download took.
// DownloadReportJson turns it into the JSON object setup-download --json prints.
//
// Plain values; built on the thread that drove the download.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "download/download_types.h"

namespace tools {

struct UrlReport {
  std::string url;
  std::string domain;
  bool valid = false;
  bool ping_ok = false;
  std::int32_t ping_ms = 0;
  bool network_not_full = false;
  std::int64_t reported_size = 0;  // -1: the mirror reported no length
};

struct DownloadReport {
  std::string destination;
  std::int32_t status = download::kStatusNotFinished;
  std::int32_t error = download::NoError;
  std::string error_name;
  std::uint64_t bytes_written = 0;
  std::uint64_t file_size = 0;
  double seconds = 0;  // from the start to the outcome
  bool cdn_used = false;
  std::int32_t last_curl_error = 0;
  std::string failed_url;
  std::string repair_url;
  bool already_present = false;  // the outcome was callback (5, 0, 1): nothing was downloaded
  bool interrupted = false;      // stopped by a signal before the outcome
  std::vector<std::string> used_urls;
  std::vector<UrlReport> all_urls;
  std::vector<download::CdnSubstitution> substitutions;
  std::vector<download::DomainStat> domain_stats;
  download::DomainStat cdn_stat;
};

UrlReport MakeUrlReport(const download::UrlCfg& row);

// The word the statistics use for a CDN substitution kind: "repair", "timeOut", "fail",
// "success_new"; "unknown" for any other value.
const char* SubstitutionReason(std::int32_t kind);

// One JSON object, formatted, ending in a line feed. Members: status, error, error_name,
// bytes_written, file_size, seconds, cdn_used, last_curl_error, failed_url, repair_url,
// used_urls, all_urls (url, domain, valid, ping_ok, ping_ms, network_not_full, reported_size),
// substitutions (domain, kind, reason), domain_stats, cdn_stat, destination, already_present,
// interrupted.
std::string DownloadReportJson(const DownloadReport& report);

}  // namespace tools
