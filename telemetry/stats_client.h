// StatsClient: the user and profile part of the run's statistics and the network operations
// on the maker's services: the statistics post, the user-profile fetch and the cookie-token
// query. InstallStats (install_stats.h) derives from it.
//
// The profile fields are written by the profile fetch (start-report thread) and the cookie
// query (cookie-check thread) and read by the report threads: texts are guarded by a lock of
// the object, flags are atomic. Every network operation is bounded in time (each attempt at
// most the request time-out) and creates and releases what it uses.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

#include "telemetry/cjson_object.h"

namespace telemetry {

// Endpoints, time limits and retry pacing of the statistics traffic. The defaults are the
// system's; tests shorten them.
struct StatsNetworkOptions {
  std::string profile_url;           // empty: "https://" + the deployment's profile host + "/api/user/info"
  std::string profile_cache_folder;  // empty: $XDG_STATE_HOME/quillar (the user's own)
  std::chrono::milliseconds request_timeout{20000};  // each statistics post and profile request
  int max_attempts = 10;                             // of a report
  std::chrono::milliseconds retry_delay{500};        // between attempts of a report
  std::chrono::milliseconds cookie_poll_interval{500};
  int cookie_polls = 60;  // waits for the cookie check: 60 × 500 ms = 30 s
  std::chrono::milliseconds profile_poll_interval{200};
};

// PostStatistics modes.
inline constexpr int kPostPlain = 0;
inline constexpr int kPostEncoded = 2;  // custom-alphabet Base64, "hash" "2"

class StatsClient {
 public:
  StatsClient() = default;
  StatsClient(const StatsClient&) = delete;
  StatsClient& operator=(const StatsClient&) = delete;

  // Configuration, before any thread uses the object.
  void SetNetworkOptions(const StatsNetworkOptions& options) { options_ = options; }
  const StatsNetworkOptions& network_options() const { return options_; }
  void SetUiLanguage(const std::string& language) { ui_language_ = language; }

  // The acquisition channel ("app_from"), set once after creation.
  void SetAppFrom(const std::string& app_from);

  // The "app" and fallback "user_info" objects.
  CJsonObject BuildAppObject(const std::string& product_key, const std::string& version,
                             const std::string& product_name, const std::string& client_id,
                             bool product_is_64bit) const;
  CJsonObject BuildUserInfoObject(const std::string& mail, const std::string& token) const;

  // Posts a statistics document as a multipart form to url + "?index=" + index; upload_file,
  // when it names an existing file, goes along with upload_type. Mode kPostEncoded sends the
  // JSON encoded with the statistics alphabet and decodes the answer the same way. True only
  // when the answer is a JSON object whose "result"."res" is the boolean true.
  bool PostStatistics(const std::string& url, const std::string& index, const std::string& json,
                      const std::string& upload_type, const std::string& upload_file, int mode) const;

  // Asks the user-profile service for this machine's profile and returns its text (empty when
  // none could be had). Stores the product facts it is given.
  std::string FetchUserProfile(const std::string& domain, const std::string& client_id, const std::string& product_key,
                               bool product_is_64bit);

  // The cookie-token query; marks the cookie check done in every case. Returns 0.
  int GetTokenFromCookies(const std::string& folder);

  bool ProfileFetched() const { return profile_fetched_.load(); }
  bool UseCookiesToken() const { return use_cookies_token_.load(); }
  std::int32_t CookieTokenError() const { return cookie_token_error_.load(); }
  std::uint32_t CookieFlags() const { return cookie_flags_.load(); }
  bool CookieCheckDone() const { return cookie_check_done_.load(); }

 protected:
  std::string AppFrom() const;

 private:
  StatsNetworkOptions options_;
  std::string ui_language_;

  mutable std::mutex lock_;  // guards the texts below
  std::string domain_;
  std::string client_id_;
  std::string product_key_;
  std::string app_from_;
  std::atomic<bool> profile_fetched_{false};
  std::atomic<bool> use_cookies_token_{false};
  std::atomic<std::int32_t> cookie_token_error_{0};
  std::atomic<bool> product_is_64bit_{false};
  std::atomic<std::uint32_t> cookie_flags_{0};  // bit 0 brand cookie, bit 1 sibling-product cookie
  std::atomic<bool> cookie_check_done_{false};
};

// The token of the last profile fetch, for the thank-you page address. Any thread.
std::string CurrentTokenId();

}  // namespace telemetry
