// Questions about the range table that the dispatcher and the mirror reports ask: how the file
// is cut into the first ranges, which ranges run, which mirror is fastest, how each mirror did.
//
// Pure functions over a table (or a copy of one); the caller holds the download lock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "download/download_types.h"

namespace download {

struct RangeCut {
  std::int64_t start = 0;
  std::int64_t end = 0;  // inclusive
  std::size_t url_index = 0;
};

// The first ranges: url_count × threads_per_url pieces of file_size ÷ that count bytes (the
// last one takes the rest), mirrors taken in turn (0, 1, 2, ..., 0, 1, ...).
std::vector<RangeCut> CutRanges(std::uint64_t file_size, std::size_t url_count, std::int32_t threads_per_url);

// Number of ranges in state E_Status_Runing.
std::int32_t CountRunning(const RangeTable& items);

// The running range with the most bytes left (end − position, positive), the lowest id on a
// tie; -1 when there is none. Ranges in skip are not considered.
std::int32_t LargestRunning(const RangeTable& items, const std::set<std::int32_t>& skip = {});

// The URL of the fastest range (state running, stopped by the dispatcher or succeeded, speed
// above 0, URL other than avoid and not among the silent URLs), the lower id on a tie; nullopt
// when none qualifies. A silent URL is a mirror whose latest attempt ended without writing a
// byte: the speed of its earlier ranges no longer says anything about it. Nor does the speed
// of a range stopped because it stalled (the ids in stalled): its last block came before the
// mirror stopped sending.
std::optional<std::string> FastestOtherUrl(const RangeTable& items, const std::string* avoid,
                                           const std::set<std::string>& silent = {},
                                           const std::set<std::int32_t>& stalled = {});

// A connection's rate on each mirror, in bytes a second: what its ranges (running, stopped by the
// dispatcher or succeeded, with a measured block, the mirror not in excluded, the id not in
// stalled) received over the time they took, the mirrors whose ranges have no measured life at
// their fastest latest block. The latest block alone is a burst or a lull (a block arriving 1 ms
// after the one before reads as gigabytes a second): comparing such blocks sends every choice to
// whichever mirror had the luckiest one.
std::map<std::string, std::uint64_t> ConnectionRates(const RangeTable& items, const std::set<std::string>& excluded,
                                                     const std::set<std::int32_t>& stalled);

// The mirror a repair goes to: among the mirrors FastestOtherUrl would consider (excluded taking
// the place of the silent ones), the one that would deliver soonest beside the transfers it
// already runs ((its running ranges + 1) ÷ its ConnectionRates rate), so that repairs spread
// over the healthy mirrors instead of piling onto the fastest one. A suspect (a key of
// suspects) only when no other qualifies or when it would deliver at least 4 times sooner than
// every other (a slow innocent mirror would hold the whole download up, while a suspect either
// mends the piece or is convicted by it), and among suspects the one with the fewest
// convictions elsewhere (the value): a mirror found to send wrong bytes before is the likelier
// culprit. nullopt when none qualifies.
std::optional<std::string> RepairUrl(const RangeTable& items, const std::set<std::string>& excluded,
                                     const std::map<std::string, std::size_t>& suspects,
                                     const std::set<std::int32_t>& stalled = {});

// One report per used mirror with a domain, in list order, summing every range whose URL
// contains the domain. curl_error_text turns a libcurl result into its text.
std::vector<DomainStat> SumDomainStats(const RangeTable& items, const std::vector<UrlCfg>& used_urls,
                                       const char* (*curl_error_text)(std::int32_t));

// One report summed over every range on a CDN URL; its domain is the host of the last one.
DomainStat SumCdnStat(const RangeTable& items, const char* (*curl_error_text)(std::int32_t));

}  // namespace download
