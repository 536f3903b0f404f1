#include "download/curl_requests.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <map>
#include <mutex>

#include "core/log.h"
#include "download/proxy_settings.h"
#include "platform/environment.h"
#include "platform/trust_store.h"

namespace download {
namespace {

constexpr char kUserAgent[] = "ZyfApp/3.0";

std::size_t DropData(char*, std::size_t size, std::size_t count, void*) { return size * count; }

std::size_t AppendText(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

int AbortWhenCancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

// Parsing a bundle of some 140 authorities costs tens of milliseconds of CPU, and the engine
// opens a connection per mirror check and per range: one store per trust store (bundle and
// folder) serves them all. Stores live as long as the process (connections may still hold them
// at exit). A bundle or folder OpenSSL cannot read gives no store.
X509_STORE* SharedTrustStore(const platform::TrustStore& trust) {
  static std::mutex lock;
  static auto* stores = new std::map<std::string, X509_STORE*>();
  const std::string key = trust.file + '\n' + trust.folder;
  std::lock_guard<std::mutex> guard(lock);
  if (const auto it = stores->find(key); it != stores->end()) return it->second;
  X509_STORE* store = X509_STORE_new();
  if (store != nullptr && ((!trust.file.empty() && X509_STORE_load_file(store, trust.file.c_str()) != 1) ||
                           (!trust.folder.empty() && X509_STORE_load_path(store, trust.folder.c_str()) != 1))) {
    X509_STORE_free(store);
    store = nullptr;
  }
  (*stores)[key] = store;
  return store;
}

CURLcode UseSharedStore(CURL*, void* context, void* store) {
  // Without a store nothing is trusted: the connection fails before its handshake, rather than
  // trusting whatever the TLS library was built to look at.
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

}  // namespace

void EnsureCurlReady() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void ApplyTls(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  const platform::TrustStore trust = platform::SystemTrustStore();
  X509_STORE* store = trust.found() ? SharedTrustStore(trust) : nullptr;
  if (platform::FirstReportOfTrustStore(trust)) {
    if (!trust.found()) {
      core::LogPrintf("HTTPS trust store: none: %s. Secure connections fail.\n", trust.error.c_str());
    } else if (store == nullptr) {
      core::LogPrintf("HTTPS trust store: %s cannot be read. Secure connections fail.\n", trust.place.c_str());
    } else {
      core::LogPrintf("HTTPS trust store: %s\n", trust.place.c_str());
    }
  }
  // The connection takes the shared store (or, without one, fails); libcurl's own default
  // places, those of the machine it was built on, are never loaded.
  curl_easy_setopt(handle, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, UseSharedStore);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, store);
}

void ApplyProxy(CURL* handle, const ProxySettings& proxy) {
  if (proxy.enabled == 0) return;
  long type;
  if (proxy.type == 0) {
    type = CURLPROXY_HTTP;
  } else if (proxy.type == 1) {
    type = CURLPROXY_SOCKS5;
  } else {
    return;
  }
  char address[260];
  char credentials[260];
  std::snprintf(address, sizeof(address), "%s:%s", proxy.host.c_str(), proxy.port.c_str());
  std::snprintf(credentials, sizeof(credentials), "%s:%s", proxy.user.c_str(), proxy.password.c_str());
  curl_easy_setopt(handle, CURLOPT_PROXYTYPE, type);
  curl_easy_setopt(handle, CURLOPT_PROXY, address);
  curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, credentials);
}

void ApplyCancel(CURL* handle, const std::atomic<bool>* cancelled) {
  if (cancelled == nullptr) return;
  curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, AbortWhenCancelled);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancelled));
}

void ApplyTransferLimits(CURL* handle, long low_speed_seconds, long timeout_seconds, const char* user_agent) {
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, low_speed_seconds);
  // The low-speed limit only watches a connection that is up: a connection that does not
  // come up (a network gone without a word) gets as long, not libcurl's 300 s.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, low_speed_seconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeout_seconds);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
}

std::int64_t QueryContentLength(const std::string& url, const ProxySettings& proxy, long timeout_seconds,
                                const std::atomic<bool>* cancelled, std::int32_t* curl_result,
                                const std::string* desktop_proxy) {
  EnsureCurlReady();
  CURL* handle = curl_easy_init();
  if (handle == nullptr) {
    if (curl_result != nullptr) *curl_result = CURLE_FAILED_INIT;
    return -1;
  }
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HEADER, 1L);
  curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeout_seconds);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, DropData);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  ApplyTls(handle);
  if (desktop_proxy != nullptr) {
    ApplyProxyRoute(handle, proxy, *desktop_proxy);
  } else {
    ApplyProxyFor(handle, proxy, url);
  }
  ApplyCancel(handle, cancelled);
  const CURLcode result = curl_easy_perform(handle);
  std::int64_t length = -1;
  if (result == CURLE_OK) {
    curl_off_t reported = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &reported) == CURLE_OK) length = reported;
  }
  curl_easy_cleanup(handle);
  if (curl_result != nullptr) *curl_result = result;
  return length;
}

std::string QueryUrlText(const std::string& url, long timeout_seconds, const std::atomic<bool>* cancelled,
                         const ProxySettings& proxy, const std::string* desktop_proxy) {
  EnsureCurlReady();
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return "error";
  std::string body;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeout_seconds);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, AppendText);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  ApplyTls(handle);
  if (desktop_proxy != nullptr) {
    ApplyProxyRoute(handle, proxy, *desktop_proxy);
  } else {
    ApplyProxyFor(handle, proxy, url);
  }
  ApplyCancel(handle, cancelled);
  const CURLcode result = curl_easy_perform(handle);
  curl_easy_cleanup(handle);
  return result == CURLE_OK ? body : "error";
}

const char* CurlErrorText(std::int32_t code) { return curl_easy_strerror(static_cast<CURLcode>(code)); }

}  // namespace download
