#include "telemetry/curl_easy.h"

#include <mutex>

#include "core/log.h"
#include "platform/desktop_proxy.h"
#include "platform/environment.h"
#include "platform/trust_store.h"

namespace telemetry {
namespace {

std::size_t AppendToString(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy::CurlEasy() {
  EnsureCurlGlobalInit();
  handle_ = curl_easy_init();
}

CurlEasy::~CurlEasy() {
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
}

namespace {

// With no trusted authorities the connection is refused before its handshake.
CURLcode RefuseWithoutAuthorities(CURL*, void*, void*) { return CURLE_SSL_CACERT_BADFILE; }

}  // namespace

void CurlEasy::VerifyTls(const std::string& ca_file) {
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
  // Only what is named here is loaded, never libcurl's compiled-in places (those of the machine
  // it was built on).
  curl_easy_setopt(handle_, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(handle_, CURLOPT_CAPATH, nullptr);
  if (!ca_file.empty()) {
    curl_easy_setopt(handle_, CURLOPT_CAINFO, ca_file.c_str());
    return;
  }
  const platform::TrustStore trust = platform::SystemTrustStore();
  if (platform::FirstReportOfTrustStore(trust)) {
    if (trust.found()) {
      core::LogPrintf("HTTPS trust store: %s\n", trust.place.c_str());
    } else {
      core::LogPrintf("HTTPS trust store: none: %s. Secure connections fail.\n", trust.error.c_str());
    }
  }
  if (!trust.found()) {
    curl_easy_setopt(handle_, CURLOPT_SSL_CTX_FUNCTION, RefuseWithoutAuthorities);
    return;
  }
  if (!trust.file.empty()) curl_easy_setopt(handle_, CURLOPT_CAINFO, trust.file.c_str());
  if (!trust.folder.empty()) curl_easy_setopt(handle_, CURLOPT_CAPATH, trust.folder.c_str());
}

void CurlEasy::UseDesktopProxy(const std::string& url) {
  const std::string proxy = platform::DesktopProxyFor(url);
  // An empty proxy is a direct connection (libcurl does not read the variables on its own then).
  curl_easy_setopt(handle_, CURLOPT_PROXY, proxy.c_str());
}

void CurlEasy::CollectResponse(std::string* out) {
  curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(handle_, CURLOPT_WRITEDATA, out);
}

}  // namespace telemetry
