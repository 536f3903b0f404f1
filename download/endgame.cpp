#include "download/endgame.h"

#include <algorithm>
#include <limits>

#include "download/range_table.h"

namespace download {
namespace {

constexpr std::uint64_t kForever = std::numeric_limits<std::uint64_t>::max();

}  // namespace

void Endgame::Reset() {
  original_of_.clear();
  copy_of_.clear();
  floor_.clear();
  samples_.clear();
}

bool Endgame::Racing(std::int32_t id) const { return original_of_.count(id) != 0 || copy_of_.count(id) != 0; }

void Endgame::Paired(std::int32_t original, std::int32_t copy) {
  original_of_[copy] = original;
  copy_of_[original] = copy;
}

void Endgame::Dissolve(std::int32_t copy) {
  const auto it = original_of_.find(copy);
  if (it == original_of_.end()) return;
  copy_of_.erase(it->second);
  original_of_.erase(it);
}

std::set<std::int32_t> Endgame::RacingIds() const {
  std::set<std::int32_t> ids;
  for (const auto& [copy, original] : original_of_) {
    ids.insert(copy);
    ids.insert(original);
  }
  return ids;
}

std::vector<Endgame::Copy> Endgame::Pick(const RangeTable& items, std::uint32_t now, const Params& params,
                                         const std::set<std::string>& excluded,
                                         const std::set<std::int32_t>& stalled,
                                         const std::set<std::int32_t>& unsplittable) {
  // Each running range's rate over its latest window of at least rate_window_ms (from its start
  // for the first): a range that stopped sending shows 0, whatever it did before. So does one
  // without data for a whole window, wherever the window stands.
  for (const auto& [id, item] : items) {
    if (item.state != E_Status_Runing) continue;
    auto [it, fresh] = samples_.try_emplace(id);
    Sample& sample = it->second;
    if (fresh) {
      sample.position = item.start;
      sample.tick = item.start_tick;
    }
    const std::uint32_t elapsed = now - sample.tick;
    if (now - item.last_data_tick >= params.rate_window_ms) {
      sample.rate = 0;
      sample.measured = true;
      sample.position = item.position;
      sample.tick = now;
    } else if (elapsed >= params.rate_window_ms) {
      sample.rate = static_cast<std::uint64_t>(std::max<std::int64_t>(item.position - sample.position, 0)) * 1000 /
                    elapsed;
      sample.measured = true;
      sample.position = item.position;
      sample.tick = now;
    }
  }
  const auto stopped_sending = [&](std::int32_t id) {
    const auto sample = samples_.find(id);
    return sample != samples_.end() && sample->second.measured && sample->second.rate == 0;
  };
  // The split still serves a free slot better than a copy while a range that can be split (not
  // a repair, not racing, still sending) has more than the threshold left.
  bool splittable = false;
  for (const auto& [id, item] : items) {
    if (item.state != E_Status_Runing || unsplittable.count(id) != 0 || Racing(id) || stopped_sending(id)) continue;
    const std::int64_t left = item.end - item.position + 1;
    if (left > 0 && static_cast<std::uint64_t>(left) > params.split_threshold) splittable = true;
  }

  // Mirrors with a measured rate, from the ranges that vouch for them, and what each runs.
  const std::map<std::string, std::uint64_t> rates = ConnectionRates(items, excluded, stalled);
  std::map<std::string, std::uint32_t> running;
  for (const auto& [id, item] : items) {
    if (item.state == E_Status_Runing) ++running[item.url];
  }
  std::map<std::string, std::uint64_t> idle = rates;
  for (const auto& [url, count] : running) idle.erase(url);

  // The slowest ranges first: they gain the most from a copy.
  struct Candidate {
    std::int32_t id;
    std::uint64_t left;
    std::uint64_t time_left_ms;
  };
  std::vector<Candidate> candidates;
  for (const auto& [id, item] : items) {
    if (item.state != E_Status_Runing || Racing(id) || floor_.count(id) != 0) continue;
    const auto sample = samples_.find(id);
    if (sample == samples_.end() || !sample->second.measured) continue;
    const std::int64_t left = item.end - item.position + 1;
    if (left <= 0) continue;
    const std::uint64_t rate = sample->second.rate;
    if (splittable && rate != 0) continue;
    const std::uint64_t time_left = rate == 0 ? kForever : static_cast<std::uint64_t>(left) * 1000 / rate;
    candidates.push_back({id, static_cast<std::uint64_t>(left), time_left});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.time_left_ms > b.time_left_ms; });
  std::vector<Copy> copies;
  for (const Candidate& candidate : candidates) {
    const DownloadItem& item = items.at(candidate.id);
    std::string url;
    std::uint64_t need_ms = 0;
    auto best = idle.end();
    for (auto it = idle.begin(); it != idle.end(); ++it) {
      if (it->first != item.url && (best == idle.end() || it->second > best->second)) best = it;
    }
    if (best != idle.end()) {
      url = best->first;
      need_ms = candidate.left * 1000 / best->second;
    } else if (candidate.time_left_ms == kForever) {
      // Nothing comes from this range any more: the mirror that delivers soonest beside its
      // own transfers ((running + 1) ÷ rate) fetches the rest, idle or not.
      const std::pair<const std::string, std::uint64_t>* soonest = nullptr;
      for (const auto& mirror : rates) {
        if (mirror.first == item.url || mirror.second == 0) continue;
        if (soonest == nullptr || (running[mirror.first] + 1ull) * soonest->second <
                                      (running[soonest->first] + 1ull) * mirror.second) {
          soonest = &mirror;
        }
      }
      if (soonest == nullptr) continue;
      url = soonest->first;
      need_ms = candidate.left * 1000 * (running[url] + 1ull) / soonest->second;
    } else {
      break;
    }
    if (candidate.time_left_ms < need_ms * params.factor || candidate.time_left_ms - need_ms < params.min_gain_ms) {
      continue;
    }
    copies.push_back({candidate.id, url, item.position});
    idle.erase(url);
    ++running[url];
  }
  return copies;
}

Endgame::WritePlan Endgame::BeforeWrite(RangeTable& items, std::int32_t id, std::uint64_t length) {
  WritePlan plan;
  const auto item = items.find(id);
  if (item == items.end()) return plan;
  std::int64_t floor;
  const auto pair = original_of_.find(id);
  const auto frozen = floor_.find(id);
  if (pair != original_of_.end()) {
    floor = items.at(pair->second).position;
  } else if (frozen != floor_.end()) {
    floor = frozen->second;
  } else {
    return plan;
  }
  const std::int64_t below = floor - item->second.position;
  plan.skip = below <= 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(below), length);
  if (plan.skip == length) return plan;
  // The copy reaches bytes nobody has written: the rest is its own.
  if (pair != original_of_.end()) {
    DownloadItem& original = items.at(pair->second);
    original.end = original.position - 1;
    original.state = E_Status_StopByDispatch;
    plan.took_over = original.id;
    Dissolve(id);
  }
  floor_.erase(id);
  return plan;
}

std::int32_t Endgame::AfterWrite(RangeTable& items, std::int32_t id) {
  const auto pair = copy_of_.find(id);
  if (pair == copy_of_.end()) return -1;
  const DownloadItem& original = items.at(id);
  if (original.position <= original.end) return -1;
  const std::int32_t copy = pair->second;
  items.at(copy).state = E_Status_StopByDispatch;
  Dissolve(copy);
  return copy;
}

std::int32_t Endgame::TransferEnded(RangeTable& items, std::int32_t id) {
  DownloadItem& item = items.at(id);
  if (const auto pair = copy_of_.find(id); pair != copy_of_.end()) {
    const std::int32_t copy = pair->second;
    Dissolve(copy);
    if (item.position > item.end) {
      // It reached its end as the copy was about to be stopped by its last write.
      items.at(copy).state = E_Status_StopByDispatch;
      return copy;
    }
    // The original is gone with bytes left: they are the copy's now, as a retry's would be.
    if (item.state == E_Status_Fail) item.state = E_Status_StopByFail;
    floor_[copy] = item.position;
    return copy;
  }
  if (const auto pair = original_of_.find(id); pair != original_of_.end()) {
    const std::int32_t original = pair->second;
    Dissolve(id);
    // The copy ended before it wrote a byte: the original goes on alone.
    if (item.state == E_Status_Fail || item.state == E_Status_Succeed) item.state = E_Status_StopByDispatch;
    return original;
  }
  if (const auto frozen = floor_.find(id); frozen != floor_.end()) {
    // A copy whose original failed ends before reaching the original's last byte: what is left
    // to fetch begins where the original stopped.
    item.position = std::max(item.position, frozen->second);
    floor_.erase(frozen);
  }
  return -1;
}

std::vector<std::int32_t> Endgame::AbandonStalled(RangeTable& items, std::uint32_t now, std::uint32_t stall_ms) {
  std::vector<std::int32_t> abandoned;
  for (const auto& [copy, original] : original_of_) {
    DownloadItem& item = items.at(copy);
    if (item.state == E_Status_Runing && now - item.last_data_tick >= stall_ms) abandoned.push_back(copy);
  }
  for (const std::int32_t copy : abandoned) {
    items.at(copy).state = E_Status_StopByDispatch;
    Dissolve(copy);
  }
  return abandoned;
}

}  // namespace download
