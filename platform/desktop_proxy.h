// The proxy the user's desktop names for a URL, so the setup's requests reach the network the
// way the user's other programs do. Two sources, in this order: the proxy variables
// (http_proxy for http URLs, https_proxy or HTTPS_PROXY for https ones, all_proxy or ALL_PROXY
// for either; no_proxy or NO_PROXY lists the hosts reached directly), as curl and wget read
// them; and when none of those variables is set, the desktop's proxy settings as GLib's
// default resolver reports them (GNOME's settings, libproxy, a PAC file, as the desktop is
// set up). The upper-case HTTP_PROXY is never read, as curl does not (a web server's CGI
// programs get it from a request header).
//
// A proxy is given as libcurl takes it ("http://host:port", "socks5://host:port", with
// "user:password@" when the desktop names credentials); "" is a direct connection.
//
// Free functions; any thread. DesktopProxyFor may block while the desktop's resolver works
// (a PAC file is evaluated), so the caller asks once per request, not per block.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// What the proxy variables say for url: nullopt when none of the proxy variables is set (the
// desktop's settings decide then), "" for a direct connection (the host is in no_proxy, or no
// variable serves the URL's scheme), else the proxy. Empty values count as unset.
std::optional<std::string> ProxyFromVariables(const std::string& url, const EnvironmentReader& read);

// The first answer of a resolver that libcurl can use: "direct://" is "", "socks://" is
// SOCKS5; answers of other kinds are skipped; "" when none is usable.
std::string ProxyFromResolverAnswer(const std::vector<std::string>& answers);

// The proxy text for a log: its scheme, host and port only, never anything of a user part.
std::string ProxyForLog(const std::string& proxy);

// The variables of this process, else GLib's default resolver.
std::string DesktopProxyFor(const std::string& url);

}  // namespace platform
