// The desktop's proxy through GLib's default resolver (platform/desktop_proxy.h).
#include <gio/gio.h>

#include "platform/desktop_proxy.h"
#include "platform/environment.h"

namespace platform {

std::string DesktopProxyFor(const std::string& url) {
  if (auto from_variables = ProxyFromVariables(url, [](const char* name) { return GetEnv(name); })) {
    return *from_variables;
  }
  GProxyResolver* resolver = g_proxy_resolver_get_default();  // owned by GLib
  if (resolver == nullptr) return std::string();
  GError* error = nullptr;
  gchar** answers = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
  if (error != nullptr) g_error_free(error);
  std::vector<std::string> list;
  for (gchar** answer = answers; answer != nullptr && *answer != nullptr; ++answer) list.emplace_back(*answer);
  g_strfreev(answers);
  return ProxyFromResolverAnswer(list);
}

}  // namespace platform
