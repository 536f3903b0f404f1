#include "download/url_parts.h"

#include <gtest/gtest.h>

namespace download {
namespace {

TEST(UrlParts, DomainHostAndLink) {
  struct Case {
    const char* url;
    const char* domain;
    const char* host;
    const char* link;
  } cases[] = {
      {"https://mirror1.corvanta.com/download/d/f.exe", "mirror1.corvanta.com", "mirror1.corvanta.com", ""},
      {"http://127.0.0.1:8081/download/d/f.exe", "127.0.0.1:8081", "127.0.0.1:8081", "127.0.0.1:8081"},
      // Without the path marker there is no domain (and so no echo and no capacity answer).
      {"http://mirror/files/f.exe", "", "mirror", ""},
      // The marker before the scheme does not count.
      {"/download/x http://mirror/f", "", "mirror", ""},
      {"no scheme at all", "", "no scheme at", ""},
      {"short", "", "short", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UrlDomain(c.url), c.domain) << c.url;
    EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
    EXPECT_EQ(UrlHttpLink(c.url), c.link) << c.url;
  }
}

TEST(UrlParts, EchoesGoToTheHostWithoutItsPort) {
  EXPECT_EQ(EchoHost("127.0.0.1:8081"), "127.0.0.1");
  EXPECT_EQ(EchoHost("mirror1.corvanta.com"), "mirror1.corvanta.com");
  EXPECT_EQ(EchoHost(""), "");
}

TEST(UrlParts, CdnMarkers) {
  // The test deployment names 127.0.0.9 as the maker's download host; the provider's domain
  // and storage prefix keep the build's values.
  struct Case {
    const char* url;
    bool cdn;
  } cases[] = {
      {"http://127.0.0.9:4000/download/d/f", true},
      {"https://cdn.corvanta-edge.net/download/d/f", true},
      {"https://corvanta-files.s3.example/download/d/f", true},
      {"https://corvanta-files/download/d/f", false},  // the storage prefix counts only with its dot
      {"https://dl.example.org/download/d/f", true},
      {"https://mirror1.corvanta.com/download/d/f", false},
      {"http://127.0.0.1:4000/download/d/f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCdnUrl(c.url), c.cdn) << c.url;
}

}  // namespace
}  // namespace download
