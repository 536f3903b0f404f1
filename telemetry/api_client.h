// ApiClient: the reusable client of the maker's web API. It holds one endpoint per region
// (production hosts for "*", "ENU", "GER", "JPN", or the test host for every key), posts a
// multipart form to the first suitable one and fails over to the next when a transfer fails.
// The token upload of the user-profile component uses it.
//
// One libcurl handle, created with the client and reused for every attempt. TLS peer and host
// verification are always on. Diagnostics go to the utility trace sink (util/trace.h). One
// thread per client.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "telemetry/curl_easy.h"
#include "telemetry/url_selector.h"

namespace telemetry {

// The endpoint hosts: one production host per region key and one test host.
struct ApiHosts {
  std::map<std::string, std::string> production;  // "*", "ENU", "GER", "JPN" → host[:port]
  std::string test;

  // The deployment values api_client_host_default/_enu/_ger/_jpn/_test.
  static ApiHosts FromDeployment();
};

class ApiClient {
 public:
  static constexpr char kDefaultUserAgent[] = "ZyfApp/3.0";

  // Base URLs "https://" + host + "/api/" + path + "/"; the test table when test is set.
  ApiClient(const std::string& path, const std::string& region_key, bool test,
            const ApiHosts& hosts = ApiHosts::FromDeployment());

  void SetIndex(const std::string& name) { selector_.SetIndexName(name); }
  void SetTimeout(long seconds) { timeout_seconds_ = seconds; }  // 0: none
  void SetUserAgent(const std::string& agent) { user_agent_ = agent; }
  // A text field, or with is_file the file at value (sent with its file name).
  void AddField(const std::string& name, const std::string& value, bool is_file = false);

  // Certificate mode: trust only the CA file of that name in the program's folder (off by
  // default: the system's authorities, or SSL_CERT_FILE).
  void SetCertificateMode(bool on, const std::string& ca_file_name = "cacert.pem");

  // Posts the form to endpoints until one transfer succeeds (any HTTP status counts).
  bool Post();

  const std::string& LastError() const { return last_error_; }
  const std::string& Response() const { return response_; }
  const std::string& CurrentUrl() const { return url_; }
  const UrlSelector& selector() const { return selector_; }

 private:
  struct Field {
    std::string name;
    std::string value;
    bool is_file;
  };

  bool Transfer();

  CurlEasy curl_;
  bool certificate_mode_ = false;
  std::vector<Field> fields_;
  long timeout_seconds_ = 0;
  std::string url_;
  std::string user_agent_ = kDefaultUserAgent;
  std::string ca_folder_;
  std::string ca_file_name_;
  std::string response_;
  std::string last_error_;
  UrlSelector selector_;
};

}  // namespace telemetry
