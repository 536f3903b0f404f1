/*
 * Cuts mirror URLs into the parts the engine uses by plain substring searches, and tests for CDN
 * markers read from the deployment values on every call. Each function returns a new string; when
 * its markers are missing, the result is empty or a fixed fallback.
 */
#include "download/url_parts.h"

#include "core/deployment_settings.h"

namespace download {

std::string UrlDomain(std::string_view url) {
  std::string_view scheme = "https://";
  auto scheme_at = url.find(scheme);
  if (scheme_at == std::string_view::npos) {
    scheme = "http://";
    scheme_at = url.find(scheme);
  }
  const auto marker_at = url.find("/download/");
  if (scheme_at == std::string_view::npos || marker_at == std::string_view::npos) return "";
  const auto begin = scheme_at + scheme.size();
  if (marker_at < begin) return "";
  return std::string(url.substr(begin, marker_at - begin));
}

std::string UrlHost(std::string_view url) {
  const auto slashes = url.find("//");
  if (slashes != std::string_view::npos) {
    const auto begin = slashes + 2;
    const auto slash = url.find('/', begin);
    if (slash != std::string_view::npos) return std::string(url.substr(begin, slash - begin));
  }
  // Fallback: "no scheme at all" gives "no scheme at"; substr clamps shorter input, so "short"
  // stays whole.
  return std::string(url.substr(0, 12));
}

std::string UrlHttpLink(std::string_view url) {
  const auto scheme_at = url.find("http://");
  if (scheme_at == std::string_view::npos) return "";
  const auto begin = scheme_at + 7;
  // Searched from after the scheme, so a marker before it is not found.
  const auto marker_at = url.find("/download/", begin);
  if (marker_at == std::string_view::npos) return "";
  return std::string(url.substr(begin, marker_at - begin));
}

std::string EchoHost(std::string_view domain) {
  // An IPv6 literal in brackets is not something an IPv4 echo can reach; it stays as it is and
  // fails to resolve.
  if (!domain.empty() && domain.front() == '[') return std::string(domain);
  const auto colon = domain.find(':');
  return std::string(domain.substr(0, colon));
}

bool IsCdnUrl(std::string_view url) {
  const std::string provider = core::DeploymentValue("cdn_provider_domain");
  const std::string storage = core::DeploymentValue("cdn_storage_prefix");
  const std::string download_host = core::DeploymentValue("download_host");
  if (!provider.empty() && url.find(provider) != std::string_view::npos) return true;
  // The prefix counts only with a dot after it, so the prefix alone as a host does not match.
  if (!storage.empty() && url.find(storage + ".") != std::string_view::npos) return true;
  if (!download_host.empty() && url.find(download_host) != std::string_view::npos) return true;
  // This marker is fixed and applies whatever the deployment values are.
  return url.find("//dl.") != std::string_view::npos;
}

}  // namespace download
