// The statistics post against the maker-services server: the form it sends, which answers
// count as delivered, and that each attempt is bounded and only a trusted server is spoken to.
#include <chrono>

#include "telemetry/base64.h"
#include "telemetry/stats_client.h"
#include "tests/integration/telemetry/services_fixture.h"

namespace telemetry {
namespace {

using maker_services::StatisticsAnswer;
using telemetry_testing::ServicesTest;

using Fields = std::vector<std::string>;

constexpr char kDocument[] = R"({"install":{"install_status":"start","text":"ünïcode"}})";

class StatisticsPost : public ServicesTest {
 protected:
  bool Post(int mode, const std::string& upload_type = "", const std::string& upload_file = "") {
    return client_.PostStatistics(services_->StatisticsUrl(), "common_soft_install", kDocument, upload_type,
                                  upload_file, mode);
  }
  StatsClient client_;
};

TEST_F(StatisticsPost, APlainPostSendsTheIndexAndTheDocument) {
  ASSERT_TRUE(Post(kPostPlain));
  const auto posts = services_->StatisticsPosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].query_index, "common_soft_install");
  EXPECT_EQ(posts[0].field_names, (Fields{"index", "json_data"}));
  EXPECT_EQ(posts[0].index, "common_soft_install");
  EXPECT_EQ(posts[0].json_data, kDocument);
  EXPECT_EQ(posts[0].user_agent, "") << "the statistics post sets no user agent";
}

TEST_F(StatisticsPost, AFileIsAttachedOnlyWhenItExists) {
  testing_support::TempDir dir;
  testing_support::WriteFileText(dir.path() + "/install.zip", std::string("PK\x03\x04 zip bytes", 14));
  ASSERT_TRUE(Post(kPostPlain, "downLoad_fail", dir.path() + "/install.zip"));
  ASSERT_TRUE(Post(kPostPlain, "downLoad_fail", dir.path() + "/missing.zip"));
  const auto posts = services_->StatisticsPosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].field_names, (Fields{"index", "json_data", "upload_type", "upload_file"}));
  EXPECT_EQ(posts[0].upload_type, "downLoad_fail");
  EXPECT_EQ(posts[0].upload_file_name, "install.zip");
  EXPECT_EQ(posts[0].upload_file, std::string("PK\x03\x04 zip bytes", 14));
  EXPECT_EQ(posts[1].field_names, (Fields{"index", "json_data"}));
}

TEST_F(StatisticsPost, AnEncodedPostCarriesHashTwoAndTheCustomAlphabet) {
  ASSERT_TRUE(Post(kPostEncoded));
  const auto posts = services_->StatisticsPosts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].field_names, (Fields{"index", "hash", "json_data"}));
  EXPECT_EQ(posts[0].hash, "2");
  EXPECT_EQ(posts[0].json_data, EncodeBase64Custom(kDocument, StatisticsAlphabet()));
  EXPECT_EQ(posts[0].json_text, kDocument);
}

TEST_F(StatisticsPost, OnlyATrueResultCountsAsDelivered) {
  struct Case {
    int mode;
    StatisticsAnswer answer;
    bool delivered;
    const char* name;
  } cases[] = {
      {kPostEncoded, StatisticsAnswer::kDelivered, true, "encoded res true"},
      {kPostPlain, StatisticsAnswer::kDelivered, true, "plain res true"},
      {kPostEncoded, StatisticsAnswer::kResNumber, false, "res 1 is a number, not true"},
      {kPostPlain, StatisticsAnswer::kResNumber, false, "res 1 is a number, not true"},
      {kPostPlain, StatisticsAnswer::kResFalse, false, "res false"},
      {kPostEncoded, StatisticsAnswer::kPlainDelivered, false, "plain JSON to an encoded request"},
      {kPostPlain, StatisticsAnswer::kNotJson, false, "an error page"},
  };
  for (const auto& c : cases) {
    services_->SetStatisticsAnswer(c.answer);
    EXPECT_EQ(Post(c.mode), c.delivered) << c.name;
  }
  EXPECT_EQ(services_->StatisticsPosts().size(), std::size(cases));
}

TEST_F(StatisticsPost, AServerThatNeverAnswersCostsOneBoundedAttempt) {
  services_->SetStatisticsAnswer(StatisticsAnswer::kHang);
  StatsNetworkOptions options;
  options.request_timeout = std::chrono::milliseconds(400);
  client_.SetNetworkOptions(options);
  EXPECT_FALSE(Post(kPostEncoded));
  EXPECT_EQ(services_->StatisticsPosts().size(), 1u) << "the request arrived; its answer never came";
}

TEST_F(StatisticsPost, ACertificateFromAnUnknownAuthorityIsRefused) {
  env_.Set("SSL_CERT_FILE", telemetry_testing::UnknownPki().ca_cert_file);
  EXPECT_FALSE(Post(kPostPlain));
  EXPECT_TRUE(services_->StatisticsPosts().empty()) << "nothing was sent to an unverified server";
}

TEST_F(StatisticsPost, AnUnreachableServerIsNotDelivered) {
  EXPECT_FALSE(
      client_.PostStatistics(std::string("https://") + telemetry_testing::kClosedHost + "/api/common_json_post/",
                             "common_soft_install", kDocument, "", "", kPostEncoded));
}

}  // namespace
}  // namespace telemetry
