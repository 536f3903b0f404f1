#include "telemetry/curl_easy.h"

#include <mutex>

#include "platform/desktop_proxy.h"
#include "platform/environment.h"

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

void CurlEasy::VerifyTls(const std::string& ca_file) {
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L);
  std::string bundle = ca_file;
  if (bundle.empty()) bundle = platform::GetNonEmptyEnv("SSL_CERT_FILE").value_or("");
  if (!bundle.empty()) curl_easy_setopt(handle_, CURLOPT_CAINFO, bundle.c_str());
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
