/*
 * Keeps, per piece, the mirrors that wrote it since it was last emptied, the mirrors convicted for
 * it and its current suspects, plus a first-in first-out list of pieces awaiting repair. Wrote
 * fills the writers and Blame turns them into convictions or suspects. Emptied clears only the
 * writers, so convictions last until Reset.
 */
#include "download/repair_queue.h"

#include <algorithm>

#include "download/download_types.h"

namespace download {
namespace {

// Returned by reference for pieces past the table, so the reference always refers to a live set.
const std::set<std::string> kNobody;

}  // namespace

void RepairQueue::Reset(std::uint64_t file_size) {
  file_size_ = file_size;
  // Rounds up: two whole pieces plus 10 bytes give 3 pieces, and 0 bytes give none.
  const auto pieces = static_cast<std::size_t>((file_size + kPieceSize - 1) / kPieceSize);
  writers_.assign(pieces, {});
  convicted_.assign(pieces, {});
  suspects_.assign(pieces, {});
  waiting_.clear();
}

std::size_t RepairQueue::PieceOf(std::int64_t offset) const { return static_cast<std::size_t>(offset / kPieceSize); }

void RepairQueue::Wrote(std::int64_t offset, std::uint64_t length, const std::string& url) {
  if (offset < 0 || length == 0) return;
  // Notes every piece from the one holding the first byte to the one holding the last; pieces past
  // the table are ignored.
  const std::size_t first = PieceOf(offset);
  const std::size_t last = PieceOf(offset + static_cast<std::int64_t>(length) - 1);
  for (std::size_t piece = first; piece <= last && piece < writers_.size(); ++piece) writers_[piece].insert(url);
}

void RepairQueue::Blame(std::size_t piece) {
  if (piece >= writers_.size() || writers_[piece].empty()) return;
  if (writers_[piece].size() == 1) {
    convicted_[piece].insert(*writers_[piece].begin());
    suspects_[piece].clear();
  } else {
    suspects_[piece] = writers_[piece];
  }
  // Drops mirrors already convicted for this piece, so a later blame with several writers never
  // suspects them again.
  for (const auto& url : convicted_[piece]) suspects_[piece].erase(url);
}

void RepairQueue::Emptied(std::size_t piece) {
  if (piece < writers_.size()) writers_[piece].clear();
}

const std::set<std::string>& RepairQueue::Convicted(std::size_t piece) const {
  return piece < convicted_.size() ? convicted_[piece] : kNobody;
}

const std::set<std::string>& RepairQueue::Suspects(std::size_t piece) const {
  return piece < suspects_.size() ? suspects_[piece] : kNobody;
}

std::map<std::string, std::size_t> RepairQueue::SuspectsWithConvictions(std::size_t piece) const {
  std::map<std::string, std::size_t> suspects;
  for (const auto& url : Suspects(piece)) {
    std::size_t& convictions = suspects[url];
    // Counts every piece the url is convicted for. A suspect is never convicted for this piece, so
    // these are convictions elsewhere.
    for (const auto& convicted : convicted_) convictions += convicted.count(url);
  }
  return suspects;
}

std::set<std::string> RepairQueue::ConvictedWithin(std::int64_t first, std::int64_t last) const {
  std::set<std::string> urls;
  if (first < 0 || last < first) return urls;
  for (std::size_t piece = PieceOf(first); piece <= PieceOf(last) && piece < convicted_.size(); ++piece) {
    urls.insert(convicted_[piece].begin(), convicted_[piece].end());
  }
  return urls;
}

void RepairQueue::Push(std::size_t piece) {
  // A linear search keeps a piece from waiting twice.
  if (std::find(waiting_.begin(), waiting_.end(), piece) == waiting_.end()) waiting_.push_back(piece);
}

std::optional<std::size_t> RepairQueue::Pop() {
  if (waiting_.empty()) return std::nullopt;
  const std::size_t piece = waiting_.front();
  waiting_.pop_front();
  return piece;
}

}  // namespace download
