// Endgame: the slow tail of a download. Once no range can be split any more, a range whose
// mirror is so slow that its rest would take much longer than a healthy mirror needs is fetched
// from the fastest idle mirror as well (a copy of its rest). A range that has stopped sending
// (nothing over its latest window) does not wait for that: it gets its copy at once, from an idle
// mirror or else from the one that would deliver soonest beside what it already runs. Ranges that
// are never split (repairs) do not hold the others back. The two transfers then race over the
// same bytes, and every byte is written, counted and hashed once:
//
//   - the original keeps writing from its position; the copy drops every byte below the
//     original's position (the original has written it);
//   - once the copy reaches a byte the original has not written, the copy takes over: the
//     original is cut at its position and stopped, and the copy writes the rest;
//   - when the original reaches its end first, the copy is stopped;
//   - when the original fails, its rest belongs to the copy (state 4, as for a retry); when the
//     copy fails or stalls before taking over, it is abandoned and the original goes on.
//
// Only the dispatcher starts copies (Pick, then Paired); the transfer threads report their
// writes and ends. Not thread-safe: the downloader uses it under the download lock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "download/download_types.h"

namespace download {

class Endgame {
 public:
  struct Params {
    std::uint64_t split_threshold = 512000;  // a running range with this much left can still be split
    std::uint32_t min_gain_ms = 2000;        // a copy must save at least this much (a dispatcher pass)
    std::uint32_t factor = 4;                // ... and the range must need this many times longer
    std::uint32_t rate_window_ms = 1000;     // a range's rate is measured over at least this long
  };
  // A copy to start: the original's rest from `from` to its end, from the mirror url.
  struct Copy {
    std::int32_t original = -1;
    std::string url;
    std::int64_t from = 0;
  };

  void Reset();

  // One dispatcher pass: the ranges whose rest should come from another mirror as well. Mirrors
  // in `excluded` and the speeds of the ranges in `stalled` are not considered; the ranges in
  // `unsplittable` (repairs) never keep the others waiting for a split.
  std::vector<Copy> Pick(const RangeTable& items, std::uint32_t now, const Params& params,
                         const std::set<std::string>& excluded, const std::set<std::int32_t>& stalled,
                         const std::set<std::int32_t>& unsplittable = {});
  // The ranges of racing pairs (originals and copies), which are not split.
  std::set<std::int32_t> RacingIds() const;
  // The copy of the original has been put into the table.
  void Paired(std::int32_t original, std::int32_t copy);
  // The range is one of a racing pair: it is neither split nor replaced for stalling.
  bool Racing(std::int32_t id) const;

  struct WritePlan {
    std::uint64_t skip = 0;       // bytes at the start of the block that the range must not write
    std::int32_t took_over = -1;  // the original this write takes over from (now stopped)
  };
  // A range is about to write `length` bytes at its position.
  WritePlan BeforeWrite(RangeTable& items, std::int32_t id, std::uint64_t length);
  // A range has written; when it was an original that reached its end, its copy is stopped: the
  // copy's id, else -1.
  std::int32_t AfterWrite(RangeTable& items, std::int32_t id);
  // A range's transfer has ended and its state is set; the partner that takes its rest or that
  // it leaves to go on alone, else -1.
  std::int32_t TransferEnded(RangeTable& items, std::int32_t id);
  // Copies without data for stall_ms that have not taken over: stopped and returned.
  std::vector<std::int32_t> AbandonStalled(RangeTable& items, std::uint32_t now, std::uint32_t stall_ms);

 private:
  struct Sample {
    std::int64_t position = 0;
    std::uint32_t tick = 0;
    bool measured = false;
    std::uint64_t rate = 0;  // bytes per second over the last window
  };
  void Dissolve(std::int32_t copy);

  std::map<std::int32_t, std::int32_t> original_of_;  // racing pairs: copy → original
  std::map<std::int32_t, std::int32_t> copy_of_;      // racing pairs: original → copy
  // Copies whose original failed: the first byte they may write (the original wrote the rest).
  std::map<std::int32_t, std::int64_t> floor_;
  std::map<std::int32_t, Sample> samples_;
};

}  // namespace download
