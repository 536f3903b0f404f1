// Which proxy a request of the engine goes through: the settings given with SetProxy when they
// are enabled and name a known type; otherwise the proxy the user's desktop names for the URL
// (platform/desktop_proxy.h: the proxy variables, else the desktop's settings), or none. Every
// request of the engine asks here: the range transfers, the length queries, the capacity
// requests and the descriptor fetch.
//
// Free functions, any thread.
#pragma once

#include <curl/curl.h>

#include <string>

#include "download/download_types.h"

namespace download {

// True when the explicit settings are to be used (enabled, type HTTP or SOCKS5).
bool ExplicitProxyApplies(const ProxySettings& proxy);

// The proxy a request to url goes through, for the log (no credentials): "" when it goes
// directly.
std::string ProxyRouteForLog(const ProxySettings& proxy, const std::string& url);

// Sets the handle's proxy options for a request to url. A direct connection sets an empty
// proxy, so libcurl does not read the variables again on its own.
void ApplyProxyFor(CURL* handle, const ProxySettings& proxy, const std::string& url);

// The same with the desktop's answer for the URL looked up beforehand (desktop_proxy, "" for
// a direct connection): the explicit settings still win. The desktop's resolver may take its
// time (a PAC file is evaluated), so a caller that holds a lock asks it beforehand, outside.
void ApplyProxyRoute(CURL* handle, const ProxySettings& proxy, const std::string& desktop_proxy);

// The route for the log (no credentials) with the desktop's answer looked up beforehand.
std::string ProxyRouteForLogFrom(const ProxySettings& proxy, const std::string& desktop_proxy);

}  // namespace download
