#include "download/range_table.h"

#include <gtest/gtest.h>

namespace download {
namespace {

const std::string kA = "http://a:1/download/d/f";
const std::string kB = "http://b:2/download/d/f";
const std::string kC = "http://c:4/download/d/f";
const std::string kCdn = "http://127.0.0.9:3/download/d/f";

DownloadItem Item(std::int32_t id, const std::string& url, std::int32_t state, std::uint32_t speed,
                  std::int64_t position = 0, std::int64_t end = 0) {
  DownloadItem item;
  item.id = id;
  item.url = url;
  item.state = state;
  item.speed = speed;
  item.position = position;
  item.end = end;
  return item;
}

// The item received bytes over ms milliseconds since it started.
DownloadItem Lived(DownloadItem item, std::int64_t bytes, std::uint32_t ms) {
  item.start = 1000;
  item.position = item.start + bytes;
  item.start_tick = 7000;
  item.last_data_tick = item.start_tick + ms;
  return item;
}

RangeTable Table(std::initializer_list<DownloadItem> items) {
  RangeTable table;
  for (const auto& item : items) table[item.id] = item;
  return table;
}

const char* Text(std::int32_t code) { return code == 28 ? "Timeout was reached" : "other"; }

TEST(RangeTable, CutsTheFirstRanges) {
  const auto cuts = CutRanges(1000, 3, 2);
  ASSERT_EQ(cuts.size(), 6u);
  EXPECT_EQ(cuts[0].end, 165);
  EXPECT_EQ(cuts[5].start, 830);
  EXPECT_EQ(cuts[5].end, 999);
  EXPECT_EQ(cuts[4].url_index, 1u);
  EXPECT_TRUE(CutRanges(1000, 0, 2).empty());
}

TEST(RangeTable, FastestOtherMirror) {
  // Only running, stopped and succeeded ranges with a measured speed take part.
  auto table = Table({
      Item(0, kA, E_Status_Succeed, 500),
      Item(1, kB, E_Status_Fail, 9000),
      Item(2, kB, E_Status_StopByFail, 9000),
      Item(3, kB, E_Status_Runing, 700),
      Item(4, kCdn, E_Status_StopByDispatch, 700),
  });
  EXPECT_EQ(FastestOtherUrl(table, &kA), kB);  // 700 on b and on the CDN: the lower id wins
  EXPECT_EQ(FastestOtherUrl(table, &kB), kCdn);
  EXPECT_EQ(FastestOtherUrl(table, nullptr), kB);

  // Every other range without a measured speed: no other mirror, although there are some.
  table =
      Table({Item(0, kA, E_Status_Runing, 900), Item(1, kB, E_Status_Runing, 0), Item(2, kCdn, E_Status_Succeed, 0)});
  EXPECT_EQ(FastestOtherUrl(table, &kA), std::nullopt);
  EXPECT_EQ(FastestOtherUrl(table, &kB), kA);

  // A mirror whose latest attempt ended without a byte no longer counts, whatever the speed of
  // its earlier ranges; the next fastest does.
  table = Table({Item(0, kA, E_Status_Succeed, 900), Item(1, kB, E_Status_StopByDispatch, 800),
                 Item(2, kCdn, E_Status_Succeed, 100)});
  EXPECT_EQ(FastestOtherUrl(table, &kCdn, {kA}), kB);
  EXPECT_EQ(FastestOtherUrl(table, &kCdn, {kA, kB}), std::nullopt);
  EXPECT_EQ(FastestOtherUrl(table, nullptr, {kB}), kA);

  // A range stopped because it stalled does not vouch for its mirror; the mirror's other
  // ranges still do.
  table = Table({Item(0, kA, E_Status_StopByDispatch, 900), Item(1, kB, E_Status_Succeed, 800),
                 Item(2, kA, E_Status_Succeed, 100)});
  EXPECT_EQ(FastestOtherUrl(table, &kCdn, {}, {0}), kB);
  EXPECT_EQ(FastestOtherUrl(table, &kB, {}, {0}), kA);
  EXPECT_EQ(FastestOtherUrl(table, &kB, {}, {0, 2}), std::nullopt);
}

TEST(RangeTable, RepairsSpreadOverTheHealthyMirrors) {
  struct Case {
    const char* what;
    RangeTable table;
    std::set<std::string> excluded;
    std::map<std::string, std::size_t> suspects;
    std::optional<std::string> url;
  } cases[] = {
      {"the faster of two idle mirrors",
       Table({Item(0, kA, E_Status_Succeed, 500), Item(1, kB, E_Status_Succeed, 900)}), {}, {}, kB},
      // b at 900 with two transfers: (2 + 1) ÷ 900 > (0 + 1) ÷ 500.
      {"an idle mirror before a faster busy one",
       Table({Item(0, kA, E_Status_Succeed, 500), Item(1, kB, E_Status_Runing, 900), Item(2, kB, E_Status_Runing, 10)}),
       {},
       {},
       kA},
      // a's latest block came in a burst (90000), but its range received 500 bytes in a second.
      {"a connection's rate over its ranges' lives, not the latest block",
       Table({Lived(Item(0, kA, E_Status_Succeed, 90000), 500, 1000),
              Lived(Item(1, kB, E_Status_Succeed, 900), 900, 1000)}),
       {},
       {},
       kB},
      // b: 1800 bytes in 2 s over two ranges (900 a second) with one running: 2 ÷ 900 > 1 ÷ 600.
      {"the rate sums every range of the mirror",
       Table({Lived(Item(0, kA, E_Status_Succeed, 600), 600, 1000), Lived(Item(1, kB, E_Status_Succeed, 50), 100, 1000),
              Lived(Item(2, kB, E_Status_Runing, 5000), 1700, 1000)}),
       {},
       {},
       kA},
      {"never a convicted mirror",
       Table({Item(0, kA, E_Status_Succeed, 500), Item(1, kB, E_Status_Succeed, 900)}), {kB}, {}, kA},
      {"an innocent mirror before a suspect not much faster",
       Table({Item(0, kA, E_Status_Succeed, 500), Item(1, kB, E_Status_Succeed, 900)}), {}, {{kB, 0}}, kA},
      // An innocent mirror at 20 kB/s would take 52 s for a piece; the suspect mends it (or is
      // convicted by it) in a moment.
      {"a suspect that delivers many times sooner before a slow innocent mirror",
       Table({Item(0, kA, E_Status_Runing, 20000), Item(1, kB, E_Status_Succeed, 20000000)}), {}, {{kB, 0}}, kB},
      {"among far faster suspects the one convicted less often elsewhere",
       Table({Item(0, kA, E_Status_Runing, 20000), Item(1, kB, E_Status_Succeed, 20000000),
              Item(2, kC, E_Status_Succeed, 10000000)}),
       {},
       {{kB, 2}, {kC, 0}},
       kC},
      {"a suspect rather than nobody", Table({Item(0, kB, E_Status_Succeed, 900)}), {}, {{kB, 0}}, kB},
      {"the suspect convicted less often elsewhere",
       Table({Item(0, kA, E_Status_Succeed, 500), Item(1, kB, E_Status_Succeed, 900)}), {}, {{kA, 0}, {kB, 3}}, kA},
      {"failed ranges and unmeasured mirrors do not count",
       Table({Item(0, kA, E_Status_Fail, 500), Item(1, kB, E_Status_Runing, 0)}), {}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RepairUrl(c.table, c.excluded, c.suspects), c.url);
  }
}

TEST(RangeTable, RunningCountAndTheLargestRunningRange) {
  const auto table = Table({
      Item(0, kA, E_Status_Runing, 0, 100, 600),
      Item(1, kA, E_Status_Succeed, 0, 0, 9000),
      Item(2, kB, E_Status_Runing, 0, 0, 500),
      Item(3, kB, E_Status_Runing, 0, 50, 550),  // ties with 0: the lower id wins
      Item(4, kB, E_Status_Runing, 0, 601, 600),
  });
  EXPECT_EQ(CountRunning(table), 4);
  EXPECT_EQ(LargestRunning(table), 0);
  EXPECT_EQ(LargestRunning(Table({Item(0, kA, E_Status_Runing, 0, 10, 9)})), -1);
}

TEST(RangeTable, MirrorReportsSumTheirRanges) {
  auto item = [](std::int32_t id, const std::string& url, std::int64_t bytes, std::uint32_t ms, std::int32_t result) {
    DownloadItem d = Item(id, url, E_Status_Succeed, 0);
    d.start = 1000;
    d.position = 1000 + bytes;
    d.start_tick = 5000;
    d.end_tick = 5000 + ms;
    d.result = result;
    return d;
  };
  const auto table = Table({
      item(0, kA, 3 * 1024 * 1024, 1500, 0),
      item(1, kA, 1024 * 1024 + 512, 900, 23),  // a range that stopped itself: no error
      item(2, kB, 2048, 700, 28),
      item(3, kCdn, 10 * 1024, 2500, 0),
      item(4, kCdn, 6 * 1024, 100, 7),
  });
  std::vector<UrlCfg> used(3);
  used[0].domain = "a:1";
  used[1].domain = "b:2";
  // A row without a domain gets no report.
  const auto stats = SumDomainStats(table, used, Text);
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0].domain, "a:1");
  EXPECT_EQ(stats[0].size_kb, 4096);  // 4096.5 KB truncated
  EXPECT_FALSE(stats[0].has_error);
  EXPECT_EQ(stats[0].speed_kb, 2048u);  // 4096 KB in 2 whole seconds
  EXPECT_EQ(stats[1].size_kb, 2);
  EXPECT_TRUE(stats[1].has_error);
  EXPECT_EQ(stats[1].curl_error, 28);
  EXPECT_EQ(stats[1].error_time_ms, 700);
  EXPECT_EQ(stats[1].error_text, "Timeout was reached");
  EXPECT_EQ(stats[1].speed_kb, 0u);  // under one whole second

  const DomainStat cdn = SumCdnStat(table, Text);
  EXPECT_EQ(cdn.domain, "127.0.0.9:3");
  EXPECT_EQ(cdn.size_kb, 16);
  EXPECT_EQ(cdn.curl_error, 7);
  EXPECT_EQ(cdn.speed_kb, 8u);  // 16 KB in 2 whole seconds

  // A range that never ended adds no time (its end tick is still 0).
  DownloadItem running = item(9, kA, 4096, 0, 0);
  running.end_tick = 0;
  const auto with_running = SumDomainStats(Table({running}), used, Text);
  EXPECT_EQ(with_running[0].size_kb, 4);
  EXPECT_EQ(with_running[0].speed_kb, 0u);

  EXPECT_EQ(SumCdnStat(Table({item(0, kA, 10, 10, 0)}), Text).domain, "");
}

}  // namespace
}  // namespace download
