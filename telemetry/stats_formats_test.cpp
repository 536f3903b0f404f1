#include "telemetry/stats_formats.h"

#include <gtest/gtest.h>

namespace telemetry {
namespace {

TEST(StatsFormats, SizeTexts) {
  struct Case {
    std::int32_t bytes;
    const char* text;
  } cases[] = {{0, "0Byte"},        {1024, "1024Byte"}, {1025, "1.00KB"},         {1048576, "1024.00KB"},
               {1048577, "1.00MB"}, {-5, "-5Byte"},     {2147483647, "2048.00MB"}};
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.bytes), c.text) << c.bytes;
}

TEST(StatsFormats, DurationTexts) {
  struct Case {
    std::int32_t seconds;
    const char* text;
  } cases[] = {{-1, ""}, {0, "00:00:00"}, {59, "00:00:59"}, {3725, "01:02:05"}, {90000, "25:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(DurationText(c.seconds), c.text) << c.seconds;
}

TEST(StatsFormats, VersionNumbers) {
  struct Case {
    const char* version;
    std::int32_t number;
    bool complains;
  } cases[] = {
      {"1226", 1226, false},   {"  42abc", 42, false},  {"-7", -7, false},     {"+8", 8, false},
      {"", 0, true},           {"abc", 0, true},        {"1.2.2.6", 1, false}, {"2147483647", 2147483647, false},
      {"2147483648", 0, true}, {"99999999999", 0, true}};
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(VersionNumber(c.version, &error), c.number) << c.version;
    EXPECT_EQ(!error.empty(), c.complains) << c.version;
  }
}

TEST(StatsFormats, TimeAndDateTexts) {
  const platform::LocalTime t{2024, 3, 5, 14, 7, 9};
  EXPECT_EQ(LocalTimeText(t), "2024-03-05_14:07:09");
  EXPECT_EQ(ProfileDateText(t), "2024-Mar-05");
  EXPECT_EQ(ProfileDateText({2025, 12, 31, 0, 0, 0}), "2025-Dec-31");
  EXPECT_STREQ(FlagText(true), "true");
  EXPECT_STREQ(FlagText(false), "false");
}

}  // namespace
}  // namespace telemetry
