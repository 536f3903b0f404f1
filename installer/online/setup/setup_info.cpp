#include "installer/online/setup/setup_info.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace setup {
namespace {

// The marker twelve times over: a packaging tool finds the block by it and may patch this text
// in the program file; the block takes its first eight characters.
char g_marker_text[97] =
    "QXmarkRRQXmarkRRQXmarkRRQXmarkRRQXmarkRRQXmarkRRQXmarkRRQXmarkRRQXmarkRRQXmarkRRQXmarkRRQXmarkRR";

bool ParseNumber(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

SetupInfo::SetupInfo() { std::memcpy(block_.data(), g_marker_text, core::kSetupInfoMarkerSize); }

std::string InstallDateFromBuildDate(const std::string& build_date) {
  const std::string_view text(build_date);
  const auto first = text.find('/');
  const auto second = first == std::string_view::npos ? first : text.find('/', first + 1);
  if (second == std::string_view::npos) return "";
  const std::string_view year_text = text.substr(second + 1);
  int day = 0;
  int month = 0;
  int year = 0;
  if (!ParseNumber(text.substr(0, first), day) || !ParseNumber(text.substr(first + 1, second - first - 1), month) ||
      year_text.size() != 4 || !ParseNumber(year_text, year)) {
    return "";
  }
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0) return "";
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d", year, month, day);
  return digits;
}

}  // namespace setup
