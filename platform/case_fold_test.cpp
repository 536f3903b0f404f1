#include "platform/case_fold.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(CaseFold, NamesCompareIgnoringCase) {
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"SOFTWARE\\Microsoft", "software\\MICROSOFT", true},
      {"Quillar (x64)", "QUILLAR (X64)", true},
      {"Überprüfung", "üBERPRÜFUNG", true},
      {"Ёлка", "ёЛКА", true},
      {"WOW6432Node", "wow6432node", true},
      {"Quillar", "Quillar ", false},
      {"a", "b", false},
      // Bytes that are not UTF-8 stay themselves: different ones never fold together.
      {"\xff\xfe", "\xff\xfe", true},
      {"\xff", "\xfe", false},
      {"\xc3", "\xc3\xa9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace platform
