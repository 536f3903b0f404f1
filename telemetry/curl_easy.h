// One libcurl easy handle, set up the way every client of the maker's API needs it: libcurl's
// global initialisation done once per process, TLS peer and host verification always on, the
// certificate authorities of platform::SystemTrustStore (SSL_CERT_FILE / SSL_CERT_DIR, which the
// OpenSSL flavour of libcurl does not read on its own, else the distribution's store; never
// libcurl's compiled-in default), the desktop's proxy, and a response collected into text.
//
// The object owns its handle; one thread at a time.
#pragma once

#include <curl/curl.h>

#include <string>

namespace telemetry {

class CurlEasy {
 public:
  CurlEasy();
  ~CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  CURL* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

  // Verifies the server's certificate and host name; ca_file, when not empty, is the only
  // trusted authorities' file, else the system's trust store is used (the install log names it
  // once); with no store found every HTTPS request fails (CURLE_SSL_CACERT_BADFILE).
  void VerifyTls(const std::string& ca_file = "");

  // The proxy the user's desktop names for url (platform/desktop_proxy.h), or a direct
  // connection; set for every request, so the reports reach the maker the way the download did.
  void UseDesktopProxy(const std::string& url);

  // Every received block is appended to *out (which must outlive the transfer).
  void CollectResponse(std::string* out);

 private:
  CURL* handle_;
};

// Done before the first handle is created; safe to call from any thread at any time.
void EnsureCurlGlobalInit();

}  // namespace telemetry
