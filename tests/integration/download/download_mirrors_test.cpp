// The mirror check against real mirrors on loopback: ranking, capacity answers, the CDN
// reserve, the echo itself.
#include "download/url_parts.h"
#include "tests/integration/download/download_harness.h"

namespace integration {
namespace {

using namespace download;

// Fixture helpers that turn the downloader's rows into plain URL lists, so a whole ranking or
// range assignment can be compared in one expectation.
class DownloadMirrorsTest : public DownloadTest {
 protected:
  // Keeps the rows in the order GetUsedUrls reports them, so comparisons also check the ranking
  // order.
  std::vector<std::string> UsedUrls() {
    std::vector<std::string> urls;
    for (const auto& row : downloader().GetUsedUrls()) urls.push_back(row.url);
    return urls;
  }
  // One URL per range item, in the order the progress map yields them.
  std::vector<std::string> RangeUrls() {
    std::vector<std::string> urls;
    for (const auto& [id, item] : Progress().items) urls.push_back(item.url);
    return urls;
  }
};

TEST_F(DownloadMirrorsTest, TheFiveFastestMirrorsShareTenRangesInTurn) {
  // Echo times per mirror index: 10, 10, 20, 30 and 40 give the ranking 1, 2, 4, 0, 5. The tie at
  // 10 keeps index 1 before index 2, and the 50 and 60 mirrors fall outside the five.
  const std::int32_t times[] = {30, 10, 10, 50, 20, 40, 60};
  for (int i = 0; i < 7; ++i) {
    const std::string address = "127.0.0." + std::to_string(31 + i);
    AddMirror(address);
    pinger_->Set(address, times[i]);
  }
  // Added last, so it is row 7 of GetAllUrlInfos.
  const std::size_t cdn = AddMirror("127.0.0.9");
  settings_.split_threshold = 1ull << 40;  // keep the first ten ranges alone
  ASSERT_EQ(Run(Spec()), kCallbackFinished);

  const std::vector<std::string> ranked = {Url(1), Url(2), Url(4), Url(0), Url(5)};
  EXPECT_EQ(UsedUrls(), ranked);
  const auto ranges = RangeUrls();
  ASSERT_GE(ranges.size(), 10u);
  // Ranges are dealt round-robin over the ranking, e.g. range 7 goes to ranked[7 % 5] = Url(4).
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(ranges[i], ranked[i % 5]) << i;
  EXPECT_EQ(Progress().target_count, 10);
  const auto first = Progress().items.at(0);
  EXPECT_EQ(first.start, 0);
  // The first range covers the first tenth: with a 1000-byte file it would end at 1000 / 10 - 1 =
  // 99.
  EXPECT_EQ(first.end, static_cast<std::int64_t>(file_.content.size() / 10) - 1);
  // Answered with 206 and exactly its bytes: no error, and the line every non-200 answer gets.
  EXPECT_EQ(first.result, 0);
  EXPECT_EQ(first.state, E_Status_Succeed);
  EXPECT_EQ(first.position, first.end + 1);
  EXPECT_TRUE(log_.Contains("Thread_Download_Internal: curl request MAYBE errors, id(0) http code(206) ."));

  // The CDN mirror was only asked for the length and held back.
  const auto all = downloader().GetAllUrlInfos();
  // Seven mirrors plus the CDN give 8 rows.
  ASSERT_EQ(all.size(), 8u);
  EXPECT_EQ(std::string(all[7].url), Url(cdn));
  EXPECT_EQ(all[7].network_not_full, 1);
  EXPECT_EQ(all[1].ping_time, 10);
  EXPECT_EQ(all[1].ping_ok, 1);
  EXPECT_EQ(all[1].domain, "127.0.0.32:" + std::to_string(server_->Port(1)));
  EXPECT_EQ(all[1].expected_size, file_.content.size());
  EXPECT_EQ(all[1].reported_size, file_.content.size());
  // Only the seven mirrors are echoed; the CDN address never is.
  EXPECT_EQ(pinger_->Hosts().size(), 7u);
  EXPECT_FALSE(downloader().IsCdnUsed());
  EXPECT_EQ(server_->Requests(cdn).size(), 1u);
}

TEST_F(DownloadMirrorsTest, CapacityAnswersNeedTwoCharactersStartingWithOne) {
  struct Case {
    const char* answer;
    bool used;
  } cases[] = {{"1", false}, {"10", true}, {"0 full", false}, {"1\n", true}, {"", false}, {"01", false}};
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::size_t mirror = AddMirror("127.0.0." + std::to_string(41 + i));
    server_->SetFlagAnswer(mirror, cases[i].answer);
    if (cases[i].used) expected.push_back(Url(mirror));
  }
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(UsedUrls(), expected);
  EXPECT_TRUE(log_.Contains("Download : GetNetworkNotFull IP(127.0.0.42:" + std::to_string(server_->Port(1)) +
                            "), Result(error)."));
  EXPECT_TRUE(log_.Contains("Add Ama fail."));
  for (const auto& row : downloader().GetAllUrlInfos()) {
    EXPECT_EQ(row.valid, 1);
    // Every row stays valid; network_not_full is set exactly for the mirrors in expected.
    EXPECT_EQ(row.network_not_full != 0, std::find(expected.begin(), expected.end(), row.url) != expected.end());
  }
}

TEST_F(DownloadMirrorsTest, OnlyTheCdnLeftFetchesFiveRangesFromIt) {
  for (int i = 0; i < 3; ++i) {
    const std::string address = "127.0.0." + std::to_string(51 + i);
    AddMirror(address);
    // An echo time of -1 gives no echo, so none of the three is used or receives any request.
    pinger_->Set(address, -1);
  }
  const std::size_t cdn = AddMirror("127.0.0.9");
  KeepRangesOnTheirMirrors();
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(UsedUrls(), std::vector<std::string>{Url(cdn)});
  EXPECT_EQ(RangeUrls(), std::vector<std::string>(5, Url(cdn)));
  EXPECT_EQ(Progress().target_count, 5);
  EXPECT_TRUE(downloader().IsCdnUsed());
  EXPECT_TRUE(log_.Contains("Download_CheckDownload: Using Ama now."));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(server_->Requests(i).empty());
  const DomainStat stat = downloader().GetCdnStat();
  EXPECT_EQ(stat.domain, UrlHost(Url(cdn)));
  // Integer division, so a partial last kilobyte is not counted.
  EXPECT_EQ(stat.size_kb, static_cast<std::int64_t>(file_.content.size() / 1024));
  EXPECT_FALSE(stat.has_error);
}

TEST_F(DownloadMirrorsTest, TwoMirrorsAreJoinedByTheCdnForSixRanges) {
  AddMirror("127.0.0.61");
  AddMirror("127.0.0.62");
  pinger_->Set("127.0.0.61", 25);
  pinger_->Set("127.0.0.62", 5);
  const std::size_t cdn = AddMirror("127.0.0.9");
  KeepRangesOnTheirMirrors();
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(UsedUrls(), (std::vector<std::string>{Url(1), Url(0), Url(cdn)}));
  EXPECT_EQ(Progress().items.size(), 6u);
  EXPECT_TRUE(log_.Contains("Download_CheckDownload: Add Ama now."));
  const auto stats = downloader().GetDomainStats();
  ASSERT_EQ(stats.size(), 3u);
  std::int64_t kb = 0;
  for (const auto& stat : stats) kb += stat.size_kb;
  // Each of the three stats may round down by under 1 KB, hence the 3 KB tolerance.
  EXPECT_NEAR(static_cast<double>(kb), file_.content.size() / 1024.0, 3.0);
}

TEST_F(DownloadMirrorsTest, ARealEchoReachesMirrorsOnAnyPort) {
  const platform::EchoResult probe = platform::CreateIcmpPinger()->Echo("127.0.0.1", 2000);
  // Skips only when a socket could not be opened; an echo that merely failed still runs the test.
  if (!probe.ok && probe.socket_error != 0) GTEST_SKIP() << "no ICMP socket may be opened here";
  settings_.pinger = nullptr;  // the operating system's
  AddMirror("127.0.0.1");
  AddMirror("127.0.0.71");
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_EQ(UsedUrls().size(), 2u);
  for (const auto& row : downloader().GetAllUrlInfos()) EXPECT_EQ(row.ping_ok, 1) << row.url;
  // One log line for each of the two mirrors.
  EXPECT_EQ(log_.CountContaining("Check Ping Invalid(true)"), 2u);
}

TEST_F(DownloadMirrorsTest, SystemsBeforeWindows10AreNotPinged) {
  testing_support::ScopedEnv env;
  env.Set("QUILLAR_OS_VERSION", "6.1.7601");
  AddMirror("127.0.0.81");
  AddMirror("127.0.0.82");
  pinger_->Set("127.0.0.81", 90);
  pinger_->Set("127.0.0.82", -1);
  ASSERT_EQ(Run(Spec()), kCallbackFinished);
  EXPECT_TRUE(pinger_->Hosts().empty());
  EXPECT_EQ(UsedUrls(), (std::vector<std::string>{Url(0), Url(1)}));
  for (const auto& row : downloader().GetAllUrlInfos()) EXPECT_EQ(row.ping_time, 0);
  EXPECT_EQ(FileMd5(destination_), file_.digest);
  // Every thread ends before the profile goes back to normal.
  DeleteDownloader();
}

TEST_F(DownloadMirrorsTest, AUrlWithoutTheDownloadPathIsUnreachable) {
  const std::size_t mirror = AddMirror("127.0.0.91");
  // Same origin but a path other than the download path: the row ends invalid with an empty
  // domain, and this path is never requested.
  const std::string odd = server_->Origin(mirror) + "/files/Quillar.exe";
  ASSERT_EQ(Run(Spec({odd, Url(mirror)})), kCallbackFinished);
  const auto all = downloader().GetAllUrlInfos();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].ping_ok, 0);
  EXPECT_EQ(all[0].valid, 0);
  EXPECT_EQ(all[0].domain, "");
  EXPECT_EQ(UsedUrls(), std::vector<std::string>{Url(mirror)});
  for (const auto& request : server_->Requests(mirror)) EXPECT_NE(request.path, "/files/Quillar.exe");
}

}  // namespace
}  // namespace integration
