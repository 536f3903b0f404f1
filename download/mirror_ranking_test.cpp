/*
 * Checks RankMirrors against fake probes that answer from per-URL maps and log every request in
 * order, so each test can assert both the chosen mirrors and which questions were asked.
 * FakeMirrors owns the maps and logs. Probes hands out callbacks that capture it, so the
 * FakeMirrors object must outlive the ranking call. Info fills the leading rows of a DownloadInfo
 * with URLs marked valid, and Urls reduces rows to their URLs for comparison. The expectations
 * rely on IsCdnUrl treating kCdn as a CDN URL and the Mirror addresses as ordinary.
 */
#include "download/mirror_ranking.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace download {
namespace {

// The file size every row is checked against. Unlisted mirrors report exactly this length.
constexpr std::int32_t kSize = 4096;
const std::string kCdn = "http://127.0.0.9:80/download/d/f";

// Mirrors on loopback addresses; the probes are fakes and nothing is sent to them.
std::string Mirror(int n) { return "http://127.0.1." + std::to_string(n) + "/download/d/f"; }

// What each mirror answers; a mirror not listed answers an echo in 0 ms, the right length and
// "has capacity".
struct FakeMirrors {
  // Any negative time makes the fake ping fail.
  std::map<std::string, std::int32_t> ping;  // -1: no echo reply
  std::map<std::string, std::int64_t> length;
  std::map<std::string, bool> not_full;
  std::vector<std::string> asked;  // every probe, in order
  std::vector<UrlCfg> examined;
  // Negative disables cancelling. Otherwise cancelled() turns true once this many pings have been
  // made.
  int cancel_after_pings = -1;
  int pings = 0;

  MirrorProbes Probes() {
    MirrorProbes probes;
    // The answer depends only on the ping count, so the cancel arrives at a predictable point in
    // the sequence of probes.
    probes.cancelled = [this] { return cancel_after_pings >= 0 && pings >= cancel_after_pings; };
    probes.is_reachable = [this](const std::string& url, std::int32_t& ms) {
      ++pings;
      asked.push_back("ping " + url);
      const auto it = ping.find(url);
      // An unlisted mirror answers in 0 ms, so it sorts ahead of any mirror given a positive time.
      const std::int32_t time = it == ping.end() ? 0 : it->second;
      if (time < 0) return false;
      ms = time;
      return true;
    };
    probes.file_length = [this](const std::string& url) {
      asked.push_back("length " + url);
      const auto it = length.find(url);
      return it == length.end() ? std::int64_t{kSize} : it->second;
    };
    probes.network_not_full = [this](const std::string& url) {
      asked.push_back("capacity " + url);
      const auto it = not_full.find(url);
      return it == not_full.end() ? true : it->second;
    };
    probes.examined = [this](const UrlCfg& row) { examined.push_back(row); };
    return probes;
  }
};

// Rows after the given URLs keep their default contents, which the ranking skips as empty as long
// as the default URL starts with '\0'.
DownloadInfo Info(const std::vector<std::string>& urls) {
  DownloadInfo info;
  info.size = kSize;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    // The URL is copied into the row's fixed buffer, and the strings used here fit in it.
    std::strcpy(info.urls[i].url, urls[i].c_str());
    info.urls[i].valid = 1;
  }
  return info;
}

std::vector<std::string> Urls(const std::vector<UrlCfg>& rows) {
  std::vector<std::string> urls;
  for (const auto& row : rows) urls.push_back(row.url);
  return urls;
}

TEST(MirrorRanking, RanksByRoundTripKeepingDescriptorOrderOnTiesAndKeepsFive) {
  FakeMirrors mirrors;
  // The stable sort gives 1(10), 2(10), 4(20), 0(30), 5(40), 3(50), 6(60). Keeping five leaves 1,
  // 2, 4, 0, 5. The tie between 1 and 2 keeps their descriptor order.
  const std::int32_t times[] = {30, 10, 10, 50, 20, 40, 60};
  std::vector<std::string> urls;
  for (int i = 0; i < 7; ++i) {
    urls.push_back(Mirror(i));
    mirrors.ping[Mirror(i)] = times[i];
  }
  urls.push_back(kCdn);
  DownloadInfo info = Info(urls);
  MirrorChoice choice;
  ASSERT_EQ(RankMirrors(info, mirrors.Probes(), choice), core::S_OK);
  EXPECT_EQ(Urls(choice.used), (std::vector<std::string>{Mirror(1), Mirror(2), Mirror(4), Mirror(0), Mirror(5)}));
  // Five ordinary mirrors pass, so the reserve is not used and the ranking leaves threads_per_url
  // as it was.
  EXPECT_EQ(info.threads_per_url, 2);
  // The CDN mirror is held back as the reserve: only its length was asked.
  EXPECT_TRUE(choice.cdn_known);
  EXPECT_EQ(std::string(choice.cdn.url), kCdn);
  EXPECT_EQ(choice.cdn.network_not_full, 1);
  EXPECT_EQ(mirrors.examined.size(), 8u);
  // The CDN row comes last and gets only a length query.
  EXPECT_EQ(mirrors.asked.back(), "length " + kCdn);
}

// All nine ordinary mirrors fail their ping, so used is empty and the reserve becomes the only
// source.
TEST(MirrorRanking, OnlyTheCdnLeftRunsFiveRangesOnIt) {
  FakeMirrors mirrors;
  std::vector<std::string> urls;
  for (int i = 0; i < 9; ++i) {
    urls.push_back(Mirror(i));
    mirrors.ping[Mirror(i)] = -1;
  }
  urls.push_back(kCdn);
  DownloadInfo info = Info(urls);
  MirrorChoice choice;
  ASSERT_EQ(RankMirrors(info, mirrors.Probes(), choice), core::S_OK);
  EXPECT_EQ(Urls(choice.used), std::vector<std::string>{kCdn});
  EXPECT_EQ(info.threads_per_url, 5);
  // Unreachable mirrors are neither asked for their length nor for capacity.
  ASSERT_EQ(mirrors.asked.size(), 10u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(mirrors.asked[i], "ping " + Mirror(i));
  EXPECT_EQ(mirrors.asked[9], "length " + kCdn);
  ASSERT_EQ(mirrors.examined.size(), 10u);
  // A failed ping clears valid and ping_ok before the row is passed to examined.
  EXPECT_EQ(mirrors.examined[0].valid, 0);
  EXPECT_EQ(mirrors.examined[0].ping_ok, 0);
}

TEST(MirrorRanking, TwoOrdinaryMirrorsAreJoinedByTheCdn) {
  FakeMirrors mirrors;
  mirrors.ping[Mirror(0)] = 40;
  mirrors.ping[Mirror(1)] = 5;
  mirrors.length[Mirror(2)] = kSize + 1;  // wrong length: listed, not used
  mirrors.not_full[Mirror(3)] = false;    // full: examined, not used
  DownloadInfo info = Info({Mirror(0), Mirror(1), Mirror(2), Mirror(3), kCdn});
  MirrorChoice choice;
  ASSERT_EQ(RankMirrors(info, mirrors.Probes(), choice), core::S_OK);
  // Candidates are 0 (40 ms), 1 (5 ms) and 3 (unlisted, 0 ms). Mirror 2's length is wrong. After
  // the sort, full mirror 3 is dropped, leaving 1 then 0. Two mirrors are at most two, so the CDN
  // is appended.
  EXPECT_EQ(Urls(choice.used), (std::vector<std::string>{Mirror(1), Mirror(0), kCdn}));
  EXPECT_EQ(info.threads_per_url, 2);
  ASSERT_EQ(mirrors.examined.size(), 5u);
  const UrlCfg& wrong = mirrors.examined[2];
  EXPECT_EQ(wrong.valid, 0);
  EXPECT_EQ(wrong.ping_ok, 1);
  EXPECT_EQ(wrong.reported_size, static_cast<std::uint64_t>(kSize + 1));
  EXPECT_EQ(wrong.expected_size, static_cast<std::uint64_t>(kSize));
  // The domain is filled in even for a row rejected for its length.
  EXPECT_EQ(wrong.domain, "127.0.1.2");
  EXPECT_EQ(mirrors.examined[3].valid, 1);
  EXPECT_EQ(mirrors.examined[3].network_not_full, 0);
}

// The ping fails and the CDN reports -1, so neither a mirror nor the reserve remains and the
// result is E_FAIL.
TEST(MirrorRanking, NoMirrorAndNoCdnFails) {
  FakeMirrors mirrors;
  mirrors.ping[Mirror(0)] = -1;
  mirrors.length[kCdn] = -1;
  DownloadInfo info = Info({Mirror(0), kCdn});
  MirrorChoice choice;
  EXPECT_EQ(RankMirrors(info, mirrors.Probes(), choice), core::E_FAIL);
  EXPECT_TRUE(choice.used.empty());
  EXPECT_FALSE(choice.cdn_known);
}

// kCdn becomes the reserve after a length query, so cdn_known is set. The second CDN URL is then
// pinged like an ordinary mirror, but as a CDN URL it never becomes a candidate.
TEST(MirrorRanking, ASecondCdnUrlIsCheckedLikeAnyMirrorButNeverUsed) {
  FakeMirrors mirrors;
  const std::string second_cdn = "https://dl.example.org/download/d/f";
  DownloadInfo info = Info({kCdn, second_cdn, Mirror(0)});
  MirrorChoice choice;
  ASSERT_EQ(RankMirrors(info, mirrors.Probes(), choice), core::S_OK);
  EXPECT_EQ(std::string(choice.cdn.url), kCdn);
  // Only Mirror(0) qualifies, and one mirror is at most two, so the reserve joins it.
  EXPECT_EQ(Urls(choice.used), (std::vector<std::string>{Mirror(0), kCdn}));
  EXPECT_EQ(mirrors.asked[1], "ping " + second_cdn);
}

TEST(MirrorRanking, ACancelBetweenMirrorsKeepsTheRowsSeenSoFar) {
  FakeMirrors mirrors;
  // Mirror 0 gets its ping and length and is examined. The check before mirror 1 passes with one
  // ping. Mirror 1's ping brings the count to two, and the check right after it aborts before
  // mirror 1 is examined.
  mirrors.cancel_after_pings = 2;
  DownloadInfo info = Info({Mirror(0), Mirror(1), Mirror(2), Mirror(3)});
  MirrorChoice choice;
  EXPECT_EQ(RankMirrors(info, mirrors.Probes(), choice), core::E_ABORT);
  EXPECT_EQ(mirrors.pings, 2);
  EXPECT_EQ(mirrors.examined.size(), 1u);
}

// Row 1 is marked invalid, rows 2 to 4 are empty, and row 5 is valid, so the loop runs past the
// gap.
TEST(MirrorRanking, SkipsEmptyRowsAndListsRowsMarkedInvalid) {
  FakeMirrors mirrors;
  DownloadInfo info = Info({Mirror(0), Mirror(1)});
  info.urls[1].valid = 0;
  std::strcpy(info.urls[5].url, Mirror(5).c_str());
  info.urls[5].valid = 1;
  MirrorChoice choice;
  ASSERT_EQ(RankMirrors(info, mirrors.Probes(), choice), core::S_OK);
  // Rows 0, 1 and 5 reach examined. The empty rows do not.
  EXPECT_EQ(mirrors.examined.size(), 3u);
  // Two mirrors pass and there is no CDN URL, so the list stays at two and the result is still
  // S_OK.
  EXPECT_EQ(Urls(choice.used), (std::vector<std::string>{Mirror(0), Mirror(5)}));
}

}  // namespace
}  // namespace download
