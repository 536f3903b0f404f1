#include "platform/desktop_proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace platform {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

struct UrlHost {
  std::string scheme;  // lower case
  std::string host;    // lower case, without brackets or port
};

UrlHost SplitUrl(const std::string& url) {
  UrlHost parts;
  const std::size_t colon = url.find("://");
  if (colon == std::string::npos) return parts;
  parts.scheme = Lower(url.substr(0, colon));
  std::string authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    parts.host = authority.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else {
    parts.host = authority.substr(0, authority.find(':'));
  }
  parts.host = Lower(parts.host);
  return parts;
}

std::optional<std::string> FirstSet(const EnvironmentReader& read, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (auto value = read(name); value && !value->empty()) return value;
  }
  return std::nullopt;
}

bool Ipv4(const std::string& text, std::uint32_t& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return false;
  address = ntohl(parsed.s_addr);
  return true;
}

// One no_proxy entry against a host: "*" matches everything, an IPv4 address with "/bits" its
// network, a name itself and every name below it (a leading dot changes nothing).
bool EntryMatches(std::string entry, const std::string& host) {
  if (entry == "*") return true;
  if (const std::size_t slash = entry.find('/'); slash != std::string::npos) {
    std::uint32_t network = 0;
    std::uint32_t address = 0;
    char* end = nullptr;
    const long bits = std::strtol(entry.c_str() + slash + 1, &end, 10);
    if (*end != '\0' || bits < 0 || bits > 32 || !Ipv4(entry.substr(0, slash), network) || !Ipv4(host, address)) {
      return false;
    }
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (network & mask) == (address & mask);
  }
  // A port in the entry ("host:8080") is not compared.
  if (entry.find(':') != std::string::npos && entry.find(':') == entry.rfind(':')) entry = entry.substr(0, entry.find(':'));
  if (entry[0] == '[') entry = entry.substr(1, entry.find(']') - 1);
  while (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
  if (entry.empty()) return false;
  if (host == entry) return true;
  return host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
         host[host.size() - entry.size() - 1] == '.';
}

bool HostIsExempt(const std::string& list, const std::string& host) {
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t end = list.find_first_of(", ", at);
    const std::string entry = Lower(list.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (!entry.empty() && EntryMatches(entry, host)) return true;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> ProxyFromVariables(const std::string& url, const EnvironmentReader& read) {
  const auto http = FirstSet(read, {"http_proxy"});
  const auto https = FirstSet(read, {"https_proxy", "HTTPS_PROXY"});
  const auto all = FirstSet(read, {"all_proxy", "ALL_PROXY"});
  if (!http && !https && !all) return std::nullopt;
  const UrlHost parts = SplitUrl(url);
  if (const auto exempt = FirstSet(read, {"no_proxy", "NO_PROXY"}); exempt && HostIsExempt(*exempt, parts.host)) {
    return std::string();
  }
  if (parts.scheme == "http" && http) return *http;
  if (parts.scheme == "https" && https) return *https;
  if (all) return *all;
  return std::string();
}

std::string ProxyFromResolverAnswer(const std::vector<std::string>& answers) {
  for (const std::string& answer : answers) {
    const std::size_t colon = answer.find("://");
    if (colon == std::string::npos) continue;
    const std::string scheme = Lower(answer.substr(0, colon));
    if (scheme == "direct") return std::string();
    if (scheme == "socks") return "socks5" + answer.substr(colon);
    if (scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a" || scheme == "socks5" ||
        scheme == "socks5h") {
      return answer;
    }
  }
  return std::string();
}

std::string ProxyForLog(const std::string& proxy) {
  if (proxy.empty()) return "direct";
  // Only the scheme, the host and the port go into the log (which leaves with a failure
  // report). The user part ends at the last '@', as libcurl reads it: a password may hold '@',
  // '/', '?' or '#' itself, so nothing before that '@' is ever shown.
  const std::size_t colon = proxy.find("://");
  const std::string scheme = colon == std::string::npos ? std::string() : proxy.substr(0, colon + 3);
  std::string rest = colon == std::string::npos ? proxy : proxy.substr(colon + 3);
  if (const std::size_t at = rest.rfind('@'); at != std::string::npos) rest.erase(0, at + 1);
  if (const std::size_t end = rest.find_first_of("/?#"); end != std::string::npos) rest.erase(end);
  return scheme + rest;
}

}  // namespace platform
