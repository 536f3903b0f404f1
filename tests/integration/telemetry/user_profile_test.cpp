// The user profile against the maker-services server: the request, the stored profile, the
// cache rules, and that no token reaches the log.
#include <sys/stat.h>

#include <boost/date_time/gregorian/gregorian.hpp>
#include <thread>

#include "platform/local_time.h"
#include "telemetry/base64.h"
#include "telemetry/cjson_object.h"
#include "telemetry/machine_identity.h"
#include "telemetry/stats_client.h"
#include "telemetry/stats_formats.h"
#include "telemetry/web_stats_manager.h"
#include "tests/integration/telemetry/services_fixture.h"

namespace telemetry {
namespace {

using telemetry_testing::ServicesTest;

// Token in the loopback services' default profile. Tests look for it to check that it reaches the
// profile and the cache but never a log line.
constexpr char kToken[] = "tk-0c7a1e52";

// Today's date in the same text form that the fetched profile's update_time carries, so an
// expected fresh profile can be built for comparison.
std::string Today() { return ProfileDateText(platform::LocalTimeNow()); }

// Builds a date the given number of days before today, in Boost's to_simple_string form, so cached
// profiles can carry an update_time of a chosen age.
std::string DaysAgo(int days) {
  const platform::LocalTime now = platform::LocalTimeNow();
  // Subtracting a date_duration lets Boost carry across month and year boundaries, so DaysAgo(31)
  // taken early in a month lands in the month before.
  const boost::gregorian::date today(static_cast<unsigned short>(now.year), static_cast<unsigned short>(now.month),
                                     static_cast<unsigned short>(now.day));
  return boost::gregorian::to_simple_string(today - boost::gregorian::days(days));
}

void WaitUntilFinished(IWebStatsManager& manager) {
  // Polls every 20 ms for at most 600 rounds, about 12 seconds, before the assertion decides.
  for (int i = 0; i < 600 && !manager.IsFinished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(manager.IsFinished());
}

// Points both StatsClient and the manager at the loopback profile URL and at one temporary folder,
// so the cache file the manager uses is the same one WriteCache and CacheText touch.
class UserProfile : public ServicesTest {
 protected:
  StatsNetworkOptions Options() const {
    StatsNetworkOptions options;
    options.profile_url = services_->ProfileUrl();
    options.profile_cache_folder = cache_.path();
    options.profile_poll_interval = std::chrono::milliseconds(10);
    return options;
  }
  WebStatsManagerParams Params() const {
    WebStatsManagerParams params;
    params.app_id = "quillar";
    params.app_platform = "x64";
    params.machine_id = "00-1a-2b-3c-4d-5e";
    params.domain = "corvanta.com";
    params.cache_folder = cache_.path();
    params.language = "ENU";
    // With write_cache set, the manager stores a refreshed profile in cache_, where CacheText
    // reads it back.
    params.write_cache = true;
    params.profile_url = services_->ProfileUrl();
    return params;
  }
  // The cache file holds the profile in Base64. WriteCache encodes and CacheText decodes, so tests
  // compare plain JSON.
  void WriteCache(const std::string& profile) {
    testing_support::WriteFileText(cache_.path() + "/" + kProfileCacheFileName, EncodeBase64(profile));
  }
  std::string CacheText() const {
    return DecodeBase64(testing_support::ReadFileText(cache_.path() + "/" + kProfileCacheFileName));
  }

  testing_support::TempDir cache_;
};

TEST_F(UserProfile, FetchingAsksForThisMachineAndKeepsTheServicesData) {
  telemetry_testing::LogCapture log;
  StatsClient client;
  client.SetNetworkOptions(Options());
  // The returned text is the services' data object without the cscode wrapper, with an update_time
  // of today added, as the expectation below spells out.
  const std::string text = client.FetchUserProfile("corvanta.com", "1042", "quillar", true);

  const auto requests = services_->ProfileRequests();
  ASSERT_EQ(requests.size(), 1u);
  // The body carries this machine's id, an empty email and app_version "1", although "1042" was
  // passed to the fetch.
  EXPECT_EQ(requests[0].body,
            R"({"machine_id":")" + GetMachineId() +
                R"(", "email":"", "domain":"corvanta.com", "app_id":"quillar", "app_platform":"x64", )"
                R"("app_version":"1"})");
  EXPECT_EQ(requests[0].content_type, "application/json");
  EXPECT_EQ(requests[0].charsets, "utf-8");
  EXPECT_EQ(requests[0].user_agent, "ZyfApp/3.0");

  EXPECT_EQ(text, R"({"api_version":3,"user_info":{"token_id":"tk-0c7a1e52","new_token_id":"","email":""},)"
                  R"("token_list":["tk-0c7a1e52"],"vip":0,"update_time":")" +
                      Today() + R"("})");
  EXPECT_TRUE(client.ProfileFetched());
  EXPECT_FALSE(client.UseCookiesToken());
  EXPECT_EQ(CurrentTokenId(), kToken);
  // Only the manager writes the cache, so after a fetch through StatsClient alone the file is
  // still missing and reads as empty.
  EXPECT_TRUE(testing_support::ReadFileText(cache_.path() + "/" + kProfileCacheFileName).empty())
      << "the setup never writes the profile cache";
  for (const auto& line : log.Lines()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
}

// When the profile's token_id is empty, the fetch still returns text, but the client switches to
// the cookie token and the current token id becomes empty.
TEST_F(UserProfile, AProfileWithoutATokenAsksForTheCookieToken) {
  services_->SetProfile(0, R"({"api_version":3,"user_info":{"token_id":""}})");
  StatsClient client;
  client.SetNetworkOptions(Options());
  EXPECT_NE(client.FetchUserProfile("corvanta.com", "1042", "quillar", true), "");
  EXPECT_TRUE(client.UseCookiesToken());
  EXPECT_EQ(CurrentTokenId(), "");
}

// When the post cannot reach the host, the fetch returns an empty profile, falls back to the
// cookie token and logs the curl error.
TEST_F(UserProfile, AnUnreachableServiceGivesNoProfile) {
  telemetry_testing::LogCapture log;
  StatsNetworkOptions options = Options();
  options.profile_url = std::string("https://") + telemetry_testing::kClosedHost + "/api/user/info";
  StatsClient client;
  client.SetNetworkOptions(options);
  EXPECT_EQ(client.FetchUserProfile("corvanta.com", "1042", "quillar", true), "");
  EXPECT_TRUE(client.UseCookiesToken());
  EXPECT_TRUE(log.Contains("error curl post: "));
}

// Kept profiles must come through Start unchanged, both in memory and in the file; all others must
// be replaced by the fresh profile. 30 days old is kept and 31 is refreshed. A missing user_info
// is kept, while an empty token, another api_version, or an unreadable or missing update_time
// forces a refresh.
TEST_F(UserProfile, TheCachedProfileIsKeptOrRefreshedByItsAgeVersionAndToken) {
  struct Case {
    const char* name;
    std::string cached;
    bool kept;
  } cases[] = {
      {"refreshed 30 days ago",
       R"({"api_version":3,"user_info":{"token_id":"old"},"update_time":")" + DaysAgo(30) + "\"}", true},
      {"refreshed 31 days ago",
       R"({"api_version":3,"user_info":{"token_id":"old"},"update_time":")" + DaysAgo(31) + "\"}", false},
      {"an empty token", R"({"api_version":3,"user_info":{"token_id":""},"update_time":")" + DaysAgo(1) + "\"}", false},
      {"no user_info at all", R"({"api_version":3,"update_time":")" + DaysAgo(1) + "\"}", true},
      {"another api version", R"({"api_version":2,"user_info":{"token_id":"old"},"update_time":")" + DaysAgo(1) + "\"}",
       false},
      {"an unreadable date", R"({"api_version":3,"user_info":{"token_id":"old"},"update_time":"yesterday"})", false},
      {"no date", R"({"api_version":3,"user_info":{"token_id":"old"}})", false},
  };
  const std::string fresh = R"({"api_version":3,"user_info":{"token_id":"tk-0c7a1e52","new_token_id":"","email":""},)"
                            R"("token_list":["tk-0c7a1e52"],"vip":0,"update_time":")" +
                            Today() + R"("})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteCache(c.cached);
    auto manager = CreateWebStatsManager(Params());
    ASSERT_TRUE(manager);
    // CreateWebStatsManager already reads the cache, so GetUserInfo returns the cached text before
    // Start.
    EXPECT_EQ(manager->GetUserInfo(), c.cached) << "the cache is loaded at creation";
    manager->Start();
    WaitUntilFinished(*manager);
    manager->Stop();
    EXPECT_EQ(manager->GetUserInfo(), c.kept ? c.cached : fresh);
    EXPECT_EQ(CacheText(), c.kept ? c.cached : fresh);
  }
}

// The cache starts empty with mode 0644. After the worker stores the fetched profile, the file
// must hold the token and have mode 0600.
TEST_F(UserProfile, TheCacheFileIsReadableByItsOwnerOnly) {
  WriteCache("");
  ::chmod((cache_.path() + "/" + kProfileCacheFileName).c_str(), 0644);
  auto manager = CreateWebStatsManager(Params());
  manager->Start();
  WaitUntilFinished(*manager);
  manager->Stop();
  struct stat st {};
  ASSERT_EQ(::stat((cache_.path() + "/" + kProfileCacheFileName).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(CacheText().find(kToken), std::string::npos);
}

// Each answer is either a failed code, lacks data or api_version, or is not JSON. In every case
// the cached profile must stay as it was and the reason must be logged. No logged line may contain
// the token, even when the answer carried it.
TEST_F(UserProfile, AFailedAnswerKeepsTheProfileAndLogsItWithoutTheToken) {
  const std::string cached = R"({"api_version":3,"user_info":{"token_id":"old"},"update_time":"2020-Jan-01"})";
  struct Case {
    const char* answer;
    const char* logged;
  } cases[] = {
      {R"({"cscode":1,"data":{"user_info":{"token_id":"tk-0c7a1e52"}}})", "Get cscode from Web stats failed, "},
      {R"({"data":{"api_version":4}})", "Get cscode from Web stats failed, "},
      {R"({"cscode":0})", "Get data from Web stats failed, "},
      {R"({"cscode":0,"data":{"user_info":{"token_id":"tk-0c7a1e52"}}})", "Parse api version failed,"},
      {"<html>tk-0c7a1e52</html>", "Get cscode from Web stats failed, "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    WriteCache(cached);
    services_->SetProfileAnswerText(c.answer);
    // The manager log collector is process-wide, so it is cleared per case to keep earlier lines
    // out of this case's check.
    telemetry_testing::ClearManagerLog();
    auto manager = CreateWebStatsManager(Params());
    manager->SetLogCallback(telemetry_testing::CollectManagerLog);
    manager->Start();
    WaitUntilFinished(*manager);
    manager->Stop();
    EXPECT_EQ(manager->GetUserInfo(), cached);
    bool logged = false;
    for (const auto& line : telemetry_testing::ManagerLogLines()) {
      logged = logged || line.find(c.logged) != std::string::npos;
      EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    }
    EXPECT_TRUE(logged);
  }
}

// The email reaches user_info in GetUserInfo and in the cache, while the server still sees only
// one profile request.
TEST_F(UserProfile, SettingAnEmailRewritesTheProfileAfterTheWorker) {
  auto manager = CreateWebStatsManager(Params());
  manager->Start();
  manager->SetEmail("someone@example.org");
  manager->SetEmail("someone@example.org");  // the same email again changes nothing
  WaitUntilFinished(*manager);
  manager->Stop();  // joins the email thread as well
  CJsonObject profile(manager->GetUserInfo());
  CJsonObject user;
  std::string email;
  ASSERT_TRUE(profile.GetObject("user_info", user));
  ASSERT_TRUE(user.GetString("email", email));
  EXPECT_EQ(email, "someone@example.org");
  EXPECT_NE(CacheText().find("someone@example.org"), std::string::npos);
  EXPECT_EQ(services_->ProfileRequests().size(), 1u);
}

}  // namespace
}  // namespace telemetry
