// setup-download's parts: the command line, the JSON report and the progress line.
#include <cjson/cJSON.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "tools/setup-download/download_options.h"
#include "tools/setup-download/download_report.h"
#include "tools/setup-download/progress_meter.h"

namespace tools {
namespace {

using testing::HasSubstr;

// Covers the separate form, the --name=value form, any order of options, "-" for standard input,
// and a value containing a space.
TEST(SetupDownloadOptionsTest, AcceptsTheDocumentedForms) {
  struct Case {
    std::vector<std::string> args;
    std::string descriptor, output;
    bool json, quiet;
    std::optional<std::string> log;
  } cases[] = {
      {{"--descriptor", "d.xml", "--output", "out.exe"}, "d.xml", "out.exe", false, false, std::nullopt},
      {{"--output", "out.exe", "--descriptor", "-", "--json", "--quiet", "--log", "l.txt"},
       "-",
       "out.exe",
       true,
       true,
       "l.txt"},
      {{"--descriptor=d.xml", "--output=/tmp/a b.exe", "--log=x"}, "d.xml", "/tmp/a b.exe", false, false, "x"},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseDownloadOptions(c.args);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->descriptor, c.descriptor);
    EXPECT_EQ(parsed.options->output, c.output);
    EXPECT_EQ(parsed.options->json, c.json);
    EXPECT_EQ(parsed.options->quiet, c.quiet);
    EXPECT_EQ(parsed.options->log, c.log);
    EXPECT_FALSE(parsed.options->help);
  }
  // --help is accepted alongside other options and is only recorded; the main function acts on it
  // before anything else.
  const auto help = ParseDownloadOptions({"--descriptor", "d.xml", "--help"});
  ASSERT_TRUE(help.options);
  EXPECT_TRUE(help.options->help);
}

// Each refusal gives no options and an exact message: a missing required option, a missing or
// empty value, a repeated option, a value on a flag, an unknown option, or a stray argument.
TEST(SetupDownloadOptionsTest, RefusesWhatItCannotUseWithAReason) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "--descriptor is required"},
      {{"--descriptor", "d.xml"}, "--output is required"},
      {{"--output", "o"}, "--descriptor is required"},
      {{"--descriptor", "d.xml", "--output"}, "--output needs a value"},
      {{"--descriptor=", "--output", "o"}, "--descriptor needs a value"},
      {{"--descriptor", "a", "--descriptor", "b", "--output", "o"}, "--descriptor given twice"},
      {{"--descriptor", "a", "--output", "o", "--log", "l", "--log", "m"}, "--log given twice"},
      {{"--descriptor", "a", "--output", "o", "--json=yes"}, "--json takes no value"},
      {{"--descriptor", "a", "--output", "o", "--verbose"}, "unknown option --verbose"},
      {{"--descriptor", "a", "--output", "o", "extra"}, "unexpected argument extra"},
  };
  // The error text is compared in full, so any change to a message must also be made here.
  for (const auto& c : cases) {
    const auto parsed = ParseDownloadOptions(c.args);
    EXPECT_FALSE(parsed.options) << c.error;
    EXPECT_EQ(parsed.error, c.error);
  }
}

// Lets the parsed tree be freed by a unique_ptr, in the same way as in the report code.
struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

// Parses the printed JSON back and checks the type and value of each member, so a member written
// with the wrong cJSON type fails here.
TEST(SetupDownloadReportTest, JsonCarriesEveryFieldWithItsType) {
  DownloadReport report;
  report.destination = "/tmp/Quillar.exe";
  report.status = download::kStatusFailed;
  report.error = download::DispatchFailError;
  report.error_name = "DispatchFailError";
  report.bytes_written = 3000000000u;  // beyond 32 bits: numbers are not cut
  report.file_size = 2147483647;
  report.seconds = 12.34567;
  report.cdn_used = true;
  report.last_curl_error = 22;
  // The quotes in this URL test that the JSON escapes them and that parsing gives the same text
  // back.
  report.failed_url = "http://127.0.0.21:1/download/d/f?a=\"1\"";
  report.repair_url = "http://127.0.0.22:2/download/d/f";
  report.used_urls = {"http://127.0.0.21:1/download/d/f", "http://127.0.0.22:2/download/d/f"};
  download::UrlCfg row;
  std::snprintf(row.url, sizeof(row.url), "%s", "http://127.0.0.23:3/download/d/f");
  row.domain = "127.0.0.23:3";
  row.valid = 0;
  row.ping_ok = 1;
  row.ping_time = 7;
  row.network_not_full = 1;
  // A small size stands in for a real one here; the -1 path is not exercised.
  row.reported_size = 5;
  report.all_urls = {MakeUrlReport(row)};
  report.substitutions = {{"127.0.0.21:1", download::kCdnForTimeout},
                          {"127.0.0.22:2", download::kCdnForSplit},
                          {"127.0.0.22:2", download::kCdnForRepair},
                          {"127.0.0.22:2", download::kCdnForFailure},
                          {"127.0.0.22:2", 9}};
  // One entry is enough to check the array. cdn_stat keeps its default value and is checked only
  // for being an object.
  report.domain_stats = {{"127.0.0.21:1", 10, true, 22, 3, 40, "HTTP response code said error"}};

  const std::string text = DownloadReportJson(report);
  std::unique_ptr<cJSON, JsonDeleter> json(cJSON_Parse(text.c_str()));
  ASSERT_TRUE(json) << text;
  // Returns -1 for a missing key, and the EXPECT has already failed by then, so the test does not
  // crash.
  auto number = [&](const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(json.get(), key);
    EXPECT_TRUE(cJSON_IsNumber(item)) << key;
    return item ? item->valuedouble : -1;
  };
  auto string = [&](const cJSON* object, const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    EXPECT_TRUE(cJSON_IsString(item)) << key;
    return std::string(item && item->valuestring ? item->valuestring : "");
  };
  // The test fixes the wire values: kStatusFailed is 4 and DispatchFailError is 16.
  EXPECT_EQ(number("status"), 4);
  EXPECT_EQ(number("error"), 16);
  EXPECT_EQ(string(json.get(), "error_name"), "DispatchFailError");
  // 3e9 is exact as a double, so an equality check is valid and shows the 64-bit count was not cut
  // to 32 bits.
  EXPECT_EQ(number("bytes_written"), 3000000000.0);
  EXPECT_EQ(number("file_size"), 2147483647.0);
  // 12.34567 is rounded to milliseconds by the report: 12345.67 rounds to 12346, giving 12.346.
  EXPECT_EQ(number("seconds"), 12.346);
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(json.get(), "cdn_used")));
  EXPECT_EQ(number("last_curl_error"), 22);
  EXPECT_EQ(string(json.get(), "failed_url"), report.failed_url);
  EXPECT_EQ(string(json.get(), "repair_url"), report.repair_url);
  EXPECT_EQ(string(json.get(), "destination"), "/tmp/Quillar.exe");
  EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItemCaseSensitive(json.get(), "already_present")));

  const cJSON* used = cJSON_GetObjectItemCaseSensitive(json.get(), "used_urls");
  ASSERT_EQ(cJSON_GetArraySize(used), 2);
  EXPECT_STREQ(cJSON_GetArrayItem(used, 1)->valuestring, "http://127.0.0.22:2/download/d/f");

  const cJSON* all = cJSON_GetObjectItemCaseSensitive(json.get(), "all_urls");
  ASSERT_EQ(cJSON_GetArraySize(all), 1);
  const cJSON* url = cJSON_GetArrayItem(all, 0);
  EXPECT_EQ(string(url, "url"), "http://127.0.0.23:3/download/d/f");
  EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItemCaseSensitive(url, "valid")));
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(url, "ping_ok")));
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(url, "ping_ms")->valuedouble, 7);
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(url, "reported_size")->valuedouble, 5);

  const cJSON* substitutions = cJSON_GetObjectItemCaseSensitive(json.get(), "substitutions");
  ASSERT_EQ(cJSON_GetArraySize(substitutions), 5);
  EXPECT_EQ(string(cJSON_GetArrayItem(substitutions, 0), "domain"), "127.0.0.21:1");
  // kCdnForTimeout travels as the number 1, alongside its word.
  EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(substitutions, 0), "kind")->valuedouble, 1);
  EXPECT_EQ(string(cJSON_GetArrayItem(substitutions, 0), "reason"), "timeOut");
  // The words the statistics record uses for the kinds.
  EXPECT_EQ(string(cJSON_GetArrayItem(substitutions, 1), "reason"), "success_new");
  EXPECT_EQ(string(cJSON_GetArrayItem(substitutions, 2), "reason"), "repair");
  EXPECT_EQ(string(cJSON_GetArrayItem(substitutions, 3), "reason"), "fail");
  // Kind 9 is not named, so it falls to "unknown".
  EXPECT_EQ(string(cJSON_GetArrayItem(substitutions, 4), "reason"), "unknown");

  const cJSON* stats = cJSON_GetObjectItemCaseSensitive(json.get(), "domain_stats");
  ASSERT_EQ(cJSON_GetArraySize(stats), 1);
  EXPECT_EQ(string(cJSON_GetArrayItem(stats, 0), "error_text"), "HTTP response code said error");
  EXPECT_TRUE(cJSON_IsObject(cJSON_GetObjectItemCaseSensitive(json.get(), "cdn_stat")));
  // The last character must be the line feed that DownloadReportJson appends.
  EXPECT_EQ(text.back(), '\n');
}

TEST(SetupDownloadProgressTest, LineShowsPercentSpeedBytesAndTimeLeftWithinTheWidth) {
  ProgressMeter meter;
  // A size of 0 gives the checking line; 1.2 seconds rounds up to "0:02".
  EXPECT_EQ(meter.Line(0, 0, 1.2, 80), "checking mirrors... 0:02");
  meter.Sample(1.0, 0);
  meter.Sample(2.0, 50000000);
  // Two samples one second apart with 50 MB gained give 50 MB/s.
  EXPECT_DOUBLE_EQ(meter.Speed(), 50000000.0);
  const std::string line = meter.Line(50000000, 200000000, 2.0, 80);
  EXPECT_THAT(line, HasSubstr(" 25% ["));
  // Time left is (200 MB - 50 MB) / 50 MB/s = 3 s, shown as "0:03".
  EXPECT_THAT(line, HasSubstr("50.0 MB/s  50.0 MB of 200.0 MB  0:03 left"));
  EXPECT_LE(line.size(), 79u);
  // A full count shows 100% and "verifying" instead of a time left.
  EXPECT_THAT(meter.Line(200000000, 200000000, 5.0, 80), HasSubstr("100% ["));
  EXPECT_THAT(meter.Line(200000000, 200000000, 5.0, 80), HasSubstr("verifying"));
  // A narrow terminal loses the bar first, then the end of the line.
  EXPECT_EQ(meter.Line(50000000, 200000000, 2.0, 50).find('['), std::string::npos);
  // At 20 columns, the barless line is cut to 19 characters.
  EXPECT_LE(meter.Line(50000000, 200000000, 2.0, 20).size(), 19u);
}

TEST(SetupDownloadProgressTest, SpeedFollowsTheLastSecondsOnly) {
  ProgressMeter meter;
  // Trimming runs on every Sample: at time 10, samples before 7 are dropped, leaving those at 7,
  // 8, 9 and 10.
  meter.Sample(0.0, 0);
  meter.Sample(1.0, 100000000);  // a fast start...
  for (int second = 2; second <= 10; ++second) meter.Sample(second, 100000000 + (second - 1) * 1000000);
  // ...is forgotten: the window holds the last three seconds at 1 MB/s.
  EXPECT_NEAR(meter.Speed(), 1000000.0, 1.0);
  EXPECT_EQ(FormatBytes(999), "999 B");
  // 1.5 kB rounds under %.0f to "2 kB"; 2.5e9 uses two decimals in GB.
  EXPECT_EQ(FormatBytes(1500), "2 kB");
  EXPECT_EQ(FormatBytes(2.5e9), "2.50 GB");
}

}  // namespace
}  // namespace tools
