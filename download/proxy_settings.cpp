/*
 * Picks, per request, between the explicit proxy settings and the desktop's proxy for the URL,
 * then sets or logs that choice. The *From and *Route variants take a desktop answer looked up
 * earlier and make the same choice the URL-based variants would.
 */
#include "download/proxy_settings.h"

#include "download/curl_requests.h"
#include "platform/desktop_proxy.h"

namespace download {

bool ExplicitProxyApplies(const ProxySettings& proxy) {
  return proxy.enabled != 0 && (proxy.type == 0 || proxy.type == 1);
}

std::string ProxyRouteForLog(const ProxySettings& proxy, const std::string& url) {
  if (ExplicitProxyApplies(proxy)) return proxy.host + ":" + proxy.port;
  const std::string desktop = platform::DesktopProxyFor(url);
  return desktop.empty() ? std::string() : platform::ProxyForLog(desktop);
}

void ApplyProxyFor(CURL* handle, const ProxySettings& proxy, const std::string& url) {
  // The desktop resolver is consulted only when the explicit settings do not apply; otherwise an
  // empty string is passed, which ApplyProxyRoute does not read.
  ApplyProxyRoute(handle, proxy, ExplicitProxyApplies(proxy) ? std::string() : platform::DesktopProxyFor(url));
}

void ApplyProxyRoute(CURL* handle, const ProxySettings& proxy, const std::string& desktop_proxy) {
  if (ExplicitProxyApplies(proxy)) {
    ApplyProxy(handle, proxy);
    return;
  }
  // libcurl copies the text.
  curl_easy_setopt(handle, CURLOPT_PROXY, desktop_proxy.c_str());
}

std::string ProxyRouteForLogFrom(const ProxySettings& proxy, const std::string& desktop_proxy) {
  if (ExplicitProxyApplies(proxy)) return proxy.host + ":" + proxy.port;
  return desktop_proxy.empty() ? std::string() : platform::ProxyForLog(desktop_proxy);
}

}  // namespace download
