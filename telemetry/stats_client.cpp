/*
 * Implements the network side of StatsClient with libcurl and the web stats manager, plus a
 * process-wide token store. FetchUserProfile records the product facts under the object's lock,
 * runs a manager until it finishes, and saves its token for CurrentTokenId. GetTokenFromCookies
 * reuses those stored facts, so it needs the fetch to have run first. PostStatistics stands alone:
 * it builds a multipart form, optionally encodes it, and judges the server's JSON answer.
 */
#include "telemetry/stats_client.h"

#include <iostream>
#include <thread>

#include "core/log.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "platform/system_profile.h"
#include "telemetry/base64.h"
#include "telemetry/curl_easy.h"
#include "telemetry/iweb_stats_manager.h"
#include "telemetry/machine_identity.h"
#include "telemetry/statistic_keys.h"
#include "telemetry/stats_formats.h"
#include "util/os_queries.h"

namespace telemetry {
namespace {

// Function-local statics are initialised once, on first use and thread-safely, which avoids
// ordering problems between translation units.
std::mutex& TokenLock() {
  static std::mutex lock;
  return lock;
}

std::string& TokenText() {
  static std::string token;
  return token;
}

void SetCurrentTokenId(const std::string& token) {
  std::lock_guard<std::mutex> lock(TokenLock());
  TokenText() = token;
}

const char* Platform(bool x64) { return x64 ? "x64" : "x86"; }

// curl_mime_data is given an explicit size and copies the bytes, so the form does not depend on
// value staying alive.
void AddFormText(curl_mime* form, const char* name, const std::string& value) {
  curl_mimepart* part = curl_mime_addpart(form);
  curl_mime_name(part, name);
  curl_mime_data(part, value.data(), value.size());
}

}  // namespace

std::string CurrentTokenId() {
  std::lock_guard<std::mutex> lock(TokenLock());
  return TokenText();
}

void StatsClient::SetAppFrom(const std::string& app_from) {
  std::lock_guard<std::mutex> lock(lock_);
  app_from_ = app_from;
}

std::string StatsClient::AppFrom() const {
  std::lock_guard<std::mutex> lock(lock_);
  return app_from_;
}

CJsonObject StatsClient::BuildAppObject(const std::string& product_key, const std::string& version,
                                        const std::string& product_name, const std::string& client_id,
                                        bool product_is_64bit) const {
  std::string conversion_error;
  // A conversion failure leaves a message in conversion_error; the number is still added as
  // returned.
  const std::int32_t number = VersionNumber(version, &conversion_error);
  if (!conversion_error.empty()) std::cerr << conversion_error << std::endl;
  CJsonObject app;
  app.AddString(keys::kLanguage, ui_language_);
  app.AddString(keys::kSystemVersion, util::GetOsName());
  app.AddString(keys::kId, product_key);
  app.AddString(keys::kType, Platform(product_is_64bit));
  app.AddString(keys::kVersion, version);
  app.AddInt(keys::kNVersion, number);
  app.AddString(keys::kClientId, client_id);
  app.AddString(keys::kAppName, product_name);
  app.AddString(keys::kAppFrom, AppFrom());
  app.AddString(keys::kMachineId, GetMachineId());
  return app;
}

CJsonObject StatsClient::BuildUserInfoObject(const std::string& mail, const std::string& token) const {
  CJsonObject user;
  user.AddString(keys::kMachineId, GetMachineId());
  user.AddString(keys::kMail, mail);
  user.AddString(keys::kTokenId, token);
  return user;
}

bool StatsClient::PostStatistics(const std::string& url, const std::string& index, const std::string& json,
                                 const std::string& upload_type, const std::string& upload_file, int mode) const {
  const bool encoded = mode == kPostEncoded;
  // The alphabet is fetched only in encoded mode and checked before any network work, so a bad
  // alphabet fails without a request.
  const std::string alphabet = encoded ? StatisticsAlphabet() : std::string();
  if (encoded && !IsValidBase64Alphabet(alphabet)) {
    core::LogPrintf("PostStatistics: the statistics alphabet is not 64 distinct characters\n");
    return false;
  }
  CurlEasy curl;
  if (!curl) return false;
  const std::string full_url = url + "?index=" + index;
  curl_mime* form = curl_mime_init(curl.get());
  AddFormText(form, keys::kFieldIndex, index);
  if (encoded) {
    AddFormText(form, keys::kFieldHash, keys::kHashCustom);
    AddFormText(form, keys::kFieldJsonData, EncodeBase64Custom(json, alphabet));
  } else {
    AddFormText(form, keys::kFieldJsonData, json);
  }
  // The path is converted from the ANSI code page to wide text only for the existence test; curl
  // reads the file by its narrow path.
  if (!upload_file.empty() && platform::FileExists(platform::NarrowToWide(upload_file, platform::CodePage::kAnsi))) {
    AddFormText(form, keys::kFieldUploadType, upload_type);
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, keys::kFieldUploadFile);
    curl_mime_filedata(part, upload_file.c_str());
  }
  std::string response;
  curl_easy_setopt(curl.get(), CURLOPT_URL, full_url.c_str());
  curl.UseDesktopProxy(full_url);
  curl_easy_setopt(curl.get(), CURLOPT_MIMEPOST, form);
  curl.CollectResponse(&response);
  // NOSIGNAL keeps curl from using signals for its time-outs, which matters when posts run on
  // worker threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  // Bounded: a server that accepts and never answers must not hold the closing setup for long.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(options_.request_timeout.count()));
  curl.VerifyTls();
  const CURLcode rc = curl_easy_perform(curl.get());
  // The form is freed only after the transfer has used it, on success and on failure alike.
  curl_mime_free(form);
  if (rc != CURLE_OK) return false;
  if (encoded) response = DecodeBase64Custom(response, alphabet);
  const CJsonObject answer(response);
  CJsonObject result;
  bool res = false;
  // The short-circuit order matters: "result" is read only from an object answer, and "res" only
  // from a "result" that was found.
  return answer.IsObject() && answer.GetObject(keys::kResult, result) && result.GetBool(keys::kRes, res) && res;
}

std::string StatsClient::FetchUserProfile(const std::string& domain, const std::string& client_id,
                                          const std::string& product_key, bool product_is_64bit) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    domain_ = domain;
    client_id_ = client_id;
    product_key_ = product_key;
  }
  // The flag is an atomic, so it is stored outside the lock; GetTokenFromCookies reads it the same
  // way.
  product_is_64bit_.store(product_is_64bit);

  WebStatsManagerParams params;
  params.app_id = product_key;
  params.app_platform = Platform(product_is_64bit);
  params.machine_id = GetMachineId();
  params.domain = domain;
  params.cache_folder = options_.profile_cache_folder;
  params.language = RegionLanguageCode(platform::GetSystemDefaultLangId());
  params.profile_url = options_.profile_url;
  params.request_timeout = options_.request_timeout;

  auto manager = CreateWebStatsManager(params);
  if (!manager) return {};
  manager->SetLogCallback(core::LogPrintf);
  if (!manager->Init()) return {};
  manager->Start();
  while (!manager->IsFinished()) std::this_thread::sleep_for(options_.profile_poll_interval);
  const std::string text = manager->GetUserInfo();
  // Set even when the text is empty, so it records that the fetch ended, not that a profile was
  // found.
  profile_fetched_.store(true);
  const std::string token = manager->GetTokenId();
  SetCurrentTokenId(token);
  manager->Stop();
  // An empty token raises the flag that UseCookiesToken reports.
  if (token.empty()) use_cookies_token_.store(true);
  return text;
}

int StatsClient::GetTokenFromCookies(const std::string& folder) {
  WebStatsManagerParams params;
  {
    std::lock_guard<std::mutex> lock(lock_);
    params.app_id = product_key_;
    params.domain = domain_;
  }
  params.app_platform = Platform(product_is_64bit_.load());
  params.machine_id = GetMachineId();
  params.cache_folder = options_.profile_cache_folder;
  params.language = RegionLanguageCode(platform::GetSystemDefaultLangId());
  params.profile_url = options_.profile_url;
  params.request_timeout = options_.request_timeout;

  if (auto manager = CreateWebStatsManager(params)) {
    manager->SetLogCallback(core::LogPrintf);
    if (manager->Init()) {
      // flags starts from the stored value and is written back after the call, with whatever
      // GetCookieToken changed in it.
      std::uint32_t flags = cookie_flags_.load();
      cookie_token_error_.store(manager->GetCookieToken(folder, 0, &flags));
      cookie_flags_.store(flags);
    }
  }
  // Set on every path, including when no manager was made or Init failed, so CookieCheckDone turns
  // true in all cases.
  cookie_check_done_.store(true);
  core::LogPrintf("Get Token From Cookies return: %d \n", cookie_token_error_.load());
  return 0;
}

}  // namespace telemetry
