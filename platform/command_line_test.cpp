#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Args = std::vector<std::wstring>;

TEST(CommandLine, SplitsArgumentsByTheWindowsRules) {
  struct Case {
    const wchar_t* text;
    Args expected;
  } cases[] = {
      {L"", {}},
      {L" \t ", {}},
      {L"a b\t\tc  ", {L"a", L"b", L"c"}},
      {L"\"a b\" c", {L"a b", L"c"}},
      // The installer's folder switch: the quotes group and vanish inside one argument.
      {L"/start_mode_online /install_path\"/opt/Corvanta/Quillar\" /desktop",
       {L"/start_mode_online", L"/install_path/opt/Corvanta/Quillar", L"/desktop"}},
      {L"/install_path\"/home/ann/My Apps/Quillar\"", {L"/install_path/home/ann/My Apps/Quillar"}},
      {L"/install_path\"/home/\u00e9l\u00e8ve/\u4e2d\u6587\"", {L"/install_path/home/\u00e9l\u00e8ve/\u4e2d\u6587"}},
      // Backslashes are literal unless a quote follows them.
      {L"a\\b c\\\\d", {L"a\\b", L"c\\\\d"}},
      {L"a\\\"b", {L"a\"b"}},                // 1 backslash + quote: a literal quote
      {L"a\\\\\"b c\"", {L"a\\b c"}},        // 2 backslashes + quote: one backslash, then a quote
      {L"a\\\\\\\"b", {L"a\\\"b"}},          // 3 backslashes + quote: one backslash, a literal quote
      // The classic trap: a trailing backslash before the closing quote escapes it.
      {L"\"C:\\Program Files\\\" next", {L"C:\\Program Files\" next"}},
      {L"\"C:\\Program Files\\\\\" next", {L"C:\\Program Files\\", L"next"}},
      // Quotes inside a quoted part.
      {L"\"a\"\"b\"", {L"a\"b"}},
      {L"\"\"\"a\"\"\"", {L"\"a\""}},
      {L"a \"\" b", {L"a", L"", L"b"}},
      {L"\"unterminated quote", {L"unterminated quote"}},
      {L"x\"y z\"w", {L"xy zw"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLineArguments(c.text), c.expected) << testing::PrintToString(c.text);
}

TEST(CommandLine, TheProgramNameKeepsItsBackslashes) {
  struct Case {
    const wchar_t* text;
    Args expected;
  } cases[] = {
      {L"", {}},
      {L"prog", {L"prog"}},
      {L"\"/opt/My Apps/Quillar_x64.exe\" /x \"y z\"", {L"/opt/My Apps/Quillar_x64.exe", L"/x", L"y z"}},
      {L"C:\\a\\\"b c", {L"C:\\a\\\"b", L"c"}},
      {L"\"unterminated program", {L"unterminated program"}},
  };
  for (const auto& c : cases) EXPECT_EQ(CommandLineToArgv(c.text), c.expected);
}

TEST(CommandLine, QuotedArgumentsSplitBackToThemselves) {
  const Args arguments = {L"plain", L"", L"two words", L"tab\there", L"quote\"inside", L"trailing\\",
                          L"trailing space\\", L"\\\\server\\share", L"back\\\"quote", L"\"", L"\\\""};
  std::wstring line;
  for (const auto& a : arguments) {
    if (!line.empty()) line += L' ';
    line += QuoteCommandLineArgument(a);
  }
  EXPECT_EQ(SplitCommandLineArguments(line), arguments) << testing::PrintToString(line);
  EXPECT_EQ(QuoteCommandLineArgument(L"plain"), L"plain");
  EXPECT_EQ(QuoteCommandLineArgument(L"a b\\"), L"\"a b\\\\\"");
}

}  // namespace
}  // namespace platform
