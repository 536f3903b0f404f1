/*
 * Read-only queries over a range table: cutting the file into the first ranges, counting and
 * picking running ranges, ranking mirrors by measured rate, and summing per-mirror reports.
 * RepairUrl builds on ConnectionRates. Both report functions feed their ranges through StatSum,
 * calling Add for each and then Finish once. Every scan walks the table in ascending id order,
 * which is why the lower id wins ties.
 */
#include "download/range_table.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "download/url_parts.h"

namespace download {
namespace {

// A suspect of a damaged piece is asked for its repair before an innocent mirror only when it
// would deliver this many times sooner.
constexpr std::uint64_t kSuspectSpeedup = 4;

// Accumulates ranges into one report with the system's arithmetic: kilobytes as real numbers
// truncated at the end, time as the sum of the ranges' transfer times.
class StatSum {
 public:
  // The per-mirror reports trace their sums on standard output; the CDN report does not.
  StatSum(const char* (*curl_error_text)(std::int32_t), bool trace)
      : curl_error_text_(curl_error_text), trace_(trace) {}

  // A result other than 0 or 23 marks the report as failed. A later failing range overwrites the
  // error fields of an earlier one, so the report keeps the last error in id order.
  void Add(const DownloadItem& item) {
    // Kilobytes stay fractional until Finish. The time is cast through 32 bits, so a tick count
    // that wrapped between start and end still gives the elapsed milliseconds.
    const double kb = static_cast<double>(item.position - item.start) / 1024.0;
    // A range that never ended has no transfer time yet (its end tick is still 0).
    const std::int64_t ms = item.end_tick != 0 ? static_cast<std::uint32_t>(item.end_tick - item.start_tick) : 0;
    if (trace_) std::printf("\nnsize_kb=%f nDownloadTime_ms=%lld\n", kb, static_cast<long long>(ms));
    kb_ += kb;
    ms_ += ms;
    if (item.result != 0 && item.result != 23) {
      stat_.has_error = true;
      stat_.curl_error = item.result;
      stat_.error_time_ms = static_cast<std::int32_t>(ms);
      stat_.error_text = curl_error_text_(item.result);
    }
  }

  // The speed divides truncated kilobytes by whole seconds, so a report under one second shows 0.
  // For example, 4096 KB over 1500 + 900 = 2400 ms gives 4096 ÷ 2 = 2048.
  DomainStat Finish(const std::string& domain) {
    stat_.domain = domain;
    stat_.size_kb = static_cast<std::int64_t>(kb_);
    const std::int64_t seconds = ms_ / 1000;
    stat_.speed_kb = seconds != 0 ? static_cast<std::uint32_t>(static_cast<double>(stat_.size_kb) / seconds) : 0;
    if (trace_) {
      std::printf("####End domain: %s total size: %d, download time: %d \n", domain.c_str(),
                  static_cast<int>(stat_.size_kb), static_cast<int>(seconds));
    }
    return stat_;
  }

 private:
  const char* (*curl_error_text_)(std::int32_t);
  bool trace_;
  DomainStat stat_;
  double kb_ = 0;
  std::int64_t ms_ = 0;
};

}  // namespace

// Every cut but the last spans chunk bytes, and the last takes the remainder. For 1000 bytes, 3
// mirrors and 2 threads, chunk is 166: cut 0 is 0..165, cut 5 is 830..999, and cut 4 goes to
// mirror 4 % 3 = 1.
std::vector<RangeCut> CutRanges(std::uint64_t file_size, std::size_t url_count, std::int32_t threads_per_url) {
  std::vector<RangeCut> cuts;
  if (url_count == 0 || threads_per_url < 1) return cuts;
  const std::uint64_t count = url_count * static_cast<std::uint64_t>(threads_per_url);
  const std::int64_t chunk = static_cast<std::int64_t>(file_size / count);
  for (std::uint64_t i = 0; i < count; ++i) {
    RangeCut cut;
    cut.start = static_cast<std::int64_t>(i) * chunk;
    cut.end = i + 1 == count ? static_cast<std::int64_t>(file_size) - 1 : cut.start + chunk - 1;
    cut.url_index = i % url_count;
    cuts.push_back(cut);
  }
  return cuts;
}

std::int32_t CountRunning(const RangeTable& items) {
  std::int32_t running = 0;
  for (const auto& [id, item] : items) {
    if (item.state == E_Status_Runing) ++running;
  }
  return running;
}

// best_left starts at 0 and the comparison is strict, so only a range with bytes left can win and
// the first in id order keeps a tie. A range past its end (position 601, end 600) is never chosen.
std::int32_t LargestRunning(const RangeTable& items, const std::set<std::int32_t>& skip) {
  std::int32_t best = -1;
  std::int64_t best_left = 0;
  for (const auto& [id, item] : items) {
    if (skip.count(id) != 0) continue;
    const std::int64_t left = item.end - item.position;
    if (item.state == E_Status_Runing && left > best_left) {
      best = id;
      best_left = left;
    }
  }
  return best;
}

// Because the comparison is strict over ascending ids, the lower id keeps a tie. Ranges with speed
// 0 are skipped, so a table of unmeasured ranges yields nullopt.
std::optional<std::string> FastestOtherUrl(const RangeTable& items, const std::string* avoid,
                                           const std::set<std::string>& silent, const std::set<std::int32_t>& stalled) {
  const DownloadItem* best = nullptr;
  for (const auto& [id, item] : items) {
    const std::int32_t state = item.state;
    if (state != E_Status_Runing && state != E_Status_StopByDispatch && state != E_Status_Succeed) continue;
    if (avoid != nullptr && item.url == *avoid) continue;
    if (item.speed == 0) continue;
    if (silent.count(item.url) != 0 || stalled.count(id) != 0) continue;
    if (best == nullptr || item.speed > best->speed) best = &item;
  }
  if (best == nullptr) return std::nullopt;
  return best->url;
}

// Per mirror, sums what each qualifying range received up to its last data tick, then divides. For
// example, 100 + 1700 bytes over 1000 + 1000 ms gives 900 a second. A measured rate is at least 1,
// so it is never 0. A mirror with no measured life falls back to its fastest latest block.
std::map<std::string, std::uint64_t> ConnectionRates(const RangeTable& items, const std::set<std::string>& excluded,
                                                     const std::set<std::int32_t>& stalled) {
  struct Lives {
    std::uint64_t bytes = 0;  // over the ranges' lives, up to their latest block
    std::uint64_t ms = 0;
    std::uint32_t block = 0;  // the fastest latest block, for ranges without a measured life
  };
  std::map<std::string, Lives> lives;
  for (const auto& [id, item] : items) {
    const std::int32_t state = item.state;
    if (state != E_Status_Runing && state != E_Status_StopByDispatch && state != E_Status_Succeed) continue;
    if (item.speed == 0 || excluded.count(item.url) != 0 || stalled.count(id) != 0) continue;
    Lives& mirror = lives[item.url];
    mirror.block = std::max(mirror.block, item.speed);
    const std::uint32_t ms = item.last_data_tick - item.start_tick;
    if (item.position > item.start && ms != 0) {
      mirror.bytes += static_cast<std::uint64_t>(item.position - item.start);
      mirror.ms += ms;
    }
  }
  std::map<std::string, std::uint64_t> rates;
  for (const auto& [url, mirror] : lives) {
    rates[url] = mirror.ms != 0 ? std::max<std::uint64_t>(mirror.bytes * 1000 / mirror.ms, 1) : mirror.block;
  }
  return rates;
}

// Only mirrors with a rate are candidates. Their running count and first_id then come from all
// their ranges in any state, and first_id is the lowest id because the table is walked in order.
std::optional<std::string> RepairUrl(const RangeTable& items, const std::set<std::string>& excluded,
                                     const std::map<std::string, std::size_t>& suspects,
                                     const std::set<std::int32_t>& stalled) {
  struct Mirror {
    std::uint64_t rate = 0;
    std::uint32_t running = 0;
    std::int32_t first_id = -1;
  };
  std::map<std::string, Mirror> mirrors;
  for (const auto& [url, rate] : ConnectionRates(items, excluded, stalled)) mirrors[url].rate = rate;
  for (const auto& [id, item] : items) {
    const auto it = mirrors.find(item.url);
    if (it == mirrors.end()) continue;
    if (it->second.first_id < 0) it->second.first_id = id;
    if (item.state == E_Status_Runing) ++it->second.running;
  }
  // 0 for an innocent mirror and convictions + 1 for a suspect, so among suspects the one with
  // fewer convictions ranks first.
  const auto doubt = [&](const std::string& url) {
    const auto it = suspects.find(url);
    return it == suspects.end() ? std::size_t{0} : it->second + 1;
  };
  // (running + 1) ÷ rate, compared without division: a takes less than factor × b's time.
  const auto sooner = [](const Mirror& a, const Mirror& b, std::uint64_t factor) {
    // Example: a idle at 500, b at 900 running two ranges. Then 1 × 900 < 3 × 500, so a is sooner.
    return (a.running + 1ull) * b.rate * factor < (b.running + 1ull) * a.rate;
  };
  const auto better = [&](const std::pair<const std::string, Mirror>& a,
                          const std::pair<const std::string, Mirror>& b) {
    if (doubt(a.first) != doubt(b.first)) return doubt(a.first) < doubt(b.first);
    // When neither mirror is strictly sooner (equal ratios), the lower first_id decides, which
    // keeps the choice stable.
    if (sooner(a.second, b.second, 1) != sooner(b.second, a.second, 1)) return sooner(a.second, b.second, 1);
    return a.second.first_id < b.second.first_id;
  };
  const std::pair<const std::string, Mirror>* innocent = nullptr;
  const std::pair<const std::string, Mirror>* suspect = nullptr;  // the least doubtful, then soonest
  for (const auto& mirror : mirrors) {
    const std::pair<const std::string, Mirror>*& best = doubt(mirror.first) == 0 ? innocent : suspect;
    if (best == nullptr || better(mirror, *best)) best = &mirror;
  }
  // Innocence first, but not at any price: a suspect (which either mends the piece or is
  // convicted by it) goes first when it delivers several times sooner.
  if (innocent != nullptr && suspect != nullptr && sooner(suspect->second, innocent->second, kSuspectSpeedup)) {
    // Example: innocent a at 20000 running one range, idle suspect b at 20000000. Then 1 × 20000 ×
    // 4 = 80000 < 2 × 20000000, so b goes first.
    return suspect->first;
  }
  if (innocent != nullptr) return innocent->first;
  if (suspect != nullptr) return suspect->first;
  return std::nullopt;
}

// A range counts for every row whose domain its URL contains as a substring, so one range can fall
// into several reports.
std::vector<DomainStat> SumDomainStats(const RangeTable& items, const std::vector<UrlCfg>& used_urls,
                                       const char* (*curl_error_text)(std::int32_t)) {
  std::vector<DomainStat> stats;
  for (const UrlCfg& row : used_urls) {
    if (row.domain.empty()) continue;
    std::printf("####Begin domain: %s", row.domain.c_str());
    StatSum sum(curl_error_text, true);
    for (const auto& [id, item] : items) {
      if (item.url.find(row.domain) != std::string::npos) sum.Add(item);
    }
    stats.push_back(sum.Finish(row.domain));
  }
  return stats;
}

// host is overwritten by each CDN range in id order, so it ends as the host of the highest id and
// stays empty when no range is on a CDN URL.
DomainStat SumCdnStat(const RangeTable& items, const char* (*curl_error_text)(std::int32_t)) {
  StatSum sum(curl_error_text, false);
  std::string host;
  for (const auto& [id, item] : items) {
    if (!IsCdnUrl(item.url)) continue;
    sum.Add(item);
    host = UrlHost(item.url);
  }
  return sum.Finish(host);
}

}  // namespace download
