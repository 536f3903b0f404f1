// The plain records handed to the statistics record at fixed points of an install run: its
// initial values, the download's and the installer's outcome, and the facts of the window's
// closing. The install controller fills them (copying the downloader's reports, so telemetry
// does not depend on the download engine) and passes them by value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace telemetry {

// One mirror of the download. Entries of the all-mirrors list fill the first eight fields.
struct UrlStat {
  std::string url;
  bool valid = false;
  std::int32_t ping_time_ms = 0;
  std::string domain;
  bool not_full = false;  // the mirror was found not to hold the whole file
  bool ping_ok = false;
  std::uint64_t expected_size = 0;  // bytes, from the descriptor
  std::uint64_t reported_size = 0;  // bytes, as the server reported them
  std::int64_t downloaded_kb = 0;
  bool had_download_error = false;
  std::int32_t curl_error_code = 0;
  std::uint32_t average_speed_kb = 0;  // kilobytes per second
  std::uint32_t error_time_ms = 0;     // from the start of the failing piece to its end
  std::string curl_error_message;
  std::string cdn_switch_reason;  // comma-terminated "repair,", "timeOut,", "fail,", "success_new,"; empty when unused
};

struct DownloadResult {
  std::vector<UrlStat> all_urls;
  std::vector<UrlStat> used_urls;
  double cdn_size_kb = 0;
  std::uint32_t cdn_average_speed_kb = 0;
  bool ok = false;
  std::int32_t error_code = 0;
  std::string error_name;  // for example "DispatchFailError"
  std::int32_t last_curl_error = 0;
  std::string failed_url;
  std::string repair_url;
  bool cdn_for_repair = false;
  bool cdn_after_failure = false;
  bool cdn_after_timeout = false;
  bool cdn_success = false;
};

struct InstallResult {
  bool success = false;
  std::int32_t code = 0;
  std::string error_text;
  bool thank_you_shown = false;
};

// The facts of the run's end, recorded by the setup window when it closes.
struct FinishInfo {
  bool download_ended = false;  // not reported
  bool auto_install = false;
  bool run_app = false;
  bool change_install_path = false;
  bool add_plan = false;
  bool create_desktop = false;
  bool auto_run_app = false;
  std::int32_t shell_execute_return = -1;  // -1: none
  std::string close_way = "other";
  bool uac_recorded = false;
  bool uac_dialog_continued = false;
  bool uac_continued = false;
  bool uac_shown = false;
  bool uac_dialog_shown = false;
};

// The statistics record's initial values.
struct InstallStatsInit {
  std::string post_url;     // the statistics endpoint
  std::string uuid;         // the run id
  std::string product_key;  // lower case
  std::string option;
  std::string source;
  std::string version;   // without dots, for example "1226"; empty when unknown
  std::string log_path;  // the install log
  std::string domain;
  std::string client_id;
  std::string product_name;
  std::string mail;
  std::string install_way;  // "online" or "offline"; not stored
  bool product_is_64bit = false;
  bool system_is_64bit = false;
  bool silent = false;
  std::string install_type;  // "new", "reinstall" or "overwrite"
  std::string ui_language;   // the user-interface language code (the app object's "language")
};

}  // namespace telemetry
