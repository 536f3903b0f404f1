/*
 * Probes each listed mirror through the supplied callbacks, records the findings in its row of
 * info, and picks the mirrors the download will use. Rows are visited in order. The first CDN URL
 * with the right length becomes the reserve after a length query only. Every other row that has a
 * URL and a valid mark is pinged, then asked for the length, and, if it is not a CDN URL, asked
 * for capacity. Passing ordinary mirrors are sorted by round trip, full ones are dropped, the
 * reserve is added when two or fewer remain, and the list is cut to five.
 */
#include "download/mirror_ranking.h"

#include <algorithm>

#include "core/log.h"
#include "download/url_parts.h"

namespace download {
namespace {

constexpr std::size_t kMaxUsedMirrors = 5;
// Threads per URL set when the CDN reserve is the only source.
constexpr std::int32_t kCdnOnlyThreadsPerUrl = 5;

const char* YesNo(bool value) { return value ? "true" : "false"; }

}  // namespace

HRESULT RankMirrors(DownloadInfo& info, const MirrorProbes& probes, MirrorChoice& choice) {
  // The choice is cleared first, so nothing from an earlier call survives into this one.
  choice = MirrorChoice{};
  std::vector<UrlCfg> candidates;
  const std::uint64_t file_size = static_cast<std::uint64_t>(info.size);

  // Reports a cancel and logs it each time it finds one.
  auto cancelled = [&] {
    if (!probes.cancelled()) return false;
    core::LogPrintf("Download_CheckDownload: user cancel.\n");
    return true;
  };

  for (std::size_t i = 0; i < kMaxUrlCount; ++i) {
    UrlCfg& row = info.urls[i];
    // A row with no URL is skipped without reaching examined.
    if (row.url[0] == '\0') continue;
    // A row already marked invalid is passed to examined unprobed.
    if (row.valid == 0) {
      probes.examined(row);
      continue;
    }
    const std::string url = row.url;
    const bool cdn_url = IsCdnUrl(url);
    // Ordinary probing also covers any CDN URL seen after the reserve is set. Because a CDN URL
    // with the wrong length does not set cdn_known, the next CDN URL still takes the length-only
    // path.
    if (!cdn_url || choice.cdn_known) {
      if (cancelled()) return core::E_ABORT;
      const bool ok = probes.is_reachable(url, row.ping_time);
      core::LogPrintf("Download_CheckDownload: ID(%d), Check Ping Invalid(%s), time(%d).\n", static_cast<int>(i),
                      YesNo(ok), row.ping_time);
      row.ping_ok = ok ? 1 : 0;
      if (cancelled()) return core::E_ABORT;
      row.domain = UrlDomain(url);
      if (ok) {
        const std::int64_t length = probes.file_length(url);
        // Only an exact match with info.size makes the row valid. A reported -1 never matches here
        // and is stored in reported_size as an unsigned value.
        row.valid = length == static_cast<std::int64_t>(file_size) ? 1 : 0;
        row.expected_size = file_size;
        row.reported_size = static_cast<std::uint64_t>(length);
        // Only non-CDN rows are asked for capacity and become candidates.
        if (row.valid && !cdn_url) {
          row.network_not_full = probes.network_not_full(url) ? 1 : 0;
          candidates.push_back(row);
        } else if (row.valid && cdn_url && !choice.cdn_known) {
          choice.cdn_known = true;
          choice.cdn = row;
        }
        probes.examined(row);
        core::LogPrintf("Download_CheckDownload: ID(%d), FileSizeConsistent(%s) NetworkNotFull(%s).\n",
                        static_cast<int>(i), YesNo(row.valid != 0), YesNo(row.network_not_full != 0));
      } else {
        // An unreachable mirror is never asked for its length, so its size fields keep their
        // earlier values.
        row.valid = 0;
        probes.examined(row);
      }
    } else {
      // The first CDN URL is only asked for the length: the content network is trusted to be
      // reachable and to have capacity.
      const std::int64_t length = probes.file_length(url);
      row.valid = length == static_cast<std::int64_t>(file_size) ? 1 : 0;
      row.expected_size = file_size;
      row.reported_size = static_cast<std::uint64_t>(length);
      row.domain = UrlDomain(url);
      // Marked as having capacity without asking, so the reserve survives the filter if it is
      // appended.
      row.network_not_full = 1;
      if (row.valid) {
        choice.cdn_known = true;
        choice.cdn = row;
      }
      probes.examined(row);
    }
  }
  // A cancel during the last mirror's requests must not start the download either.
  if (cancelled()) return core::E_ABORT;

  // stable_sort keeps descriptor order among equal round trips.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const UrlCfg& a, const UrlCfg& b) { return a.ping_time < b.ping_time; });
  for (const UrlCfg& row : candidates) {
    // Full mirrors are dropped only after ranking, so they never count toward the limit of five.
    if (row.network_not_full) choice.used.push_back(row);
  }

  if (choice.used.empty()) {
    core::LogPrintf("Download_CheckDownload: Warring, m_vecUrlCfg.size() <= 0.\n");
    core::LogPrintf("Download_CheckDownload: Using Ama now.\n");
    if (choice.cdn_known) {
      choice.used.push_back(choice.cdn);
      // With the reserve as the only source, the download runs kCdnOnlyThreadsPerUrl ranges on it.
      info.threads_per_url = kCdnOnlyThreadsPerUrl;
    } else {
      core::LogPrintf("Download_CheckDownload: ERROR : con't find Ama now.\n");
    }
  } else if (choice.used.size() <= 2) {
    core::LogPrintf("Download_CheckDownload: Warring, m_vecUrlCfg.size() <= 2.\n");
    if (choice.cdn_known) {
      // With one or two ordinary mirrors, the reserve is appended last.
      choice.used.push_back(choice.cdn);
      core::LogPrintf("Download_CheckDownload: Add Ama now.\n");
    } else {
      core::LogPrintf("Download_CheckDownload: Add Ama fail.\n");
    }
  }
  // Only ordinary mirrors can push the list past five, because the reserve is added only to a list
  // of two or fewer.
  if (choice.used.size() > kMaxUsedMirrors) choice.used.resize(kMaxUsedMirrors);
  return choice.used.empty() ? core::E_FAIL : core::S_OK;
}

}  // namespace download
