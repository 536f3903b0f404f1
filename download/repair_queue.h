// RepairQueue: the damaged pieces waiting to be fetched again, and what each piece knows about
// the mirrors it came from.
//
// Every write notes which mirror wrote bytes of which piece since the piece was last emptied.
// When a piece fails its digest, its writers are blamed: a single writer is convicted (the piece
// came from that mirror alone, so that mirror's bytes are wrong) and is never asked for the
// piece again; several writers are suspects (one of them is wrong, the digest cannot say which)
// and are asked for it only when no unsuspected mirror is left, for the whole piece, which
// either mends it or convicts them. The pieces wait in order; the downloader starts their
// repairs a few at a time (at most its target number of connections), so a file full of
// damage never becomes one thread and one connection per piece.
//
// Not thread-safe: the downloader uses it under the download lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace download {

class RepairQueue {
 public:
  // A new download of file_size bytes: nothing written, blamed or waiting.
  void Reset(std::uint64_t file_size);

  // length bytes at offset came from the mirror url.
  void Wrote(std::int64_t offset, std::uint64_t length, const std::string& url);
  // The piece failed its digest: its writers are convicted (one) or suspected (several).
  void Blame(std::size_t piece);
  // The piece is emptied to be fetched again: who wrote its old bytes no longer matters.
  void Emptied(std::size_t piece);

  // Mirrors never to be asked for the piece, and mirrors asked only when nobody else is left.
  const std::set<std::string>& Convicted(std::size_t piece) const;
  const std::set<std::string>& Suspects(std::size_t piece) const;
  // The piece's suspects, each with the number of pieces it is convicted for.
  std::map<std::string, std::size_t> SuspectsWithConvictions(std::size_t piece) const;
  // Mirrors convicted for any piece that the bytes first..last touch.
  std::set<std::string> ConvictedWithin(std::int64_t first, std::int64_t last) const;

  // The waiting pieces, oldest first; a piece waits at most once.
  void Push(std::size_t piece);
  std::optional<std::size_t> Pop();
  std::size_t Waiting() const { return waiting_.size(); }

 private:
  std::size_t PieceOf(std::int64_t offset) const;

  std::uint64_t file_size_ = 0;
  std::vector<std::set<std::string>> writers_;
  std::vector<std::set<std::string>> convicted_;
  std::vector<std::set<std::string>> suspects_;
  std::deque<std::size_t> waiting_;
};

}  // namespace download
