/*
 * Turns what the engine reports into plain values and into the JSON that --json prints.
 * MakeUrlReport flattens one engine URL row, and SubstitutionReason maps a substitution kind to
 * its statistics word. DownloadReportJson builds a cJSON tree under one owning root: first the
 * scalar members, then the used_urls, all_urls, substitutions and domain_stats arrays, then a
 * cdn_stat object. Every child is attached to its parent as it is made, so deleting the root frees
 * the whole tree, and the printed text is copied into a std::string before it is released.
 */
#include "tools/setup-download/download_report.h"

#include <cjson/cJSON.h>

#include <cmath>
#include <memory>

namespace tools {
namespace {

// Lets a unique_ptr free the whole tree with cJSON_Delete on every return path.
struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

// Shared by each domain_stats entry and by cdn_stat, so both carry the same seven keys.
void AddDomainStat(cJSON* to, const download::DomainStat& stat) {
  cJSON_AddStringToObject(to, "domain", stat.domain.c_str());
  // cJSON holds numbers as doubles; sizes above 2^53 would lose exactness, while the smaller
  // values used here stay exact.
  cJSON_AddNumberToObject(to, "size_kb", static_cast<double>(stat.size_kb));
  cJSON_AddBoolToObject(to, "has_error", stat.has_error);
  cJSON_AddNumberToObject(to, "curl_error", stat.curl_error);
  cJSON_AddNumberToObject(to, "speed_kb", stat.speed_kb);
  cJSON_AddNumberToObject(to, "error_time_ms", stat.error_time_ms);
  cJSON_AddStringToObject(to, "error_text", stat.error_text.c_str());
}

}  // namespace

UrlReport MakeUrlReport(const download::UrlCfg& row) {
  UrlReport url;
  url.url = row.url;
  url.domain = row.domain;
  // Any nonzero flag counts as true, not only 1.
  url.valid = row.valid != 0;
  url.ping_ok = row.ping_ok != 0;
  url.ping_ms = row.ping_time;
  url.network_not_full = row.network_not_full != 0;
  // The check stores a missing length (-1) in an unsigned field.
  url.reported_size = static_cast<std::int64_t>(row.reported_size);
  return url;
}

// Any kind outside the four named ones maps to "unknown", for example 9.
const char* SubstitutionReason(std::int32_t kind) {
  switch (kind) {
    case download::kCdnForRepair:
      return "repair";
    case download::kCdnForTimeout:
      return "timeOut";
    case download::kCdnForFailure:
      return "fail";
    case download::kCdnForSplit:
      return "success_new";
    default:
      return "unknown";
  }
}

std::string DownloadReportJson(const DownloadReport& report) {
  // Owns the root; every item made below is attached to this tree before the next one is made.
  std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateObject());
  cJSON* json = root.get();
  cJSON_AddNumberToObject(json, "status", report.status);
  cJSON_AddNumberToObject(json, "error", report.error);
  cJSON_AddStringToObject(json, "error_name", report.error_name.c_str());
  cJSON_AddNumberToObject(json, "bytes_written", static_cast<double>(report.bytes_written));
  cJSON_AddNumberToObject(json, "file_size", static_cast<double>(report.file_size));
  // Milliseconds are all a reader of the report can use.
  cJSON_AddNumberToObject(json, "seconds", std::round(report.seconds * 1000.0) / 1000.0);
  cJSON_AddBoolToObject(json, "cdn_used", report.cdn_used);
  cJSON_AddNumberToObject(json, "last_curl_error", report.last_curl_error);
  cJSON_AddStringToObject(json, "failed_url", report.failed_url.c_str());
  cJSON_AddStringToObject(json, "repair_url", report.repair_url.c_str());

  // The array is created already attached to json, so it needs no separate free.
  cJSON* used = cJSON_AddArrayToObject(json, "used_urls");
  for (const auto& url : report.used_urls) cJSON_AddItemToArray(used, cJSON_CreateString(url.c_str()));

  cJSON* all = cJSON_AddArrayToObject(json, "all_urls");
  for (const auto& url : report.all_urls) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddStringToObject(item, "url", url.url.c_str());
    cJSON_AddStringToObject(item, "domain", url.domain.c_str());
    cJSON_AddBoolToObject(item, "valid", url.valid);
    cJSON_AddBoolToObject(item, "ping_ok", url.ping_ok);
    cJSON_AddNumberToObject(item, "ping_ms", url.ping_ms);
    cJSON_AddBoolToObject(item, "network_not_full", url.network_not_full);
    cJSON_AddNumberToObject(item, "reported_size", static_cast<double>(url.reported_size));
    // Attaching hands the item to the array; from here the root's deleter frees it.
    cJSON_AddItemToArray(all, item);
  }

  cJSON* substitutions = cJSON_AddArrayToObject(json, "substitutions");
  for (const auto& substitution : report.substitutions) {
    cJSON* item = cJSON_CreateObject();
    cJSON_AddStringToObject(item, "domain", substitution.domain.c_str());
    cJSON_AddNumberToObject(item, "kind", substitution.kind);
    cJSON_AddStringToObject(item, "reason", SubstitutionReason(substitution.kind));
    cJSON_AddItemToArray(substitutions, item);
  }

  cJSON* stats = cJSON_AddArrayToObject(json, "domain_stats");
  for (const auto& stat : report.domain_stats) {
    cJSON* item = cJSON_CreateObject();
    AddDomainStat(item, stat);
    cJSON_AddItemToArray(stats, item);
  }
  // The new object is attached to json before AddDomainStat fills it in.
  AddDomainStat(cJSON_AddObjectToObject(json, "cdn_stat"), report.cdn_stat);

  cJSON_AddStringToObject(json, "destination", report.destination.c_str());
  cJSON_AddBoolToObject(json, "already_present", report.already_present);
  cJSON_AddBoolToObject(json, "interrupted", report.interrupted);

  // cJSON_Print allocates the formatted text and cJSON_free releases it. A null result falls back
  // to "{}\n", so the output always ends in a line feed.
  std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_Print(json), cJSON_free);
  return text ? std::string(text.get()) + "\n" : std::string("{}\n");
}

}  // namespace tools
