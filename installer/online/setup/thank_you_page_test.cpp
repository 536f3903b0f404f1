#include "installer/online/setup/thank_you_page.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

TEST(ThankYouPage, UrlEncodeKeepsOnlyTheUnreservedCharacters) {
  struct Case {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b", "a+b"},
      {"\u00e9", "%C3%A9"},  // UTF-8 is this platform's ANSI code page: one escape per byte
      {"!#$&'()*+,/:;=?@[]", "%21%23%24%26%27%28%29%2A%2B%2C%2F%3A%3B%3D%3F%40%5B%5D"},
      {"%", "%25"},
      {"MDAtMWEtMmItM2MtNGQtNWU=", "MDAtMWEtMmItM2MtNGQtNWU%3D"},
      {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.text;
}

TEST(ThankYouPage, ABlockGoesFirstInTheQuery) {
  struct Case {
    const char* url;
    const char* expected;
  } cases[] = {
      {"https://h/p", "https://h/p?k=v"},
      {"https://h/p?", "https://h/p?k=v&"},
      {"https://h/p?a=1&b=2", "https://h/p?k=v&a=1&b=2"},
      // Every "?" gets it, and the inserted text is not looked at again.
      {"https://h/p?a=?", "https://h/p?k=v&a=?k=v&"},
  };
  for (const auto& c : cases) EXPECT_EQ(InsertQueryBlock(c.url, "k=v"), c.expected) << c.url;
  EXPECT_EQ(InsertQueryBlock("https://h/p?x=1", "q=?"), "https://h/p?q=?&x=1");
}

TEST(ThankYouPage, TheLoggedAddressLeavesOutTheToken) {
  struct Case {
    const char* url;
    const char* logged;
  } cases[] = {
      {"https://h/p?client_m=M&client_t=secret&s=q", "https://h/p?client_m=M&client_t=&s=q"},
      {"https://h/p?client_m=M&client_t=secret", "https://h/p?client_m=M&client_t="},
      {"https://h/p?client_t=secret#top", "https://h/p?client_t=#top"},
      {"https://h/p?client_t=a&x=1&client_t=b", "https://h/p?client_t=&x=1&client_t="},
      {"https://h/p?xclient_t=kept&s=q", "https://h/p?xclient_t=kept&s=q"},
      {"https://h/p?s=q", "https://h/p?s=q"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlForLog(c.url), c.logged) << c.url;
}

}  // namespace
}  // namespace setup
