/*
 * Quillar's out-of-line answers: its lists of processes to close and of files that may be locked,
 * its web addresses and its theme. Each web address is the web host plus a fixed path and query.
 * Its scheme comes from WebPageScheme, which weighs the page's own scheme, the deployment's
 * web_scheme and the host, so a deployment can ask for plain http only when the host is on this
 * machine.
 */
#include "core/quillar_product_config.h"

#include <algorithm>
#include <string>

#include "core/deployment_settings.h"

namespace core {

std::string QuillarProductConfig::GetProcessesToClose() {
  // Kept as one comma-separated string; the doubled comma and the tabs before ZyfReport.exe reach
  // SplitTrimmedList, which keeps the empty entry and trims the tabs.
  return "Quillar_x64.exe,ZyfUpdate.exe,ZyfRepair.exe,,YtdlProcess.exe,YtdlService.exe,\t\t\tZyfReport.exe,"
         "FileOp.exe,liveupdate.exe,RecordHelper.exe,streamClient.exe";
}

std::string QuillarProductConfig::GetLockedFiles() {
  return "Quillar_x64.exe,Quillar.exe,LiveUpdate.exe,utilities.dll,ZyfUpdate.exe,ZyfRepair.exe,ZyfReport.exe,"
         "FileOp.exe,RecordHelper.exe,streamClient.exe";
}

namespace {

// Whether a host (with or without ":port") names this machine: 127.0.0.0/8, localhost, [::1].
bool IsLoopbackHost(const std::string& host_and_port) {
  // A bracketed host is an IPv6 literal, and only [::1], bare or followed by a port, counts;
  // "[::1].evil.com" does not.
  if (host_and_port.starts_with("[")) return host_and_port == "[::1]" || host_and_port.starts_with("[::1]:");
  // Cuts at the first colon, so "localhost:80" is checked as "localhost".
  const std::string host = host_and_port.substr(0, host_and_port.find(':'));
  if (host == "localhost") return true;
  // Four decimal pieces of at most 255, the first one 127.
  int pieces = 0;
  std::size_t at = 0;
  // The loop runs once more after the last dot and takes the tail as a piece; a trailing or
  // doubled dot yields an empty piece and fails.
  while (at <= host.size()) {
    const std::size_t end = std::min(host.find('.', at), host.size());
    const std::string piece = host.substr(at, end - at);
    // The length check comes before stoi, so stoi only ever sees at most three digits and cannot
    // overflow.
    if (piece.empty() || piece.size() > 3 || piece.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(piece) > 255 || (pieces == 0 && piece != "127")) {
      return false;
    }
    ++pieces;
    at = end + 1;
  }
  return pieces == 4;
}

}  // namespace

std::string WebPageScheme(const std::string& page_scheme, const std::string& deployment_scheme,
                          const std::string& web_host) {
  // The comparison is exact, so "HTTP" or an empty web_scheme keeps page_scheme.
  return deployment_scheme == "http" && IsLoopbackHost(web_host) ? "http" : page_scheme;
}

std::string QuillarProductConfig::WebAddress(const char* scheme, const char* path_and_query) {
  const std::string host = GetWebHost();
  return WebPageScheme(scheme, DeploymentValue("web_scheme"), host) + "://" + host + path_and_query;
}

std::string QuillarProductConfig::GetExperienceUrl() {
  return WebAddress("https", "/u-experience.htm?s=quillar&ad=quillar_client&v=");
}

std::string QuillarProductConfig::GetLicenseUrl() {
  return WebAddress("https", "/corvanta-user-license-agreement.htm?s=quillar&ad=quillar_client&v=");
}

std::string QuillarProductConfig::GetHomeUrl() { return WebAddress("https", "/?s=quillar&v="); }

std::string QuillarProductConfig::GetThankYouUrlX86() {
  return WebAddress("http", "/thankyou.htm?s=quillar&ad=quillar_client_thankyou&downloadmode=1&v=");
}

std::string QuillarProductConfig::GetThankYouUrlX64() {
  return WebAddress("https", "/thankyou.htm?s=quillar&platform=x64&ad=quillar_client_thankyou&downloadmode=1&v=");
}

std::string QuillarProductConfig::GetPlainThankYouUrlX86() {
  return WebAddress("http", "/thankyou.htm?s=quillar&ad=quillar_client_thankyou&v=");
}

std::string QuillarProductConfig::GetPlainThankYouUrlX64() {
  return WebAddress("https", "/thankyou.htm?s=quillar&platform=x64&ad=quillar_client_thankyou&v=");
}

ThemeColors QuillarProductConfig::GetThemeColors() {
  return {0xA74747, 0xFFFFFF, 0xFFFFFF, 0xD7D7D7, 0xA74747, 0xA74747,
          0xA74747, 0xD77DD7, 0xFFE9E9, 0xA74747, 0xA74747, 0xD700D7};
}

std::string ProductNotice() { return DeploymentValue("notice"); }

}  // namespace core
