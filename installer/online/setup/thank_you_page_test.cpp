/*
 * Tests the thank-you page helpers against fixed tables of inputs and outputs. The last test runs
 * the default opener against a fake xdg-open script, which records its arguments, its environment
 * and the page it was given. The test then checks that neither the arguments nor the environment
 * contains the token.
 */
#include "installer/online/setup/thank_you_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/log.h"
#include "platform/privileges.h"
#include "tests/support/sandbox.h"

namespace setup {
namespace {

// The last case builds its string with an explicit length of 3, so the NUL byte stays in the input
// instead of ending it.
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
  // A block that itself holds "?" is inserted once. The inserted "?" is not treated as another
  // place to insert.
  EXPECT_EQ(InsertQueryBlock("https://h/p?x=1", "q=?"), "https://h/p?q=?&x=1");
}

// Repeated "client_t" values are all emptied. "xclient_t" keeps its value because the character
// before the name is neither "?" nor "&". A "#" ends the value just as "&" does.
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

TEST(ThankYouPage, TheTokenReachesTheBrowserOnlyThroughAPrivatePage) {
  // Every local user can read a program's arguments and, often, its environment while it runs:
  // the browser's opener must be given neither the token nor the address that holds it.
  platform::SetElevatedForTesting(false);
  testing_support::TempDir temp;
  const std::string runtime = temp.path() + "/runtime";
  const std::string bin = temp.path() + "/bin";
  const std::string seen = temp.path() + "/seen";
  std::filesystem::create_directories(runtime);
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(seen);
  ::chmod(runtime.c_str(), 0700);
  // The fake opener writes four files into seen: its arguments, its own environment, the content
  // of the file named by its first argument, and that file's octal mode.
  testing_support::WriteFileText(bin + "/xdg-open", "#!/bin/sh\n"
                                                    "printf '%s\\n' \"$@\" > " + seen + "/args\n"
                                                    "cat /proc/$$/environ | tr '\\0' '\\n' > " + seen + "/environ\n"
                                                    "cat \"$1\" > " + seen + "/page\n"
                                                    "stat -c %a \"$1\" > " + seen + "/mode\n");
  ::chmod((bin + "/xdg-open").c_str(), 0755);
  testing_support::ScopedEnv env;
  // The bin directory comes first in PATH, so this fake xdg-open is found before any other.
  env.Set("PATH", bin + ":/usr/bin:/bin");
  env.Set("XDG_RUNTIME_DIR", runtime);
  const std::string token = "tok-5e1f2a9c";
  const std::string url = "https://www.quillar.test/thankyou.htm?client_m=M1&client_t=" + token + "&s=q";

  // A result above 32 means the address was opened.
  EXPECT_GT(DefaultThankYouPageServices().open(core::WidenAnsi(url)), 32);
  const std::string args = testing_support::ReadFileText(seen + "/args");
  EXPECT_EQ(args.find(token), std::string::npos) << args;
  // The one argument the opener gets is a file under XDG_RUNTIME_DIR, not the address.
  EXPECT_TRUE(args.starts_with(runtime + "/")) << args;
  const std::string environ = testing_support::ReadFileText(seen + "/environ");
  EXPECT_EQ(environ.find(token), std::string::npos);
  // Mode 600: only the owner can read or write the page.
  EXPECT_EQ(testing_support::ReadFileText(seen + "/mode"), "600\n");
  // The page sends the browser on to the very same address.
  EXPECT_NE(testing_support::ReadFileText(seen + "/page")
                .find("url=https://www.quillar.test/thankyou.htm?client_m=M1&amp;client_t=" + token + "&amp;s=q\""),
            std::string::npos)
      << testing_support::ReadFileText(seen + "/page");
  platform::SetElevatedForTesting(std::nullopt);
}

}  // namespace
}  // namespace setup
