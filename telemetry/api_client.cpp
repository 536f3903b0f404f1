/*
 * Builds an endpoint table with one base URL per region key and turns it into a UrlSelector, then
 * posts the collected form fields as a multipart form through one reused libcurl handle. AddField,
 * SetTimeout, SetUserAgent and SetCertificateMode only record settings; Post reads them on each
 * attempt. Post asks the selector for an index, lets Transfer try that URL, and marks the index
 * unavailable when the transfer fails. Transfer resets the handle and sets every option again, so
 * nothing from an earlier attempt carries over.
 */
#include "telemetry/api_client.h"

#include "core/deployment_settings.h"
#include "platform/codepage.h"
#include "platform/filesystem.h"
#include "util/trace.h"

namespace telemetry {
namespace {

std::map<std::string, std::string> Table(const std::string& path, const ApiHosts& hosts, bool test) {
  std::map<std::string, std::string> table;
  for (const auto& [key, host] : hosts.production) {
    table[key] = "https://" + (test ? hosts.test : host) + "/api/" + path + "/";
  }
  return table;
}

// The module's file name is converted to narrow ANSI text and cut at its last '/'. A name without
// a '/' gives an empty folder.
std::string ProgramFolder() {
  const std::string program = platform::WideToNarrow(platform::ModuleFileName(), platform::CodePage::kAnsi);
  const auto slash = program.find_last_of('/');
  return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace

ApiHosts ApiHosts::FromDeployment() {
  ApiHosts hosts;
  hosts.production = {{UrlSelector::kDefaultKey, core::DeploymentValue("api_client_host_default")},
                      {"ENU", core::DeploymentValue("api_client_host_enu")},
                      {"GER", core::DeploymentValue("api_client_host_ger")},
                      {"JPN", core::DeploymentValue("api_client_host_jpn")}};
  hosts.test = core::DeploymentValue("api_client_host_test");
  return hosts;
}

ApiClient::ApiClient(const std::string& path, const std::string& region_key, bool test, const ApiHosts& hosts)
    : selector_(Table(path, hosts, test), region_key) {}

void ApiClient::AddField(const std::string& name, const std::string& value, bool is_file) {
  fields_.push_back({name, value, is_file});
}

// The folder is worked out only the first time the mode is turned on, and later calls keep it.
// When the mode is off, Transfer ignores the stored file name and folder.
void ApiClient::SetCertificateMode(bool on, const std::string& ca_file_name) {
  certificate_mode_ = on;
  ca_file_name_ = ca_file_name;
  if (on && ca_folder_.empty()) ca_folder_ = ProgramFolder();
}

// The loop ends only when a Transfer succeeds or the selector offers no index. url_ keeps the last
// URL that was tried.
bool ApiClient::Post() {
  for (;;) {
    const auto index = selector_.NextIndex();
    if (!index) {
      util::Trace("Error: there is no available url");
      return false;
    }
    url_ = selector_.UrlAt(*index);
    if (Transfer()) return true;
    selector_.MarkUnavailable(*index);
  }
}

bool ApiClient::Transfer() {
  if (!curl_) {
    last_error_ = "no libcurl handle";
    return false;
  }
  CURL* curl = curl_.get();
  // The reset clears the previous attempt's options, including the freed form and the response
  // sink, so each one is set again below.
  curl_easy_reset(curl);
  // Each attempt starts with an empty answer: what a failed attempt received is no part of it.
  response_.clear();
  curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
  curl_.UseDesktopProxy(url_);
  curl_.VerifyTls(certificate_mode_ ? ca_folder_ + "/" + ca_file_name_ : "");
  curl_easy_setopt(curl, CURLOPT_HEADER, 0L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  // A redirect is not followed: the redirect answer itself is taken as the response, and the
  // transfer counts as a success.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_.CollectResponse(&response_);
  // With 0 no timeout option is set, which leaves libcurl's own default.
  if (timeout_seconds_ != 0) curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeout_seconds_);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent_.c_str());
  // This stops libcurl from using signals for its timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

  // The form is built again on each attempt from fields_. A file part reads its file when the
  // transfer runs.
  curl_mime* form = curl_mime_init(curl);
  for (const Field& f : fields_) {
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, f.name.c_str());
    if (f.is_file) {
      curl_mime_filedata(part, f.value.c_str());
    } else {
      curl_mime_data(part, f.value.data(), f.value.size());
    }
  }
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
  const CURLcode rc = curl_easy_perform(curl);
  curl_mime_free(form);
  // This clears the handle's pointer to the freed form.
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
  if (rc != CURLE_OK) {
    last_error_ = curl_easy_strerror(rc);
    util::Trace("error curl post: %s\n", last_error_.c_str());
    return false;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // Any HTTP status counts as success and is only traced when it is not 200. The status stays 0
  // when no response code was received.
  if (status != 0 && status != 200) util::Trace("http status code: %ld\n", status);
  return true;
}

}  // namespace telemetry
