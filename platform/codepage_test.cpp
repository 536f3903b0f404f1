#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Codepage, RoundTripsAcrossPlanes) {
  const std::wstring wide = L"Quillar \u00e9\u4e2d\u6587 \U0001F600";
  const std::string narrow = WideToNarrow(wide, CodePage::kOem);
  EXPECT_EQ(narrow, "Quillar \xC3\xA9\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80");
  EXPECT_EQ(NarrowToWide(narrow, CodePage::kAnsi), wide);
}

TEST(Codepage, InvalidInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string input;
    std::wstring expected;
  } cases[] = {
      {"lone continuation byte", "a\x80z", L"a\uFFFDz"},
      {"truncated sequence at end", "a\xE4\xB8", L"a\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NarrowToWide(c.input, CodePage::kAnsi), c.expected) << c.name;
  }
}

TEST(Codepage, WideValuesOutsideUnicodeAreReplaced) {
  std::wstring wide;
  wide.push_back(static_cast<wchar_t>(0xD800));
  wide.push_back(static_cast<wchar_t>(0x110000));
  EXPECT_EQ(WideToNarrow(wide, CodePage::kAnsi), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace platform
