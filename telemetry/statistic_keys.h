// The names the maker's statistics and profile services know: JSON keys, status texts, form
// fields and index names. They are a contract with the servers and are spelt exactly as the
// servers expect them, misspellings included ("uac_contine", "donwload_cancel",
// "download_amazom_size_kb").
#pragma once

namespace telemetry::keys {

// Report document members.
inline constexpr char kUserInfo[] = "user_info";
// Holds the object StatsClient::BuildAppObject builds.
inline constexpr char kApp[] = "app";
inline constexpr char kInstall[] = "install";

// "install" object.
inline constexpr char kDataVersion[] = "data_version";
inline constexpr char kUuid[] = "uuid";
inline constexpr char kOption[] = "option";
inline constexpr char kSource[] = "source";
inline constexpr char kSystemLanguage[] = "system_language";
inline constexpr char kSystemType[] = "system_type";
// Holds one of the install status texts defined below.
inline constexpr char kInstallStatus[] = "install_status";
inline constexpr char kLocalTime[] = "localtime";
inline constexpr char kAmazonDownload[] = "amazon_download";
inline constexpr char kShowThankYou[] = "show_thankyou";
inline constexpr char kDownloadLastError[] = "download_last_error";
inline constexpr char kInstallLastError[] = "install_last_error";
inline constexpr char kDownloadSecond[] = "download_second";
inline constexpr char kDownloadTimeString[] = "download_time_string";
inline constexpr char kInstallSecond[] = "install_second";
inline constexpr char kInstallTimeString[] = "install_time_string";
inline constexpr char kAppRunSecond[] = "app_run_second";
inline constexpr char kAppRuntimeString[] = "app_runtime_string";
inline constexpr char kProgressRate[] = "progress_rate";
inline constexpr char kSpeedString[] = "speed_string";
inline constexpr char kAverageSpeedString[] = "average_speed_string";
inline constexpr char kSpeed[] = "speed";
inline constexpr char kAverageSpeed[] = "average_speed";
inline constexpr char kAutoInstall[] = "auto_install";
inline constexpr char kRunApp[] = "run_app";
inline constexpr char kAutoRunApp[] = "auto_run_app";
inline constexpr char kInstallType[] = "install_type";
inline constexpr char kUacContinue[] = "uac_contine";
inline constexpr char kUacShow[] = "uac_show";
inline constexpr char kUacDlgContinue[] = "uac_dlg_contine";
inline constexpr char kUacDlgShow[] = "uac_dlg_show";
inline constexpr char kShellExeReturn[] = "shellexe_return";
inline constexpr char kSilent[] = "silent";
// This name and the next contain "token", so RedactSecrets masks their values too whenever a
// report carrying them passes through it.
inline constexpr char kUseCookiesToken[] = "use_cookies_token";
inline constexpr char kUseCookiesTokenError[] = "use_cookies_token_error";
inline constexpr char kHasCorvantaCookie[] = "has_corvanta_cookie";
inline constexpr char kHasRiverletCookie[] = "has_riverlet_cookie";
inline constexpr char kChangeInstallPath[] = "change_install_path";
inline constexpr char kAddPlan[] = "add_plan";
inline constexpr char kCreateDesktop[] = "create_desktop";
inline constexpr char kVersion[] = "version";
// Holds the integer VersionNumber makes of the version text in BuildAppObject; a conversion error
// there is printed to standard error and the number is still added.
inline constexpr char kNVersion[] = "n_version";
inline constexpr char kDownloadAmazonSizeKb[] = "download_amazom_size_kb";
inline constexpr char kAverageSpeedWithAmazonKb[] = "average_speed_with_amazon_kb";
inline constexpr char kRepairUseAmazon[] = "repair_use_amazom";
inline constexpr char kFailUseAmazon[] = "fail_use_amazom";
inline constexpr char kTimeoutUseAmazon[] = "timeout_use_amazom";
inline constexpr char kSuccessUseAmazon[] = "success_use_amazom";
inline constexpr char kRepairLink[] = "repair_link";
inline constexpr char kCloseWay[] = "close_way";
inline constexpr char kCurlError[] = "curl_error";
inline constexpr char kLastFailLink[] = "last_fail_link";
inline constexpr char kDetailFailureReason[] = "detail_failure_reason";
inline constexpr char kAllUrlInfos[] = "all_url_infos";
inline constexpr char kAllUrlInfosStr[] = "all_url_infos_str";
inline constexpr char kUsedUrlInfos[] = "used_url_infos";
inline constexpr char kUsedUrlInfosStr[] = "used_url_infos_str";

// One mirror inside "all_url_infos" / "used_url_infos".
inline constexpr char kInvalid[] = "invalid";
inline constexpr char kDomain[] = "domain";
inline constexpr char kPingTime[] = "ping_time";
inline constexpr char kPing[] = "ping";
inline constexpr char kIsFull[] = "is_full";
inline constexpr char kCfgFileSizeKb[] = "cfg_file_size_kb";
inline constexpr char kWebFileSizeKb[] = "web_file_size_kb";
inline constexpr char kDownloadFileSizeKb[] = "download_file_size_kb";
inline constexpr char kAverageSpeedKb[] = "average_speed_kb";
inline constexpr char kSwitchAmazon[] = "switch_amazon";
inline constexpr char kSwitchAmazonReason[] = "switch_amazon_reason";
inline constexpr char kHasDownloadError[] = "has_download_error";
inline constexpr char kCurlErrorCode[] = "curl_error_code";
inline constexpr char kCurlErrorMsg[] = "curl_error_msg";
inline constexpr char kDownloadErrorOccurTimeMs[] = "download_error_occur_time_ms";

// "app" object.
inline constexpr char kLanguage[] = "language";
inline constexpr char kSystemVersion[] = "system_version";
// Set to the product key in BuildAppObject.
inline constexpr char kId[] = "id";
// Holds "x64" or "x86", chosen by the product's 64-bit flag.
inline constexpr char kType[] = "type";
inline constexpr char kClientId[] = "client_id";
inline constexpr char kAppName[] = "app_name";
// Holds the acquisition channel stored by SetAppFrom, read under the object's lock.
inline constexpr char kAppFrom[] = "app_from";
// Written into both the app and the fallback user_info objects, each time from GetMachineId, so
// the two agree once the cached id is non-empty.
inline constexpr char kMachineId[] = "machine_id";
inline constexpr char kInstallWay[] = "install_way";

// "user_info" object (the fallback; the profile service's own carries more).
inline constexpr char kMail[] = "mail";
// Its name contains "token", so RedactSecrets masks this value in any logged profile or report.
inline constexpr char kTokenId[] = "token_id";
// Masked as well: the redaction lower-cases names, so "New_Token_Id" matches too.
inline constexpr char kNewTokenId[] = "new_token_id";
inline constexpr char kEmail[] = "email";

// Install statuses.
inline constexpr char kStatusCancel[] = "cancel";
inline constexpr char kStatusDownloadCancel[] = "donwload_cancel";
inline constexpr char kStatusSuccess[] = "success";
inline constexpr char kStatusUacCancel[] = "uac_cancel";
inline constexpr char kStatusInstallCancel[] = "install_cancel";
inline constexpr char kStatusInstallFail[] = "install_fail";
// Keep the capital L: these texts go out exactly as spelt.
inline constexpr char kStatusDownloadFail[] = "downLoad_fail";
inline constexpr char kStatusStart[] = "start";
inline constexpr char kStatusRangeError[] = "download_curl_range_error";

// Statistics endpoint: index names and form fields.
inline constexpr char kIndexSoftInstall[] = "common_soft_install";
inline constexpr char kIndexPublicClientReport[] = "public_client_report";
// PostStatistics sends the index both as this form field and in the URL query.
inline constexpr char kFieldIndex[] = "index";
// Sent only in kPostEncoded mode, with the value kHashCustom.
inline constexpr char kFieldHash[] = "hash";
// Carries the JSON as given in plain mode, or its custom-alphabet Base64 in encoded mode.
inline constexpr char kFieldJsonData[] = "json_data";
// Added only when upload_file names an existing file, together with the kFieldUploadFile part that
// carries the file's contents.
inline constexpr char kFieldUploadType[] = "upload_type";
inline constexpr char kFieldUploadFile[] = "upload_file";
// Marks json_data as encoded with the statistics alphabet; the answer is then decoded the same
// way.
inline constexpr char kHashCustom[] = "2";
inline constexpr char kHashStandard[] = "1";
// PostStatistics counts a post as accepted only when the answer object's "result" object has "res"
// set to the boolean true.
inline constexpr char kResult[] = "result";
inline constexpr char kRes[] = "res";

// User-profile service.
inline constexpr char kCscode[] = "cscode";
inline constexpr char kData[] = "data";
inline constexpr char kApiVersion[] = "api_version";
// Contains "token", so a logged profile shows this whole member, list and all, as "***".
inline constexpr char kTokenList[] = "token_list";
inline constexpr char kUpdateTime[] = "update_time";
inline constexpr char kAppId[] = "app_id";
inline constexpr char kAppPlatform[] = "app_platform";
inline constexpr char kAppVersion[] = "app_version";

// Token upload.
inline constexpr char kWebToken[] = "web_token";
inline constexpr char kItem[] = "item";
inline constexpr char kUploadTypeClient[] = "client";

}  // namespace telemetry::keys
