// The libcurl pieces every request of the engine shares: library start-up, TLS trust, the
// explicit proxy options (proxy_settings.h decides which proxy a request takes), and the two small single-shot requests of the mirror check (the length of a file
// from a header-only request, the body of a short text answer).
//
// Free functions, callable from any thread; each request uses an easy handle of its own.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "download/download_types.h"

namespace download {

// libcurl's process-wide start-up, done once before the first handle.
void EnsureCurlReady();

// Peer and host verification always on; the trusted authorities are those of
// platform::SystemTrustStore (SSL_CERT_FILE / SSL_CERT_DIR, else the distribution's store),
// never libcurl's compiled-in default; with none found every HTTPS connection fails
// (CURLE_SSL_CACERT_BADFILE). The store is loaded once per process (per place) and shared by
// every handle, instead of once per connection; the install log names it once.
void ApplyTls(CURL* handle);

// CURLOPT_PROXYTYPE, CURLOPT_PROXY ("host:port") and CURLOPT_PROXYUSERPWD ("user:password")
// when the settings are enabled and name a known type.
void ApplyProxy(CURL* handle, const ProxySettings& proxy);

// The limits and manners of a body transfer (the descriptor fetch, the range transfers): no
// signals, given up below 1 byte/s for low_speed_seconds (or when the connection is not up
// within as long) or after timeout_seconds in all, redirects followed, the user agent.
void ApplyTransferLimits(CURL* handle, long low_speed_seconds, long timeout_seconds, const char* user_agent);

// Aborts a transfer once *cancelled becomes true (a Stop of the owner); null never aborts.
void ApplyCancel(CURL* handle, const std::atomic<bool>* cancelled);

// Header-only request through the request's proxy (proxy_settings.h): the Content-Length the
// server reports, or -1 when the request failed or the server gave no length. *curl_result
// receives the libcurl result. desktop_proxy: the desktop's answer for the URL looked up
// beforehand (null: asked here).
std::int64_t QueryContentLength(const std::string& url, const ProxySettings& proxy, long timeout_seconds,
                                const std::atomic<bool>* cancelled, std::int32_t* curl_result,
                                const std::string* desktop_proxy = nullptr);

// GET without redirects: the body, or "error" when the request failed. It takes the same proxy
// as the transfers: a machine that reaches the mirrors only through its proxy would otherwise
// take every mirror for full.
std::string QueryUrlText(const std::string& url, long timeout_seconds, const std::atomic<bool>* cancelled,
                         const ProxySettings& proxy = {}, const std::string* desktop_proxy = nullptr);

// libcurl's text for a result code.
const char* CurlErrorText(std::int32_t code);

}  // namespace download
