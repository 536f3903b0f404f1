#include "platform/desktop_proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace platform {
namespace {

EnvironmentReader Variables(std::map<std::string, std::string> values) {
  return [values](const char* name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(DesktopProxy, TheVariablesNameTheProxyPerSchemeAndHost) {
  const std::string p = "http://127.0.0.1:3128";
  const std::string q = "http://127.0.0.2:8080";
  struct Case {
    const char* what;
    std::map<std::string, std::string> variables;
    std::string url;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"no variable: the desktop decides", {}, "http://mirror1.example.com/f", std::nullopt},
      {"empty variables count as unset", {{"http_proxy", ""}, {"no_proxy", "*"}}, "http://a.example.com/",
       std::nullopt},
      {"http_proxy serves http", {{"http_proxy", p}}, "http://a.example.com:8081/d/f", p},
      {"http_proxy does not serve https", {{"http_proxy", p}}, "https://a.example.com/d/f", ""},
      {"HTTPS_PROXY serves https", {{"HTTPS_PROXY", q}, {"http_proxy", p}}, "https://a.example.com/", q},
      {"the lower-case https_proxy first", {{"https_proxy", p}, {"HTTPS_PROXY", q}}, "HTTPS://a.example.com/", p},
      {"upper-case HTTP_PROXY is never read", {{"HTTP_PROXY", p}}, "http://a.example.com/", std::nullopt},
      {"all_proxy serves any scheme", {{"ALL_PROXY", q}}, "https://a.example.com/", q},
      {"the scheme's own variable before all_proxy", {{"all_proxy", q}, {"http_proxy", p}}, "http://a/", p},
      {"no_proxy: the host itself", {{"http_proxy", p}, {"no_proxy", "x.org, a.example.com"}},
       "http://a.example.com/", ""},
      {"no_proxy: a domain covers the names below it", {{"http_proxy", p}, {"NO_PROXY", ".example.com"}},
       "http://mirror1.example.com:81/", ""},
      {"no_proxy: only whole labels", {{"http_proxy", p}, {"no_proxy", "ample.com"}}, "http://a.example.com/", p},
      {"no_proxy: the star", {{"http_proxy", p}, {"no_proxy", "*"}}, "http://a.example.com/", ""},
      {"no_proxy: an address", {{"http_proxy", p}, {"no_proxy", "127.0.0.21"}}, "http://127.0.0.21:4000/", ""},
      {"no_proxy: a network", {{"http_proxy", p}, {"no_proxy", "127.0.0.0/8"}}, "http://127.0.0.21:4000/", ""},
      {"no_proxy: outside the network", {{"http_proxy", p}, {"no_proxy", "127.1.0.0/16"}}, "http://127.0.0.21/", p},
      {"no_proxy: credentials in the URL are no host", {{"http_proxy", p}, {"no_proxy", "evil.com"}},
       "http://evil.com@a.example.com/", p},
      {"no_proxy: an entry with a port", {{"http_proxy", p}, {"no_proxy", "a.example.com:8080"}},
       "http://a.example.com/", ""},
      {"no_proxy: IPv6 in brackets", {{"http_proxy", p}, {"no_proxy", "::1"}}, "http://[::1]:81/", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProxyFromVariables(c.url, Variables(c.variables)), c.expected) << c.what;
  }
}

TEST(DesktopProxy, TheResolversAnswerBecomesAProxyLibcurlTakes) {
  struct Case {
    std::vector<std::string> answers;
    std::string expected;
  };
  const Case cases[] = {
      {{"direct://"}, ""},
      {{}, ""},
      {{"http://proxy.corp:3128", "direct://"}, "http://proxy.corp:3128"},
      {{"socks://127.0.0.3:1080"}, "socks5://127.0.0.3:1080"},
      {{"ftp://x:21", "socks5://u:p@127.0.0.3:1080"}, "socks5://u:p@127.0.0.3:1080"},
      {{"garbage", "direct://", "http://p:1"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProxyFromResolverAnswer(c.answers), c.expected) << c.answers.size();
}

TEST(DesktopProxy, TheLogNeverShowsCredentials) {
  struct Case {
    std::string proxy;
    std::string logged;
  } cases[] = {
      {"http://user:secret@proxy.corp:3128", "http://proxy.corp:3128"},
      {"http://user:p@ss@proxy.corp:3128", "http://proxy.corp:3128"},
      {"http://user:pa/ss@proxy.corp:3128", "http://proxy.corp:3128"},
      {"http://us/er:p@s/s@proxy.corp:3128/", "http://proxy.corp:3128"},
      {"socks5h://user:pa?s#s@127.0.0.3:1080", "socks5h://127.0.0.3:1080"},
      {"user:secret@proxy.corp:3128", "proxy.corp:3128"},
      {"http://:secret@[::1]:3128", "http://[::1]:3128"},
      {"http://proxy.corp:3128/", "http://proxy.corp:3128"},
      {"proxy.corp:3128", "proxy.corp:3128"},
      {"", "direct"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProxyForLog(c.proxy), c.logged) << c.proxy;
    for (const char* secret : {"secret", "ss", "pa", "user", "us"}) {
      EXPECT_EQ(ProxyForLog(c.proxy).find(secret), std::string::npos) << c.proxy;
    }
  }
}

}  // namespace
}  // namespace platform
