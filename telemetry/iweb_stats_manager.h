// IWebStatsManager: the user-profile component. It asks the maker's user-profile service what
// it knows about this machine (an API version, the user's token, a token list and whatever
// else the service returns), keeps that profile text in memory and, optionally, in an encoded
// cache file, and reports through a printf-style log callback.
//
// A manager lives for one operation: it is created with CreateWebStatsManager, used and
// released. Its network work runs on worker threads that Stop (and the destructor) join; the
// owner polls IsFinished, which never blocks. The profile texts of all managers are guarded by
// one process-wide mutex, the cache file by another, and creation by a third.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "telemetry/api_client.h"

namespace telemetry {

// Receives every message of the manager, printf-style (core::LogPrintf fits).
using LogCallback = void (*)(const char* format, ...);

struct WebStatsManagerParams {
  std::string app_id;        // the product key
  std::string app_platform;  // "x64" or "x86"
  std::string email;
  std::string machine_id;
  std::string domain;
  std::string cache_folder;  // empty: $XDG_STATE_HOME/quillar (the user's own)
  std::string language;      // "JPN", "GER" or "ENU": the region of the API client
  bool write_cache = false;
  bool test_server = false;

  // Endpoints and limits; the defaults are the system's.
  std::string profile_url;  // empty: the deployment's profile host (test host with test_server)
  std::chrono::milliseconds request_timeout{20000};  // each attempt of the profile request
  ApiHosts api_hosts = ApiHosts::FromDeployment();   // the token upload's endpoints
};

class IWebStatsManager {
 public:
  virtual bool Init() = 0;  // always true
  virtual void SetLogCallback(LogCallback callback) = 0;
  // A new email is stored and written into the profile on a thread of its own.
  virtual void SetEmail(const std::string& email) = 0;
  // Starts the worker that requests the profile and refreshes the kept one when needed.
  virtual void Start() = 0;
  virtual std::string GetUserInfo() = 0;                  // the profile text
  virtual bool IsValid(const std::string& reserved) = 0;  // always true
  virtual bool Stop() = 0;                                // joins every thread of the manager; always true
  virtual bool IsFinished() = 0;
  virtual std::string GetTokenId() = 0;  // "user_info"."token_id" of the profile
  // The browser-cookie token query; in this system it answers 0 and sets no flag.
  virtual int GetCookieToken(const std::string& folder, int reserved, std::uint32_t* cookie_flags) = 0;
  virtual void StartTokenSync() = 0;
  virtual std::string GetNewTokenId() = 0;  // "user_info"."new_token_id" of the profile

 protected:
  ~IWebStatsManager() = default;  // the shared pointer deletes the concrete manager
};

// Creates a manager (which loads the cache file when there is one).
std::shared_ptr<IWebStatsManager> CreateWebStatsManager(const WebStatsManagerParams& params);

// "JPN" for a Japanese system language, "GER" for German, else "ENU".
std::string RegionLanguageCode(std::uint16_t lang_id);

// The name of the profile cache file.
inline constexpr char kProfileCacheFileName[] = "65518339-F04A-4B70-839E-FD168961FDV1";

}  // namespace telemetry
